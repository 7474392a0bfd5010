/*
 * Plays a segment through an OpenAL source by keeping a queue of short 16-bit buffers filled.
 * feed() takes free buffer ids and has produce() fill them; produce() follows the loop points and
 * gets its frames from readFrames(), which converts them from memory or from the voice's own
 * stream. Service() moves played buffers back to the free list and measures progress in output
 * frames, so it has to be called repeatedly after Start(), or the queue runs dry.
 */
#include "platform/sound/voice.h"

#include "platform/sound/segment.h"
#include "platform/sound/sound_stream.h"

#include <algorithm>
#include <cstring>

namespace plat::sound {

// A failed setup leaves m_source at 0, which is what IsValid() tests; m_free is then empty too, so
// feed() does nothing.
Voice::Voice(const Segment& segment, bool mono) {
    const WaveFormat& f = segment.GetFormat();
    m_channels = f.channels;
    m_bits = f.bitsPerSample;
    m_blockAlign = f.blockAlign;
    m_rate = f.sampleRate;
    m_outChannels = mono ? 1 : m_channels;
    m_frames = segment.GetFrameCount();
    segment.GetLoopFrames(m_loopStart, m_loopEnd);
    std::uint32_t repeats = 0;
    segment.GetRepeats(repeats);
    m_forever = repeats == kRepeatForever;
    m_repeatsLeft = m_forever ? 0 : repeats;
    // With no frames and both loop points at 0, an endless loop would make produce() jump from
    // loop end to loop start without finishing.
    if (m_frames == 0)
        m_forever = false, m_repeatsLeft = 0;

    if (segment.IsStreamed()) {
        // Every voice reads a clone of its own from its own thread of use.
        SoundStream* clone = nullptr;
        if (segment.GetStream()->Clone(&clone) != kOk || !clone)
            return;
        m_reader = clone;
        m_dataOffset = segment.GetDataOffset();
        seekReader(0);
    } else {
        m_samples = segment.GetSamples();
    }

    alGetError();
    alGenSources(1, &m_source);
    if (alGetError() != AL_NO_ERROR) {
        m_source = 0;
        return;
    }
    alGenBuffers(kBufferCount, m_buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &m_source);
        // Zeroing m_source makes the destructor skip buffers that were never made.
        m_source = 0;
        return;
    }
    m_free.assign(m_buffers, m_buffers + kBufferCount);
    m_scratch.resize(std::size_t(kChunkFrames) * m_outChannels);
}

Voice::~Voice() {
    if (m_source) {
        alSourceStop(m_source);
        // OpenAL refuses to delete a buffer that is still attached to a source, so the queue is
        // detached first.
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        alDeleteBuffers(kBufferCount, m_buffers);
    }
    if (m_reader)
        m_reader->Release();
}

void Voice::Start() {
    // The queue is filled before playing, since a source with no buffers would stop at once.
    feed();
    if (!m_queued.empty())
        alSourcePlay(m_source);
}

void Voice::Stop() {
    alSourceStop(m_source);
}

Voice::Progress Voice::Service() {
    Progress progress;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !m_queued.empty()) {
        ALuint id = m_queued.front().first;
        alSourceUnqueueBuffers(m_source, 1, &id);
        m_framesDone += m_queued.front().second;
        m_queued.pop_front();
        m_free.push_back(id);
    }
    // The offset counts from the first buffer still queued, so it is read after the played ones
    // are removed. With two buffers of 2048 frames taken back and an offset of 100, played is
    // 4196.
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    const std::uint64_t played = m_framesDone + static_cast<std::uint64_t>(std::max(offset, 0));
    feed();
    // Judged after feed(): an empty queue with data left is a late refill, not the end.
    const bool ended = m_queued.empty() && m_exhausted;
    // At the end the offset can no longer reach the remaining marks, so they are all reported.
    while (!m_loopMarks.empty() && (ended || m_loopMarks.front() <= played)) {
        ++progress.loops;
        m_loopMarks.pop_front();
    }
    if (ended) {
        progress.ended = true;
        return progress;
    }
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING && !m_queued.empty())
        alSourcePlay(m_source); // the feed fell behind; carry on where it stopped
    return progress;
}

void Voice::feed() {
    while (!m_free.empty() && !m_exhausted) {
        std::uint32_t n = produce(m_scratch.data(), kChunkFrames);
        if (n == 0)
            break;
        ALuint id = m_free.back();
        m_free.pop_back();
        alBufferData(id, m_outChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_scratch.data(),
                     static_cast<ALsizei>(n * m_outChannels * 2), static_cast<ALsizei>(m_rate));
        alSourceQueueBuffers(m_source, 1, &id);
        // OpenAL returns buffers in the order they were queued, so m_queued must keep that order
        // for Service() to match ids with frame counts.
        m_queued.emplace_back(id, n);
        m_framesQueued += n;
    }
}

