#pragma once
// Passes the one-shot and periodic timer calls of the timer queue on to two member operations
// of an owner, so that one object can keep two timers apart.
#include "core/event.h"

template <class T> class CTimeEventRelayer : public event::CEventHandler {
public:
    using Binding = bool (T::*)();

    CTimeEventRelayer(T* owner, Binding onTimer, Binding onPeriodicTimer)
        : m_owner(owner), m_onTimer(onTimer), m_onPeriodicTimer(onPeriodicTimer) {}
    virtual ~CTimeEventRelayer() = default;

    bool OnTimer(event::CEvent*) override { return m_onTimer ? (m_owner->*m_onTimer)() : true; }
    bool OnPeriodicTimer(event::CEvent*) override {
        return m_onPeriodicTimer ? (m_owner->*m_onPeriodicTimer)() : true;
    }

private:
    T* m_owner;
    Binding m_onTimer;
    Binding m_onPeriodicTimer;
};
