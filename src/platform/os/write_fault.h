#pragma once
// A seam for tests of the file writers: while a WriteFault lives, WriteFile asks it before each
// write, so that the n-th write from then on comes up short or fails, and every write after it
// fails, as on a disk that has just filled up ("There is not enough space on the disk.").
#include <cstdint>

namespace plat::os {

class WriteFault {
public:
    enum Kind {
        kShortWrite, // the n-th write puts half of its bytes, then the disk is full
        kFailedWrite // the n-th write puts nothing
    };

    // Installs itself; n = 1 is the next write.
    WriteFault(int nth, Kind kind);
    ~WriteFault();
    WriteFault(const WriteFault&) = delete;
    WriteFault& operator=(const WriteFault&) = delete;

    // How many of count bytes the write may put; -1 fails it with errno set to ENOSPC.
    std::int64_t Admit(std::uint32_t count);
    // Writes that reached the seam since it was installed.
    int GetWrites() const { return m_writes; }

private:
    int m_nth;
    Kind m_kind;
    int m_writes = 0;
    bool m_full = false;
    WriteFault* m_previous;
};

// The fault in force, or null.
extern WriteFault* g_writeFault;

} // namespace plat::os
