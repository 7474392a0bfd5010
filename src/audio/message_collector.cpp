/*
 * Gathers sound notifications into queues and hands them out one by one to the caller. The plain
 * collector drains the performance when Collect is called. The threaded one has a worker that
 * drains into the back queue when the event wakes it, and Collect brings that queue to the front,
 * where Pop reads without a lock. Pop needs a queue that is not empty, so IsEmpty is asked first.
 */
#include "audio/message_collector.h"

#include "audio/audio_exceptions.h"

namespace Audio {

CMessageCollector::~CMessageCollector() = default;

void CMessageCollector::Start() {
    if (plat::sound::Failed(m_performance->AddNotificationType()))
        throw CException("CMessageCollector::Cannot register notification.");
}

void CMessageCollector::drain(std::deque<NotificationRecord>& into) {
    plat::sound::Notification n;
    while (m_performance->GetNotificationPMsg(n) == plat::sound::kOk) {
        // Notifications without a segment state are taken off as well, but dropped.
        if (n.state)
            into.push_back(NotificationRecord{std::move(n.state), n.option});
        n = {};
    }
}

void CMessageCollector::Collect() {
    drain(m_queue);
}

void CMessageCollector::Stop() {
    m_performance->RemoveNotificationType();
}

NotificationRecord CMessageCollector::Pop() {
    NotificationRecord r = std::move(m_queue.front());
    m_queue.pop_front();
    return r;
}

CThreadedMessageCollector::~CThreadedMessageCollector() {
    stopThread();
    m_second.clear();
    m_queue.clear();
}

void CThreadedMessageCollector::Start() {
    if (m_thread.joinable())
        return;
    CMessageCollector::Start();
    m_notification = std::make_unique<plat::sound::NotifyEvent>(true);
    if (plat::sound::Failed(m_performance->SetNotificationHandle(m_notification.get(), 100000000))) {
        Stop();
        throw CException(
            "CThreadedMessageCollector::Start::Can't assign the event to DirectMusic notifications.");
    }
    // The mutex also marks the collector as running: Collect takes its absence to mean stopped.
    m_mutex = std::make_unique<std::mutex>();
    m_stop = false;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        Stop();
        throw CException("CThreadedMessageCollector::Start::Cannot create the thread.");
    }
}

void CThreadedMessageCollector::run() {
    while (true) {
        m_notification->Wait();
        if (m_stop)
            return;
        std::lock_guard lock(*m_mutex);
        drain(*m_back);
    }
}

void CThreadedMessageCollector::stopThread() {
    if (m_thread.joinable()) {
        // The flag goes up before the event, so the woken worker sees it and returns instead of
        // draining.
        m_stop = true;
        m_notification->Set();
        m_thread.join();
    }
}

void CThreadedMessageCollector::Stop() {
    // The worker uses the event and the mutex, so it is joined before either is freed.
    stopThread();
    if (m_performance)
        m_performance->SetNotificationHandle(nullptr, 0);
    m_notification.reset();
    m_mutex.reset();
    CMessageCollector::Stop();
}

void CThreadedMessageCollector::Collect() {
    if (!m_mutex) {
        m_front->clear(); // stopped: nothing is handed over any more
        return;
    }
    // What a handler's error left unhandled comes first, so that no end or abort is lost.
    std::lock_guard lock(*m_mutex);
    // Swapping the two pointers moves no records and leaves the emptied queue for the worker to
    // fill.
    if (m_front->empty()) {
        std::swap(m_back, m_front);
        return;
    }
    for (NotificationRecord& r : *m_back)
        m_front->push_back(std::move(r));
    m_back->clear();
}

NotificationRecord CThreadedMessageCollector::Pop() {
    NotificationRecord r = std::move(m_front->front());
    m_front->pop_front();
    return r;
}

} // namespace Audio
