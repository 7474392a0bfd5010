/*
 * Reads are cut to the window and then served by the cloned parent. Seek changes only m_position;
 * the parent is positioned anew before each read.
 */
#include "core/small_file.h"

#include "core/exceptions.h"

CSmallFile::CSmallFile(CStream* parent, std::uint32_t offset, std::uint32_t length)
    : m_offset(offset), m_parent(parent->Clone()) {
    m_size = length;
}

std::uint32_t CSmallFile::Read(void* buffer, std::uint32_t count) {
    if (m_position >= m_size)
        return 0;
    std::uint32_t left = m_size - m_position;
    // In a window of 100 bytes at position 90, a request for 20 reads 10.
    if (count > left)
        count = left;
    std::uint64_t at = static_cast<std::uint64_t>(m_offset) + m_position;
    if (at > 0xFFFFFFFFULL)
        return 0;
    // The double cast passes offsets of 2 GB and more through the signed parameter with their bits
    // unchanged.
    m_parent->Seek(static_cast<std::int32_t>(static_cast<std::uint32_t>(at)), 0);
    std::uint32_t n = m_parent->Read(buffer, count);
    m_position += n;
    return n;
}

std::uint32_t CSmallFile::Write(const void*, std::uint32_t) {
    throw CFileSysException("CSmallFile::Write::Not implemented.");
}

std::uint32_t CSmallFile::Seek(std::int32_t offset, int origin) {
    m_position = SeekTarget(offset, origin);
    return m_position;
}

std::unique_ptr<CStream> CSmallFile::Clone() {
    auto copy = std::make_unique<CSmallFile>(m_parent.get(), m_offset, m_size);
    copy->SetName(m_name);
    copy->m_position = m_position;
    return copy;
}
