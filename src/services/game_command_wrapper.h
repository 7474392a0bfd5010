#pragma once
// The game's own script commands.
#include "scripts/command.h"
#include "services/game_command_table.h"

#include <array>

namespace game {

class CGameCommandWrapper : public scripts::CCommandWrapper {
public:
    const char* GetClassName() const override { return "game::CGameCommandWrapper"; }
    void registerCommands() override;
    scripts::CValue* execute(int id, scripts::ValueList* args) override;

private:
    std::array<CommandHandler, kCommandTableSize> m_handlers{};
};

// The handler of "createObject": a new script object by class name, in a new object value.
scripts::CValue* CreateObject(scripts::ValueList* args);

} // namespace game
