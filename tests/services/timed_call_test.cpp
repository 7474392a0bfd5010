// Timed calls: one-shot and repeating timers over the timer queue, their properties, and the
// queue's hold on them.
#include "core/time_utils.h"
#include "services/game_scripts.h"
#include "services/timed_call.h"

#include <gtest/gtest.h>

namespace {

using test::GameScripts;
using Lines = std::vector<std::string>;

// The returned pointer is borrowed: the holder is gone once this function returns, so the script
// variable has to keep the object alive while the test uses it. An object of another type gives
// null, and the callers dereference the result at once.
game::CTimedCall* TimedCall(const std::string& variable) {
    scripts::ValueHolder v(scripts::g_commandRepository->findNamespace("test.vscr")->getValue(variable));
    return dynamic_cast<game::CTimedCall*>(v->toObject());
}

// f prints its running count and whether its argument is the very object in t, so "f 1 true" is
// the first call with the right timer. While again is above zero, f lowers it and starts the call
// from inside its own callback.
const std::string kScript =
    "object t; int n = 0; int again = 0;\n"
    "f(call) { n++; out(\"f \" + n + \" \" + (call == t)); if (again > 0) { again--; call.start(); } }\n";

TEST(TimedCalls, AOneShotFiresOnceWithItselfAndMayBeArmedAgain) {
    GameScripts s;
    ASSERT_EQ(s.runner.RunError(kScript +
                                "init() { t = createTimedCall(\"f\", 500, true); t.start(); t.start(); }\n"
                                "go() { again = 1; t.start(); }\n"),
              "<no error>");
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 1u); // a second start arms nothing more
    // The two steps add up to exactly the period: nothing may fire at 499 ms, and the call is due
    // at 500.
    s.Advance(499);
    EXPECT_TRUE(s.Lines().empty());
    s.Advance(1);
    EXPECT_EQ(s.Lines(), Lines{"f 1 true"});
    // A fired one-shot is back to timer id -1, the same id a stopped call shows.
    EXPECT_EQ(TimedCall("t")->GetTimerId(), -1);
    s.Advance(5000);
    EXPECT_EQ(s.Lines().size(), 1u);
    // Armed again from inside the call.
    s.runner.Call("go");
    // go set again to 1, so the first step prints "f 2" and f arms itself once more, lowering
    // again to 0. The second step prints "f 3", and the third finds nothing armed.
    s.Advance(500);
    s.Advance(500);
    s.Advance(500);
    EXPECT_EQ(s.Lines(), (Lines{"f 1 true", "f 2 true", "f 3 true"}));
}

TEST(TimedCalls, ARepeatingCallRunsEveryPeriodUntilStopped) {
    GameScripts s;
    // halt stops twice on purpose: stopping a call that is already idle must do no harm.
    s.runner.Run(kScript + "init() { t = createTimedCall(\"f\", 100, false); t.start(); }\n"
                           "halt() { t.stop(); t.stop(); }\n");
    for (int i = 0; i < 3; ++i)
        s.Advance(100);
    EXPECT_EQ(s.Lines().size(), 3u);
    s.runner.Call("halt");
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 0u);
    // Ten more periods pass here, so a timer that survived the stop would add lines.
    s.Advance(1000);
    EXPECT_EQ(s.Lines().size(), 3u);
}

TEST(TimedCalls, ChangingPeriodOrOneshotStopsARunningCall) {
    GameScripts s;
    // slower and same write the same 300 and differ in when they run: the first changes 100 to
    // 300, the second meets a period that is already 300.
    s.runner.Run(kScript + "init() { t = createTimedCall(\"f\", 100, false); t.start(); }\n"
                           "slower() { t.period = 300; }\n"
                           "same() { t.period = 300; }\n"
                           "other() { t.addProperty(\"note\", 1); t.note = 2; }\n"
                           "restart() { t.start(); }\n");
    s.Advance(100);
    s.runner.Call("slower");
    EXPECT_EQ(TimedCall("t")->GetTimerId(), -1);
    // The count stays at the one line printed before the change, even though more than three of
    // the new periods go by.
    s.Advance(1000);
    EXPECT_EQ(s.Lines().size(), 1u);
    s.runner.Call("restart");
    s.runner.Call("same"); // not a change
    s.runner.Call("other");
    // The second line needs the timer armed by restart to be still running, so it also shows that
    // neither the equal period nor the added note property stopped it.
    s.Advance(300);
    EXPECT_EQ(s.Lines().size(), 2u);
    EXPECT_EQ(s.Eval("createTimedCall(\"f\", 7, false).period"), "7");
    EXPECT_EQ(s.Eval("createTimedCall(\"f\", 7, 1).oneshot"), "true");
}

