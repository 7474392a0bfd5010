#pragma once
// The scripts' face of the renderer's stencil shadow volumes: gives models' meshes a volume,
// refreshes the volumes, switches a volume between real-time and static, and removes it.
#include "scripts/scripts.h"

namespace game {

class CShadowManager : public scripts::CScriptObject {
public:
    enum MethodId { M_ADDSHADOW = 1700001, M_UPDATESHADOWS, M_MODIFYSHADOW, M_REMOVESHADOW };

    CShadowManager() = default;
    const char* GetClassName() const override { return "game::CShadowManager"; }
    ~CShadowManager() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

} // namespace game
