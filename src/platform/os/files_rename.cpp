#include "platform/os/files_rename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat::os {

bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
    long r = syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /* RENAME_NOREPLACE */);
    if (r == 0)
        return true;
    if (errno == EEXIST)
        return false;
#endif
    // File systems without renameat2: a hard link fails on an existing target, as wanted.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

} // namespace plat::os
