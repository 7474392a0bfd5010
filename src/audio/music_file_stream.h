#pragma once
// The bytes of a music file, read with positioned reads on a file handle of the music's own (or,
// for a packed member that was compressed, from a copy in memory), so that the sound layer's
// thread never shares a stream or a handle position with the main thread. Clones share the
// handle and have positions of their own.
#include "core/core.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Audio {

class CMusicFileStream : public CStream {
public:
    // Opens the name through the file system (its errors leave), then takes the bytes over.
    static std::unique_ptr<CMusicFileStream> Open(const std::string& name);

    const char* GetClassName() const override { return "CMusicFileStream"; }
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    std::uint32_t Seek(std::int32_t offset, int origin) override;
    std::unique_ptr<CStream> Clone() override;

private:
    struct Handle {
        explicit Handle(int fd) : fd(fd) {}
        ~Handle();
        int fd;
    };
    CMusicFileStream() = default;

    std::shared_ptr<Handle> m_handle;
    std::shared_ptr<const std::vector<unsigned char>> m_bytes;
    std::uint64_t m_offset = 0;
};

} // namespace Audio
