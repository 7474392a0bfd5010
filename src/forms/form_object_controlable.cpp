/*
 * Turns dispatcher events into widget state and queued callbacks. Cursor moves are converted to
 * local design units and decide m_hover; a press is accepted only while hovering, and a release
 * only while pressed, so the handlers depend on that order of state. Hovering also starts a timer
 * whose firings first show and later hide a tooltip form. Setting most listeners registers the
 * mouse handlers on demand, and the destructor undoes registrations, timers and queued callbacks,
 * since those refer to this object by pointer.
 */
#include "forms/form_object_controlable.h"

#include "core/event_dispatcher.h"
#include "core/input.h"
#include "core/input_mouse.h"
#include "core/time_utils.h"
#include "forms/drag_manager.h"
#include "forms/form.h"
#include "forms/form_callback_delayer.h"
#include "forms/form_double_click.h"
#include "forms/form_object_label.h"
#include "renderer/graphic.h"

namespace graphic {

namespace {

// Reads one 32-bit value by position and gives 0 if the payload is too short; index 1, for
// example, needs at least 8 bytes.
std::int32_t Int32At(const event::CEvent* e, std::size_t index) {
    if (!e->data || e->dataSize < 4 * (index + 1))
        return 0;
    return static_cast<const std::int32_t*>(e->data)[index];
}

int ButtonOf(const event::CEvent* e) {
    if (!e->data || e->dataSize < 1)
        return 0;
    return *static_cast<const std::uint8_t*>(e->data);
}

constexpr float kTooltipFlipLimit = 1024.0f;

} // namespace

CFormObjectControlable::CFormObjectControlable(const std::string& name, CFormObjectBase* parent)
    : CFormObjectBase(name, parent) {}

CFormObjectControlable::~CFormObjectControlable() {
    // Everything that may still hold a pointer to this widget is told to drop it: the drag
    // manager, the dispatcher, the callback queue and the tooltip timer.
    if (CDragManager* drag = CDragManager::Get())
        drag->Forget(this);
    if (m_keyHandlersRegistered && event::g_eventDispatcher) {
        event::g_eventDispatcher->Unregister(event::EVENT_KEY_DOWN, this);
        event::g_eventDispatcher->Unregister(event::EVENT_KEY_UP, this);
        event::g_eventDispatcher->Unregister(event::EVENT_KEY_REPEAT, this);
    }
    UnregisterMouseHandlers();
    RemoveQueuedCallbacks();
    // Cancels the pending timer, which targets this object, before the form itself is deleted.
    HideTooltip();
    if (CForm* tooltip = GetTooltipForm(); tooltip && g_graphic)
        g_graphic->DeleteForm(tooltip);
}

CForm* CFormObjectControlable::GetTooltipForm() const {
    // The handle is a shared cell holding the form's pointer, so both the handle and the pointer
    // inside it can be null. Callers look the form up again each time rather than keep the
    // pointer.
    return m_tooltipHandle ? static_cast<CForm*>(*m_tooltipHandle) : nullptr;
}

plat::math::Vector2 CFormObjectControlable::CursorInClient() {
    plat::math::Vector2 c;
    if (g_input && g_input->GetMouse())
        c = {static_cast<float>(g_input->GetMouse()->GetCursorX()),
             static_cast<float>(g_input->GetMouse()->GetCursorY())};
    return c - ClientOrigin();
}

plat::math::Vector2 CFormObjectControlable::LocalPosition(std::int32_t x, std::int32_t y) const {
    float px = static_cast<float>(x), py = static_cast<float>(y);
    if (m_windowed) {
        px -= ClientOrigin().x;
        py -= ClientOrigin().y;
    }
    // The subtraction is done in pixels and only the difference is converted to design units,
    // which is the space m_size and the event rectangles use.
    const plat::math::Vector2 corner = GetAbsolutePixelPosition();
    return {PixelToVirtualX(px - corner.x), PixelToVirtualY(py - corner.y)};
}

void CFormObjectControlable::Queue(int kind, CFormCallbackObject* listener) {
    if (listener)
        CFormCallbackDelayer::Enqueue(kind, listener, this);
}

bool CFormObjectControlable::OnCursorMove(event::CEvent* event) {
    if (!m_visible)
        return true;
    m_lastCursor[0] = Int32At(event, 0);
    m_lastCursor[1] = Int32At(event, 1);
    m_cursorLocal = LocalPosition(m_lastCursor[0], m_lastCursor[1]);
    const bool wasHover = m_hover;
    if (!m_parent) {
        m_hover = true;
    } else {
        // Adding the widget's position moves the cursor into the parent's space, so parts that
        // stick out of the parent do not react. For a widget at x 90 in a parent 100 wide, local x
        // 15 gives 105 and no hover, even if the widget is 40 wide.
        const plat::math::Vector2 q = m_position + m_cursorLocal;
        const plat::math::Vector2 size = m_parent->GetSize();
        m_hover = q.x > 0 && q.y > 0 && q.x < size.x && q.y < size.y;
    }
    // A widget without a parent skips the parent test but still has to pass its own bounds and the
    // event rectangles. Bounds here include the edges, unlike the parent test.
    m_hover = m_hover && HitTestEventRects(m_cursorLocal.x, m_cursorLocal.y) && m_cursorLocal.x >= 0 &&
              m_cursorLocal.y >= 0 && m_cursorLocal.x <= m_size.x && m_cursorLocal.y <= m_size.y;
    if (m_hover) {
        StartTooltipTimer();
    } else {
        // Leaving with the button held cancels the press, so coming back and releasing does not
        // click.
        m_pressed = false;
        HideTooltip();
    }
    // Only a change of hover queues a callback; moves within the widget do not.
    if (m_hover && !wasHover)
        Queue(FORM_CALLBACK_MOUSEOVER, m_onMouseOver);
    else if (!m_hover && wasHover)
        Queue(FORM_CALLBACK_MOUSEOUT, m_onMouseOut);
    return true;
}

bool CFormObjectControlable::OnMouseDown(event::CEvent* event) {
    if (!m_visible || ButtonOf(event) != 1)
        return true;
    if (m_hover) {
        const std::uint64_t serial =
            event::g_eventDispatcher ? event::g_eventDispatcher->GetDispatchSerial() : 0;
        // The double-click flag is global, and several widgets can see the same press. It is
        // cleared for a new dispatch but kept if another widget set it during this one. A serial
        // of 0 cannot identify a dispatch, so it always clears.
        if (serial == 0 || serial != g_formDoubleClickDispatch)
            g_formDoubleClick = false;
        m_pressed = true;
        m_focused = true;
        const std::uint32_t now = CTimeUtils::GetTime();
        // Unsigned subtraction stays correct when the clock wraps: a last click at 0xFFFFFFF0 and
        // a press at 0x10 are 32 apart. Without g_graphic the limit is 0 and no double click is
        // possible.
        if (m_onDblClick && m_lastClickTime &&
            now - *m_lastClickTime < (g_graphic ? g_graphic->GetDblClickDelay() : 0)) {
            Queue(FORM_CALLBACK_DBLCLICK, m_onDblClick);
            g_formDoubleClick = true;
            g_formDoubleClickDispatch = serial;
            // Forgetting the time keeps the next press from pairing with this one.
            m_lastClickTime.reset();
        }
        return m_letMouseGo;
    }
    // A press outside the widget queues the deactivate callback whether or not the widget had
    // focus.
    m_pressed = false;
    m_focused = false;
    Queue(FORM_CALLBACK_DEACTIVATE, m_onDeactivate);
    return true;
}

bool CFormObjectControlable::OnMouseUp(event::CEvent* event) {
    if (ButtonOf(event) != 1 || !m_pressed || !m_visible)
        return true;
    // A dragable widget never reaches the click code below: a release either tries to start a drag
    // or, during one, changes nothing here.
    if (m_dragging && m_dragable)
        return true;
    if (!m_dragging && m_dragable) {
        BeginDrag();
        return true;
    }
    m_pressed = false;
    HideTooltip();
    if (m_onClick && !g_formDoubleClick)
        Queue(FORM_CALLBACK_CLICK, m_onClick);
    if (m_onDblClick && !g_formDoubleClick)
        m_lastClickTime = CTimeUtils::GetTime();
    return m_letMouseGo;
}

bool CFormObjectControlable::OnMouseScroll(event::CEvent*) {
    return true;
}

std::uint32_t CFormObjectControlable::ScanCodeOf(const event::CEvent* e) {
    if (!e->data || e->dataSize < 1)
        return 0;
    // A payload of 2 or 3 bytes is too short for the wide form, so only its first byte is used.
    if (e->dataSize >= 4)
        return *static_cast<const std::uint32_t*>(e->data);
    return *static_cast<const std::uint8_t*>(e->data);
}

bool CFormObjectControlable::OnKeyDown(event::CEvent* event) {
    if (!m_focused || !m_visible)
        return true;
    return HandleKeyDown(event);
}

bool CFormObjectControlable::HandleKeyDown(event::CEvent* event) {
    // Stored before the callback is queued, and even without a listener, so GetLastKey is up to
    // date when the listener runs.
    m_lastKey = ScanCodeOf(event);
    if (!m_onKey)
        return true;
    Queue(FORM_CALLBACK_KEY, m_onKey);
    return PassesKey(m_lastKey);
}

bool CFormObjectControlable::OnKeyUp(event::CEvent* event) {
    if (!m_focused || !m_visible)
        return true;
    // Uses the same rule as the key press, so other handlers get either both halves of a keystroke
    // or neither, as long as focus and listener do not change in between.
    return m_onKey ? PassesKey(ScanCodeOf(event)) : true;
}

void CFormObjectControlable::AddEventRect(float left, float top, float right, float bottom) {
    // Coordinates are local design units. The first rectangle narrows the active area from the
    // whole widget to that rectangle, and later ones add to it.
    m_eventRects.push_back({left, top, right, bottom});
}

bool CFormObjectControlable::HitTestEventRects(float x, float y) const {
    // No rectangles means no restriction. Otherwise one match is enough, edges included: for a
    // rectangle from 0 to 10, x 10 hits and 10.5 misses.
    if (m_eventRects.empty())
        return true;
    for (const FormEventRect& r : m_eventRects)
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return true;
    return false;
}

void CFormObjectControlable::EndDrag(bool cancel) {
    m_dragging = false;
    if (CDragManager* drag = CDragManager::Get())
        drag->EndDrag(cancel);
}

bool CFormObjectControlable::BeginDrag() {
    CDragManager* drag = CDragManager::Get();
    const bool accepted = drag && drag->BeginDrag(this);
    // The flag follows the manager's answer, so a refused or impossible drag leaves the widget as
    // it was.
    if (accepted)
        m_dragging = true;
    return accepted;
}

void CFormObjectControlable::Render(plat::gfx::Sprite* sprite) {
    // Queued on every render while pressed, so how often the hold listener is called depends on
    // the frame rate.
    if (m_pressed)
        Queue(FORM_CALLBACK_HOLD, m_onHold);
    CFormObjectBase::Render(sprite);
}

void CFormObjectControlable::UpdateLayout() {
    // The base updates the geometry first; the hover test after it relies on the new position and
    // size.
    CFormObjectBase::UpdateLayout();
    RecheckHover();
}

void CFormObjectControlable::SetVisible(bool visible) {
    CFormObjectBase::SetVisible(visible);
    RecheckHover();
}

// Replays the present cursor position as a cursor move, because a widget can move or appear under
// a mouse that stays still, and no real event would arrive.
void CFormObjectControlable::RecheckHover() {
    // Before any layout or input a widget has nothing to re-check.
    if (!m_mouseHandlersRegistered || !m_designSize || !m_screenSize)
        return;
    std::int32_t cursor[2] = {0, 0};
    if (g_input && g_input->GetMouse()) {
        cursor[0] = g_input->GetMouse()->GetCursorX();
        cursor[1] = g_input->GetMouse()->GetCursorY();
    }
    event::CEvent e(nullptr, nullptr, event::EVENT_CURSOR_MOVE, cursor, sizeof cursor, true);
    OnCursorMove(&e);
}

void CFormObjectControlable::RegisterHandler(std::uint32_t number, event::HandlerOperation operation) {
    if (event::g_eventDispatcher)
        event::g_eventDispatcher->Register(number, event::CEvent(this, operation, number, nullptr, 0, true));
}

void CFormObjectControlable::RegisterMouseHandlers() {
    // Each listener setter calls this, so the flag keeps the widget from being registered, and
    // thus called, more than once per event.
    if (m_mouseHandlersRegistered)
        return;
    m_mouseHandlersRegistered = true;
    RegisterHandler(event::EVENT_CURSOR_MOVE, &event::CEventHandler::OnCursorMove);
    RegisterHandler(event::EVENT_MOUSE_UP, &event::CEventHandler::OnMouseUp);
    RegisterHandler(event::EVENT_MOUSE_DOWN, &event::CEventHandler::OnMouseDown);
    RegisterHandler(event::EVENT_MOUSE_SCROLL, &event::CEventHandler::OnMouseScroll);
}

void CFormObjectControlable::UnregisterMouseHandlers() {
    if (!m_mouseHandlersRegistered)
        return;
    if (event::g_eventDispatcher) {
        event::g_eventDispatcher->Unregister(event::EVENT_CURSOR_MOVE, this);
        event::g_eventDispatcher->Unregister(event::EVENT_MOUSE_DOWN, this);
        event::g_eventDispatcher->Unregister(event::EVENT_MOUSE_UP, this);
        event::g_eventDispatcher->Unregister(event::EVENT_MOUSE_SCROLL, this);
    }
    m_mouseHandlersRegistered = false;
}

void CFormObjectControlable::RegisterKeyHandlers() {
    if (m_keyHandlersRegistered)
        return;
    m_keyHandlersRegistered = true;
    RegisterHandler(event::EVENT_KEY_DOWN, &event::CEventHandler::OnKeyDown);
    RegisterHandler(event::EVENT_KEY_UP, &event::CEventHandler::OnKeyUp);
    // Key repeats share the key-down handler, so holding a key queues the key callback again for
    // each repeat.
    RegisterHandler(event::EVENT_KEY_REPEAT, &event::CEventHandler::OnKeyDown);
}

// Each generated setter registers the mouse handlers, so a widget without such listeners is not
// called for mouse events on their account. Passing null empties the slot but leaves the handlers
// registered.
#define QAX_LISTENER_SETTER(Name, member)                                                                    \
    void CFormObjectControlable::Name(CFormCallbackObject* listener) {                                       \
        RegisterMouseHandlers();                                                                             \
        member = listener;                                                                                   \
    }
QAX_LISTENER_SETTER(SetOnClick, m_onClick)
QAX_LISTENER_SETTER(SetOnDblClick, m_onDblClick)
QAX_LISTENER_SETTER(SetOnDeactivate, m_onDeactivate)
QAX_LISTENER_SETTER(SetOnMouseOver, m_onMouseOver)
QAX_LISTENER_SETTER(SetOnMouseOut, m_onMouseOut)
QAX_LISTENER_SETTER(SetOnDrag, m_onDrag)
QAX_LISTENER_SETTER(SetOnHold, m_onHold)
#undef QAX_LISTENER_SETTER

void CFormObjectControlable::SetOnKey(CFormCallbackObject* listener) {
    // Keys have their own registration, so widgets that only use the mouse receive no key events
    // through it.
    RegisterKeyHandlers();
    m_onKey = listener;
}

void CFormObjectControlable::ForgetListener(const CFormCallbackObject* listener) {
    // One listener may sit in several slots, so the loop goes on after a match. Only addresses are
    // compared; the listener itself is not accessed.
    for (CFormCallbackObject** slot : {&m_onClick, &m_onDblClick, &m_onKey, &m_onDeactivate, &m_onMouseOver,
                                       &m_onMouseOut, &m_onHold, &m_onChange, &m_onDrag})
        if (*slot == listener)
            *slot = nullptr;
}

void CFormObjectControlable::RemoveQueuedCallbacks() {
    // Queued entries carry this widget as their target and would point to a destroyed object if
    // they outlived it.
    for (CFormCallbackObject* l : {m_onClick, m_onDblClick, m_onKey, m_onDeactivate, m_onMouseOver,
                                   m_onMouseOut, m_onHold, m_onChange})
        if (l)
            CFormCallbackDelayer::RemoveTarget(l, this);
}

void CFormObjectControlable::SetTooltip(const std::string& text) {
    m_tooltip = text;
    RegisterMouseHandlers();
    if (GetTooltipForm())
        UpdateTooltip();
}

void CFormObjectControlable::StartTooltipTimer() {
    CForm* tooltip = GetTooltipForm();
    // Called on each hovering move, but a pending timer is left alone, so the delay runs from the
    // first move and further movement does not extend it.
    if (m_tooltip.empty() || (tooltip && tooltip->IsVisible()) || m_tooltipTimer != -1 || !g_timeUtils ||
        !g_graphic)
        return;
    m_tooltipTimer =
        g_timeUtils->AddTimer(static_cast<std::uint32_t>(g_graphic->GetFormSettings().tooltipDelay), this);
}

// One timer id serves two phases, told apart by whether the tooltip is visible: the first firing
// shows it and starts the maximum display time, the second hides it. The id is cleared first
// because that timer has already fired.
bool CFormObjectControlable::OnTimer(event::CEvent*) {
    m_tooltipTimer = -1;
    if (!g_graphic)
        return true;
    const FormSettings& s = g_graphic->GetFormSettings();
    CForm* tooltip = GetTooltipForm();
    if (!tooltip) {
        // The position and size given here are provisional; UpdateTooltip and PlaceTooltip replace
        // them before the form is shown.
        tooltip = g_graphic->CreateForm(m_name + "-tooltip", s.tooltipCornerTexture, s.tooltipTopTexture,
                                        s.tooltipBackTexture, 10, 10, 32, 17, false);
        if (!tooltip)
            return true;
        m_tooltipHandle = tooltip->GetHandle();
        if (CFormObjectLabel* label = tooltip->CreateLabel(m_name + "-tooltip-label", m_tooltip,
                                                           s.tooltipFont, s.tooltipFontSize, 4, 4))
            label->SetColor(s.tooltipFontColor);
    } else if (tooltip->IsVisible()) {
        HideTooltip();
        return true;
    }
    // Sizing comes before placing, because the placement depends on the form's width and height.
    UpdateTooltip();
    PlaceTooltip();
    tooltip->SetVisible(true);
    if (g_timeUtils)
        m_tooltipTimer = g_timeUtils->AddTimer(s.tooltipMaxTime, this);
    return true;
}

void CFormObjectControlable::UpdateTooltip() {
    CForm* tooltip = GetTooltipForm();
    if (!tooltip || !g_graphic)
        return;
    // The label is found by name, so this suffix must match the one used when OnTimer creates it.
    auto* label = dynamic_cast<CFormObjectLabel*>(tooltip->FindChild(m_name + "-tooltip-label"));
    if (!label)
        return;
    label->SetText(m_tooltip, 0);
    label->SetFontSize(g_graphic->GetFormSettings().tooltipFontSize);
    // The label sits 4 units in from the corner, and 8 extra units leave the same margin on the
    // far sides: text 92 wide gives a form 100 wide.
    tooltip->SetSize(label->GetTextWidth() + 8, label->GetSize().y + 8);
}

void CFormObjectControlable::PlaceTooltip() {
    CForm* tooltip = GetTooltipForm();
    if (!tooltip)
        return;
    const plat::math::Vector2 c = CursorInClient();
    const plat::math::Vector2 size = tooltip->GetSize();
    float x = PixelToVirtualX(c.x) + 3;
    // Flips the tooltip to the left of the cursor when it would pass the right limit. With the
    // cursor at 1000 and a width of 100, 1003 + 100 exceeds 1024, so x becomes 897.
    if (x + size.x > kTooltipFlipLimit)
        x = PixelToVirtualX(c.x) - size.x - 3;
    tooltip->SetPosition(x, PixelToVirtualY(c.y) - size.y);
}

void CFormObjectControlable::HideTooltip() {
    // Cancels whichever phase is pending, the show delay or the display limit, so a hidden tooltip
    // does not pop up later.
    if (m_tooltipTimer != -1 && g_timeUtils)
        g_timeUtils->RemoveTimer(m_tooltipTimer);
    m_tooltipTimer = -1;
    if (CForm* tooltip = GetTooltipForm())
        tooltip->SetVisible(false);
}

} // namespace graphic
