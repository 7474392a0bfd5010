#pragma once
// The engine's settings file seen by scripts as properties: filled from the configuration when
// made and on load, written back into the configuration on save.
#include "scripts/scripts.h"

namespace game {

class CSystemConfig : public scripts::CScriptObject {
public:
    enum MethodId { M_LOAD = 4500001, M_SAVE };

    CSystemConfig();

    const char* GetClassName() const override { return "game::CSystemConfig"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    void load();
    void save();
};

} // namespace game
