#pragma once
// Makes segments from wave files: from bytes in memory (copied), or from a stream that is read
// while the segment plays.
#include "platform/sound/segment.h"
#include "platform/sound/sound_stream.h"
#include "platform/sound/sound_types.h"

#include <cstdint>
#include <memory>

namespace plat::sound {

class Loader {
public:
    // PCM waves of 8 or 16 bits, one or two channels, at any rate; anything else fails.
    Result LoadWaveFromMemory(const void* bytes, std::uint64_t size, std::shared_ptr<Segment>& out);
    // Reads the wave's header from the stream now; its samples are read when the segment plays,
    // through clones of the stream.
    Result LoadWaveFromStream(SoundStream* stream, std::shared_ptr<Segment>& out);
    // Segments live as long as their users; there is nothing to collect.
    void CollectGarbage() {}
};

} // namespace plat::sound
