#pragma once
// zlib-compressed pack members: the member is inflated whole into a memory buffer, once, and
// clones share that buffer.
#include "core/memory_stream.h"

class CCompressed : public CMemoryStream {
public:
    // A packed stream over its source (owned); it unpacks on its first read or clone.
    CCompressed(std::unique_ptr<CStream> source, std::uint32_t unpackedSize);

    const char* GetClassName() const override { return "CCompressed"; }
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    std::unique_ptr<CStream> Clone() override;

    std::uint32_t GetUnpackedSize() const { return m_unpackedSize; }

protected:
    // A clone: shares the unpacked buffer, no source.
    CCompressed(CMemoryBuffer* buffer, std::uint32_t size, std::uint32_t unpackedSize);
    void unpack();
    template <class T> std::unique_ptr<CStream> CloneAs();

    std::unique_ptr<CStream> m_source;
    std::uint32_t m_unpackedSize;
};

// A compressed window on a parent stream, inflated when it is made.
class CCompressedSmallFile : public CCompressed {
public:
    CCompressedSmallFile(CStream* parent, std::uint32_t offset, std::uint32_t storedLength,
                         std::uint32_t unpackedSize);

    const char* GetClassName() const override { return "CCompressedSmallFile"; }
    std::unique_ptr<CStream> Clone() override;

private:
    friend class CCompressed;
    CCompressedSmallFile(CMemoryBuffer* buffer, std::uint32_t size, std::uint32_t unpackedSize)
        : CCompressed(buffer, size, unpackedSize) {}
};
