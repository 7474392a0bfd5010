#pragma once
// The byte stream a streamed segment reads its wave file from, with a reference count the
// stream keeps itself. The sound layer reads it on its own thread, in the sizes it chooses, and
// clones it for every voice, so no two threads ever share one stream.
#include "platform/sound/sound_types.h"

#include <cstdint>

namespace plat::sound {

enum class StreamInterface { Unknown, SequentialStream, Stream };

class SoundStream {
public:
    virtual Result QueryInterface(StreamInterface which, SoundStream** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    // S_OK when every requested byte came; the count read is reported either way.
    virtual Result Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
    virtual Result Write(const void* buffer, std::uint32_t count, std::uint32_t* written) = 0;
    // Origins 0 start, 1 current, 2 end.
    virtual Result Seek(std::int64_t move, int origin, std::uint64_t* newPosition) = 0;
    virtual Result SetSize(std::uint64_t size) = 0;
    virtual Result CopyTo(SoundStream* target, std::uint64_t count) = 0;
    virtual Result Commit(std::uint32_t flags) = 0;
    virtual Result Revert() = 0;
    virtual Result LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
    virtual Result UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
    virtual Result Stat() = 0;
    virtual Result Clone(SoundStream** out) = 0;

protected:
    ~SoundStream() = default;
};

} // namespace plat::sound
