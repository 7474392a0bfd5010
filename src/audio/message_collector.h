#pragma once
// Segment notifications on their way from the sound layer to the main thread. The threaded
// collector's worker waits on the notification handle and moves what arrived into a queue under
// a mutex; the main thread swaps that queue for its own once per idle step.
#include "platform/sound/notify_event.h"
#include "platform/sound/performance.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace Audio {

struct NotificationRecord {
    std::shared_ptr<plat::sound::SegmentState> state; // released by ProcessMessages
    std::uint32_t kind = 0;
};

class CMessageCollector {
public:
    explicit CMessageCollector(plat::sound::Performance* performance) : m_performance(performance) {}
    virtual ~CMessageCollector();
    CMessageCollector(const CMessageCollector&) = delete;
    CMessageCollector& operator=(const CMessageCollector&) = delete;

    virtual void Start();
    virtual void Collect();
    virtual void Stop();
    virtual bool IsEmpty() { return m_queue.empty(); }
    virtual NotificationRecord Pop();

protected:
    // Moves every waiting notification of the performance into the queue.
    void drain(std::deque<NotificationRecord>& into);

    std::deque<NotificationRecord> m_queue;
    plat::sound::Performance* m_performance;
};

class CThreadedMessageCollector : public CMessageCollector {
public:
    using CMessageCollector::CMessageCollector;
    ~CThreadedMessageCollector() override;

    void Start() override;
    void Collect() override;
    void Stop() override;
    bool IsEmpty() override { return m_front->empty(); }
    NotificationRecord Pop() override;

private:
    void run();
    void stopThread();

    std::thread m_thread;
    std::unique_ptr<plat::sound::NotifyEvent> m_notification;
    std::deque<NotificationRecord> m_second;
    std::deque<NotificationRecord>* m_back = &m_second;
    std::deque<NotificationRecord>* m_front = &m_queue;
    std::unique_ptr<std::mutex> m_mutex;
    std::atomic<bool> m_stop{false};
};

} // namespace Audio
