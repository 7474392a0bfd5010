#pragma once
// The game's own script commands.
#include "scripts/command.h"

namespace game {

class CGameCommandWrapper : public scripts::CCommandWrapper {
public:
    const char* GetClassName() const override { return "game::CGameCommandWrapper"; }
    void registerCommands() override;
    scripts::CValue* execute(int id, scripts::ValueList* args) override;
};

// The handler of "createObject": a new script object by class name, in a new object value.
scripts::CValue* CreateObject(scripts::ValueList* args);

} // namespace game
