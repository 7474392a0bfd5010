/*
 * The handle and m_committed carry the state: a negative handle makes Write (for a nonzero count)
 * and Commit throw, and m_committed tells the destructor that nothing is left to discard. Failures
 * after creation remove the temporary file before they throw.
 */
#include "core/replacing_file.h"

#include "core/exceptions.h"
#include "core/string_helpers.h"
#include "platform/os/files.h"

#include <cerrno>

CReplacingFile::CReplacingFile(const std::string& path, const std::string& name)
    : m_path(path), m_temporary(path + ".tmp") {
    m_name = name;
    int error = 0;
    m_handle = plat::os::OpenFile(m_temporary, plat::os::kFileCreate, error);
    if (m_handle < 0)
        throw CFileSysException(FormatText("CFileStream::openFile::Cannot create file %s error %d (%s)",
                                           (name + ".tmp").c_str(), error,
                                           plat::os::ErrorText(error).c_str()));
}

CReplacingFile::~CReplacingFile() {
    if (!m_committed)
        Discard();
}

void CReplacingFile::Discard() {
    // The handle test makes a second call harmless, as when the destructor runs after Fail has
    // already cleaned up.
    if (m_handle >= 0) {
        plat::os::CloseFile(m_handle);
        m_handle = -1;
        plat::os::RemoveFile(m_temporary);
    }
}

void CReplacingFile::Fail(const char* operation, int error) {
    Discard();
    throw CFileSysException(FormatText("CReplacingFile::%s::Cannot write %s error %d (%s)", operation,
                                       m_name.c_str(), error, plat::os::ErrorText(error).c_str()));
}

std::uint32_t CReplacingFile::Write(const void* buffer, std::uint32_t count) {
    if (count == 0)
        return 0;
    if (m_handle < 0)
        throw CFileSysException("CReplacingFile::Write::" + m_name + " is closed.");
    // Clearing errno keeps an older error out of the message. If 300 of 512 bytes are written and
    // errno stays 0, the failure is reported as a full disk.
    errno = 0;
    std::int64_t n = plat::os::WriteFile(m_handle, buffer, count);
    if (n != static_cast<std::int64_t>(count))
        Fail("Write", plat::os::ErrorNumberFromErrno(errno ? errno : ENOSPC));
    return count;
}

std::unique_ptr<CStream> CReplacingFile::Clone() {
    throw CFileSysException("CReplacingFile::Clone not implemented.");
}

void CReplacingFile::Commit() {
    if (m_handle < 0)
        throw CFileSysException("CReplacingFile::Commit::" + m_name + " is closed.");
    int error = 0;
    // Flushing before the rename lets a late write error surface while the target is still
    // untouched.
    if (!plat::os::FlushFile(m_handle, error))
        Fail("Commit", error);
    plat::os::CloseFile(m_handle);
    m_handle = -1;
    if (!plat::os::RenameReplacing(m_temporary, m_path, error)) {
        // Discard would do nothing here, since the handle is already -1, so the temporary file is
        // removed directly.
        plat::os::RemoveFile(m_temporary);
        throw CFileSysException(FormatText("CReplacingFile::Commit::Cannot replace %s error %d (%s)",
                                           m_name.c_str(), error, plat::os::ErrorText(error).c_str()));
    }
    m_committed = true;
}
