#pragma once
// A segment: a wave to play, held in memory or streamed, with its length in music time, its loop
// points and its repeat count. Voices take a copy of the loop settings when they start, so a
// change affects the next playback only.
#include "platform/sound/riff_reader.h"
#include "platform/sound/sound_stream.h"
#include "platform/sound/sound_types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::sound {

class Performance;

class Segment {
public:
    // The samples are copied.
    Segment(const WaveFormat& format, const unsigned char* samples, std::uint32_t size);
    // A wave read from a stream, from its data offset on; the segment takes one reference.
    Segment(const WaveFormat& format, SoundStream* stream, std::uint64_t dataOffset, std::uint32_t dataSize);
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Makes the segment playable on a performance, or no longer playable.
    Result Download(Performance& performance);
    Result Unload(Performance& performance);
    bool IsDownloaded() const { return m_downloaded; }

    // Music time. A wave segment says 1 until its owner sets the length; the whole wave plays
    // whatever the length says.
    Result GetLength(std::int32_t& length) const;
    Result SetLength(std::int32_t length);
    // The number of times the loop runs again after the first pass; kRepeatForever for ever.
    Result SetRepeats(std::uint32_t repeats);
    Result GetRepeats(std::uint32_t& repeats) const;
    // Music time; (0, 0) loops the whole wave.
    Result SetLoopPoints(std::int32_t start, std::int32_t end);
    Result GetLoopPoints(std::int32_t& start, std::int32_t& end) const;

    const WaveFormat& GetFormat() const { return m_format; }
    std::uint32_t GetFrameCount() const { return m_frames; }
    bool IsStreamed() const { return m_stream != nullptr; }
    // The in-memory samples (empty for a streamed segment).
    const std::shared_ptr<const std::vector<unsigned char>>& GetSamples() const { return m_samples; }
    SoundStream* GetStream() const { return m_stream; }
    std::uint64_t GetDataOffset() const { return m_dataOffset; }

    // The loop range in sample frames, kept inside the wave; the whole wave for (0, 0).
    void GetLoopFrames(std::uint32_t& start, std::uint32_t& end) const;

private:
    WaveFormat m_format;
    std::uint32_t m_frames = 0;
    std::shared_ptr<const std::vector<unsigned char>> m_samples;
    SoundStream* m_stream = nullptr;
    std::uint64_t m_dataOffset = 0;
    std::int32_t m_length = 1;
    std::uint32_t m_repeats = 0;
    std::int32_t m_loopStart = 0;
    std::int32_t m_loopEnd = 0;
    bool m_downloaded = false;
};

} // namespace plat::sound
