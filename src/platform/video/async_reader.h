/*
 * Describes byte ranges of a source as timed samples and declares the interface that fills them.
 * MemAllocator stores the accepted properties and makes AsyncSample buffers of that size, which
 * the caller owns. A sample carries its range through SetTime() and its count of valid bytes
 * through SetActualDataLength(), and AsyncReader takes samples by raw pointer. Neither the sample
 * nor the allocator takes a lock, so sharing one between threads needs outside locking.
 */
#pragma once
// The asynchronous reader a source offers to a parser downstream: requests for byte ranges,
// completed in the background and collected one by one, plus synchronous reads. A sample's
// times are byte positions times 10,000,000.
#include "platform/video/media_type.h"
#include "platform/video/result_codes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::video {

// Byte 2048 becomes time 20,480,000,000, which is past 32 bits, hence the 64-bit type.
constexpr std::int64_t kUnitsPerByte = 10000000;

// A buffer of an allocator with its byte range.
class AsyncSample {
public:
    explicit AsyncSample(std::size_t size) : m_buffer(size) {}
    // Fails until SetTime() has been called, so an unset range is not mistaken for 0 to 0; the
    // outputs are left alone on failure.
    HRESULT GetTime(std::int64_t* start, std::int64_t* stop) const {
        if (!start || !stop)
            return E_POINTER;
        if (!m_timeSet)
            return VFW_E_NOT_FOUND;
        *start = m_start;
        *stop = m_stop;
        return S_OK;
    }
    HRESULT SetTime(const std::int64_t* start, const std::int64_t* stop) {
        if (!start || !stop)
            return E_POINTER;
        m_start = *start;
        m_stop = *stop;
        m_timeSet = true;
        return S_OK;
    }
    // The memory stays owned by the sample and goes away with it.
    HRESULT GetPointer(std::uint8_t** out) {
        if (!out)
            return E_POINTER;
        *out = m_buffer.data();
        return S_OK;
    }
    std::size_t GetSize() const { return m_buffer.size(); }
    // A length equal to the buffer size is accepted; a larger one is refused and the old length
    // kept.
    HRESULT SetActualDataLength(std::size_t length) {
        if (length > m_buffer.size())
            return E_INVALIDARG;
        m_actualLength = length;
        return S_OK;
    }
    std::size_t GetActualDataLength() const { return m_actualLength; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::int64_t m_start = 0, m_stop = 0;
    bool m_timeSet = false;
    std::size_t m_actualLength = 0;
};

struct AllocatorProperties {
    long buffers = 0;
    long bufferSize = 0;
    long alignment = 0;
    long prefix = 0;
};

// Keeps the properties its buffers are made with; a parser asks it for samples.
class MemAllocator {
public:
    virtual ~MemAllocator() = default;
    // A default AllocatorProperties is refused, as its alignment of 0 is below 1. Accepted
    // requests are granted unchanged, and a refused one leaves the old properties.
    virtual HRESULT SetProperties(const AllocatorProperties& request, AllocatorProperties* actual) {
        if (request.buffers < 0 || request.bufferSize < 0 || request.alignment < 1 || !actual)
            return E_INVALIDARG;
        m_properties = request;
        *actual = request;
        return S_OK;
    }
    const AllocatorProperties& GetProperties() const { return m_properties; }
    // The sample is zero bytes long until SetProperties() has set a size.
    std::unique_ptr<AsyncSample> GetBuffer() const {
        return std::make_unique<AsyncSample>(static_cast<std::size_t>(m_properties.bufferSize));
    }

private:
    AllocatorProperties m_properties;
};

class AsyncReader {
public:
    virtual ~AsyncReader() = default;
    virtual HRESULT RequestAllocator(const std::shared_ptr<MemAllocator>& preferred,
                                     AllocatorProperties* properties,
                                     std::shared_ptr<MemAllocator>* actual) = 0;
    virtual HRESULT Request(AsyncSample* sample, std::uintptr_t user) = 0;
    virtual HRESULT WaitForNext(std::uint32_t timeoutMs, AsyncSample** sample, std::uintptr_t* user) = 0;
    virtual HRESULT SyncReadAligned(AsyncSample* sample) = 0;
    virtual HRESULT SyncRead(std::int64_t position, long length, std::uint8_t* buffer) = 0;
    virtual HRESULT Length(std::int64_t* total, std::int64_t* available) = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

} // namespace plat::video
