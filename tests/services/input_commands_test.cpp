// The scripts' keyboard, mouse and console commands.
#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/mouse.h"
#include "services/game_scripts.h"
#include "services/keyboard.h"

#include <gtest/gtest.h>

namespace {

using test::GameScripts;

class InputCommands : public ::testing::Test {
protected:
    // The keyboard is a global, so keys that an earlier test left held or buffered would change
    // what the queries answer here.
    void SetUp() override { game::g_keyboard->Clear(); }
    void TearDown() override {
        game::g_keyboard->Clear();
        // The caller is a local of one test body and is already destroyed when this runs. It is
        // detached before the button releases below, which could otherwise call through a stale
        // pointer.
        g_mouse->SetScriptCaller(nullptr);
        for (auto set : {&CMouse::SetDownHandler, &CMouse::SetUpHandler, &CMouse::SetScrollHandler,
                         &CMouse::SetMoveHandler})
            (g_mouse->*set)("");
        // Releases buttons 0 to 4, so that none pressed by a test stays down in the global mouse.
        for (int b = 0; b < 5; ++b)
            Mouse(&CMouse::OnMouseUp, b);
        // A press also stays recorded as a click until it is read or cleared, and a release is no
        // substitute for that.
        g_mouse->ClearClicked();
    }
    // Calls the handler directly, with no dispatcher, on an event whose four data bytes are the
    // key code.
    static void Key(bool (game::CKeyboard::*op)(event::CEvent*), std::int32_t code) {
        event::CEvent e(nullptr, nullptr, 1, &code, 4, true);
        (game::g_keyboard->*op)(&e);
    }
    static void Down(std::int32_t code) { Key(&game::CKeyboard::OnKeyDown, code); }
    static void Up(std::int32_t code) { Key(&game::CKeyboard::OnKeyUp, code); }
    // The button index goes into the first of 16 data bytes; the rest are zero.
    static void Mouse(bool (CMouse::*op)(event::CEvent*), int button) {
        std::uint8_t data[16] = {static_cast<std::uint8_t>(button)};
        event::CEvent e(nullptr, nullptr, 4, data, sizeof data, true);
        (g_mouse->*op)(&e);
    }
    // Runs the expressions in order, which matters because some queries use up what they report. A
    // thrown error becomes text, so results and failures fit in one table.
    void Expect(std::initializer_list<std::pair<const char*, const char*>> cases) {
        for (auto& [expression, expected] : cases) {
            std::string got;
            try {
                got = s.Eval(expression);
            } catch (const COurException& e) {
                got = "error: " + e.GetMessage();
            }
            EXPECT_EQ(got, expected) << expression;
        }
    }
    GameScripts s;
};

TEST_F(InputCommands, KeysHeldAndBufferedWithModifiers) {
    Down(30);
    Up(30);
    Down(16);
    // Key 30 is already up, so only the buffer still knows of it, and the first buffered query
    // takes it from there. Key 16 is still down.
    Expect({
        {"keyPressed(30)", "false"},
        {"keyPressedBuffered(30)", "true"},
        {"keyPressedBuffered(30)", "false"},
        {"keyPressed(16)", "true"},
    });
    Down(157); // right control
    // With a control key held, a query without a modifier mask no longer matches. The right
    // control answers to both 4 and 8, so the side does not matter, and numbers given as strings
    // are converted.
    Expect({
        {"keyPressed(16)", "false"},
        {"keyPressed(16, 4)", "true"},
        {"ShiftPressed(8)", "true"},
        {"ShiftPressed(0)", "false"},
        {"keyPressed(\"16\", \"4\")", "true"},
    });
    Up(157);
    Down(42);
    // Key 42 is itself a modifier, so asking for it without a mask fails while it is down. Taking
    // 16 from the buffer leaves two keys for the calls that take any key, and the third call finds
    // none.
    Expect({
        {"keyPressed(42)", "false"},
        {"keyPressed(42, 1)", "true"},
        {"keyPressedBuffered(16, 1)", "true"},
        {"anyKeyPressedBuffered()", "true"}, // 42 and 157 are still buffered
        {"anyKeyPressedBuffered()", "true"},
        {"anyKeyPressedBuffered()", "false"},
    });
    Expect({
        {"keyPressed()", "error: Invalid parameter count for command keyPressed needed:1 or 2 found:0"},
        {"keyPressed(1, 2, 3)",
         "error: Invalid parameter count for command keyPressed needed:1 or 2 found:3"},
        {"keyPressedBuffered()",
         "error: Invalid parameter count for command keyPressedBuffered needed:1 or 2 found:0"},
        {"keyPressedBuffered(1, 2, 3)",
         "error: Invalid parameter count for command keyPressedBuffered needed:1 or 2 found:3"},
        {"keyPressed(createObject(\"CMap\"))", "error: Can't convert object to int."},
        {"anyKeyPressedBuffered(1)",
         "error: Invalid parameter count for command anyKeyPressedBuffered needed:0 found:1"},
    });
}

TEST_F(InputCommands, MouseClicksButtonsAndHandlers) {
    // Records just the names of the script functions called, in order, and ignores their
    // arguments.
    struct Caller : CMouseScriptCaller {
        std::vector<std::string> names;
        void CallCommand(const std::string& name, const std::vector<MouseScriptArgument>&) override {
            names.push_back(name);
        }
    } caller;
    g_mouse->SetScriptCaller(&caller);
    Mouse(&CMouse::OnMouseDown, 1);
    // An index with no button, such as 9, gives false and no error. Reading the click uses it up:
    // the second call gives 0 although button 1 is still down.
    Expect({
        {"getButtonState(1)", "true"},
        {"getButtonState(0)", "false"},
        {"getButtonState(9)", "false"},
        {"mouseClicked()", "1"},
        {"mouseClicked()", "0"},
    });
    // This press is cleared before it is read, so the next query gives 0.
    Mouse(&CMouse::OnMouseDown, 2);
    Expect({{"clearMouseClicked()", "null"}, {"mouseClicked()", "0"}});
    Expect({{"registerMouseButtonPress(\"onPress\")", "null"},
            {"registerMouseButtonRelease(\"onRelease\")", "null"},
            {"registerMouseWheel(\"onWheel\")", "null"}});
    Mouse(&CMouse::OnMouseDown, 0);
    Mouse(&CMouse::OnMouseUp, 0);
    Mouse(&CMouse::OnMouseScroll, 0);
    EXPECT_EQ(caller.names, (std::vector<std::string>{"onPress", "onRelease", "onWheel"}));
    Expect({{"getMousePosition(0)", "error: Renderer is not initialized."}});
}

TEST_F(InputCommands, MouseEventsToScriptsOnly) {
    struct Other : event::CEventHandler {
    } other, lone;
    event::CreateEventDispatcher();
    const std::uint32_t slots[] = {4, 5, 6, 7};
    for (std::uint32_t slot : slots) {
        event::RegisterEventHandler(&other, &event::CEventHandler::OnUnused, slot);
        event::RegisterEventHandler(g_mouse, &event::CEventHandler::OnUnused, slot);
    }
    // A sound's start notification is no mouse event.
    event::RegisterEventHandler(&other, &event::CEventHandler::OnSegmentStart, 10);
    event::RegisterEventHandler(&lone, &event::CEventHandler::OnUnused, 4);
    // The result of the lookup is dereferenced at once, so the handler must be registered in that
    // slot.
    auto active = [](std::uint32_t slot, event::CEventHandler* h) {
        return event::g_eventDispatcher->FindRegistration(slot, h, true)->active;
    };
    s.Eval("sendMouseEventsToScriptsOnly(true)");
    for (std::uint32_t slot : slots) {
        EXPECT_FALSE(active(slot, &other)) << slot;
        EXPECT_TRUE(active(slot, g_mouse)) << slot;
    }
    EXPECT_TRUE(active(10, &other));
    s.Eval("sendMouseEventsToScriptsOnly(false)");
    event::g_eventDispatcher->FindRegistration(4, &lone, true)->active = false; // switched off alone
    // The mode is already off here, yet the command switches on every registration in the mouse
    // slots, even one that was disabled separately. It keeps no record of which ones it had
    // disabled itself.
    s.Eval("sendMouseEventsToScriptsOnly(false)");
    for (std::uint32_t slot : slots)
        EXPECT_TRUE(active(slot, &other)) << slot;
    EXPECT_TRUE(active(4, &lone));
    // Both handlers are locals, so the dispatcher that refers to them goes first.
    event::DeleteEventDispatcher();
    Expect({{"sendMouseEventsToScriptsOnly(true)", "null"}}); // no dispatcher: nothing to route
}

TEST_F(InputCommands, ConsoleSwitches) {
    // The console is shared with other tests, so its visibility is put back at the end.
    const bool visible = g_console->IsVisible();
    Expect({{"setConsoleVisible(false)", "null"}});
    EXPECT_FALSE(g_console->IsVisible());
    Expect({{"setConsoleVisible(1)", "null"}});
    EXPECT_TRUE(g_console->IsVisible());
    Expect({{"setQuitOnEsc(true)", "null"}});
    EXPECT_TRUE(g_console->GetQuitOnEscape());
    Expect({{"setQuitOnEsc(false)", "null"}});
    EXPECT_FALSE(g_console->GetQuitOnEscape());
    g_console->SetVisible(visible);
}

} // namespace
