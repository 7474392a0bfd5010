#pragma once
// Files opened by handle, with the original platform's four open modes, its sharing rules and
// its error numbers, so that the engine's messages read the same on every system.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::os {

// Open modes: 0 create (read and write, emptied or created), 1 read (others may read too),
// 2 write and 3 read/write (existing files only, not shared).
enum FileMode { kFileCreate = 0, kFileRead = 1, kFileWrite = 2, kFileReadWrite = 3 };

// The error numbers shown in messages.
constexpr int kErrorFileNotFound = 2;
constexpr int kErrorPathNotFound = 3;
constexpr int kErrorAccessDenied = 5;
constexpr int kErrorSharingViolation = 32;
constexpr int kErrorDiskFull = 112;

// The error number for an errno value; others than the four above map to themselves.
int ErrorNumberFromErrno(int err);
// The system's text for an error number.
std::string ErrorText(int error);

// Opens a file (the name is resolved with ResolvePath). Answers the handle, or -1 with error
// set. A folder is not a file: opening one fails with access denied.
int OpenFile(const std::string& path, int mode, int& error);
void CloseFile(int handle);
// Puts what was written on the disk (the last chance for a full disk to say so).
bool FlushFile(int handle, int& error);
// Bytes read or written, -1 on failure. A write that comes up short answers what it put, with
// errno telling why.
std::int64_t ReadFile(int handle, void* buffer, std::uint32_t count);
std::int64_t WriteFile(int handle, const void* buffer, std::uint32_t count);
// Reads at an offset without moving the handle's position, so threads may share the handle.
std::int64_t ReadFileAt(int handle, void* buffer, std::uint32_t count, std::uint64_t offset);
// Seeks from the start (0), the current position (1) or the end (2); the new position, or -1.
std::int64_t SeekFile(int handle, std::int64_t offset, int origin);
std::int64_t FileSize(int handle);

// One item of a folder search.
struct FoundItem {
    std::string name; // as on disk
    bool isFolder = false;
};

// The items of a folder whose names match a pattern, as the original platform's file search
// does: '*' and '?' wildcards, letter case ignored, "*.*" and a trailing ".*" also match names
// without a dot. "." and ".." are never listed. The path is "folder/pattern" with either
// separator; a pattern without wildcards finds that one item.
std::vector<FoundItem> FindItems(const std::string& pathAndPattern);
// The wildcard rule of FindItems on its own.
bool MatchesFilePattern(const std::string& name, const std::string& pattern);

// Writes a whole file beside its target (the path followed by ".tmp") and renames it over the
// target only when every byte and the flush went through. False with error set otherwise; the
// target then stays as it was and the temporary file is gone.
bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size, int& error);

// Renames over an existing target in one step. False with error set when it fails.
bool RenameReplacing(const std::string& from, const std::string& to, int& error);
bool RemoveFile(const std::string& path);
// Creates one folder level.
bool CreateFolder(const std::string& path);
bool RemoveFolder(const std::string& path);

// Last write time in 100-nanosecond units since 1601-01-01 (UTC); 0 when there is no file.
std::uint64_t LastWriteTime(const std::string& path);

} // namespace plat::os
