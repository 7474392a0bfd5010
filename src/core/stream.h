#pragma once
// The interface every byte of the program passes through: disk files, pack members (raw or
// compressed) and blocks in memory. Positions, sizes and counts are unsigned 32-bit.
#include "core/our_object.h"

#include <cstdint>
#include <memory>

class CStream : public COurObject {
public:
    const char* GetClassName() const override { return "CStream"; }

    virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
    virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;
    // Origin 0 counts from the start, 1 from the position, 2 from the end. Callers take the
    // position from Tell.
    virtual std::uint32_t Seek(std::int32_t offset, int origin) = 0;
    virtual std::uint32_t Tell() { return m_position; }
    virtual std::uint32_t GetSize() { return m_size; }
    // Appends count bytes of the source; with count 0 the whole source from its start.
    virtual void CopyFrom(CStream* source, std::uint32_t count);
    // The memory block of a memory stream; null for every other stream.
    virtual void* GetData() { return nullptr; }
    // A new stream over the same data at the same position.
    virtual std::unique_ptr<CStream> Clone() = 0;

protected:
    // The position a seek over a stream of m_size bytes leads to (an unknown origin keeps it).
    std::uint32_t SeekTarget(std::int32_t offset, int origin) const {
        switch (origin) {
        case 0:
            return static_cast<std::uint32_t>(offset);
        case 1:
            return m_position + static_cast<std::uint32_t>(offset);
        case 2:
            return m_size + static_cast<std::uint32_t>(offset);
        default:
            return m_position;
        }
    }

    std::uint32_t m_position = 0;
    std::uint32_t m_size = 0;
};
