/*
 * Gives access to files through POSIX descriptors, and searches, renames and removes them by path.
 * Paths go through ResolvePath first, so separators and letter case need not match the disk.
 * OpenFile takes an flock that lasts as long as the handle, and the read, write and seek calls
 * then work on that handle until CloseFile. Failures of opening, flushing and renaming are turned
 * from errno into the numbers that ErrorText explains. WriteFileReplacing chains these steps: it
 * fills a temporary file, flushes it, closes it and renames it over the target.
 */
#include "platform/os/files.h"

#include "platform/os/paths.h"
#include "platform/os/write_fault.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::os {

namespace {

// Whether the folder that would hold the path exists: tells "file not found" from "path not
// found".
bool ParentExists(const std::string& native) {
    std::size_t slash = native.find_last_of('/');
    // A name without a slash lies in the working folder, and one whose last slash comes first lies
    // in the root; neither needs a lookup.
    if (slash == std::string::npos)
        return true;
    if (slash == 0)
        return true;
    struct stat st;
    return stat(native.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MapOpenErrno(int err, const std::string& native) {
    // ENOENT covers both a missing file and a missing folder on the way to it, so the parent is
    // checked to tell them apart.
    if (err == ENOENT)
        return ParentExists(native) ? kErrorFileNotFound : kErrorPathNotFound;
    return ErrorNumberFromErrno(err);
}

// Folds ASCII letters only. Other bytes stay as they are, so accented letters in UTF-8 names must
// match exactly.
unsigned char Lower(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool Match(const char* n, const char* p) {
    // Iterative wildcard match with one back-track point for the last '*'.
    const char* star = nullptr;
    // Where in the name the text after the last '*' was last tried. With "abcbd" and "a*bd", the
    // star first covers nothing and "bd" fails at "bc"; resume then moves on to "cbd", which
    // fails, and to "bd", which matches.
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && Lower(*p) == Lower(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the pattern may only be stars, which match nothing
    // at all.
    while (*p == '*')
        ++p;
    return *p == 0;
}

bool HasWildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

} // namespace

int ErrorNumberFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return kErrorAccessDenied;
    // A non-blocking flock reports a lock held through another open as EWOULDBLOCK, which is how a
    // refused share gets its number.
    case EWOULDBLOCK:
    case EBUSY:
    case ETXTBSY:
        return kErrorSharingViolation;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    default:
        return err;
    }
}

std::string ErrorText(int error) {
    switch (error) {
    case kErrorFileNotFound:
        return "The system cannot find the file specified.";
    case kErrorPathNotFound:
        return "The system cannot find the path specified.";
    case kErrorAccessDenied:
        return "Access is denied.";
    case kErrorSharingViolation:
        return "The process cannot access the file because it is being used by another process.";
    case kErrorDiskFull:
        return "There is not enough space on the disk.";
    default:
        return std::strerror(error);
    }
}

int OpenFile(const std::string& path, int mode, int& error) {
    std::string native = ResolvePath(path);
    int flags = O_CLOEXEC;
    switch (mode) {
    case kFileCreate:
        // O_TRUNC is left out on purpose: open would empty the file before the lock is held. The
        // ftruncate below does it afterwards.
        flags |= O_RDWR | O_CREAT;
        break;
    case kFileRead:
        flags |= O_RDONLY;
        break;
    case kFileWrite:
        flags |= O_WRONLY;
        break;
    case kFileReadWrite:
        flags |= O_RDWR;
        break;
    default:
        error = 87; // invalid parameter
        return -1;
    }
    struct stat st;
    // Opening a folder read-only would succeed on POSIX, so folders are turned away before open.
    if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = kErrorAccessDenied;
        return -1;
    }
    int fd = open(native.c_str(), flags, 0644);
    if (fd < 0) {
        error = MapOpenErrno(errno, native);
        return -1;
    }
    // Readers share with readers; every other mode has the file to itself. The lock is taken
    // before emptying, so a refused create leaves the file as it was.
    if (flock(fd, (mode == kFileRead ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        // The number is taken before close, which may itself change errno.
        error = ErrorNumberFromErrno(errno);
        close(fd);
        return -1;
    }
    if (mode == kFileCreate && ftruncate(fd, 0) != 0) {
        error = ErrorNumberFromErrno(errno);
        close(fd);
        return -1;
    }
    error = 0;
    return fd;
}

void CloseFile(int handle) {
    if (handle >= 0)
        close(handle);
}

bool FlushFile(int handle, int& error) {
    if (fsync(handle) != 0) {
        error = ErrorNumberFromErrno(errno);
        return false;
    }
    error = 0;
    return true;
}

// May return fewer bytes than asked, and 0 at the end of the file; only a read interrupted by a
// signal is retried.
std::int64_t ReadFile(int handle, void* buffer, std::uint32_t count) {
    while (true) {
        ssize_t n = read(handle, buffer, count);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::int64_t ReadFileAt(int handle, void* buffer, std::uint32_t count, std::uint64_t offset) {
    while (true) {
        ssize_t n = pread(handle, buffer, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

std::int64_t WriteFile(int handle, const void* buffer, std::uint32_t count) {
    std::uint32_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < count) {
        std::uint32_t ask = count - done;
        // When a write fault is installed, it is asked on each pass how much of the rest may go
        // through. It can cut the request short, or stop it with a negative answer.
        if (g_writeFault) {
            std::int64_t admitted = g_writeFault->Admit(ask);
            if (admitted < 0)
                return done > 0 ? static_cast<std::int64_t>(done) : -1;
            ask = static_cast<std::uint32_t>(admitted);
        }
        ssize_t n = write(handle, p + done, ask);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes already written count more than the failure: the caller gets the short total and
        // sees the error by comparing it with count. Only a failure on the first byte returns
        // write's own result.
        if (n <= 0)
            return done > 0 ? done : n;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

std::int64_t SeekFile(int handle, std::int64_t offset, int origin) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    off_t r = lseek(handle, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

std::int64_t FileSize(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
    // "*.*" would otherwise demand a dot, as Match takes the dot literally.
    if (pattern == "*" || pattern == "*.*")
        return true;
    if (Match(name.c_str(), pattern.c_str()))
        return true;
    // "name.*" also finds "name" itself.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return Match(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
    return false;
}

std::vector<FoundItem> FindItems(const std::string& pathAndPattern) {
    std::vector<FoundItem> items;
    std::string s = pathAndPattern;
    for (char& c : s)
        if (c == '\\')
            c = '/';
    std::size_t slash = s.find_last_of('/');
    // For "/x*" the folder is "/" itself, since cutting at slash 0 would leave it empty and search
    // the working folder instead. "saves\*.sav" gives the folder "saves" and the pattern "*.sav".
    std::string folder = slash == std::string::npos ? "" : s.substr(0, slash == 0 ? 1 : slash);
    std::string pattern = slash == std::string::npos ? s : s.substr(slash + 1);
    if (pattern.empty())
        return items;
    std::string native = folder.empty() ? "." : ResolvePath(folder);
    bool wild = HasWildcards(pattern);
    if (!wild) {
        // One name: the resolver finds it in any case without listing the folder when the
        // spelling matches.
        std::string found = ResolvePathUnder(native, pattern);
        struct stat st;
        // The name is cut from the resolved path, so the item carries the spelling on disk and not
        // the one asked for.
        if (pattern != "." && pattern != ".." && stat(found.c_str(), &st) == 0)
            items.push_back({found.substr(found.find_last_of('/') + 1), S_ISDIR(st.st_mode)});
        return items;
    }
    DIR* dir = opendir(native.c_str());
    if (!dir)
        return items;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!MatchesFilePattern(name, pattern))
            continue;
        FoundItem item;
        item.name = name;
        struct stat st;
        std::string full = native == "/" ? "/" + name : native + "/" + name;
        // stat follows symbolic links, so a link to a folder counts as a folder; an entry that
        // cannot be examined is listed as a file.
        item.isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        items.push_back(std::move(item));
    }
    closedir(dir);
    return items;
}

bool RenameReplacing(const std::string& from, const std::string& to, int& error) {
    std::string source = ResolvePath(from);
    std::string target = ResolvePath(to);
    if (std::rename(source.c_str(), target.c_str()) != 0) {
        error = MapOpenErrno(errno, source);
        return false;
    }
    error = 0;
    return true;
}

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size, int& error) {
    const std::string temporary = path + ".tmp";
    int handle = OpenFile(temporary, kFileCreate, error);
    if (handle < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    bool written = true;
    while (size > 0 && written) {
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // takes three passes.
        std::uint32_t n = size > 0x40000000u ? 0x40000000u : static_cast<std::uint32_t>(size);
        // Cleared so that a short write which set no errno is told from a real error; it is then
        // reported as a full disk.
        errno = 0;
        if (WriteFile(handle, p, n) != n) {
            error = ErrorNumberFromErrno(errno ? errno : ENOSPC);
            written = false;
        }
        p += n;
        size -= n;
    }
    // The flush must succeed before the rename, or the target could be replaced by data that never
    // reached the disk.
    if (written)
        written = FlushFile(handle, error);
    CloseFile(handle);
    if (written && RenameReplacing(temporary, path, error))
        return true;
    // RemoveFile leaves error alone, so the caller still gets the cause of the first failure.
    RemoveFile(temporary);
    return false;
}

bool RemoveFile(const std::string& path) {
    return unlink(ResolvePath(path).c_str()) == 0;
}

bool CreateFolder(const std::string& path) {
    return mkdir(ResolvePath(path).c_str(), 0755) == 0;
}

// rmdir removes empty folders only, so one that still has contents is kept and the answer is
// false.
bool RemoveFolder(const std::string& path) {
    return rmdir(ResolvePath(path).c_str()) == 0;
}

std::uint64_t LastWriteTime(const std::string& path) {
    struct stat st;
    if (stat(ResolvePath(path).c_str(), &st) != 0)
        return 0;
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr std::uint64_t kEpochDelta = 11644473600ULL;
    // One second after the 1970 epoch gives 11644473601 * 10000000 = 116444736010000000.
    // Nanoseconds are cut to whole units of 100, so 250 ns adds 2.
    return (static_cast<std::uint64_t>(st.st_mtim.tv_sec) + kEpochDelta) * 10000000ULL +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
}

} // namespace plat::os
