#pragma once
// A disk file of the data folder written through a temporary file beside it ("<name>.tmp"). The
// temporary file replaces the target only when every write succeeded, so a failed or abandoned
// write leaves the old file as it was.
#include "core/core.h"

#include <cstdint>
#include <memory>
#include <string>

namespace game {

class CReplacingFile {
public:
    // Creates the temporary file; CFileSysException when it cannot be created.
    explicit CReplacingFile(const std::string& name);
    // Removes the temporary file unless it was committed.
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    const std::string& GetName() const { return m_name; }
    // The temporary file's stream while the file is open.
    CStream* GetStream() const { return m_stream.get(); }
    // Writes all the bytes or marks the file failed; false when it is (or was already) failed.
    bool Write(const void* data, std::uint32_t count);
    // Marks the file failed: it will not replace the target.
    void Fail() { m_failed = true; }
    bool HasFailed() const { return m_failed; }

    // Closes the temporary file and moves it over the target. False, with the reason, when a
    // write failed or the move did; the temporary file is then removed.
    bool Commit(std::string& error);
    // Closes and removes the temporary file.
    void Discard();

private:
    std::string m_name;
    std::string m_temporary;
    std::unique_ptr<CStream> m_stream;
    bool m_failed = false;
};

} // namespace game
