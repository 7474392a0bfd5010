/*
 * Carries read requests from a work list to a done list through one worker thread. Request queues
 * and starts the thread on first use, ProcessRequests reads with the lock let go, and WaitForNext
 * gives finished requests back. m_lock guards the lists, the counter and the event flags; m_signal
 * serves all the events, so a waiter tests its own flag. Between BeginFlush and EndFlush new
 * requests are refused, and SyncRead goes round the lists altogether.
 */
#include "forms/file_system_source_io.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/stream.h"

#include <cerrno>
#include <chrono>
#include <system_error>

namespace graphic {

namespace video = plat::video;

namespace {

void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

} // namespace

CFileSystemSourceRequest::CFileSystemSourceRequest(CStream* stream, std::int64_t size, std::int64_t position,
                                                   long length, std::uint8_t* buffer,
                                                   video::AsyncSample* sample, std::uintptr_t user)
    : m_stream(stream), m_size(size), m_position(position), m_length(length), m_buffer(buffer),
      m_sample(sample), m_user(user) {}

// Leaves the outcome in m_result and m_lengthRead. In a stream of 1000 bytes, 200 asked for at 900
// are cut to 100, and the result is S_FALSE because 100 is not 200. A start at or past the end
// reads nothing, which is S_FALSE too unless 0 bytes were asked for.
video::HRESULT CFileSystemSourceRequest::Complete() {
    const std::int64_t size = m_size;
    std::int64_t length = m_length;
    if (m_position < 0 || m_position >= size || length < 0)
        length = 0;
    else if (m_position + length > size)
        length = size - m_position;
    std::uint32_t read = 0;
    if (length > 0) {
        m_stream->Seek(static_cast<std::int32_t>(static_cast<std::uint32_t>(m_position)), 0);
        read = m_stream->Read(m_buffer, static_cast<std::uint32_t>(length));
    }
    m_lengthRead = static_cast<long>(read);
    if (m_lengthRead == m_length) {
        m_result = video::S_OK;
    } else {
        Log("CFileSystemSourceRequest::Complete - warning: retrieved smaller amount of data than requested, "
            "filesystem sync read error?");
        m_result = video::S_FALSE;
    }
    return m_result;
}

CFileSystemSourceIO::CFileSystemSourceIO(const std::string& fileName, int* error) {
    *error = 0;
    if (!g_fileSystem) {
        Log("CFileSystemSourceIO::CFileSystemSourceIO - FileSystem not created");
        *error = 27;
        return;
    }
    try {
        // A stream of its own, with a handle of its own: the worker never shares one.
        m_stream = g_fileSystem->OpenFileForReading(fileName);
        m_size = m_stream->GetSize();
    } catch (const CFileSysException& e) {
        Log(e.GetMessage());
        *error = 27;
    }
}

// A null stream is accepted: the size is then 0 and reads answer E_UNEXPECTED.
CFileSystemSourceIO::CFileSystemSourceIO(std::unique_ptr<CStream> stream)
    : m_stream(std::move(stream)), m_size(m_stream ? m_stream->GetSize() : 0) {}

// The order matters: the flush empties the work list and waits for the read in progress, then the
// worker is stopped and joined, and the done list goes last.
CFileSystemSourceIO::~CFileSystemSourceIO() {
    BeginFlush();
    {
        // Without the lock, the worker could test the flag, miss the change and the wake-up, and
        // sleep on while join waits for it.
        std::lock_guard lock(m_lock);
        m_stopEvent = true;
    }
    m_signal.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_done.clear();
}

std::int64_t CFileSystemSourceIO::GetSize() const {
    return m_size;
}

video::HRESULT CFileSystemSourceIO::Request(std::int64_t position, long length, std::uint8_t* buffer,
                                            video::AsyncSample* sample, std::uintptr_t user) {
    if (!m_stream)
        return video::E_UNEXPECTED;
    return QueueRequest(std::make_unique<CFileSystemSourceRequest>(m_stream.get(), m_size, position, length,
                                                                   buffer, sample, user));
}

video::HRESULT CFileSystemSourceIO::QueueRequest(std::unique_ptr<CFileSystemSourceRequest> request) {
    std::lock_guard lock(m_lock);
    if (m_flushing)
        return video::VFW_E_WRONG_STATE;
    try {
        m_work.push_back(std::move(request));
    } catch (const std::bad_alloc&) {
        return video::E_OUTOFMEMORY;
    }
    // Raised before a thread exists, so a new worker finds it on its first test and does not sleep
    // through the request.
    m_workEvent = true;
    m_signal.notify_all();
    if (!m_thread.joinable())
        return StartThread();
    return video::S_OK;
}

video::HRESULT CFileSystemSourceIO::StartThread() {
    m_stopEvent = false;
    try {
        m_thread = std::thread([this] { ThreadProc(); });
    } catch (const std::system_error& e) {
        Log("CFileSystemSourceIO::StartThread - some error ocured during creation of thread");
        // Puts the low 16 bits of the system error into an HRESULT: code 11 gives 0x8007000B.
        return video::MakeResult(0x80070000u | (static_cast<std::uint32_t>(e.code().value()) & 0xFFFFu));
    }
    return video::S_OK;
}

void CFileSystemSourceIO::ThreadProc() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_signal.wait(lock, [this] { return m_stopEvent || m_workEvent; });
        if (m_stopEvent)
            return;
        ProcessRequests(lock);
    }
}

