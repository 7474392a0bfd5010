/*
 * Each handler decodes the event's raw data, updates the polled state and only then calls the
 * script command registered for it. A command that asks for button states therefore sees the new
 * ones, and an exception from it leaves them updated.
 */
#include "core/mouse.h"

#include "core/console.h"

#include <cstdlib>
#include <cstring>

namespace {
CMouse s_mouse;

// The button number of a button event: one byte, read as a signed number.
int ButtonOf(const event::CEvent* event) {
    if (!event || !event->data)
        return 0;
    // The sign matters: a byte of 0xFF becomes -1, which the handlers report as the last button
    // but keep out of m_buttons.
    return static_cast<signed char>(*static_cast<const std::uint8_t*>(event->data));
}

std::int32_t Int32At(const event::CEvent* event, std::size_t index) {
    if (!event || !event->data)
        return 0;
    std::int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(event->data) + index * sizeof v, sizeof v);
    return v;
}
} // namespace

CMouse* g_mouse = &s_mouse;

bool CMouse::WasClicked() {
    const bool was = m_clicked;
    m_clicked = false;
    return was;
}

bool CMouse::GetButtonState(int button) const {
    // The unsigned cast lets one test cover both ends: -1 turns into 4294967295 and is refused.
    if (static_cast<unsigned>(button) >= 5)
        return false;
    return m_buttons[button] != 0;
}

void CMouse::Call(const std::string& name, const std::vector<MouseScriptArgument>& arguments) {
    if (m_caller)
        m_caller->CallCommand(name, arguments);
}

bool CMouse::OnMouseDown(event::CEvent* event) {
    // A press that completed a form's double click does not count as a click; the next release
    // resets that flag.
    m_clicked = !*m_formDoubleClick;
    const int b = ButtonOf(event);
    m_lastButton = b;
    if (b >= 0 && b < 5)
        m_buttons[b] = 1;
    if (!m_downHandler.empty())
        Call(m_downHandler, {std::int32_t{b}});
    return true;
}

bool CMouse::OnMouseUp(event::CEvent* event) {
    *m_formDoubleClick = false;
    const int b = ButtonOf(event);
    m_lastButton = b;
    if (b >= 0 && b < 5)
        m_buttons[b] = 0;
    if (!m_upHandler.empty())
        Call(m_upHandler, {std::int32_t{b}});
    return true;
}

bool CMouse::OnMouseScroll(event::CEvent* event) {
    const std::int32_t d = Int32At(event, 0);
    if (m_scrollHandler.empty())
        return true;
    Call(m_scrollHandler, {static_cast<float>(d)});
    return false;
}

bool CMouse::OnMouseMove(event::CEvent* event) {
    const std::int32_t dx = Int32At(event, 0), dy = Int32At(event, 1);
    if (m_moveHandler.empty())
        return true;
    // Widening to 64 bits keeps abs defined for the smallest 32-bit value. A large motion is only
    // logged and still reaches the script.
    if (std::abs(static_cast<std::int64_t>(dx)) > 5000 || std::abs(static_cast<std::int64_t>(dy)) > 5000)
        g_console->Printf("ERROR Handler: RelX: %d, RelY: %d", dx, dy);
    Call(m_moveHandler, {dx, dy});
    return true;
}
