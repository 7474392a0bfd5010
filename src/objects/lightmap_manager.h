#pragma once
// The scripts' face of the renderer's lightmap calculator: registers the meshes of models and
// terrain pieces that get lightmaps, starts the calculation, and saves or loads the lightmap
// file. It keeps no state of its own; every method acts on the one calculator.
#include "scripts/scripts.h"

namespace game {

class CLightmapManager : public scripts::CScriptObject {
public:
    enum MethodId { M_ADDOBJECT = 1900001, M_CALCULATE, M_SAVELIGHTMAPS, M_LOADLIGHTMAPS, M_CLEAROBJECTS };

    CLightmapManager() = default;
    const char* GetClassName() const override { return "game::CLightmapManager"; }
    ~CLightmapManager() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

} // namespace game
