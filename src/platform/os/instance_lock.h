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
    // (the "already exists" case); the caller never waits. The holder's note (any short text, such
    // as its working folder) is written into the lock file for the processes it refuses.
    bool Create(const std::string& name, const std::string& note = "");
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // After a refused Create: the note of the process that holds the lock; empty when it left
    // none or it could not be read.
    const std::string& GetHolderNote() const { return m_holderNote; }

    // The folder the lock files live in: $XDG_RUNTIME_DIR, else the temporary folder.
    static std::string Folder();

private:
    int m_fd = -1;
    std::string m_holderNote;
};

} // namespace plat::os
