#pragma once
// The millisecond clock counted from start-up and the one queue of one-shot and periodic timers,
// fired from the idle step in order of due time.
#include "core/event.h"
#include "core/our_object.h"

#include <cstdint>
#include <deque>

// Keeps the script object behind a timer target alive while its timer exists. The script
// interpreter plugs itself in; without it timers hold nothing.
class CTimerKeepAlive {
public:
    // Answers a token that holds the target, or null when the target needs no holding.
    virtual void* Hold(event::CEventHandler* target) = 0;
    virtual void Drop(void* token) = 0;

protected:
    ~CTimerKeepAlive() = default;
};

struct TimerEntry {
    std::uint32_t due = 0;
    event::CEventHandler* target = nullptr;
    std::uint32_t interval = 0;
    std::int32_t id = -1;
    bool periodic = false;
    std::uint32_t firedPass = 0;
    void* keepAlive = nullptr;
};

class CTimeUtils : public COurObject {
public:
    const char* GetClassName() const override { return "CTimeUtils"; }
    ~CTimeUtils() override;

    static std::uint32_t GetTime();

    std::int32_t AddTimer(std::uint32_t delay, event::CEventHandler* target);
    std::int32_t AddPeriodicTimer(std::uint32_t period, event::CEventHandler* target);
    void RemoveTimer(std::int32_t id);
    void Clear();
    void Update();

    using Queue = std::deque<TimerEntry*>;
    Queue::iterator FindTimer(std::int32_t id);
    std::size_t GetTimerCount() const { return m_timers.size(); }
    const TimerEntry* GetTimer(std::int32_t id);

    static void SetKeepAlive(CTimerKeepAlive* keepAlive);
    // Replaces the clock that GetTime reads (null restores it), so tests can drive time.
    using ClockSource = std::uint32_t (*)();
    static void SetClockSource(ClockSource source);

private:
    std::int32_t Add(std::uint32_t interval, event::CEventHandler* target, bool periodic);
    void Insert(TimerEntry* entry);

    Queue m_timers;
    std::uint32_t m_pass = 0;
};

extern CTimeUtils* g_timeUtils;
