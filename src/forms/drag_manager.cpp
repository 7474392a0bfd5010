/*
 * Lets one widget at a time follow the cursor: BeginDrag picks it up, OnCursorMove moves it, and a
 * later release or an EndDrag call lets it go. The widget's drag listener, if it has one, hears 0
 * at pick-up and 1 at an uncancelled drop, with the cursor in the widget's virtual units. The
 * state hangs on m_dragged, which is null between drags.
 */
#include "forms/drag_manager.h"

#include "core/input.h"
#include "core/input_mouse.h"
#include "forms/form_callback_object.h"
#include "forms/form_object_controlable.h"
#include "renderer/graphic.h"

namespace graphic {

CDragManager* CDragManager::s_instance = nullptr;

CDragManager::CDragManager() {
    s_instance = this;
}

CDragManager::~CDragManager() {
    if (s_instance == this)
        s_instance = nullptr;
}

namespace {

plat::math::Vector2 ClientOrigin() {
    return CFormObjectControlable::ClientOrigin();
}

plat::math::Vector2 CursorPosition() {
    if (!g_input || !g_input->GetMouse())
        return {};
    return {static_cast<float>(g_input->GetMouse()->GetCursorX()),
            static_cast<float>(g_input->GetMouse()->GetCursorY())};
}

} // namespace

// Needs a drag in progress, since the conversion goes through m_dragged. EndDrag does the same sum
// through its local pointer because m_dragged is cleared by then.
plat::math::Vector2 CDragManager::DropPoint() const {
    const plat::math::Vector2 c = CursorPosition() - ClientOrigin();
    return {m_dragged->PixelToVirtualX(c.x), m_dragged->PixelToVirtualY(c.y)};
}

bool CDragManager::BeginDrag(CFormObjectControlable* widget) {
    if (m_dragged || !widget)
        return false;
    m_dragged = widget;
    const plat::math::Vector2 size = widget->GetPixelSize();
    const plat::math::Vector2 client = ClientOrigin();
    // Half the size puts the widget's centre under the cursor. With a width of 40, a client origin
    // of 10 and the cursor at 300, x is 300 - 30 = 270 before the screen origin comes off.
    m_grabOffset = {-(size.x / 2) - client.x, -(size.y / 2) - client.y};
    m_justStarted = true;
    if (CFormCallbackObject* listener = widget->GetOnDrag()) {
        const plat::math::Vector2 p = DropPoint();
        listener->OnDrag(0, p.x, p.y, widget);
    }
    return true;
}

void CDragManager::EndDrag(bool cancel) {
    CFormObjectControlable* widget = m_dragged;
    if (!widget)
        return;
    // Forgotten first: the drop listener may start another drag or delete the widget.
    m_dragged = nullptr;
    m_justStarted = false;
    if (CFormCallbackObject* listener = widget->GetOnDrag(); listener && !cancel) {
        const plat::math::Vector2 c = CursorPosition() - ClientOrigin();
        listener->OnDrag(1, widget->PixelToVirtualX(c.x), widget->PixelToVirtualY(c.y), widget);
    }
}

void CDragManager::Forget(const CFormObjectControlable* widget) {
    if (m_dragged == widget) {
        m_dragged = nullptr;
        m_justStarted = false;
    }
}

bool CDragManager::OnCursorMove(event::CEvent* event) {
    if (!m_dragged)
        return false;
    const auto* p = static_cast<const std::int32_t*>(event->data);
    // Two 32-bit coordinates take 8 bytes; a shorter event is ignored.
    if (!p || event->dataSize < 8)
        return false;
    const plat::math::Vector2 origin = m_dragged->GetScreenOrigin();
    m_dragged->SetPosition(m_dragged->PixelToVirtualX(m_grabOffset.x + static_cast<float>(p[0]) - origin.x),
                           m_dragged->PixelToVirtualY(m_grabOffset.y + static_cast<float>(p[1]) - origin.y));
    return false;
}

bool CDragManager::OnMouseUp(event::CEvent*) {
    if (!m_dragged)
        return true;
    // The first release after BeginDrag just clears the flag, so the click that picked the widget
    // up does not drop it.
    if (!m_justStarted)
        m_dragged->EndDrag(false);
    m_justStarted = false;
    return true;
}

} // namespace graphic
