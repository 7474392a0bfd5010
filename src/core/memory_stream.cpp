/*
 * Implements a byte stream over a reference-counted block that grows on demand. Each stream holds
 * one reference until its destructor and keeps its own position and size, so clones share bytes
 * but move independently. The capacity may exceed the size; reads stop at the size. Growing may
 * move the block, so a raw data pointer is good only until the next resize.
 */
#include "core/memory_stream.h"

#include "core/exceptions.h"

#include <cstdlib>
#include <cstring>

CMemoryBuffer::~CMemoryBuffer() {
    std::free(m_data);
}

void CMemoryBuffer::Release() {
    // The count starts at 1 for the creator, who must release that reference even after handing
    // the buffer to a stream. The buffer has to come from new.
    if (--m_refCount <= 0)
        delete this;
}

void CMemoryBuffer::Resize(std::uint32_t n) {
    // Handled apart because what realloc does with a size of 0 differs between libraries.
    if (n == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    // Held in a local first: when realloc fails, the old block is still valid and m_data must keep
    // it.
    void* block = std::realloc(m_data, n);
    if (!block)
        throw CFileSysException("CMemoryBuffer::Resize::Cannot allocate memory.");
    m_data = static_cast<unsigned char*>(block);
    m_capacity = n;
}

CMemoryStream::CMemoryStream() : m_buffer(new CMemoryBuffer) {}

CMemoryStream::CMemoryStream(std::uint32_t n) : m_buffer(new CMemoryBuffer) {
    try {
        m_buffer->Resize(n);
    } catch (...) {
        // No destructor runs for a constructor that throws, so the reference is given back here.
        m_buffer->Release();
        throw;
    }
    m_size = n;
}

CMemoryStream::CMemoryStream(CMemoryBuffer* buffer, std::uint32_t size) : m_buffer(buffer) {
    m_buffer->AddRef();
    // Asking for 100 bytes of a 60-byte buffer shows 60.
    m_size = size < buffer->GetCapacity() ? size : buffer->GetCapacity();
}

CMemoryStream::~CMemoryStream() {
    m_buffer->Release();
}

std::uint32_t CMemoryStream::Read(void* buffer, std::uint32_t count) {
    // Also protects the unsigned subtraction below, which would wrap for a position past the end.
    if (m_position >= m_size)
        return 0;
    std::uint32_t n = m_size - m_position;
    if (count < n)
        n = count;
    std::memcpy(buffer, m_buffer->GetData() + m_position, n);
    m_position += n;
    return n;
}

std::uint32_t CMemoryStream::Write(const void* buffer, std::uint32_t count) {
    if (count == 0)
        return 0;
    // In 32 bits 0xFFFFFFF0 + 32 would wrap to 16 and pass for a small write; in 64 bits it is
    // refused.
    std::uint64_t end = static_cast<std::uint64_t>(m_position) + count;
    if (end > 0xFFFFFFFFULL)
        return 0;
    if (end > m_size) {
        std::uint32_t oldSize = m_size;
        try {
            // Only a write past the capacity moves the buffer: reallocating for every write
            // that extends the size would copy the whole stream each time.
            if (end > m_buffer->GetCapacity()) {
                // Doubles up to a power of two: an end of 5000 gives 8192. Past 2147483648 the
                // next power no longer fits 32 bits, so the exact end is used.
                std::uint64_t capacity = 1;
                while (capacity < end)
                    capacity <<= 1;
                if (capacity > 0xFFFFFFFFULL)
                    capacity = end;
                Reserve(static_cast<std::uint32_t>(capacity));
            }
            SetSize(static_cast<std::uint32_t>(end));
        } catch (const CFileSysException&) {
            // A failed allocation reports 0 bytes written, with size and position unchanged.
            return 0;
        }
        // A write past the end leaves no stale bytes in the gap.
        if (m_position > oldSize)
            std::memset(m_buffer->GetData() + oldSize, 0, m_position - oldSize);
    }
    std::memcpy(m_buffer->GetData() + m_position, buffer, count);
    m_position += count;
    return count;
}

std::uint32_t CMemoryStream::Seek(std::int32_t offset, int origin) {
    m_position = SeekTarget(offset, origin);
    return m_position;
}

std::unique_ptr<CStream> CMemoryStream::Clone() {
    auto copy = std::make_unique<CMemoryStream>(m_buffer, m_size);
    copy->SetName(m_name);
    copy->m_position = m_position;
    return copy;
}

void CMemoryStream::Reserve(std::uint32_t capacity) {
    if (m_buffer->GetRefCount() > 1 && capacity <= m_buffer->GetCapacity())
        return;
    m_buffer->Resize(capacity);
    // The position is left alone and may now lie past the end, where Read returns 0.
    if (m_size > capacity)
        m_size = capacity;
}

void CMemoryStream::SetSize(std::uint32_t size) {
    if (m_buffer->GetCapacity() < size)
        m_buffer->Resize(size);
    // Bytes gained by growing are not cleared here; Write zeroes its own gap.
    m_size = size;
}
