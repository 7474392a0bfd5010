/*
 * Registers every row of the command groups with the script engine and later routes each call to
 * its handler. registerCommands must run before execute can find anything, as the slots start out
 * null.
 */
#include "services/game_command_wrapper.h"

#include "services/script_debugger.h"

namespace game {

void CGameCommandWrapper::registerCommands() {
    m_handlers.fill(nullptr);
    for (auto group : {ControlCommands, ScreenCommands, FogCommands, InputCommands, CallCommands,
                       ScriptControlCommands, FileCommands, DumpCommands, FormatCommands, TextureCommands,
                       RendererCommands, VectorCommands, GlobeCommands, ServiceCommands, UnitCommands,
                       SceneObjectCommands, TerrainCommands, VisionCommands, FormCommands}) {
        for (const GameCommand& c : group()) {
            auto* command = new scripts::CNativeCommand(c.name, c.id, c.args, this);
            try {
                scripts::g_commandRepository->addCommand(command);
            } catch (...) {
                // Reached only when addCommand throws; the command is then still this function's
                // to delete.
                delete command;
                throw;
            }
            m_handlers[static_cast<std::size_t>(c.id - 1)] = c.handler;
        }
    }
}

scripts::CValue* CGameCommandWrapper::execute(int id, scripts::ValueList* args) {
    // A script that runs long (a game loop of its own) calls game commands: a debugger client
    // that connected meanwhile is seen here.
    FollowDebuggerClient();
    // Checked before the lookup, since id - 1 would otherwise index outside the array: 0 would
    // give -1, and 301 would give 300.
    if (id < 1 || id > kCommandTableSize)
        return nullptr;
    CommandHandler handler = m_handlers[static_cast<std::size_t>(id - 1)];
    return handler ? handler(args) : nullptr;
}

} // namespace game
