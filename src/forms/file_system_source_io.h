#pragma once
// The asynchronous reader under the file-system source: requests for byte ranges of an engine
// stream (packs first, then the data folder) queued on a work list, read one at a time by a
// worker thread, and collected from a done list. A flush hands back what is queued and waits for
// the read in progress.
#include "platform/video/async_reader.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CStream;

namespace graphic {

class CFileSystemSourceRequest {
public:
    CFileSystemSourceRequest(CStream* stream, std::int64_t size, std::int64_t position, long length,
                             std::uint8_t* buffer, plat::video::AsyncSample* sample, std::uintptr_t user);
    // Reads the range, cut to the stream's end. S_FALSE (and a warning) when less came than
    // was asked for.
    plat::video::HRESULT Complete();

    CStream* m_stream;
    std::int64_t m_size; // of the stream, taken once: the stream itself is the worker's
    std::int64_t m_position;
    long m_length;
    long m_lengthRead = 0;
    std::uint8_t* m_buffer;
    plat::video::AsyncSample* m_sample;
    std::uintptr_t m_user;
    plat::video::HRESULT m_result = plat::video::VFW_E_TIMEOUT;
};

class CFileSystemSourceIO {
public:
    // The error is 0, or 27 when the file cannot be opened (logged).
    CFileSystemSourceIO(const std::string& fileName, int* error);
    // Over a stream already open (taken over).
    explicit CFileSystemSourceIO(std::unique_ptr<CStream> stream);
    ~CFileSystemSourceIO();
    CFileSystemSourceIO(const CFileSystemSourceIO&) = delete;
    CFileSystemSourceIO& operator=(const CFileSystemSourceIO&) = delete;

    plat::video::HRESULT Request(std::int64_t position, long length, std::uint8_t* buffer,
                                 plat::video::AsyncSample* sample, std::uintptr_t user);
    plat::video::HRESULT WaitForNext(std::uint32_t timeoutMs, plat::video::AsyncSample** sample,
                                     std::uintptr_t* user, long* length);
    plat::video::HRESULT SyncRead(std::int64_t position, long length, std::uint8_t* buffer,
                                  long* read = nullptr);
    plat::video::HRESULT BeginFlush();
    plat::video::HRESULT EndFlush();
    std::int64_t GetSize() const;

private:
    plat::video::HRESULT QueueRequest(std::unique_ptr<CFileSystemSourceRequest> request);
    plat::video::HRESULT StartThread();
    void ThreadProc();
    void ProcessRequests(std::unique_lock<std::mutex>& lock);
    std::unique_ptr<CFileSystemSourceRequest> TakeWork();
    std::unique_ptr<CFileSystemSourceRequest> TakeDone();

    std::unique_ptr<CStream> m_stream;
    std::int64_t m_size = 0;
    std::mutex m_lock;
    std::condition_variable m_signal; // any of the four events below was set
    std::list<std::unique_ptr<CFileSystemSourceRequest>> m_work;
    std::list<std::unique_ptr<CFileSystemSourceRequest>> m_done;
    bool m_workEvent = false;    // manual reset
    bool m_doneEvent = false;    // manual reset
    bool m_allDoneEvent = false; // automatic reset
    bool m_stopEvent = false;    // manual reset
    bool m_flushing = false;
    long m_itemsOut = 0;
    bool m_waitAll = false;
    std::thread m_thread;
};

} // namespace graphic
