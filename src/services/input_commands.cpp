// The scripts' mouse, keyboard and console switches.
#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/mouse.h"
#include "core/string_helpers.h"
#include "platform/math/vector.h"
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector_3d.h"
#include "services/game_command_table.h"
#include "services/keyboard.h"
#include "services/screen_commands.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

// The key code and the optional modifier flags of the two key queries.
void KeyArguments(const char* command, ValueList* args, std::int32_t& code, std::uint32_t& flags) {
    // A null list counts as no arguments and ends in the error below. Three arguments to
    // keyPressed give "Invalid parameter count for command keyPressed needed:1 or 2 found:3".
    const int count = args ? static_cast<int>(args->size()) : 0;
    if (count != 1 && count != 2)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command %s needed:1 or 2 found:%i", command, count));
    code = (*args)[0]->toInt();
    // Leaving the flags out is the same as passing 0.
    flags = count == 2 ? static_cast<std::uint32_t>((*args)[1]->toInt()) : 0u;
}

// Like the other key commands here, this uses g_keyboard without a check, so the keyboard must
// exist before scripts call it.
CValue* KeyPressed(ValueList* args) {
    std::int32_t code = 0;
    std::uint32_t flags = 0;
    KeyArguments("keyPressed", args, code, flags);
    return g_valuePool->newBool(g_keyboard->IsKeyPressed(code, flags));
}

// Takes the same one or two arguments as keyPressed and differs only in asking the keyboard
// through TakeBufferedKey.
CValue* KeyPressedBuffered(ValueList* args) {
    std::int32_t code = 0;
    std::uint32_t flags = 0;
    KeyArguments("keyPressedBuffered", args, code, flags);
    return g_valuePool->newBool(g_keyboard->TakeBufferedKey(code, flags));
}

CValue* AnyKeyPressedBuffered(ValueList*) {
    return g_valuePool->newBool(g_keyboard->TakeAnyBufferedKey());
}

// The flags are required here, unlike in the two key queries: the row fixes the count at 1, so
// index 0 can be read directly.
CValue* ShiftPressed(ValueList* args) {
    const auto flags = static_cast<std::uint32_t>((*args)[0]->toInt());
    return g_valuePool->newBool(g_keyboard->ModifiersMatch(flags));
}

// Answers the last button's number if there was a click and 0 if not, so one value carries both
// facts. Forgetting the click is left to the separate clearMouseClicked command.
CValue* MouseClicked(ValueList*) {
    return g_valuePool->newInt(g_mouse->WasClicked() ? g_mouse->GetLastButton() : 0);
}

CValue* ClearMouseClicked(ValueList*) {
    g_mouse->ClearClicked();
    return nullptr;
}

CValue* GetButtonState(ValueList* args) {
    return g_valuePool->newBool(g_mouse->GetButtonState((*args)[0]->toInt()));
}

// The height given is passed to the renderer and also returned as y; the y the renderer leaves in
// the point is ignored. For a height of 5 and a point with x 12 and z 30, the script gets (12, 5,
// 30).
CValue* GetMousePosition(ValueList* args) {
    const float height = (*args)[0]->toFloat();
    plat::math::Vector3 point;
    Renderer().GetMousePosition(point, height);
    return g_valuePool->newObject(new scripts::C3DVector(point.x, height, point.z));
}

// The handler is handed over as text, not as an object. The three register commands below work the
// same way, each setting a different handler of the mouse.
CValue* RegisterMouseWheel(ValueList* args) {
    g_mouse->SetScrollHandler((*args)[0]->toString());
    return nullptr;
}

CValue* RegisterMouseRelMove(ValueList* args) {
    g_mouse->SetMoveHandler((*args)[0]->toString());
    return nullptr;
}

CValue* RegisterMouseButtonPress(ValueList* args) {
    g_mouse->SetDownHandler((*args)[0]->toString());
    return nullptr;
}

CValue* RegisterMouseButtonRelease(ValueList* args) {
    g_mouse->SetUpHandler((*args)[0]->toString());
    return nullptr;
}

