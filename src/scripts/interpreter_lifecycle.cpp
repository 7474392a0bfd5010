/*
 * Creates the interpreter's global objects and takes them down in two steps. StartScripts runs
 * first; EndScripts then empties the global namespace while the value pool still stands, and
 * StopScripts deletes the remaining globals. Both shutdown steps read a null g_globalContext as a
 * start-up that never got as far as the scripts.
 */
#include "scripts/interpreter_lifecycle.h"

#include "core/console.h"
#include "scripts/command.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/interpreter_state.h"
#include "scripts/loader.h"
#include "scripts/namespace.h"
#include "scripts/statement.h"
#include "scripts/timer_keep_alive.h"
#include "scripts/value_pool.h"

#include <string>

namespace scripts {

void StartScripts() {
    g_console->Print("Initializing scripts", true, true);
    g_interpreter = new InterpreterState();
    g_valuePool = new CValuePool();
    g_commandRepository = new CCommandRepository();
    RegisterCommandWrapper(new CInternalCommandWrapper());
    g_globalContext = new CContext();
    g_globalContext->setNamespace(new CNamespace());
    InstallTimerKeepAlive();
}

void EndScripts() {
    if (g_globalContext) {
        std::string statistics;
        g_valuePool->printStatistics(statistics);
        g_console->Print(statistics, true, true);
        delete g_globalContext->getNamespace();
        // The context itself lives until StopScripts, so it must not keep pointing at the deleted
        // namespace.
        g_globalContext->setNamespace(nullptr);
    }
    ClearLoadedScripts();
    g_console->Print("scripts done", true, true);
}

void StopScripts() {
    // A pass whose start-up ended before the scripts has no context, and nothing of theirs.
    if (g_globalContext) {
        delete g_commandRepository;
        g_commandRepository = nullptr;
        ShutdownScripts();
    }
    ClearStatementMap();
    if (g_globalContext) {
        // The pool goes only after ShutdownScripts has dropped the class-wide values.
        delete g_valuePool;
        g_valuePool = nullptr;
        delete g_globalContext;
        g_globalContext = nullptr;
    }
    delete g_interpreter;
    g_interpreter = nullptr;
}

} // namespace scripts
