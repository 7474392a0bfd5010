#include "platform/os/instance_lock.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace plat::os {

InstanceLock::~InstanceLock() {
    Release();
}

std::string InstanceLock::Folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        return tmp;
    return "/tmp";
}

namespace {
constexpr std::size_t kMaxNote = 4096;

std::string ReadNote(int fd) {
    std::string note(kMaxNote, '\0');
    const ssize_t n = pread(fd, note.data(), note.size(), 0);
    note.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return note;
}

// A note cut short would mislead the refused: on any failure the file is left empty.
bool WriteNote(int fd, const std::string& note) {
    if (ftruncate(fd, 0) != 0)
        return false;
    if (note.empty())
        return true;
    if (note.size() <= kMaxNote &&
        pwrite(fd, note.data(), note.size(), 0) == static_cast<ssize_t>(note.size()))
        return true;
    const bool cleared = ftruncate(fd, 0) == 0;
    static_cast<void>(cleared);
    return false;
}
} // namespace

bool InstanceLock::Create(const std::string& name, const std::string& note) {
    Release();
    m_holderNote.clear();
    // The mutex name may hold characters that are awkward in file names; keep it readable.
    std::string file;
    for (char c : name)
        file += (c == '/' || c == ' ' || c == ':') ? '_' : c;
    std::string path = Folder() + "/" + file + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_holderNote = ReadNote(fd);
        close(fd);
        return false;
    }
    // Only the holder writes, and only while it holds the lock.
    WriteNote(fd, note);
    m_fd = fd;
    return true;
}

void InstanceLock::Release() {
    if (m_fd >= 0) {
        // The next holder writes its own note; none is left standing for a process that is gone.
        WriteNote(m_fd, "");
        flock(m_fd, LOCK_UN);
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace plat::os