// Call with m_lock held. The flag drops with the last request, which lets ThreadProc sleep again.
std::unique_ptr<CFileSystemSourceRequest> CFileSystemSourceIO::TakeWork() {
    if (m_work.empty()) {
        m_workEvent = false;
        return nullptr;
    }
    auto request = std::move(m_work.front());
    m_work.pop_front();
    if (m_work.empty())
        m_workEvent = false;
    return request;
}

std::unique_ptr<CFileSystemSourceRequest> CFileSystemSourceIO::TakeDone() {
    if (m_done.empty())
        return nullptr;
    auto request = std::move(m_done.front());
    m_done.pop_front();
    // Once a flush has finished waiting, the flag stays up even with the list empty, so waiters
    // get VFW_E_WRONG_STATE instead of sitting out their timeout.
    if (m_done.empty() && !(m_flushing && !m_waitAll))
        m_doneEvent = false;
    return request;
}

void CFileSystemSourceIO::ProcessRequests(std::unique_lock<std::mutex>& lock) {
    while (auto request = TakeWork()) {
        // Counted while the lock is still held, so a flush that begins during the read knows there
        // is one to wait for.
        ++m_itemsOut;
        lock.unlock();
        request->Complete();
        lock.lock();
        m_done.push_back(std::move(request));
        m_doneEvent = true;
        if (--m_itemsOut == 0 && m_waitAll)
            m_allDoneEvent = true;
        m_signal.notify_all();
    }
}

video::HRESULT CFileSystemSourceIO::WaitForNext(std::uint32_t timeoutMs, video::AsyncSample** sample,
                                                std::uintptr_t* user, long* length) {
    if (!sample || !user || !length)
        return video::E_POINTER;
    *sample = nullptr;
    *user = 0;
    *length = 0;
    std::unique_lock lock(m_lock);
    // Fixed once, so wake-ups meant for others do not stretch the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_ptr<CFileSystemSourceRequest> request;
    for (;;) {
        if (!m_signal.wait_until(lock, deadline, [this] { return m_doneEvent; }))
            return video::VFW_E_TIMEOUT;
        request = TakeDone();
        if (request)
            break;
        if (m_flushing && !m_waitAll)
            return video::VFW_E_WRONG_STATE;
    }
    video::HRESULT result = request->m_result;
    // A short read is accepted if it stopped at the end of the file: 900 + 100 matches a size of
    // 1000 and becomes S_OK, while 50 bytes read at 900 become E_FAIL.
    if (result == video::S_FALSE)
        result = request->m_position + request->m_lengthRead == GetSize() ? video::S_OK : video::E_FAIL;
    *length = request->m_lengthRead;
    *sample = request->m_sample;
    *user = request->m_user;
    return result;
}

// Completes a request on the calling thread, with no sample or user value. read may be null, and a
// short read stays S_FALSE, unlike in WaitForNext.
video::HRESULT CFileSystemSourceIO::SyncRead(std::int64_t position, long length, std::uint8_t* buffer,
                                             long* read) {
    if (!buffer)
        return video::E_POINTER;
    if (!m_stream)
        return video::E_UNEXPECTED;
    CFileSystemSourceRequest request(m_stream.get(), m_size, position, length, buffer, nullptr, 0);
    video::HRESULT hr = request.Complete();
    if (read)
        *read = request.m_lengthRead;
    return hr;
}

// Requests not yet started go to the done list unread, with their initial VFW_E_TIMEOUT and a
// length of 0, so that WaitForNext can still return their samples.
video::HRESULT CFileSystemSourceIO::BeginFlush() {
    std::unique_lock lock(m_lock);
    m_flushing = true;
    while (auto request = TakeWork()) {
        m_done.push_back(std::move(request));
        m_doneEvent = true;
    }
    if (m_itemsOut == 0) {
        m_doneEvent = true;
        m_signal.notify_all();
        return video::S_OK;
    }
    m_waitAll = true;
    m_signal.notify_all();
    while (m_itemsOut > 0) {
        m_signal.wait(lock, [this] { return m_allDoneEvent; });
        m_allDoneEvent = false;
    }
    m_waitAll = false;
    m_doneEvent = true;
    m_signal.notify_all();
    return video::S_OK;
}

video::HRESULT CFileSystemSourceIO::EndFlush() {
    std::lock_guard lock(m_lock);
    m_flushing = false;
    // The flush forced the flag up even with nothing done; from here it again means that a request
    // can be collected.
    m_doneEvent = !m_done.empty();
    return video::S_OK;
}

} // namespace graphic
