/*
 * Implements streams directly on operating-system handles. CHandleStream works on whatever handle
 * it holds and does not close it, while CFileStream opens one by path in its constructor and
 * closes it in its destructor. The real position belongs to the handle; m_position and m_size are
 * copies that Seek, Tell and GetSize refresh and that Read and Write leave as they were.
 */
#include "core/file_stream.h"

#include "core/exceptions.h"
#include "core/string_helpers.h"
#include "platform/os/files.h"

std::uint32_t CHandleStream::Read(void* buffer, std::uint32_t count) {
    std::uint32_t total = 0;
    char* out = static_cast<char*>(buffer);
    while (total < count) {
        // One platform read may deliver less than asked, so reading goes on until the count is met
        // or a call gives 0 or an error. Callers see both ends only as a short total.
        std::int64_t n = plat::os::ReadFile(m_handle, out + total, count - total);
        if (n <= 0)
            break;
        total += static_cast<std::uint32_t>(n);
    }
    return total;
}

std::uint32_t CHandleStream::Write(const void* buffer, std::uint32_t count) {
    std::int64_t n = plat::os::WriteFile(m_handle, buffer, count);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

std::uint32_t CHandleStream::Seek(std::int32_t offset, int origin) {
    // From the start the offset counts as unsigned, so positions up to 4 GB can be reached.
    std::int64_t r = plat::os::SeekFile(
        m_handle, origin == 0 ? static_cast<std::int64_t>(static_cast<std::uint32_t>(offset)) : offset,
        origin);
    if (r < 0)
        throw CFileSysException("CHandleStream::Seek::Cannot seek.");
    m_position = static_cast<std::uint32_t>(r);
    return m_position;
}

std::uint32_t CHandleStream::Tell() {
    // A move of 0 from the current position (origin 1) reports the position without changing it.
    std::int64_t r = plat::os::SeekFile(m_handle, 0, 1);
    m_position = r < 0 ? 0 : static_cast<std::uint32_t>(r);
    return m_position;
}

std::uint32_t CHandleStream::GetSize() {
    std::int64_t r = plat::os::FileSize(m_handle);
    m_size = r < 0 ? 0 : static_cast<std::uint32_t>(r);
    return m_size;
}

std::unique_ptr<CStream> CHandleStream::Clone() {
    throw CFileSysException("CHandleStream::Clone not implemented.");
}

CFileStream::CFileStream(const std::string& path, int mode) : m_mode(mode), m_path(path) {
    m_name = path;
    openFile();
}

CFileStream::~CFileStream() {
    plat::os::CloseFile(m_handle);
}

void CFileStream::openFile() {
    int error = 0;
    m_handle = plat::os::OpenFile(m_path, m_mode, error);
    if (m_handle >= 0)
        return;
    if (m_mode == plat::os::kFileCreate)
        throw CFileSysException(FormatText("CFileStream::openFile::Cannot create file %s error %d (%s)",
                                           m_path.c_str(), error, plat::os::ErrorText(error).c_str()));
    throw CFileSysException(
        FormatText("CFileStream::openFile::Cannot open file %s error %d", m_path.c_str(), error));
}

std::unique_ptr<CStream> CFileStream::Clone() {
    auto copy = std::make_unique<CFileStream>(m_path, m_mode);
    copy->SetName(m_name);
    // Above 2 GB the cast turns the position negative, and Seek turns it back because it takes an
    // offset from the start as unsigned. The copy has its own handle, so later moves do not affect
    // this stream.
    copy->Seek(static_cast<std::int32_t>(Tell()), 0);
    return copy;
}