TEST(TimedCalls, TheQueueKeepsAStartedCallAlive) {
    GameScripts s;
    // No script value refers to the calls once init has returned.
    s.runner.Run("int n = 0;\n"
                 "tick(call) { n++; out(\"tick \" + n); if (n == 3) { call.stop(); } }\n"
                 "init() { createTimedCall(\"tick\", 10, false).start();"
                 " createTimedCall(\"tick\", 5000, true).start(); }\n");
    // The steps cover 50 ms. The repeating call fires at 10, 20 and 30 and stops itself when n
    // reaches 3, so the last two steps must stay silent. The one-shot is due only at 5000 ms.
    for (int i = 0; i < 5; ++i)
        s.Advance(10);
    EXPECT_EQ(s.Lines(), (Lines{"tick 1", "tick 2", "tick 3"}));
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 1u); // the pending one-shot goes with the queue
}

TEST(TimedCalls, CreationErrorsAndTheScriptFace) {
    GameScripts s;
    s.runner.Load("f(c) { }\n");
    // "F" finds the function f, so the lookup ignores case, while the object's text keeps the
    // spelling it was created with.
    EXPECT_EQ(s.Eval("createTimedCall(\"F\", 1, true)"), "game::CTimedCall command: F");
    struct Case {
        const char* expression;
        const char* message;
        bool scriptError;
    } cases[] = {
        {"createTimedCall(\"\", 1, true)", "Update command name is unknown.", false},
        {"createTimedCall(\"nothing\", 1, true)", "Command not found nothing", false},
        {"createTimedCall(\"f\", createObject(\"CMap\"), true)", "Can't convert object to int.", false},
        {"createTimedCall(\"f\", 1, true).start(2)",
         "Invalid parameter count for method game::CTimedCall.start needed:0 found:1", true},
        {"createTimedCall(\"f\", 1, true).stop(2)",
         "Invalid parameter count for method game::CTimedCall.stop needed:0 found:1", true},
    };
    // Each row must throw: ADD_FAILURE catches an expression that returns normally. The handler
    // for CScriptException stands first, so a script error is counted as one even if the second
    // handler would match it too.
    for (const Case& c : cases) {
        try {
            s.Eval(c.expression);
            ADD_FAILURE() << c.expression;
        } catch (const scripts::CScriptException& e) {
            EXPECT_TRUE(c.scriptError) << c.expression;
            EXPECT_EQ(e.GetMessage(), c.message);
        } catch (const COurException& e) {
            EXPECT_FALSE(c.scriptError) << c.expression;
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
    EXPECT_EQ(s.Eval("createTimedCall(\"f\", 1, true).stop()"), "null");
    // Neither the failed rows nor stopping a call that was never started leaves a timer behind.
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 0u);
}

TEST(TimedCalls, AScriptErrorOfTheCallLeavesTheQueueUpdate) {
    GameScripts s;
    s.runner.Run("bad(c) { int zero = 0; out(1 / zero); }\n"
                 "init() { createTimedCall(\"bad\", 10, true).start(); }\n");
    // The clock is moved by hand and the queue updated directly, so that the exception is checked
    // where it leaves Update.
    test::g_testClock += 10;
    EXPECT_THROW(g_timeUtils->Update(), scripts::CScriptException);
    // The one-shot has left the queue although its command threw, so a later update does not run
    // it again.
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 0u);
}

} // namespace
