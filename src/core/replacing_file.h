#pragma once
// A file written beside its target, as the target's name followed by ".tmp", that takes the
// target's place only when every write and the final flush went through. Until then the target
// stays byte for byte as it was; a file dropped without Commit removes its temporary file. A
// write that does not put all its bytes throws, so writers that ignore what Write answers still
// cannot leave a short file behind.
#include "core/file_stream.h"

#include <string>

class CReplacingFile : public CHandleStream {
public:
    // The path is taken as the platform takes it (the file system's root path and a name, or a
    // path of a tool's command line); the name is used in messages.
    CReplacingFile(const std::string& path, const std::string& name);
    ~CReplacingFile() override;
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    const char* GetClassName() const override { return "CReplacingFile"; }
    // Writes all bytes or throws CFileSysException naming the file and the system's reason.
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    std::unique_ptr<CStream> Clone() override;

    // Flushes, closes and renames over the target; a failure throws and removes the temporary
    // file. Later writes are refused.
    void Commit();

private:
    void Fail(const char* operation, int error);
    void Discard();

    std::string m_path;
    std::string m_temporary;
    bool m_committed = false;
};
