/*
 * Delivers an event to the active handlers in slot 0 and then to those in its own slot, until one
 * answers false. Handlers may register or unregister while a dispatch runs, but these requests go
 * to two waiting lists, so the list being walked keeps its shape. A depth counter covers nested
 * dispatches, and the requests are replayed when it returns to 0. The free functions at the end
 * work on one global dispatcher.
 */
#include "core/event_dispatcher.h"

#include "core/exceptions.h"
#include "core/string_helpers.h"

namespace event {

CEventDispatcher* g_eventDispatcher = nullptr;

namespace {
CEventDispatcher::AfterDispatchHook g_afterDispatch = nullptr;
}

void CEventDispatcher::SetAfterDispatchHook(AfterDispatchHook hook) {
    g_afterDispatch = hook;
}

void CEventDispatcher::CheckNumber(std::uint32_t number) {
    if (number >= kEventSlotCount)
        throw COurException(FormatText("Invalid event slot number %d used.", static_cast<int>(number)));
}

// Also finds records that are switched off or waiting for removal, which is why its callers pair
// it with IsRemovalPending.
CEvent* CEventDispatcher::FindLive(std::uint32_t number, CEventHandler* handler) {
    for (CEvent& e : m_slots[number])
        if (e.handler == handler)
            return &e;
    return nullptr;
}

bool CEventDispatcher::IsRemovalPending(std::uint32_t number, CEventHandler* handler) const {
    for (const auto& r : m_pendingRemovals)
        if (r.first == number && r.second == handler)
            return true;
    return false;
}

CEvent* CEventDispatcher::Register(std::uint32_t number, const CEvent& registration) {
    CheckNumber(number);
    // A handler already in the slot keeps its first registration, even if the new one names
    // another operation.
    if (CEvent* live = FindLive(number, registration.handler);
        live && !IsRemovalPending(number, registration.handler))
        return live;
    if (IsDispatching()) {
        m_pendingRegistrations.emplace_back(number, registration);
        // This pointer is good until the replay, which copies the record and drops it from the
        // waiting list.
        return &m_pendingRegistrations.back().second;
    }
    m_slots[number].push_front(registration);
    return &m_slots[number].front();
}

void CEventDispatcher::Unregister(std::uint32_t number, CEventHandler* handler) {
    CheckNumber(number);
    if (IsDispatching()) {
        if (CEvent* live = FindLive(number, handler); live && !IsRemovalPending(number, handler)) {
            // The record stays in the list for now; clearing the flag makes the running walk skip
            // it.
            live->active = false;
            m_pendingRemovals.emplace_back(number, handler);
        }
        // A registration made earlier in this dispatch is cancelled too, or the replay would add
        // it after the removal.
        m_pendingRegistrations.remove_if(
            [&](const auto& p) { return p.first == number && p.second.handler == handler; });
        return;
    }
    // Between the end of a dispatch and the replay of its changes (the form callbacks run
    // there) a handler may go away: its waiting registration must not come back.
    m_pendingRegistrations.remove_if(
        [&](const auto& p) { return p.first == number && p.second.handler == handler; });
    RemoveLive(number, handler);
}

void CEventDispatcher::RemoveLive(std::uint32_t number, CEventHandler* handler) {
    auto& slot = m_slots[number];
    for (auto it = slot.begin(); it != slot.end(); ++it) {
        if (it->handler == handler) {
            slot.erase(it);
            return;
        }
    }
}

void CEventDispatcher::Dispatch(CEvent& event) {
    if (event.number >= kEventSlotCount)
        return;
    ++m_dispatchDepth;
    ++m_dispatchSerial;
    try {
        // The lists are not changed while they are walked: changes wait for the end of the
        // outermost dispatch, only the active flags may flip.
        bool goOn = true;
        for (CEvent& r : m_slots[0]) {
            if (r.active && !(r.handler->*r.operation)(&event)) {
                goOn = false;
                break;
            }
        }
        // Slot 0 was already walked, so an event numbered 0 must not get a second round.
        if (goOn && event.number != 0) {
            for (CEvent& r : m_slots[event.number]) {
                if (r.active && !(r.handler->*r.operation)(&event))
                    break;
            }
        }
    } catch (...) {
        // A throwing handler must not leave the dispatcher marked as dispatching.
        if (--m_dispatchDepth == 0)
            ApplyDeferredChanges();
        throw;
    }
    --m_dispatchDepth;
    // Runs after nested dispatches too. After the outermost one the depth is already 0 while the
    // queued changes still wait, so a removal asked for here takes effect at once.
    if (g_afterDispatch)
        g_afterDispatch();
    if (m_dispatchDepth == 0)
        ApplyDeferredChanges();
}

void CEventDispatcher::ApplyDeferredChanges() {
    // Removals go first, so that unregistering and registering again in one dispatch ends with the
    // new record; the other way round, Register would find the old one and drop the new.
    while (!m_pendingRemovals.empty()) {
        auto [number, handler] = m_pendingRemovals.front();
        m_pendingRemovals.pop_front();
        RemoveLive(number, handler);
    }
    while (!m_pendingRegistrations.empty()) {
        // Copied out before the pop frees it. Replaying front to back leaves the newest request
        // first in its slot, since Register adds at the front.
        auto [number, record] = m_pendingRegistrations.front();
        m_pendingRegistrations.pop_front();
        Register(number, record);
    }
}

void CEventDispatcher::SetSlotActive(std::uint32_t number, bool active) {
    if (number >= kEventSlotCount)
        return;
    for (CEvent& e : m_slots[number])
        e.active = active;
    // Waiting registrations follow the switch as well, or a slot disabled during a dispatch would
    // gain active handlers at the replay.
    for (auto& p : m_pendingRegistrations)
        if (p.first == number)
            p.second.active = active;
}

void CEventDispatcher::EnableSlot(std::uint32_t number) {
    SetSlotActive(number, true);
}

void CEventDispatcher::DisableSlot(std::uint32_t number) {
    SetSlotActive(number, false);
}

void CEventDispatcher::EnableHandler(std::uint32_t number, CEventHandler* handler) {
    if (CEvent* r = FindRegistration(number, handler, true))
        r->active = true;
}

CEvent* CEventDispatcher::FindRegistration(std::uint32_t number, CEventHandler* handler,
                                           bool includePending) {
    CheckNumber(number);
    if (CEvent* live = FindLive(number, handler))
        return IsRemovalPending(number, handler) ? nullptr : live;
    if (includePending)
        for (auto& p : m_pendingRegistrations)
            if (p.first == number && p.second.handler == handler)
                return &p.second;
    return nullptr;
}

void CreateEventDispatcher() {
    delete g_eventDispatcher;
    g_eventDispatcher = new CEventDispatcher();
}

void DeleteEventDispatcher() {
    delete g_eventDispatcher;
    // Null makes the two functions below do nothing, so handlers can still unregister after the
    // dispatcher is gone.
    g_eventDispatcher = nullptr;
}

void RegisterEventHandler(CEventHandler* handler, HandlerOperation operation, std::uint32_t number) {
    if (g_eventDispatcher)
        g_eventDispatcher->Register(number, CEvent(handler, operation, number, nullptr, 0, true));
}

void UnregisterEventHandler(CEventHandler* handler, std::uint32_t number) {
    if (g_eventDispatcher)
        g_eventDispatcher->Unregister(number, handler);
}

} // namespace event
