#pragma once
// Event records and the handler interface of the event dispatcher.
#include <cstdint>

namespace event {

class CEvent;

// Receivers of events and timers. Every operation answers true to let delivery go on and false
// to stop it; the default bodies do nothing and answer true.
class CEventHandler {
public:
    virtual bool OnUnused(CEvent*) { return true; }
    virtual bool OnKeyDown(CEvent*) { return true; }
    virtual bool OnKeyUp(CEvent*) { return true; }
    virtual bool OnKeyRepeat(CEvent*) { return true; }
    virtual bool OnMouseUp(CEvent*) { return true; }
    virtual bool OnMouseDown(CEvent*) { return true; }
    virtual bool OnCursorMove(CEvent*) { return true; }
    virtual bool OnMouseScroll(CEvent*) { return true; }
    virtual bool OnMouseMove(CEvent*) { return true; }
    virtual bool OnTimer(CEvent*) { return true; }
    virtual bool OnPeriodicTimer(CEvent*) { return true; }
    virtual bool OnSegmentLoop(CEvent*) { return true; }
    virtual bool OnSegmentStart(CEvent*) { return true; }
    virtual bool OnSegmentEnd(CEvent*) { return true; }

protected:
    ~CEventHandler() = default;
};

// Which handler operation a registration routes its events to.
using HandlerOperation = bool (CEventHandler::*)(CEvent*);

// Event numbers (slots).
enum EventNumber : std::uint32_t {
    EVENT_ALL = 0,
    EVENT_KEY_DOWN = 1,
    EVENT_KEY_UP = 2,
    EVENT_KEY_REPEAT = 3,
    EVENT_MOUSE_DOWN = 4,
    EVENT_CURSOR_MOVE = 5,
    EVENT_MOUSE_UP = 6,
    EVENT_MOUSE_SCROLL = 7,
    EVENT_SEGMENT_START = 10, // also the number of the mouse's relative-motion record
    EVENT_SEGMENT_END = 11,
    EVENT_SEGMENT_LOOP = 12,
};
constexpr std::uint32_t kEventSlotCount = 13;

// One record type for registrations and for delivered events.
class CEvent {
public:
    CEvent() = default;
    CEvent(CEventHandler* h, HandlerOperation op, std::uint32_t n, void* d, std::uint32_t size, bool a)
        : handler(h), operation(op), number(n), data(d), dataSize(size), active(a) {}
    virtual ~CEvent() = default;
    CEvent(const CEvent&) = default;
    CEvent& operator=(const CEvent&) = default;

    CEventHandler* handler = nullptr;
    HandlerOperation operation = nullptr;
    std::uint32_t number = 0;
    void* data = nullptr;
    std::uint32_t dataSize = 0;
    bool active = true;
};

} // namespace event
