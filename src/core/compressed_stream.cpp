/*
 * Inflates a zlib-packed stream whole into the inherited memory buffer, after which reads are
 * plain memory reads. A value of 0 in m_size marks data that is not unpacked yet, and both reading
 * and cloning test it first. Clones take over the buffer, name and position but get no source, so
 * unpacking has to succeed before one is made.
 */
#include "core/compressed_stream.h"

#include "core/exceptions.h"
#include "core/small_file.h"

#include <vector>
#include <zlib.h>

CCompressed::CCompressed(std::unique_ptr<CStream> source, std::uint32_t unpackedSize)
    : m_source(std::move(source)), m_unpackedSize(unpackedSize) {}

CCompressed::CCompressed(CMemoryBuffer* buffer, std::uint32_t size, std::uint32_t unpackedSize)
    : CMemoryStream(buffer, size), m_unpackedSize(unpackedSize) {}

void CCompressed::unpack() {
    if (!m_source)
        throw CFileSysException("CCompressed::unpack::Cannot read from source.");
    std::uint32_t stored = m_source->GetSize();
    std::vector<unsigned char> packed(stored);
    m_source->Seek(0, 0);
    std::uint32_t got = stored > 0 ? m_source->Read(packed.data(), stored) : 0;
    if (got == 0)
        throw CFileSysException("CCompressed::unpack::Cannot read from source.");
    SetSize(m_unpackedSize);
    uLongf length = m_unpackedSize;
    int r = uncompress(GetBuffer(), &length, packed.data(), got);
    // uncompress also succeeds when the data ends early: 90 bytes for a promised 100 would leave
    // 10 unfilled, so this counts as corrupt.
    if (r == Z_OK && length != m_unpackedSize)
        r = Z_DATA_ERROR; // fewer bytes than the index promised
    if (r != Z_OK) {
        // Back to the packed state, so that a later read or clone tries again instead of serving a
        // half-filled buffer.
        m_size = 0;
        if (r == Z_MEM_ERROR)
            throw CFileSysException("CCompressed::unpack - there was not enough memory during decompression");
        if (r == Z_BUF_ERROR)
            throw CFileSysException(
                "CCompressed::unpack - there was not enough room in the output buffer during decompression");
        throw CFileSysException(
            "CCompressed::unpack - the compressed input data was corrupted or incomplete");
    }
}

std::uint32_t CCompressed::Read(void* buffer, std::uint32_t count) {
    if (m_unpackedSize == 0)
        return 0;
    if (m_size == 0) {
        try {
            unpack();
        } catch (const CFileSysException&) {
            // A failed unpack looks like the end of the data to the reader, while Clone lets the
            // same exception through.
            return 0;
        }
    }
    return CMemoryStream::Read(buffer, count);
}

std::uint32_t CCompressed::Write(const void*, std::uint32_t) {
    throw CFileSysException("CCompressed::Write::Not implemented.");
}

template <class T> std::unique_ptr<CStream> CCompressed::CloneAs() {
    if (m_unpackedSize == 0)
        throw CFileSysException("CCompressed::Clone::No compressed data");
    if (m_size == 0)
        unpack();
    std::unique_ptr<T> copy(new T(m_buffer, m_size, m_unpackedSize));
    copy->SetName(m_name);
    copy->m_position = m_position;
    return copy;
}

std::unique_ptr<CStream> CCompressed::Clone() {
    return CloneAs<CCompressed>();
}

CCompressedSmallFile::CCompressedSmallFile(CStream* parent, std::uint32_t offset, std::uint32_t storedLength,
                                           std::uint32_t unpackedSize)
    : CCompressed(std::make_unique<CSmallFile>(parent, offset, storedLength), unpackedSize) {
    // Unpacking here makes bad data throw from the constructor instead of turning into an empty
    // read later.
    unpack();
}

std::unique_ptr<CStream> CCompressedSmallFile::Clone() {
    return CloneAs<CCompressedSmallFile>();
}
