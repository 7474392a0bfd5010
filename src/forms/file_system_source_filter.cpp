/*
 * Presents a file to the video graph as a run of bytes behind one output pin. The filter opens the
 * file through a CFileSystemSourceIO, and the pin turns sample times into byte positions and
 * passes the reads on to it. Connecting depends on order: CheckConnect clears a flag, the query
 * for the asynchronous reader sets it, and CompleteConnect refuses without it. Data then comes
 * through Request and WaitForNext, or through the synchronous reads.
 */
#include "forms/file_system_source_filter.h"

#include "core/console.h"

#include <new>

namespace graphic {

namespace video = plat::video;

namespace {

void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

} // namespace

// Failure is reported through result, and an IO error of either kind becomes E_OUTOFMEMORY. The
// pin is then not made, so GetPin(0) returns null.
CFileSystemSourceFilter::CFileSystemSourceFilter(const std::string& fileName, video::HRESULT* result) {
    *result = video::S_OK;
    int error = 0;
    m_io = std::make_unique<CFileSystemSourceIO>(fileName, &error);
    if (error != 0) {
        Log("CFileSystemSourceFilter::CFileSystemSourceFilter - error while creating IO for: " + fileName);
        *result = video::E_OUTOFMEMORY;
        return;
    }
    m_pin = std::make_unique<CFileSystemSourcePin>(this, m_io.get());
}

// The pin goes first because it holds a bare pointer to the IO object, whose destructor then
// flushes its requests and joins its worker.
CFileSystemSourceFilter::~CFileSystemSourceFilter() {
    m_pin.reset();
    m_io.reset();
}

CFileSystemSourcePin* CFileSystemSourceFilter::GetPin(int n) {
    if (n == 0 && m_pin)
        return m_pin.get();
    if (g_console)
        g_console->PrintfNoRefresh("CFileSystemSource::GetPin - unable to get pin no %d", n);
    return nullptr;
}

CFileSystemSourcePin::CFileSystemSourcePin(CFileSystemSourceFilter* filter, CFileSystemSourceIO* io)
    : m_filter(filter), m_io(io) {}

// Raises the flag that CompleteConnect checks. The caller gets a plain pointer to this pin, and no
// reference is counted here.
video::HRESULT CFileSystemSourcePin::NonDelegatingQueryInterface(PinInterface which,
                                                                 video::AsyncReader** out) {
    if (!out)
        return video::E_POINTER;
    if (which == PinInterface::AsyncReader) {
        m_queriedForAsyncReader = true;
        *out = this;
        return video::S_OK;
    }
    *out = nullptr;
    return video::E_NOINTERFACE;
}

// Offers a single type, an AVI stream, at position 0. Higher positions end the enumeration before
// type is looked at, so a null type is no error there.
video::HRESULT CFileSystemSourcePin::GetMediaType(int position, video::MediaType* type) const {
    if (position < 0)
        return video::E_INVALIDARG;
    if (position > 0)
        return video::VFW_S_NO_MORE_ITEMS;
    if (!type)
        return video::E_POINTER;
    if (!m_filter)
        return video::E_UNEXPECTED;
    *type = video::MediaType{};
    type->majortype = video::MEDIATYPE_Stream;
    type->subtype = video::MEDIASUBTYPE_Avi;
    return video::S_OK;
}

video::HRESULT CFileSystemSourcePin::CheckMediaType(const video::MediaType*) {
    std::lock_guard lock(m_filter->GetLock());
    return video::S_OK;
}

// Clears what an earlier attempt left, so a new connection has to ask for the asynchronous reader
// again.
video::HRESULT CFileSystemSourcePin::CheckConnect() {
    m_queriedForAsyncReader = false;
    return video::S_OK;
}

video::HRESULT CFileSystemSourcePin::BreakConnect() {
    m_queriedForAsyncReader = false;
    return video::S_OK;
}

video::HRESULT CFileSystemSourcePin::CompleteConnect() {
    if (!m_queriedForAsyncReader) {
        Log("CFileSystemSourcePin::CompleteConnect - filters are trying to connect without using async "
            "communication");
        return video::VFW_E_NO_TRANSPORT;
    }
    return video::S_OK;
}

video::HRESULT CFileSystemSourcePin::InitAllocator(std::shared_ptr<video::MemAllocator>* out) {
    try {
        *out = std::make_shared<video::MemAllocator>();
    } catch (const std::bad_alloc&) {
        Log("CFileSystemSourcePin::InitAllocator - not enough memory to create MemObject");
        return video::E_OUTOFMEMORY;
    }
    return video::S_OK;
}

// Prefers the caller's allocator and makes its own when that one is null or rejects the
// properties. The requested alignment is overwritten with 1 in the caller's structure too, and
// actual is written just on success.
video::HRESULT CFileSystemSourcePin::RequestAllocator(const std::shared_ptr<video::MemAllocator>& preferred,
                                                      video::AllocatorProperties* properties,
                                                      std::shared_ptr<video::MemAllocator>* actual) {
    if (!properties || !actual)
        return video::E_POINTER;
    properties->alignment = 1;
    video::AllocatorProperties got;
    if (preferred && video::Succeeded(preferred->SetProperties(*properties, &got))) {
        *actual = preferred;
        return video::S_OK;
    }
    std::shared_ptr<video::MemAllocator> own;
    video::HRESULT hr = InitAllocator(&own);
    if (video::Failed(hr)) {
        Log("CFileSystemSourcePin::RequestAllocator - failed to create our own allocator");
        return hr;
    }
    hr = own->SetProperties(*properties, &got);
    if (video::Failed(hr))
        return hr;
    *actual = own;
    return video::S_OK;
}

// Turns a sample's start and stop times into a byte position, a length and the buffer to fill;
// kUnitsPerByte time units stand for one byte.
video::HRESULT CFileSystemSourcePin::ByteRange(video::AsyncSample* sample, const char* timesMessage,
                                               std::int64_t& position, long& length, std::uint8_t*& buffer) {
    if (!sample)
        return video::E_POINTER;
    std::int64_t start = 0, stop = 0;
    video::HRESULT hr = sample->GetTime(&start, &stop);
    if (video::Failed(hr)) {
        Log(timesMessage);
        return hr;
    }
    position = start / video::kUnitsPerByte;
    std::int64_t bytes = (stop - start) / video::kUnitsPerByte;
    const std::int64_t size = m_io->GetSize();
    // A range past the end is cut and the sample's stop time moved to match. In a file of 1000
    // bytes, a sample from byte 900 to 1100 gets 100 bytes and stops at 1000 * kUnitsPerByte. A
    // start at 1200 gives 1000 - 1200 = -200 bytes, which the check below refuses.
    if (position + bytes > size) {
        bytes = size - position;
        std::int64_t end = size * video::kUnitsPerByte;
        sample->SetTime(&start, &end);
    }
    // A range outside the file or larger than the sample's buffer is refused, not read.
    if (position < 0 || bytes < 0 || static_cast<std::uint64_t>(bytes) > sample->GetSize())
        return video::E_INVALIDARG;
    length = static_cast<long>(bytes);
    hr = sample->GetPointer(&buffer);
    if (video::Failed(hr)) {
        Log("CFileSystemSourcePin::Request - unable to get pointer to media sample's buffer");
        return hr;
    }
    return video::S_OK;
}

// A success means the read is queued, not done. The sample and its buffer must stay alive until
// WaitForNext hands the sample back.
video::HRESULT CFileSystemSourcePin::Request(video::AsyncSample* sample, std::uintptr_t user) {
    std::int64_t position = 0;
    long length = 0;
    std::uint8_t* buffer = nullptr;
    video::HRESULT hr =
        ByteRange(sample, "CFileSystemSourcePin::Request - unable to get start and stop sample times",
                  position, length, buffer);
    if (video::Failed(hr))
        return hr;
    return m_io->Request(position, length, buffer, sample, user);
}

video::HRESULT CFileSystemSourcePin::WaitForNext(std::uint32_t timeoutMs, video::AsyncSample** sample,
                                                 std::uintptr_t* user) {
    long length = 0;
    video::HRESULT hr = m_io->WaitForNext(timeoutMs, sample, user, &length);
    // The IO object answers a null sample pointer with E_POINTER, so after a success it can be
    // read here. A request returned unread by a flush carries a failure code, and its sample's
    // length is left alone.
    if (video::Succeeded(hr) && *sample)
        (*sample)->SetActualDataLength(static_cast<std::size_t>(length));
    return hr;
}

video::HRESULT CFileSystemSourcePin::SyncReadAligned(video::AsyncSample* sample) {
    std::int64_t position = 0;
    long length = 0;
    std::uint8_t* buffer = nullptr;
    video::HRESULT hr =
        ByteRange(sample, "CFileSystemSourcePin::SyncReadAligned - unable to get start and stop sample times",
                  position, length, buffer);
    if (video::Failed(hr))
        return hr;
    long read = 0;
    hr = m_io->SyncRead(position, length, buffer, &read);
    // Set on failure too: read starts at 0, so a read that did not run leaves the sample marked
    // empty.
    sample->SetActualDataLength(static_cast<std::size_t>(read));
    return hr;
}

// Position and length are bytes here, not time units, and buffer must hold length bytes. A range
// running past the end gives S_FALSE.
video::HRESULT CFileSystemSourcePin::SyncRead(std::int64_t position, long length, std::uint8_t* buffer) {
    return m_io->SyncRead(position, length, buffer);
}

video::HRESULT CFileSystemSourcePin::Length(std::int64_t* total, std::int64_t* available) {
    if (!total || !available)
        return video::E_POINTER;
    *total = *available = m_io->GetSize();
    return video::S_OK;
}

video::HRESULT CFileSystemSourcePin::BeginFlush() {
    return m_io->BeginFlush();
}

video::HRESULT CFileSystemSourcePin::EndFlush() {
    return m_io->EndFlush();
}

} // namespace graphic
