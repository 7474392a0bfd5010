#pragma once
// The switchboard through which input and audio notifications reach their handlers.
#include "core/event.h"
#include "core/our_object.h"

#include <deque>
#include <list>
#include <utility>

namespace event {

// Delivery is synchronous, slot 0 first, then the event's own slot. Within a slot the newest
// registration runs first. Changes to the registrations requested during a dispatch are applied
// when the outermost dispatch ends.
class CEventDispatcher : public COurObject {
public:
    const char* GetClassName() const override { return "CEventDispatcher"; }
    ~CEventDispatcher() override = default;

    CEvent* Register(std::uint32_t number, const CEvent& registration);
    void Unregister(std::uint32_t number, CEventHandler* handler);
    void Dispatch(CEvent& event);
    void EnableSlot(std::uint32_t number);
    void DisableSlot(std::uint32_t number);
    void EnableHandler(std::uint32_t number, CEventHandler* handler);
    CEvent* FindRegistration(std::uint32_t number, CEventHandler* handler, bool includePending);
    bool IsDispatching() const { return m_dispatchDepth > 0; }
    // Counts the dispatches begun, so that handlers can tell one event's delivery from the next.
    std::uint64_t GetDispatchSerial() const { return m_dispatchSerial; }

    // Run after every dispatch (the forms' callback queue plugs itself in here).
    using AfterDispatchHook = void (*)();
    static void SetAfterDispatchHook(AfterDispatchHook hook);

private:
    static void CheckNumber(std::uint32_t number);
    CEvent* FindLive(std::uint32_t number, CEventHandler* handler);
    bool IsRemovalPending(std::uint32_t number, CEventHandler* handler) const;
    void ApplyDeferredChanges();
    void RemoveLive(std::uint32_t number, CEventHandler* handler);
    void SetSlotActive(std::uint32_t number, bool active);

    std::list<CEvent> m_slots[kEventSlotCount];
    int m_dispatchDepth = 0;
    std::uint64_t m_dispatchSerial = 0;
    std::deque<std::pair<std::uint32_t, CEventHandler*>> m_pendingRemovals;
    std::list<std::pair<std::uint32_t, CEvent>> m_pendingRegistrations;
};

extern CEventDispatcher* g_eventDispatcher;

void CreateEventDispatcher();
void DeleteEventDispatcher();
void RegisterEventHandler(CEventHandler* handler, HandlerOperation operation, std::uint32_t number);
void UnregisterEventHandler(CEventHandler* handler, std::uint32_t number);

} // namespace event
