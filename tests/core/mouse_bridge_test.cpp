/*
 * Tests the bridge between mouse events and script handlers by building events by hand and calling
 * CMouse directly, without a device. The recording caller notes each script call with argument
 * types, and the fixture lends the bridge a double-click flag that it reads and clears. The
 * handlers' return values matter as well: true passes an event on and false ends it. Only the last
 * test goes through a real dispatcher, to show the effect of that value on another handler.
 */
#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/mouse.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Not derived from std::exception, so the test also shows that the bridge lets foreign exception
// types through.
struct ThrownFromScript {
    std::string message;
};

// Stands in for the interpreter: records each call with its arguments.
struct RecordingCaller : CMouseScriptCaller {
    std::vector<std::string> calls;
    bool fail = false;
    void CallCommand(const std::string& name, const std::vector<MouseScriptArgument>& args) override {
        std::string text = name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i)
                text += ",";
            // The type is written into the text so that a comparison also catches an int passed as
            // a float. std::to_string prints floats with six decimals, hence -120.000000 for the
            // wheel.
            if (auto* n = std::get_if<std::int32_t>(&args[i]))
                text += "int " + std::to_string(*n);
            else
                text += "float " + std::to_string(std::get<float>(args[i]));
        }
        // Recorded before the throw, so a failing call is still counted.
        calls.push_back(text + ")");
        if (fail)
            throw ThrownFromScript{"Command not found " + name};
    }
};

class MouseBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        mouse.SetScriptCaller(&caller);
        mouse.SetFormDoubleClickFlag(&doubleClick);
    }
    bool Press(std::uint8_t button) {
        event::CEvent e(nullptr, nullptr, 4, &button, 1, true);
        return mouse.OnMouseDown(&e);
    }
    bool Release(std::uint8_t button) {
        event::CEvent e(nullptr, nullptr, 6, &button, 1, true);
        return mouse.OnMouseUp(&e);
    }
    bool Wheel(std::int32_t delta) {
        event::CEvent e(nullptr, nullptr, 7, &delta, 4, true);
        return mouse.OnMouseScroll(&e);
    }
    // Both deltas travel as two 32-bit values in one 8-byte payload, x first.
    bool Move(std::int32_t dx, std::int32_t dy) {
        std::int32_t d[2] = {dx, dy};
        event::CEvent e(nullptr, nullptr, 10, d, 8, true);
        return mouse.OnMouseMove(&e);
    }
    CMouse mouse;
    RecordingCaller caller;
    bool doubleClick = false;
};

// Button numbers outside the kept states read as not pressed. Reading WasClicked clears it, and
// ClearClicked drops a click nobody has read. A press with an odd number, such as 200, still
// becomes the last button although it has no state.
TEST_F(MouseBridgeTest, ButtonsKeepStateAndClickedWithoutHandlers) {
    EXPECT_TRUE(Press(2));
    EXPECT_TRUE(caller.calls.empty());
    EXPECT_TRUE(mouse.GetButtonState(2));
    EXPECT_EQ(mouse.GetLastButton(), 2);
    EXPECT_TRUE(mouse.WasClicked());
    EXPECT_FALSE(mouse.WasClicked()); // read once
    for (int b : {5, -1, 99})
        EXPECT_FALSE(mouse.GetButtonState(b)) << b;
    EXPECT_TRUE(Release(2));
    EXPECT_FALSE(mouse.GetButtonState(2));
    Press(200); // read as a signed byte: -56, outside the states
    EXPECT_EQ(mouse.GetLastButton(), -56);
    Press(1);
    mouse.ClearClicked();
    EXPECT_FALSE(mouse.WasClicked());
}

