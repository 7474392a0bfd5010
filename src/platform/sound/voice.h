#pragma once
// The OpenAL side of one segment state: a source fed with short buffers from the segment's
// samples (in memory or read from its stream), looping as the segment's loop settings say.
// Only the performance uses it, always with its context current.
#include "platform/sound/sound_types.h"

#include <AL/al.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace plat::sound {

class Segment;
class SoundStream;

class Voice {
public:
    // Mono voices mix stereo data down (3-D paths play mono).
    Voice(const Segment& segment, bool mono);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    bool IsValid() const { return m_source != 0; }
    void Start();
    void Stop();

    struct Progress {
        std::uint32_t loops = 0;
        bool ended = false;
    };
    // Takes back played buffers, refills, and reports loops passed and the end.
    Progress Service();

    void SetGain(float gain);
    void SetSpatial(bool positioned, const Buffer3DParams& params, float rolloff);

private:
    void feed();
    std::uint32_t produce(std::int16_t* out, std::uint32_t frames);
    std::uint32_t readFrames(std::int16_t* out, std::uint32_t frames);
    void seekReader(std::uint32_t frame);

    static constexpr int kBufferCount = 8;
    static constexpr std::uint32_t kChunkFrames = 2048;

    ALuint m_source = 0;
    ALuint m_buffers[kBufferCount] = {};
    std::vector<ALuint> m_free;
    std::deque<std::pair<ALuint, std::uint32_t>> m_queued;
    std::deque<std::uint64_t> m_loopMarks; // output frames at which a loop begins

    // The samples: in memory, or a stream of the voice's own.
    std::shared_ptr<const std::vector<unsigned char>> m_samples;
    SoundStream* m_reader = nullptr;
    std::uint64_t m_dataOffset = 0;
    std::uint32_t m_channels = 1;
    std::uint32_t m_bits = 16;
    std::uint32_t m_blockAlign = 2;
    std::uint32_t m_rate = 44100;
    std::uint32_t m_outChannels = 1;

    std::uint32_t m_frames = 0;
    std::uint32_t m_position = 0;
    std::uint32_t m_loopStart = 0;
    std::uint32_t m_loopEnd = 0;
    std::uint32_t m_repeatsLeft = 0;
    bool m_forever = false;
    bool m_exhausted = false;
    std::uint64_t m_framesQueued = 0;
    std::uint64_t m_framesDone = 0;
    std::vector<std::int16_t> m_scratch;
    std::vector<unsigned char> m_readBuffer;
};

} // namespace plat::sound
