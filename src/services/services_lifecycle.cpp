/*
 * Starts and stops the services as a pair; on stopping, the interpreter's debugger pointer is
 * cleared last, after the debugger and the message server are destroyed.
 */
#include "services/class_table.h"
#include "services/game_command_wrapper.h"
#include "services/message_server.h"
#include "services/script_debugger.h"
#include "services/services.h"

#include "scripts/scripts.h"

namespace game {

void StartGameServices() {
    StartClassTable();
    scripts::RegisterCommandWrapper(new CGameCommandWrapper());
}

void StopGameServices() {
    DestroyFrameCalls();
    ShutdownClassTable();
    DestroyScriptDebugger();
    server::DestroyServer();
    scripts::g_debugger = nullptr;
}

} // namespace game