// Switches four mouse event slots between the mouse bridge alone and all their handlers. The
// bridge is what feeds the handlers scripts register, so those keep working while the rest of the
// program gets no mouse events from these slots.
CValue* SendMouseEventsToScriptsOnly(ValueList* args) {
    const bool on = (*args)[0]->toBool();
    event::CEventDispatcher* dispatcher = event::g_eventDispatcher;
    if (!dispatcher)
        return nullptr; // nothing is registered to route
    // Relative motion reaches the mouse bridge alone, never through a slot; slot 10 carries the
    // sounds' start notifications, which are no mouse events.
    static constexpr std::uint32_t kSlots[] = {event::EVENT_MOUSE_DOWN, event::EVENT_MOUSE_UP,
                                               event::EVENT_CURSOR_MOVE, event::EVENT_MOUSE_SCROLL};
    for (std::uint32_t slot : kSlots) {
        if (on) {
            // The slot is first shut as a whole, then opened for g_mouse only. Without the second
            // call scripts would lose these events too.
            dispatcher->DisableSlot(slot);
            dispatcher->EnableHandler(slot, g_mouse);
        } else {
            // Opens the whole slot again; nothing here remembers which handlers were enabled
            // before the switch.
            dispatcher->EnableSlot(slot);
        }
    }
    return nullptr;
}

// Both console switches need g_console to exist and answer nothing to the script.
CValue* SetQuitOnEsc(ValueList* args) {
    g_console->SetQuitOnEscape((*args)[0]->toBool());
    return nullptr;
}

CValue* SetConsoleVisible(ValueList* args) {
    g_console->SetVisible((*args)[0]->toBool());
    return nullptr;
}

// The two key queries carry -1 because their second argument is optional; KeyArguments does the
// counting for them. The other handlers rely on the fixed count given here.
const GameCommand kCommands[] = {
    {"keyPressed", CMD_KEY_PRESSED, -1, &KeyPressed},
    {"keyPressedBuffered", CMD_KEY_PRESSED_BUFFERED, -1, &KeyPressedBuffered},
    {"anyKeyPressedBuffered", CMD_ANY_KEY_PRESSED_BUFFERED, 0, &AnyKeyPressedBuffered},
    {"ShiftPressed", CMD_SHIFT_PRESSED, 1, &ShiftPressed},
    {"mouseClicked", CMD_MOUSE_CLICKED, 0, &MouseClicked},
    {"clearMouseClicked", CMD_CLEAR_MOUSE_CLICKED, 0, &ClearMouseClicked},
    {"getButtonState", CMD_GET_BUTTON_STATE, 1, &GetButtonState},
    {"getMousePosition", CMD_GET_MOUSE_POSITION, 1, &GetMousePosition},
    {"registerMouseWheel", CMD_REGISTER_MOUSE_WHEEL, 1, &RegisterMouseWheel},
    {"registerMouseRelMove", CMD_REGISTER_MOUSE_REL_MOVE, 1, &RegisterMouseRelMove},
    {"registerMouseButtonPress", CMD_REGISTER_MOUSE_BUTTON_PRESS, 1, &RegisterMouseButtonPress},
    {"registerMouseButtonRelease", CMD_REGISTER_MOUSE_BUTTON_RELEASE, 1, &RegisterMouseButtonRelease},
    {"sendMouseEventsToScriptsOnly", CMD_SEND_MOUSE_EVENTS_TO_SCRIPTS_ONLY, 1, &SendMouseEventsToScriptsOnly},
    {"setQuitOnEsc", CMD_SET_QUIT_ON_ESC, 1, &SetQuitOnEsc},
    {"setConsoleVisible", CMD_SET_CONSOLE_VISIBLE, 1, &SetConsoleVisible},
};

} // namespace

// Hands out a view of the static rows, not a copy.
std::span<const GameCommand> InputCommands() {
    return kCommands;
}

} // namespace game
