/*
 * Plays PCM pieces through one OpenAL source fed from a small fixed set of buffers, on a device
 * and context opened for this voice alone. Queue moves a buffer from the free list to the queued
 * list, and reclaim moves it back once the source has finished it, adding its frames to the
 * running total. PlayedFrames builds its clock from that total plus the position in the oldest
 * queued buffer. Each public operation on an open voice that touches the source takes the lock
 * first and then makes the context current, since the lists and the source's own queue must change
 * together.
 */
#include "platform/sound/streaming_voice.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

namespace plat::sound {

struct StreamingVoice::Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
};

namespace {

// The voice's context current on this thread for the life of the scope (under the voice's lock).
class ContextScope {
public:
    // Sets the context for the calling thread only, so contexts current on other threads are
    // undisturbed. Leaving sets none rather than the previous one, so scopes must not nest: an
    // inner one would strip the outer of its context.
    ContextScope(ALCcontext* context, PFNALCSETTHREADCONTEXTPROC set) : m_set(set) { m_set(context); }
    ~ContextScope() { m_set(nullptr); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    PFNALCSETTHREADCONTEXTPROC m_set;
};

} // namespace

std::unique_ptr<StreamingVoice> StreamingVoice::Open(std::uint32_t sampleRate, std::uint32_t channels) {
    if (sampleRate == 0 || (channels != 1 && channels != 2))
        return nullptr;
    if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        return nullptr;
    auto set =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    if (!set)
        return nullptr;
    // Filled in step by step; each early return below leaves the destructor to release whatever
    // has been created so far.
    std::unique_ptr<StreamingVoice> voice(new StreamingVoice());
    voice->m_device = std::make_unique<Device>();
    Device& d = *voice->m_device;
    d.setThreadContext = set;
    d.device = alcOpenDevice(nullptr);
    if (!d.device)
        return nullptr;
    const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(sampleRate), 0};
    d.context = alcCreateContext(d.device, attributes);
    if (!d.context)
        return nullptr; // the destructor closes the device
    // Declared after the voice, so on a failed return the context stops being current before the
    // voice's destructor destroys it.
    ContextScope scope(d.context, d.setThreadContext);
    // Clears any earlier error, so that the check below reports only on the two generate calls.
    alGetError();
    alGenSources(1, &voice->m_source);
    alGenBuffers(kBufferCount, voice->m_buffers);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    // A source relative to the listener and placed at its origin plays without distance
    // attenuation.
    alSourcei(voice->m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(voice->m_source, AL_POSITION, 0, 0, 0);
    alSourcef(voice->m_source, AL_GAIN, 1.0f);
    voice->m_free.assign(voice->m_buffers, voice->m_buffers + kBufferCount);
    voice->m_rate = sampleRate;
    voice->m_channels = channels;
    return voice;
}

// Tears down in dependency order: the source lets go of its buffers before they are deleted, the
// inner scope ends before the context is destroyed, and the device closes last.
StreamingVoice::~StreamingVoice() {
    if (!m_device)
        return;
    if (m_device->context) {
        {
            ContextScope scope(m_device->context, m_device->setThreadContext);
            if (m_source) {
                alSourceStop(m_source);
                alSourcei(m_source, AL_BUFFER, 0);
                alDeleteSources(1, &m_source);
            }
            if (m_buffers[0])
                alDeleteBuffers(kBufferCount, m_buffers);
        }
        alcDestroyContext(m_device->context);
    }
    if (m_device->device)
        alcCloseDevice(m_device->device);
}

// Callers must hold the lock with the context current. OpenAL finishes and unqueues buffers in the
// order they were queued, so the front of m_queued matches the one taken back. Two finished
// buffers of 1024 frames add 2048 to m_framesDone.
void StreamingVoice::reclaim() {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !m_queued.empty()) {
        ALuint b = m_queued.front().first;
        alSourceUnqueueBuffers(m_source, 1, &b);
        m_framesDone += m_queued.front().second;
        m_queued.erase(m_queued.begin());
        m_free.push_back(b);
    }
}

bool StreamingVoice::HasFreeBuffer() {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    reclaim();
    return !m_free.empty();
}

bool StreamingVoice::Queue(const std::int16_t* frames, std::uint32_t count) {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    // Done first, so a buffer that has just finished can be reused by this very call.
    reclaim();
    if (count == 0)
        return true;
    if (m_free.empty())
        return false;
    ALuint b = m_free.back();
    m_free.pop_back();
    // OpenAL copies the data, so the caller may reuse its memory on return. 1024 stereo frames
    // take 1024 * 2 * 2 = 4096 bytes.
    alBufferData(b, m_channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, frames,
                 static_cast<ALsizei>(count * m_channels * sizeof(std::int16_t)),
                 static_cast<ALsizei>(m_rate));
    alSourceQueueBuffers(m_source, 1, &b);
    m_queued.emplace_back(b, count);
    // A source that ran dry while playing stops by itself; the new data restarts it.
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Also makes the first start when Play came before any data. While paused, m_playing is false
    // and the data just waits.
    if (m_playing && state != AL_PLAYING)
        alSourcePlay(m_source);
    return true;
}

void StreamingVoice::Play() {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    m_playing = true;
    // With nothing queued only the flag is set, and Queue starts the source when frames arrive.
    if (!m_queued.empty())
        alSourcePlay(m_source);
}

void StreamingVoice::Pause() {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    // Without this, the next Queue would see a source that is not playing and start it again.
    m_playing = false;
    alSourcePause(m_source);
}

void StreamingVoice::Reset() {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    m_playing = false;
    alSourceStop(m_source);
    // Detaches the whole queue at once, which OpenAL allows only on a source that is not playing,
    // hence the stop before it. All the buffers can then return to the free list without being
    // unqueued singly.
    alSourcei(m_source, AL_BUFFER, 0);
    m_queued.clear();
    m_free.assign(m_buffers, m_buffers + kBufferCount);
    m_framesDone = 0;
}

std::uint64_t StreamingVoice::PlayedFrames() {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    reclaim();
    ALint offset = 0;
    if (!m_queued.empty())
        alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    // The offset counts from the start of the source's queue and can run past the oldest buffer if
    // that one finished after reclaim, so it is capped at that buffer's frames. With 2048 frames
    // done and an offset of 300 the result is 2348.
    std::uint64_t current = m_queued.empty() ? 0
                                             : std::min<std::uint64_t>(static_cast<std::uint64_t>(offset),
                                                                       m_queued.front().second);
    return m_framesDone + current;
}

bool StreamingVoice::Drained() {
    std::lock_guard lock(m_mutex);
    ContextScope scope(m_device->context, m_device->setThreadContext);
    reclaim();
    // Also true before anything has been queued and right after Reset.
    return m_queued.empty();
}

} // namespace plat::sound