// Example: 1500 frames, loop 100 to 1000, one repeat. Frames 0 to 999 come first, a mark is set at
// output frame 1000, then 100 to 1499 play on past the loop end, 2400 frames in all.
std::uint32_t Voice::produce(std::int16_t* out, std::uint32_t frames) {
    std::uint32_t produced = 0;
    while (produced < frames && !m_exhausted) {
        const bool looping = m_forever || m_repeatsLeft > 0;
        if (looping && m_position >= m_loopEnd) {
            m_position = m_loopStart;
            if (!m_forever)
                --m_repeatsLeft;
            m_loopMarks.push_back(m_framesQueued + produced);
            if (m_reader)
                seekReader(m_position);
            continue;
        }
        const std::uint32_t limit = looping ? m_loopEnd : m_frames;
        if (m_position >= limit) {
            m_exhausted = true;
            break;
        }
        std::uint32_t n = std::min(frames - produced, limit - m_position);
        std::uint32_t got = readFrames(out + std::size_t(produced) * m_outChannels, n);
        m_position += got;
        produced += got;
        if (got < n) {
            // A stream that ends early ends the wave there.
            m_frames = m_position;
            m_loopEnd = std::min(m_loopEnd, m_frames);
            m_loopStart = std::min(m_loopStart, m_loopEnd);
            // Nothing was read and no frames are left to loop over; without this an endless loop
            // would spin here.
            if (got == 0 && m_loopStart == m_loopEnd)
                m_exhausted = true;
        }
    }
    return produced;
}

std::uint32_t Voice::readFrames(std::int16_t* out, std::uint32_t frames) {
    const unsigned char* bytes = nullptr;
    if (m_reader) {
        m_readBuffer.resize(std::size_t(frames) * m_blockAlign);
        std::uint32_t read = 0;
        m_reader->Read(m_readBuffer.data(), static_cast<std::uint32_t>(m_readBuffer.size()), &read);
        // A trailing partial frame is dropped: 10 bytes at 4 per frame give 2 frames.
        frames = read / m_blockAlign;
        bytes = m_readBuffer.data();
    } else {
        bytes = m_samples->data() + std::size_t(m_position) * m_blockAlign;
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        int s[2] = {0, 0};
        for (std::uint32_t c = 0; c < m_channels; ++c) {
            const unsigned char* p = bytes + std::size_t(i) * m_blockAlign + c * (m_bits / 8);
            // 8-bit samples are unsigned around 128, so 0, 128 and 255 become -32768, 0 and 32512;
            // 16-bit ones are read as little-endian.
            s[c] = m_bits == 8 ? (int(p[0]) - 128) * 256 : int(std::int16_t(p[0] | p[1] << 8));
        }
        if (m_outChannels == 1) {
            out[i] = static_cast<std::int16_t>(m_channels == 2 ? (s[0] + s[1]) / 2 : s[0]);
        } else {
            out[2 * i] = static_cast<std::int16_t>(s[0]);
            out[2 * i + 1] = static_cast<std::int16_t>(m_channels == 2 ? s[1] : s[0]);
        }
    }
    return frames;
}

void Voice::seekReader(std::uint32_t frame) {
    std::uint64_t position = 0;
    m_reader->Seek(static_cast<std::int64_t>(m_dataOffset + std::uint64_t(frame) * m_blockAlign), 0,
                   &position);
}

void Voice::SetGain(float gain) {
    alSourcef(m_source, AL_GAIN, gain);
}

// Without a position, or in mode 2, the source sits on the listener with rolloff 0, so distance
// does not change its volume.
void Voice::SetSpatial(bool positioned, const Buffer3DParams& p, float rolloff) {
    if (!positioned || p.mode == 2) {
        alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_source, AL_POSITION, 0, 0, 0);
        alSource3f(m_source, AL_VELOCITY, 0, 0, 0);
        alSourcef(m_source, AL_ROLLOFF_FACTOR, 0);
        return;
    }
    // The caller's coordinates are left-handed (+z ahead); OpenAL's are right-handed.
    alSourcei(m_source, AL_SOURCE_RELATIVE, p.mode == 1 ? AL_TRUE : AL_FALSE);
    alSource3f(m_source, AL_POSITION, p.position.x, p.position.y, -p.position.z);
    alSource3f(m_source, AL_VELOCITY, p.velocity.x, p.velocity.y, -p.velocity.z);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, p.minDistance);
    alSourcef(m_source, AL_MAX_DISTANCE, p.maxDistance);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, rolloff);
    alSourcef(m_source, AL_CONE_INNER_ANGLE,
              static_cast<float>(std::min<std::uint32_t>(p.insideConeAngle, 360)));
    alSourcef(m_source, AL_CONE_OUTER_ANGLE,
              static_cast<float>(std::min<std::uint32_t>(p.outsideConeAngle, 360)));
    alSourcef(m_source, AL_CONE_OUTER_GAIN, GainFromMillibels(p.coneOutsideVolume));
    // A zero direction makes the source non-directional, which fits cones that cover the full
    // circle.
    if (p.insideConeAngle >= 360 && p.outsideConeAngle >= 360)
        alSource3f(m_source, AL_DIRECTION, 0, 0, 0);
    else
        alSource3f(m_source, AL_DIRECTION, p.coneOrientation.x, p.coneOrientation.y, -p.coneOrientation.z);
}

} // namespace plat::sound
