/*
 * Moves a cursor by scaled relative motion, keeps it within bounds and sends the move, wheel and
 * button events. Update first applies a requested position, then reads the device, sends the
 * motion, shows the cursor through the renderer target and last delivers the queued wheel and
 * button records. Handlers of a button therefore run after all motion of the same read. The device
 * is read only while a renderer target is present and active.
 */
#include "core/input_mouse.h"

#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/input_renderer_target.h"
#include "core/mouse.h"
#include "platform/input/scan_codes.h"

#include <algorithm>
#include <cmath>
#include <limits>

CInputRendererTarget* g_inputRendererTarget = nullptr;

namespace {
// Kept per process and not per object: a second TInputMouse sends no starting move unless the flag
// is set again.
bool g_firstUpdatePending = true;

std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
    // Added in 64 bits because signed 32-bit overflow is undefined. 2147483647 + 5 is held at
    // 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
} // namespace

bool TInputMouse::IsFirstUpdatePending() {
    return g_firstUpdatePending;
}
void TInputMouse::SetFirstUpdatePending(bool pending) {
    g_firstUpdatePending = pending;
}

TInputMouse::TInputMouse(const InputSettings& settings) {
    // The 8 is the size of a Point, two 32-bit coordinates, and has to follow any change to that
    // struct.
    m_moveEvent = event::CEvent(nullptr, nullptr, event::EVENT_CURSOR_MOVE, &m_cursor, 8, true);
    m_relativeEvent = event::CEvent(nullptr, nullptr, event::EVENT_SEGMENT_START, &m_relative, 8, true);
    // A setting of 150 gives 1.5. A setting of 0 would freeze the cursor, so it becomes 1.
    m_sensitivity = static_cast<float>(settings.sensitivity) / 100.0f;
    if (m_sensitivity == 0.0f)
        m_sensitivity = 1.0f;
    m_useScreenSize = settings.format == 0;
}

void TInputMouse::SetArea(std::uint32_t width, std::uint32_t height) {
    m_areaWidth = width;
    m_areaHeight = height;
}

void TInputMouse::SetPosition(std::int32_t x, std::int32_t y) {
    // Only stored here; a second call before the next update replaces the first. The value -1
    // marks no request, so Update applies a position only when neither coordinate is -1.
    m_requested = Point{x, y};
}

void TInputMouse::SetClipRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    m_clipLeft = left;
    m_clipTop = top;
    m_clipRight = right;
    m_clipBottom = bottom;
}

void TInputMouse::ClearClipRect() {
    // Four zeros stand for no clip rectangle, and Clamp then falls back to the screen or the area.
    SetClipRect(0, 0, 0, 0);
}

void TInputMouse::SetScreenSize(std::int32_t width, std::int32_t height) {
    m_screenWidth = width;
    m_screenHeight = height;
}

std::uint32_t TInputMouse::Activate() {
    g_console->Print("TInputMouse::Activate: Activate called", true, true);
    const std::uint32_t r = Acquire();
    if (InputFailed(r)) {
        g_console->Print("TInputMouse::Activate: Unsuccesful", true, true);
        // A failed acquire is followed by an unacquire, and the caller still gets the failure
        // code.
        Deactivate();
    }
    return r;
}

void TInputMouse::Deactivate() {
    g_console->Print("TInputMouse::Deactivate: Deactivate called", true, true);
    TInputDevice::Deactivate();
}

std::int32_t TInputMouse::Scale(std::uint32_t data) const {
    // The unsigned data carries a signed motion: 0xFFFFFFFD is -3, which at a sensitivity of 1.5
    // gives -4.5 and is cut to -4.
    const float scaled = static_cast<float>(static_cast<std::int32_t>(data)) * m_sensitivity;
    // Cut toward zero; a product beyond the 32-bit range is held at its end.
    if (!(scaled > -2147483648.0f))
        return std::numeric_limits<std::int32_t>::min();
    if (!(scaled < 2147483648.0f))
        return std::numeric_limits<std::int32_t>::max();
    // The range tests have to come before this cast, since converting a float outside the 32-bit
    // range is undefined.
    return static_cast<std::int32_t>(scaled);
}

