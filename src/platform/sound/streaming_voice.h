#pragma once
// A voice that plays PCM handed to it in pieces, on a device of its own: the sound track of a
// video. It plays at unity gain, apart from the performance's master volume, and tells how many
// frames have been heard, so that the video can take its time from it. Every operation may be
// called from any thread.
#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::sound {

class StreamingVoice {
public:
    // Null when no output device can be opened (the video then runs on its own clock).
    static std::unique_ptr<StreamingVoice> Open(std::uint32_t sampleRate, std::uint32_t channels);
    ~StreamingVoice();
    StreamingVoice(const StreamingVoice&) = delete;
    StreamingVoice& operator=(const StreamingVoice&) = delete;

    std::uint32_t GetSampleRate() const { return m_rate; }
    std::uint32_t GetChannels() const { return m_channels; }

    // Queues interleaved 16-bit frames when a buffer is free; false when all are in use.
    bool Queue(const std::int16_t* frames, std::uint32_t count);
    bool HasFreeBuffer();
    void Play();
    void Pause();
    // Stops and drops everything queued; the count of heard frames starts again at 0.
    void Reset();
    // Frames heard since the last reset.
    std::uint64_t PlayedFrames();
    // Whether everything queued has been heard.
    bool Drained();

private:
    struct Device;
    StreamingVoice() = default;
    void reclaim();

    static constexpr int kBufferCount = 6;

    std::mutex m_mutex;
    std::unique_ptr<Device> m_device;
    ALuint m_source = 0;
    ALuint m_buffers[kBufferCount] = {};
    std::vector<ALuint> m_free;
    std::vector<std::pair<ALuint, std::uint32_t>> m_queued; // buffer and its frames, oldest first
    std::uint32_t m_rate = 0;
    std::uint32_t m_channels = 0;
    std::uint64_t m_framesDone = 0; // of buffers already played and taken back
    bool m_playing = false;
};

} // namespace plat::sound
