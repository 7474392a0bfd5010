/*
 * Keeps timers in a queue sorted by due time and calls their targets from Update. Add stamps an
 * entry with the current clock plus its interval, takes a keep-alive token for the target and
 * files it through Insert. Update fires the due entries one by one, discarding one-shot timers and
 * putting periodic ones back at their next due time. The clock source, the keep-alive and the id
 * counter are shared by all instances.
 */
#include "core/time_utils.h"

#include "core/clock_zero.h"

#include <algorithm>

namespace {
CTimeUtils s_timeUtils;
std::uint32_t g_nextTimerId = 0;
CTimerKeepAlive* g_keepAlive = nullptr;
CTimeUtils::ClockSource g_clockSource = nullptr;
} // namespace

CTimeUtils* g_timeUtils = &s_timeUtils;

// The pointer is not owned. Tokens are dropped through whichever keep-alive is set at that moment,
// and not at all when it is null.
void CTimeUtils::SetKeepAlive(CTimerKeepAlive* keepAlive) {
    g_keepAlive = keepAlive;
}

CTimeUtils::~CTimeUtils() {
    // The keep-alive owner may be gone at process end; only free the entries.
    for (TimerEntry* e : m_timers)
        delete e;
    m_timers.clear();
}

// Queued timers hold absolute due times, so changing the clock while some are waiting changes when
// they fire.
void CTimeUtils::SetClockSource(ClockSource source) {
    g_clockSource = source;
}

std::uint32_t CTimeUtils::GetTime() {
    return g_clockSource ? g_clockSource() : MillisecondsSinceStart();
}

std::int32_t CTimeUtils::AddTimer(std::uint32_t delay, event::CEventHandler* target) {
    return Add(delay, target, false);
}

std::int32_t CTimeUtils::AddPeriodicTimer(std::uint32_t period, event::CEventHandler* target) {
    return Add(period, target, true);
}

std::int32_t CTimeUtils::Add(std::uint32_t interval, event::CEventHandler* target, bool periodic) {
    auto* e = new TimerEntry();
    e->target = target;
    e->interval = interval;
    e->id = static_cast<std::int32_t>(g_nextTimerId++);
    e->due = GetTime() + interval;
    e->periodic = periodic;
    e->firedPass = 0;
    e->keepAlive = g_keepAlive ? g_keepAlive->Hold(target) : nullptr;
    Insert(e);
    return e->id;
}

void CTimeUtils::Insert(TimerEntry* entry) {
    // The entry goes in front of the first later one, so timers with equal due times fire in the
    // order they were added.
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [entry](const TimerEntry* t) { return t->due > entry->due; });
    m_timers.insert(it, entry);
}

CTimeUtils::Queue::iterator CTimeUtils::FindTimer(std::int32_t id) {
    return std::find_if(m_timers.begin(), m_timers.end(), [id](const TimerEntry* t) { return t->id == id; });
}

const TimerEntry* CTimeUtils::GetTimer(std::int32_t id) {
    auto it = FindTimer(id);
    return it == m_timers.end() ? nullptr : *it;
}

void CTimeUtils::RemoveTimer(std::int32_t id) {
    // -1 is the id of an entry that was never queued, so callers can pass it for "no timer".
    if (id == -1)
        return;
    auto it = FindTimer(id);
    if (it == m_timers.end())
        return;
    TimerEntry* e = *it;
    m_timers.erase(it);
    if (e->keepAlive && g_keepAlive)
        g_keepAlive->Drop(e->keepAlive);
    delete e;
}

void CTimeUtils::Clear() {
    while (!m_timers.empty())
        RemoveTimer(m_timers.front()->id);
}

void CTimeUtils::Update() {
    // The time is read once, so a slow handler does not make further timers due within this call.
    // A timer added by a handler still fires in it if its due time is not past this value.
    const std::uint32_t now = GetTime();
    ++m_pass;
    while (true) {
        TimerEntry* next = nullptr;
        // The scan restarts from the front after every call, because a handler may add or remove
        // timers and so invalidate any iterator. Periodic timers that already ran in this pass are
        // skipped.
        for (TimerEntry* e : m_timers) {
            if (e->due > now)
                break;
            if (e->firedPass == m_pass)
                continue;
            next = e;
            break;
        }
        if (!next)
            return;
        // The id is copied because a periodic handler may remove its own timer, which deletes the
        // entry.
        const std::int32_t id = next->id;
        if (!next->periodic) {
            // Taken out of the queue before its target runs, so a throwing target does not
            // fire again on every update. The keep-alive stays until the call returns.
            auto it = FindTimer(id);
            m_timers.erase(it);
            event::CEventHandler* target = next->target;
            struct Release {
                TimerEntry* e;
                ~Release() {
                    if (e->keepAlive && g_keepAlive)
                        g_keepAlive->Drop(e->keepAlive);
                    delete e;
                }
            } release{next};
            target->OnTimer(nullptr);
            continue;
        }
        next->target->OnPeriodicTimer(nullptr);
        auto it = FindTimer(id);
        if (it == m_timers.end())
            continue; // the handler removed it
        TimerEntry* e = *it;
        e->firedPass = m_pass;
        e->due += e->interval;
        // Missed periods are skipped, not made up, and the rhythm is kept. With interval 100, due
        // 1000 and now 1350, due becomes 1100, then 1100 + 100 * (250 / 100 + 1) = 1400.
        if (e->due < now) {
            if (e->interval == 0)
                e->due = now; // fires at most once per update: its fired pass is set
            else
                e->due += e->interval * ((now - e->due) / e->interval + 1);
        }
        // The entry is taken out and inserted again because its new due time may belong further
        // back in the sorted queue.
        m_timers.erase(it);
        Insert(e);
    }
}
