/*
 * Holds a wave's samples, or a counted reference to its stream, beside the settings for its
 * playback. Most setters just store a value for later reading; loop points are checked on entry
 * and stay in music ticks until GetLoopFrames converts them to sample frames.
 */
#include "platform/sound/segment.h"

#include <algorithm>
#include <cmath>

namespace plat::sound {

float GainFromMillibels(double millibels) {
    // Dividing by 2000 combines hundredths of a decibel with 20 dB per tenfold amplitude: 0 gives
    // 1.0 and -2000 gives 0.1.
    return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

// The format's block size must not be zero. Trailing bytes short of a whole frame are stored but
// not counted.
Segment::Segment(const WaveFormat& format, const unsigned char* samples, std::uint32_t size)
    : m_format(format), m_frames(size / format.blockAlign),
      m_samples(std::make_shared<const std::vector<unsigned char>>(samples, samples + size)) {}

Segment::Segment(const WaveFormat& format, SoundStream* stream, std::uint64_t dataOffset,
                 std::uint32_t dataSize)
    : m_format(format), m_frames(dataSize / format.blockAlign), m_stream(stream), m_dataOffset(dataOffset) {
    m_stream->AddRef();
}

Segment::~Segment() {
    if (m_stream)
        m_stream->Release();
}

Result Segment::Download(Performance&) {
    m_downloaded = true;
    return kOk;
}

Result Segment::Unload(Performance&) {
    m_downloaded = false;
    return kOk;
}

Result Segment::GetLength(std::int32_t& length) const {
    length = m_length;
    return kOk;
}

Result Segment::SetLength(std::int32_t length) {
    m_length = length;
    return kOk;
}

Result Segment::SetRepeats(std::uint32_t repeats) {
    m_repeats = repeats;
    return kOk;
}

Result Segment::GetRepeats(std::uint32_t& repeats) const {
    repeats = m_repeats;
    return kOk;
}

Result Segment::SetLoopPoints(std::int32_t start, std::int32_t end) {
    // An end of 0 is accepted with any start that is not negative; GetLoopFrames then yields the
    // whole wave.
    if (start < 0 || end < 0 || (end != 0 && end <= start))
        return kInvalidArg;
    m_loopStart = start;
    m_loopEnd = end;
    return kOk;
}

Result Segment::GetLoopPoints(std::int32_t& start, std::int32_t& end) const {
    start = m_loopStart;
    end = m_loopEnd;
    return kOk;
}

void Segment::GetLoopFrames(std::uint32_t& start, std::uint32_t& end) const {
    if (m_loopStart == 0 && m_loopEnd == 0) {
        start = 0;
        end = m_frames;
        return;
    }
    auto toFrames = [this](std::int32_t ticks) {
        // The product needs 64 bits for large tick counts. At 22050 Hz, 768 ticks become 768 *
        // 22050 / 1536 = 11025 frames.
        std::uint64_t f = std::uint64_t(ticks) * m_format.sampleRate / kMusicTicksPerSecond;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(f, m_frames));
    };
    start = toFrames(m_loopStart);
    end = toFrames(m_loopEnd);
    // Points that both lie past the wave's end clamp to the same frame, so an empty range becomes
    // the whole wave.
    if (end <= start) {
        start = 0;
        end = m_frames;
    }
}

} // namespace plat::sound
