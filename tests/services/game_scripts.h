#pragma once
// An interpreter with the game command set, run through the script runner. "out" collects
// texts for the checks; "print" is the game's own and goes to the log.
#include "core/time_utils.h"
#include "platform/window/message_queue.h"
#include "scripts/script_runner.h"
#include "scripts/timer_keep_alive.h"
#include "services/class_table.h"
#include "services/frame_calls.h"
#include "services/game_command_wrapper.h"

#include <gtest/gtest.h>

namespace test {

class COutWrapper : public scripts::CCommandWrapper {
public:
    explicit COutWrapper(std::vector<std::string>* lines) : m_lines(lines) {}
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("out", 1, 1, this));
    }
    scripts::CValue* execute(int, scripts::ValueList* args) override {
        m_lines->push_back((*args)[0]->toString());
        return nullptr;
    }

private:
    std::vector<std::string>* m_lines;
};

// The clock the timer queue reads while a test runs.
inline std::uint32_t g_testClock = 0;
inline std::uint32_t TestClock() {
    return g_testClock;
}

class GameScripts {
public:
    GameScripts() {
        // The runner's own "print" would clash with the game's: a repository of the game's set.
        delete scripts::g_commandRepository;
        scripts::g_commandRepository = new scripts::CCommandRepository();
        game::StartClassTable();
        scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
        scripts::RegisterCommandWrapper(new game::CGameCommandWrapper());
        scripts::RegisterCommandWrapper(new COutWrapper(&runner.lines));
        scripts::g_globalContext->getNamespace()->declareVariable(
            "CmdLine", false, scripts::g_valuePool->newString("start.vscr"));
        scripts::InstallTimerKeepAlive();
        g_testClock = 1000;
        CTimeUtils::SetClockSource(&TestClock);
        plat::window::ResetQueue();
    }
    ~GameScripts() {
        g_timeUtils->Clear();
        game::DestroyFrameCalls();
        game::ShutdownClassTable();
        CTimeUtils::SetClockSource(nullptr);
        plat::window::ResetQueue();
    }
    GameScripts(const GameScripts&) = delete;
    GameScripts& operator=(const GameScripts&) = delete;

    std::vector<std::string>& Lines() { return runner.lines; }
    // The error text of an expression, or "<no error>".
    std::string EvalError(const std::string& expression) { return runner.EvalError(expression); }
    std::string Eval(const std::string& expression) { return runner.Eval(expression); }
    // One run of the frame calls; the message of a script error, empty when none.
    std::string Frame() {
        try {
            game::RunFrameCalls();
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return std::string();
    }
    // Moves the clock on and fires the due timers; a script error fails the test.
    void Advance(std::uint32_t milliseconds) {
        g_testClock += milliseconds;
        try {
            g_timeUtils->Update();
        } catch (const COurException& e) {
            ADD_FAILURE() << "timer: " << e.GetMessage();
        }
    }

    ScriptRunner runner;
};

} // namespace test
