#pragma once
// A waitable event: set by one thread, waited on by another. An auto-reset event wakes one
// waiter and clears itself; a manual-reset one stays set until it is reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plat::sound {

class NotifyEvent {
public:
    explicit NotifyEvent(bool autoReset) : m_autoReset(autoReset) {}
    NotifyEvent(const NotifyEvent&) = delete;
    NotifyEvent& operator=(const NotifyEvent&) = delete;

    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        if (m_autoReset)
            m_changed.notify_one();
        else
            m_changed.notify_all();
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_set = false;
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_set; });
        if (m_autoReset)
            m_set = false;
    }
    // False when the time ran out first.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, timeout, [this] { return m_set; }))
            return false;
        if (m_autoReset)
            m_set = false;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
    bool m_autoReset;
};

} // namespace plat::sound
