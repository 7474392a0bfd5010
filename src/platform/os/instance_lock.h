#pragma once
// The named single-instance mutex: an exclusive lock on a file named after the mutex in the
// user's runtime folder. The kernel drops the lock when the process dies, so a crashed run never
// blocks the next one.
#include <string>

namespace plat::os {

class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    // Creates the named lock. Returns false when it cannot be made or another process holds it
    // (the "already exists" case); the caller never waits.
    bool Create(const std::string& name);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    // The folder the lock files live in: $XDG_RUNTIME_DIR, else the temporary folder.
    static std::string Folder();

private:
    int fd_ = -1;
};

} // namespace plat::os
