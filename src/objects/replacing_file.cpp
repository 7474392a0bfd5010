/*
 * The constructor opens the temporary file, and Commit or Discard ends its life. An open stream
 * means that the outcome is undecided; both reset it, so after either one the destructor finds
 * nothing left to do. The failed mark is never cleared, and Commit reads it before the rename.
 */
#include "objects/replacing_file.h"

#include "platform/os/files.h"

namespace game {

namespace {

CFileSystem& Files() {
    if (!g_fileSystem)
        throw CFileSysException("Filesystem is not initialized.");
    return *g_fileSystem;
}

} // namespace

// The stream is opened from m_temporary, so that member must stay declared before m_stream.
CReplacingFile::CReplacingFile(const std::string& name)
    : m_name(name), m_temporary(name + ".tmp"), m_stream(Files().OpenFile(m_temporary, 0)) {}

CReplacingFile::~CReplacingFile() {
    Discard();
}

bool CReplacingFile::Write(const void* data, std::uint32_t count) {
    if (m_failed || !m_stream)
        return false;
    if (m_stream->Write(data, count) != count)
        m_failed = true;
    return !m_failed;
}

bool CReplacingFile::Commit(std::string& error) {
    if (!m_stream) {
        error = "CReplacingFile::Commit::" + m_name + " is closed.";
        return false;
    }
    // The stream is closed first so that the file is no longer held open when it is renamed or
    // deleted.
    m_stream.reset();
    if (m_failed) {
        Files().DeleteFile(m_temporary);
        error = "Cannot write " + m_name + ", it is left as it was.";
        return false;
    }
    int code = 0;
    // The rename gets paths with the root put in front, while DeleteFile takes the bare name.
    const std::string root = Files().GetRootPath(true);
    if (!plat::os::RenameReplacing(root + m_temporary, root + m_name, code)) {
        Files().DeleteFile(m_temporary);
        error = FormatText("Cannot replace %s, error %d", m_name.c_str(), code);
        return false;
    }
    return true;
}

void CReplacingFile::Discard() {
    if (!m_stream)
        return;
    m_stream.reset();
    // The pointer is tested here because Files() would throw, and this also runs in the
    // destructor.
    if (g_fileSystem)
        g_fileSystem->DeleteFile(m_temporary);
}

} // namespace game