TEST_F(MouseBridgeTest, HandlersAreCalledWithTheirArguments) {
    mouse.SetDownHandler("onDown");
    mouse.SetUpHandler("onUp");
    mouse.SetScrollHandler("onWheel");
    mouse.SetMoveHandler("onRel");
    EXPECT_TRUE(Press(1));
    EXPECT_TRUE(Release(3));
    EXPECT_FALSE(Wheel(-120)); // the wheel stops at the bridge once scripts handle it
    EXPECT_TRUE(Move(4, -7));
    EXPECT_EQ(caller.calls, (std::vector<std::string>{"onDown(int 1)", "onUp(int 3)",
                                                      "onWheel(float -120.000000)", "onRel(int 4,int -7)"}));
    // With the handlers cleared, the wheel is passed on to others again and the number of script
    // calls stays at four.
    mouse.SetScrollHandler("");
    mouse.SetMoveHandler("");
    EXPECT_TRUE(Wheel(120));
    EXPECT_TRUE(Move(1, 1));
    EXPECT_EQ(caller.calls.size(), 4u);
}

// The limit applies to the size of either delta: 6000 is logged as an error, while -5000 sits
// exactly on the limit and is not. Logging does not hold back the script call.
TEST_F(MouseBridgeTest, LargeMotionIsLoggedAndStillPassedOn) {
    mouse.SetMoveHandler("onRel");
    Move(6000, 0);
    EXPECT_EQ(g_console->GetLines().back().find("ERROR Handler: RelX: 6000, RelY: 0") != std::string::npos,
              true);
    EXPECT_EQ(caller.calls, (std::vector<std::string>{"onRel(int 6000,int 0)"}));
    Move(0, -5000); // not beyond 5000
    EXPECT_EQ(g_console->GetLines().back().find("RelY: -5000"), std::string::npos);
}

// A press while the flag is set updates the button state but does not count as a click. Releasing
// button 2 clears the flag although button 1 was pressed, so the next press counts again.
TEST_F(MouseBridgeTest, DoubleClickFlagHoldsOffClickedAndEveryReleaseClearsIt) {
    doubleClick = true;
    Press(1);
    EXPECT_FALSE(mouse.WasClicked());
    EXPECT_TRUE(mouse.GetButtonState(1));
    Release(2);
    EXPECT_FALSE(doubleClick);
    Press(1);
    EXPECT_TRUE(mouse.WasClicked());
}

TEST_F(MouseBridgeTest, HandlerErrorsPassThrough) {
    mouse.SetDownHandler("missing");
    caller.fail = true;
    EXPECT_THROW(Press(1), ThrownFromScript);
    // The state is stored before the script runs, so it stays set when the handler throws.
    EXPECT_TRUE(mouse.GetButtonState(1));
}

// A handler that registered for the wheel before the bridge.
struct WheelWidget : event::CEventHandler {
    int seen = 0;
    bool OnMouseScroll(event::CEvent*) override {
        ++seen;
        return true;
    }
};

// The bridge registered last and is asked first. Without a script handler it returns true and the
// widget sees the wheel; with one it returns false, so the second dispatch leaves seen at 1.
TEST_F(MouseBridgeTest, ScriptWheelHandlerKeepsTheWheelFromLaterHandlers) {
    event::CreateEventDispatcher();
    WheelWidget widget;
    event::RegisterEventHandler(&widget, &event::CEventHandler::OnMouseScroll, 7);
    event::RegisterEventHandler(&mouse, &event::CEventHandler::OnMouseScroll, 7);
    std::int32_t delta = 120;
    event::CEvent e(nullptr, nullptr, 7, &delta, 4, true);
    event::g_eventDispatcher->Dispatch(e);
    EXPECT_EQ(widget.seen, 1);
    mouse.SetScrollHandler("onWheel");
    event::g_eventDispatcher->Dispatch(e);
    EXPECT_EQ(widget.seen, 1);
    EXPECT_EQ(caller.calls.size(), 1u);
    // The dispatcher holds pointers to the local widget and the fixture's mouse, so it is removed
    // before they go.
    event::DeleteEventDispatcher();
}

} // namespace