void TInputMouse::Clamp() {
    std::int32_t left = m_clipLeft, top = m_clipTop, right = m_clipRight, bottom = m_clipBottom;
    if (left == 0 && top == 0 && right == 0 && bottom == 0) {
        if (m_useScreenSize) {
            right = m_screenWidth;
            bottom = m_screenHeight;
        } else {
            // A size above the largest signed value would turn negative in the cast and put the
            // right edge left of 0.
            right = static_cast<std::int32_t>(std::min<std::uint32_t>(m_areaWidth, 0x7FFFFFFF));
            bottom = static_cast<std::int32_t>(std::min<std::uint32_t>(m_areaHeight, 0x7FFFFFFF));
        }
    }
    // Right and bottom are reachable.
    m_cursor.x = std::min(std::max(m_cursor.x, left), right);
    // The min is applied last, so right and bottom win if the bounds cross. Without a clip
    // rectangle, a size still at 0 by 0 pins the cursor to 0, 0.
    m_cursor.y = std::min(std::max(m_cursor.y, top), bottom);
}

void TInputMouse::DispatchMove() {
    if (event::g_eventDispatcher) {
        // A copy is dispatched, so a change to the event's own fields leaves the stored one as it
        // was.
        event::CEvent e = m_moveEvent;
        event::g_eventDispatcher->Dispatch(e);
    }
}

std::uint32_t TInputMouse::Update() {
    // Taken before the request is applied, so a jump asked for by SetPosition also sends a move
    // event.
    const Point old = m_cursor;
    if (m_requested.x != -1 && m_requested.y != -1) {
        m_cursor = m_requested;
        m_requested = Point{-1, -1};
    }

    std::int32_t dx = 0, dy = 0;
    if (m_device && g_inputRendererTarget && g_inputRendererTarget->IsActive() &&
        !InputFailed(ReadBuffer(OverflowRule::ButtonPress, false))) {
        while (const Record* r = NextRecord()) {
            if (r->offset == plat::input::kMouseX) {
                const std::int32_t d = Scale(r->data);
                m_cursor.x = SaturatingAdd(m_cursor.x, d);
                dx = d;
                // Clamping after each record drops the motion beyond an edge at once: at a right
                // edge of 800, +50 and then -10 ends at 790. One clamp at the end would give 800.
                Clamp();
            } else if (r->offset == plat::input::kMouseY) {
                const std::int32_t d = Scale(r->data);
                m_cursor.y = SaturatingAdd(m_cursor.y, d);
                dy = d;
                Clamp();
            } else {
                // Wheel and button records wait here until the motion has been sent.
                m_pending.push_back(*r);
            }
        }
    }
    m_lastMotion = Point{dx, dy};

    if (m_cursor.x != old.x || m_cursor.y != old.y)
        DispatchMove();
    if (dx != 0 || dy != 0) {
        m_relative = Point{dx, dy};
        if (g_mouse)
            g_mouse->OnMouseMove(&m_relativeEvent);
    }
    if (g_firstUpdatePending) {
        // Cleared before the dispatch, so an update made by a handler does not send the starting
        // position again.
        g_firstUpdatePending = false;
        DispatchMove();
    }
    if (g_inputRendererTarget)
        g_inputRendererTarget->SetCursorPosition(m_cursor.x, m_cursor.y);

    // Take the list first: a handler may update the mouse again.
    std::vector<Record> pending;
    pending.swap(m_pending);
    for (const Record& r : pending) {
        if (r.offset == plat::input::kMouseWheel) {
            // Wheel data is signed too: 0xFFFFFF88 is -120.
            std::int32_t delta = static_cast<std::int32_t>(r.data);
            event::CEvent e(nullptr, nullptr, event::EVENT_MOUSE_SCROLL, &delta, 4, true);
            if (event::g_eventDispatcher)
                event::g_eventDispatcher->Dispatch(e);
        } else if (r.offset >= plat::input::kMouseButton0 && r.offset < plat::input::kMouseButton3) {
            // Buttons count from 1, so kMouseButton0 is sent as 1. kMouseButton3 is outside the
            // range and sends nothing.
            std::uint8_t button = static_cast<std::uint8_t>(r.offset - plat::input::kMouseButton0 + 1);
            const std::uint32_t number =
                (r.data & plat::input::kPressed) ? event::EVENT_MOUSE_DOWN : event::EVENT_MOUSE_UP;
            event::CEvent e(nullptr, nullptr, number, &button, 1, true);
            if (event::g_eventDispatcher)
                event::g_eventDispatcher->Dispatch(e);
        }
    }
    return kInputOk;
}
