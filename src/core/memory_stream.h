#pragma once
// Streams over blocks in memory. Several streams may share one buffer (clones of a memory
// stream, the clones of an unpacked pack member); the buffer lives while any of them does.
#include "core/stream.h"

#include <cstdint>

// A block of memory with a plain reference count (one thread).
class CMemoryBuffer {
public:
    CMemoryBuffer() = default;
    ~CMemoryBuffer();
    CMemoryBuffer(const CMemoryBuffer&) = delete;
    CMemoryBuffer& operator=(const CMemoryBuffer&) = delete;

    void AddRef() { ++m_refCount; }
    // Lowers the count; at 0 the buffer deletes itself.
    void Release();
    int GetRefCount() const { return m_refCount; }

    // Reallocates to exactly n bytes, keeping the contents; 0 frees the block.
    void Resize(std::uint32_t n);
    std::uint32_t GetCapacity() const { return m_capacity; }
    unsigned char* GetData() { return m_data; }

private:
    std::uint32_t m_capacity = 0;
    int m_refCount = 1;
    unsigned char* m_data = nullptr;
};

class CMemoryStream : public CStream {
public:
    CMemoryStream();
    // A buffer of n bytes, all of them in the stream.
    explicit CMemoryStream(std::uint32_t n);
    // Shares a buffer (its count goes up) and shows its first size bytes.
    CMemoryStream(CMemoryBuffer* buffer, std::uint32_t size);
    ~CMemoryStream() override;
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    const char* GetClassName() const override { return "CMemoryStream"; }
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    std::uint32_t Seek(std::int32_t offset, int origin) override;
    void* GetData() override { return m_buffer->GetData(); }
    std::unique_ptr<CStream> Clone() override;

    unsigned char* GetBuffer() { return m_buffer->GetData(); }
    CMemoryBuffer* GetMemoryBuffer() { return m_buffer; }
    std::uint32_t GetCapacity() const { return m_buffer->GetCapacity(); }
    // Sets the capacity. A buffer that other streams share only grows, so their bytes stay.
    virtual void Reserve(std::uint32_t capacity);
    // Grows the buffer when its capacity is below size, then sets the size.
    virtual void SetSize(std::uint32_t size);

protected:
    CMemoryBuffer* m_buffer;
};
