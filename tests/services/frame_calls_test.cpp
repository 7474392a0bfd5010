// The frame-call registry: order, deferred starts and stops, errors, native callbacks, and the
// reference that keeps a started call alive.
#include "services/frame_call.h"
#include "services/frame_calls.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

namespace {

using test::GameScripts;
using Lines = std::vector<std::string>;

class Probe : public game::CFrameCallBack {
public:
    Probe(Lines* lines, std::string name, bool removeSelf = false)
        : m_lines(lines), m_name(std::move(name)), m_removeSelf(removeSelf) {}
    void OnFrame() override {
        m_lines->push_back(m_name);
        if (m_removeSelf)
            game::RemoveFrameCallBack(this);
    }

private:
    Lines* m_lines;
    std::string m_name;
    bool m_removeSelf;
};

// What each of `count` runs printed, joined with spaces, with "!" and the error of a failed run.
Lines Frames(GameScripts& s, int count) {
    Lines frames;
    for (int i = 0; i < count; ++i) {
        s.Lines().clear();
        std::string error = s.Frame();
        std::string joined;
        for (const std::string& l : s.Lines())
            joined += (joined.empty() ? "" : " ") + l;
        if (!error.empty())
            joined += " !" + error;
        frames.push_back(joined);
    }
    return frames;
}

// A frame call held in a variable of the test script.
game::CFrameCall* Call(const std::string& variable) {
    scripts::ValueHolder v(scripts::g_commandRepository->findNamespace("test.vscr")->getValue(variable));
    return dynamic_cast<game::CFrameCall*>(v->toObject());
}

const std::string kCalls = "object a; object b; object c; object x; int n = 0;\n"
                           "fa() { out(\"A\"); }\n"
                           "fb() { out(\"B\"); }\n"
                           "fc() { out(\"C\"); }\n"
                           "init() {\n"
                           "  a = createObject(\"CFrameCall\", \"fa\");\n"
                           "  b = createObject(\"CFrameCall\", \"fb\");\n"
                           "  c = createObject(\"CFrameCall\", \"fc\");\n"
                           "}\n";

TEST(FrameCalls, RunInOrderOfActivationBeforeNativeCallbacks) {
    GameScripts s;
    s.runner.Run(kCalls + "go() { a.start(); b.start(); c.start(); }\n");
    Lines natives;
    Probe p1(&natives, "p1"), p2(&natives, "p2");
    game::AddFrameCallBack(&p2);
    game::AddFrameCallBack(&p1);
    s.runner.Call("go");
    EXPECT_EQ(Frames(s, 3), (Lines{"", "A B C", "A B C"}));
    EXPECT_EQ(natives, (Lines{"p2", "p1", "p2", "p1"})); // added in the first run, called from the second
    game::RemoveFrameCallBack(&p1);
    game::RemoveFrameCallBack(&p2);
    Frames(s, 1);
    EXPECT_EQ(natives.size(), 4u);
}

TEST(FrameCalls, ChangesAskedForDuringARunApplyAfterIt) {
    GameScripts s;
    s.runner.Run(kCalls + "once() { out(\"once\"); x.stop(); }\n"
                          "starter() { out(\"S\"); if (n == 0) { c.start(); } n++; }\n"
                          "go() {\n"
                          "  x = createObject(\"CFrameCall\", \"once\");\n"
                          "  x.start();\n"
                          "  createObject(\"CFrameCall\", \"starter\").start();\n"
                          "  a.start();\n"
                          "}\n");
    s.runner.Call("go");
    // "once" stops itself: it runs in that frame and never again; c, started inside a run,
    // first runs in the next one, after the calls that were active before it.
    EXPECT_EQ(Frames(s, 3), (Lines{"", "once S A", "S A C"}));
    game::CFrameCall* once = Call("x");
    EXPECT_FALSE(game::IsFrameCallHeld(once));
    EXPECT_EQ(game::ActiveFrameCallCount(once), 0);
    EXPECT_EQ(once->getRefCount(), 1); // only the script variable is left
}

TEST(FrameCalls, StartThenStopCancelsAndStopThenStartKeepsItRunning) {
    GameScripts s;
    s.runner.Run(kCalls + "flip() { out(\"F\"); a.stop(); a.start(); }\n"
                          "go() { b.start(); b.stop(); x = createObject(\"CFrameCall\", \"flip\"); x.start();"
                          " a.start(); }\n");
    s.runner.Call("go");
    EXPECT_TRUE(game::IsFrameCallHeld(Call("b"))); // held until a run applies the stop
    EXPECT_EQ(Frames(s, 3), (Lines{"", "F A", "F A"}));
    EXPECT_FALSE(game::IsFrameCallHeld(Call("b")));
    EXPECT_EQ(game::ActiveFrameCallCount(Call("a")), 1); // a start of an active call adds no twin
}

TEST(FrameCalls, AScriptErrorEndsTheRunAndKeepsThePendingChanges) {
    GameScripts s;
    s.runner.Run(kCalls +
                 "bad() { out(\"X\"); if (n == 0) { n++; c.start(); int zero = 0; out(1 / zero); } }\n"
                 "go() { a.start(); x = createObject(\"CFrameCall\", \"bad\"); x.start(); b.start(); }\n");
    Lines natives;
    Probe p(&natives, "p");
    game::AddFrameCallBack(&p);
    s.runner.Call("go");
    Frames(s, 1);
    natives.clear();
    // Second of three fails: the third and the native callback do not run, c waits.
    EXPECT_EQ(Frames(s, 1), (Lines{"A X !Division by zero"}));
    EXPECT_TRUE(natives.empty());
    EXPECT_EQ(Frames(s, 2), (Lines{"A X B", "A X B C"}));
    EXPECT_EQ(natives, (Lines{"p", "p"}));
    game::RemoveFrameCallBack(&p);
    Frames(s, 1);
}

TEST(FrameCalls, NativeCallbacksAddedOrRemovedInARunChangeAfterIt) {
    GameScripts s;
    Lines natives;
    Probe once(&natives, "once", true), later(&natives, "later");
    game::AddFrameCallBack(&once);
    game::RemoveFrameCallBack(&later); // a removal of one never added does nothing
    s.Frame();
    EXPECT_TRUE(natives.empty());
    s.Frame();
    s.Frame();
    EXPECT_EQ(natives, Lines{"once"});
    game::AddFrameCallBack(&later);
    game::RemoveFrameCallBack(&later); // cancels the addition
    s.Frame();
    EXPECT_EQ(natives, Lines{"once"});
    // Added twice, or removed and added again, it runs once per frame.
    game::AddFrameCallBack(&later);
    game::AddFrameCallBack(&later);
    s.Frame();
    game::AddFrameCallBack(&later);
    game::RemoveFrameCallBack(&later);
    game::AddFrameCallBack(&later);
    s.Frame();
    s.Frame();
    EXPECT_EQ(natives, (Lines{"once", "later", "later"}));
    game::RemoveFrameCallBack(&later);
    s.Frame();
}

TEST(FrameCalls, TheRegistryKeepsAStartedCallAlive) {
    GameScripts s;
    // Only the registry refers to the call once init has returned.
    s.runner.Run("int n = 0;\n"
                 "tick() { n++; out(\"tick \" + n); }\n"
                 "init() { object local = createObject(\"CFrameCall\", \"tick\"); local.start(); }\n");
    EXPECT_EQ(Frames(s, 3), (Lines{"", "tick 1", "tick 2"}));
    // A started call and a call waiting for its start are let go at shutdown (the leak check
    // sees the rest).
    s.runner.Load("more() { createObject(\"CFrameCall\", \"tick\").start(); }\n", "more.vscr");
    s.runner.Call("more");
    Frames(s, 1);
    s.runner.Call("more");
    game::DestroyFrameCalls();
    EXPECT_EQ(Frames(s, 1), Lines{""});
    EXPECT_EQ(Frames(s, 1), Lines{""});
}

TEST(FrameCalls, ScriptFace) {
    GameScripts s;
    s.runner.Load("f() { }\n");
    EXPECT_EQ(s.Eval("createObject(\"CFrameCall\", \"F\")"), "game::CFrameCall command: F");
    EXPECT_EQ(s.EvalError("createObject(\"CFrameCall\", \"f\").start(1)"),
              "Invalid parameter count for method game::CFrameCall.start needed:0 found:1");
    EXPECT_EQ(s.EvalError("createObject(\"CFrameCall\", \"f\").stop(1)"),
              "Invalid parameter count for method game::CFrameCall.stop needed:0 found:1");
    EXPECT_EQ(s.Eval("createObject(\"CFrameCall\", \"f\").hasMethod(\"START\")"), "true");
    EXPECT_EQ(s.Eval("createObject(\"CFrameCall\", \"f\").stop()"), "null");
    // A frame call runs a game command as well; "print" needs its argument.
    s.Eval("createObject(\"CFrameCall\", \"print\").start()");
    s.Frame();
    EXPECT_EQ(s.Frame(), "Missing parameters for command print");
}

} // namespace
