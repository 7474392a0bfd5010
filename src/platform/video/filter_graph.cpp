/*
 * Connects filters into one Ogg playback graph and runs it on a single streaming thread. Render()
 * records the connections while the graph is stopped; startThread() launches streamLoop(), which
 * decodes ahead, feeds the sound voice and presents frames once clockNow() reaches their start.
 * Control calls and the thread share state under m_mutex: m_wake tells the thread that the state
 * or the step count changed, and m_changed tells waiting callers about presented frames, events
 * and stops.
 */
#include "platform/video/filter_graph.h"

#include "platform/sound/streaming_voice.h"
#include "platform/video/ogg_demux_filter.h"
#include "platform/video/theora_decoder.h"
#include "platform/video/vorbis_decoder.h"

#include <algorithm>
#include <chrono>
#include <fstream>

namespace plat::video {

namespace {

// Stream times are in units of 100 ns, so one second is 10,000,000.
constexpr std::int64_t kUnitsPerSecond = 10000000;
// Bounds the waits in startThread() and Step(), so a slow file or renderer cannot block a caller
// for good.
constexpr auto kStartTimeout = std::chrono::seconds(2);
constexpr auto kIdleWait = std::chrono::milliseconds(5);
// How far the sound track is decoded ahead of the voice, and the size of one queued piece.
constexpr std::uint32_t kAudioChunkFrames = 4096;

// Nanoseconds divided by 100 give the same unit as stream times.
std::int64_t SteadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

} // namespace

FilterGraph::FilterGraph() = default;

FilterGraph::~FilterGraph() {
    std::unique_lock lock(m_mutex);
    stopThread(lock);
}

HRESULT FilterGraph::AddFilter(const std::shared_ptr<Filter>& filter, const std::string& name) {
    if (!filter)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    // The flag lives in the filter, so this refuses one that is already in a graph, this or
    // another. Two different filters may share a name.
    if (filter->m_inGraph)
        return VFW_E_DUPLICATE_NAME;
    filter->m_name = name;
    filter->m_inGraph = true;
    m_filters.push_back(filter);
    return S_OK;
}

HRESULT FilterGraph::RemoveFilter(Filter* filter) {
    std::unique_lock lock(m_mutex);
    auto it =
        std::find_if(m_filters.begin(), m_filters.end(), [&](const auto& f) { return f.get() == filter; });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    // The streaming thread uses the voice through a raw pointer, so it has to be joined before any
    // connection is dropped.
    stopThread(lock);
    if (m_source.get() == filter || filter->GetKind() == FilterKind::TheoraDecode ||
        filter->GetKind() == FilterKind::VorbisDecode || m_renderer.get() == filter) {
        // Whatever ran through the filter is disconnected.
        bool video = m_source.get() == filter || m_renderer.get() == filter ||
                     filter->GetKind() == FilterKind::TheoraDecode;
        // Removing the source cuts both tracks, while removing the Vorbis decoder cuts the sound
        // and leaves the video connected.
        bool audio = m_source.get() == filter || filter->GetKind() == FilterKind::VorbisDecode;
        if (video) {
            m_videoConnected = false;
            m_renderer.reset();
        }
        if (audio) {
            m_audioConnected = false;
            m_voice.reset();
        }
        if (m_source.get() == filter)
            m_source.reset();
    }
    (*it)->m_inGraph = false;
    (*it)->m_name.clear();
    // The graph may hold the last reference to the filter, so the erase follows the last use of
    // it.
    m_filters.erase(it);
    return S_OK;
}

// Returns a copy, so the caller can walk the list without the lock and the filters stay alive
// meanwhile.
std::vector<std::shared_ptr<Filter>> FilterGraph::EnumFilters() const {
    std::lock_guard lock(m_mutex);
    return m_filters;
}

HRESULT FilterGraph::AddSourceFilter(const std::string&, const std::string&, std::shared_ptr<Filter>* out) {
    if (out)
        out->reset();
    return VFW_E_UNSUPPORTED_STREAM;
}

HRESULT FilterGraph::Render(Filter* source, const std::string& pin) {
    std::unique_lock lock(m_mutex);
    if (m_state != FilterState::Stopped)
        return VFW_E_WRONG_STATE;
    std::shared_ptr<OggDemuxFilter> demux;
    bool haveTheora = false, haveVorbis = false;
    std::shared_ptr<VideoRenderer> renderer;
    for (auto& f : m_filters) {
        // The source must belong to this graph, and checking its kind is what makes the static
        // cast below valid.
        if (f.get() == source && f->GetKind() == FilterKind::OggDemux)
            demux = std::static_pointer_cast<OggDemuxFilter>(f);
        haveTheora |= f->GetKind() == FilterKind::TheoraDecode;
        haveVorbis |= f->GetKind() == FilterKind::VorbisDecode;
        if (f->GetKind() == FilterKind::VideoRenderer && !renderer)
            renderer = std::static_pointer_cast<VideoRenderer>(f);
    }
    if (!demux)
        return VFW_E_NOT_FOUND;
    // A graph plays from one source; its second pin may be connected later, but not a pin of
    // another demultiplexer.
    if (m_source && m_source != demux)
        return VFW_E_CANNOT_CONNECT;
    const OggStreamsInfo& info = demux->GetInfo();
    if (pin == OggDemuxFilter::kVideoPin && info.hasVideo) {
        if (m_videoConnected)
            return VFW_E_WRONG_STATE;
        // Frames are handed over as YV12, which has 4:2:0 chroma, so other chroma layouts are
        // refused.
        if (!haveTheora || !renderer || !info.videoIs420)
            return VFW_E_CANNOT_CONNECT;
        MediaType type;
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_YV12;
        type.formattype = FORMAT_VideoInfo;
        type.bitmap = {info.width, info.height, 12};
        type.avgTimePerFrame = info.frameDuration;
        // The renderer makes its textures here; no graph lock is needed for that.
        lock.unlock();
        HRESULT hr = renderer->CheckMediaType(&type);
        if (Succeeded(hr))
            hr = renderer->SetMediaType(type);
        // The connection is recorded after the renderer has accepted the type and the lock is held
        // again, so a refusal leaves the pin unconnected.
        lock.lock();
        if (Failed(hr))
            return VFW_E_CANNOT_CONNECT;
        m_renderer = renderer;
        m_videoConnected = true;
    } else if (pin == OggDemuxFilter::kAudioPin && info.hasAudio) {
        if (m_audioConnected)
            return VFW_E_WRONG_STATE;
        if (!haveVorbis)
            return VFW_E_CANNOT_CONNECT;
        // If no voice opens, the audio pin stays unconnected and the video can still run on the
        // monotonic clock.
        m_voice = sound::StreamingVoice::Open(info.sampleRate, info.channels);
        if (!m_voice)
            return VFW_E_CANNOT_CONNECT;
        m_audioConnected = true;
        m_audioClock = true;
    } else {
        return VFW_E_NOT_FOUND;
    }
    m_source = demux;
    return S_OK;
}

bool FilterGraph::HasAudioOutput() const {
    std::lock_guard lock(m_mutex);
    return m_audioConnected;
}

// Does nothing when a thread exists, which is how Run() resumes from a pause. Otherwise it starts
// the thread paused, so that one frame is cued, and gives up the lock while waiting. A timeout is
// not reported.
void FilterGraph::startThread(std::unique_lock<std::mutex>& lock) {
    if (m_thread.joinable())
        return;
    m_quit = false;
    m_prerolled = false;
    m_state = FilterState::Paused;
    m_thread = std::thread([this] { streamLoop(); });
    // Like a graph that cues before it runs: wait for the first frame (or the end).
    m_changed.wait_for(lock, kStartTimeout, [this] { return m_prerolled; });
}

// Joins the thread and resets clock, position, steps and waiting events, so an uncollected
// EC_COMPLETE is lost. It must not run on the streaming thread, for instance from
// DoRenderSample(), because a thread cannot join itself.
void FilterGraph::stopThread(std::unique_lock<std::mutex>& lock) {
    if (m_thread.joinable()) {
        m_quit = true;
        m_wake.notify_all();
        // The thread needs the mutex to see m_quit, so joining with it held would deadlock.
        lock.unlock();
        m_thread.join();
        lock.lock();
    }
    m_quit = false;
    m_state = FilterState::Stopped;
    m_clockBase = 0;
    m_position = 0;
    m_stepsLeft = 0;
    m_events.clear();
    if (m_voice)
        m_voice->Reset();
    m_audioClock = m_audioConnected;
    m_changed.notify_all();
}

// Outside Running the time stands at m_clockBase. On the audio clock it follows the frames heard:
// 22050 frames at 44100 Hz give 5,000,000, half a second. Multiplying before dividing keeps the
// fraction. Otherwise it is the base plus the steady time since running began.
std::int64_t FilterGraph::clockNow() const {
    if (m_state != FilterState::Running)
        return m_clockBase;
    if (m_audioClock && m_voice)
        return static_cast<std::int64_t>(m_voice->PlayedFrames() * kUnitsPerSecond /
                                         m_voice->GetSampleRate());
    return m_clockBase + (SteadyNow() - m_runStartedAt);
}

// Call while m_state is still Running; in other states clockNow() just returns the old base and
// the elapsed time is lost.
void FilterGraph::freezeClock() {
    m_clockBase = clockNow();
    if (m_voice)
        m_voice->Pause();
}

void FilterGraph::startClock() {
    // Steps taken while paused move m_position past the base. Paused at 1.0 s and stepped to 1.2
    // s, the clock goes on from 1.2 s.
    if (!m_audioClock)
        m_clockBase = std::max(m_clockBase, m_position);
    m_runStartedAt = SteadyNow();
    if (m_voice && m_audioClock)
        m_voice->Play();
}

HRESULT FilterGraph::Run() {
    std::unique_lock lock(m_mutex);
    if (!m_source)
        return VFW_E_NOT_CONNECTED;
    if (m_state == FilterState::Running)
        return S_OK;
    startThread(lock);
    m_state = FilterState::Running;
    startClock();
    m_wake.notify_all();
    return S_OK;
}

HRESULT FilterGraph::Pause() {
    std::unique_lock lock(m_mutex);
    if (!m_source)
        return VFW_E_NOT_CONNECTED;
    if (m_state == FilterState::Running) {
        // The clock is frozen before the state changes, because clockNow() depends on the state.
        freezeClock();
        m_state = FilterState::Paused;
    } else if (m_state == FilterState::Stopped) {
        startThread(lock);
    }
    m_wake.notify_all();
    return S_OK;
}

HRESULT FilterGraph::Stop() {
    std::unique_lock lock(m_mutex);
    stopThread(lock);
    return S_OK;
}

HRESULT FilterGraph::GetState(std::uint32_t, FilterState* state) const {
    if (!state)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    *state = m_state;
    return S_OK;
}

// Running reads the clock, paused takes the later of the frozen clock and the last presented
// frame, and stopped gives 0.
HRESULT FilterGraph::GetCurrentPosition(double* seconds) const {
    if (!seconds)
        return E_POINTER;
    std::lock_guard lock(m_mutex);
    std::int64_t t = 0;
    if (m_state == FilterState::Running)
        t = clockNow();
    else if (m_state == FilterState::Paused)
        t = std::max(m_clockBase, m_position);
    *seconds = static_cast<double>(std::max<std::int64_t>(t, 0)) / kUnitsPerSecond;
    return S_OK;
}

// Call with the lock held. Callers with different conditions wait on m_changed, so all of them are
// woken to check their own.
void FilterGraph::postEvent(long code) {
    m_events.push_back(code);
    m_changed.notify_all();
}

// Waits with the lock released; a timeout of 0 polls. Events carry no parameters, so both are
// returned as 0.
HRESULT FilterGraph::GetEvent(long* code, long* param1, long* param2, std::uint32_t timeoutMs) {
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_events.empty(); }))
        return E_ABORT;
    *code = m_events.front();
    *param1 = *param2 = 0;
    m_events.pop_front();
    return S_OK;
}

HRESULT FilterGraph::FreeEventParams(long, long, long) {
    return S_OK;
}

HRESULT FilterGraph::CanStep(bool) const {
    std::lock_guard lock(m_mutex);
    return m_videoConnected ? S_OK : E_FAIL;
}

// Steps add up over calls, and a running graph is paused first. From Stopped, startThread() cues
// the first frame, which is not counted as a step. S_OK is returned even if the wait times out.
HRESULT FilterGraph::Step(std::uint32_t frames) {
    std::unique_lock lock(m_mutex);
    if (!m_videoConnected)
        return E_FAIL;
    if (m_state == FilterState::Stopped)
        startThread(lock);
    if (m_state == FilterState::Running)
        freezeClock();
    m_state = FilterState::Paused;
    m_stepsLeft += frames;
    m_wake.notify_all();
    m_changed.wait_for(lock, kStartTimeout, [this] { return m_stepsLeft == 0 || !m_thread.joinable(); });
    return S_OK;
}

// Runs on the streaming thread: each pass decodes ahead and queues sound without the lock, then
// takes it to decide whether to present, wait or quit.
void FilterGraph::streamLoop() {
    std::unique_lock lock(m_mutex);
    const std::string path = m_source->GetPath();
    const std::shared_ptr<VideoRenderer> renderer = m_videoConnected ? m_renderer : nullptr;
    const bool wantAudio = m_audioConnected && m_voice;
    sound::StreamingVoice* voice = m_voice.get();
    lock.unlock();

    std::ifstream in(path, std::ios::binary);
    // A file that fails to open reads as empty, so the loop sees the end of input at once. A short
    // last read still returns its bytes, and the next call returns 0.
    OggPacketReader reader([&in](void* buffer, std::size_t count) {
        if (!in)
            return std::size_t{0};
        in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(in.gcount());
    });
    TheoraDecoder theora;
    VorbisDecoder vorbis;
    // -1 means no stream found yet and -2 means its headers were refused; both are below 0, so a
    // later stream can still be chosen.
    int theoraSerial = -1, vorbisSerial = -1;
    std::int64_t frameIndex = 0;
    std::deque<Frame> ahead; // decoded frames not presented yet
    std::vector<std::uint8_t> lastPicture;
    bool inputEnded = false;
    bool videoEnded = !renderer;
    std::vector<std::int16_t> pcm;
    std::size_t pcmRead = 0;
    // Both start at 1 so that the divisions below are valid before the Vorbis headers have been
    // read.
    std::uint32_t channels = 1, rate = 1;
    std::uint64_t audioFramesQueued = 0;
    bool cued = false, completeSent = false;
    std::int64_t lastStop = 0;
    OggPacket packet;

    auto demuxOne = [&] {
        if (!reader.Next(packet)) {
            inputEnded = videoEnded = true;
            return;
        }
        if (packet.bos && theoraSerial < 0 && TheoraDecoder::IsHeader(packet))
            theoraSerial = packet.serial;
        else if (packet.bos && vorbisSerial < 0 && VorbisDecoder::IsHeader(packet))
            vorbisSerial = packet.serial;
        if (packet.serial == theoraSerial && renderer) {
            if (!theora.Ready()) {
                if (!theora.HeaderIn(packet))
                    theoraSerial = -2;
                return;
            }
            TheoraDecoder::Frame f = theora.Decode(packet);
            if (f == TheoraDecoder::Frame::Error)
                return;
            // When the decoder reports no new picture, the last one is shown again for its own
            // time slot.
            if (f == TheoraDecoder::Frame::New || lastPicture.empty())
                theora.PackYV12(lastPicture);
            Frame frame;
            frame.data = lastPicture;
            // Times come from counting frames: with a duration of 400,000, frame 3 runs from
            // 1,200,000 to 1,600,000.
            frame.start = frameIndex * theora.FrameDuration();
            frame.stop = frame.start + theora.FrameDuration();
            frame.valid = true;
            ahead.push_back(std::move(frame));
            ++frameIndex;
            if (packet.eos)
                videoEnded = true;
        } else if (packet.serial == vorbisSerial && wantAudio) {
            if (!vorbis.Ready()) {
                if (!vorbis.HeaderIn(packet))
                    vorbisSerial = -2;
                else if (vorbis.Ready()) {
                    channels = vorbis.Channels();
                    rate = vorbis.Rate();
                }
                return;
            }
            vorbis.Decode(packet, pcm);
        }
    };
    Frame shown; // the frame being presented, outside the lock

    for (;;) {
        // Decode ahead: the next frame, and a quarter of a second of sound.
        for (;;) {
            std::size_t pending = (pcm.size() - pcmRead) / channels;
            bool needVideo = !videoEnded && ahead.empty();
            // At 44100 Hz this keeps at least 11025 + 4096 = 15121 frames pending. Reading on for
            // sound can also add several video frames to ahead.
            bool needAudio = wantAudio && !inputEnded && pending < rate / 4 + kAudioChunkFrames;
            if (inputEnded || (!needVideo && !needAudio))
                break;
            demuxOne();
        }
        if (!inputEnded && videoEnded && !wantAudio)
            inputEnded = true;
        if (wantAudio && vorbis.Ready()) {
            while (pcm.size() > pcmRead) {
                std::size_t frames = (pcm.size() - pcmRead) / channels;
                // Short pieces wait for more data until the input ends: of 10000 pending frames,
                // two chunks of 4096 are queued and 1808 are kept.
                if (frames < kAudioChunkFrames && !inputEnded)
                    break;
                frames = std::min<std::size_t>(frames, kAudioChunkFrames);
                if (frames == 0 || !voice->Queue(pcm.data() + pcmRead, static_cast<std::uint32_t>(frames)))
                    break;
                pcmRead += frames * channels;
                audioFramesQueued += frames;
            }
            // Erasing shifts the rest of the vector, so it waits until over a million consumed
            // samples have piled up.
            if (pcmRead > (1u << 20)) {
                pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(pcmRead));
                pcmRead = 0;
            }
        }
        // Having queued everything is not enough; the voice must also have played it out.
        const bool audioDone = !wantAudio || (inputEnded && pcmRead >= pcm.size() && voice->Drained());

        lock.lock();
        if (m_quit)
            break;
        bool present = false;
        if (m_state == FilterState::Running) {
            // Example: 441000 frames queued at 44100 Hz set the base to 100,000,000, or 10 s. The
            // switch lets video longer than its sound keep running.
            if (m_audioClock && audioDone) {
                // The sound track is over: the clock runs on from its end.
                m_clockBase =
                    static_cast<std::int64_t>(audioFramesQueued * kUnitsPerSecond / (wantAudio ? rate : 1));
                // The clock must not fall behind a frame already presented.
                m_clockBase = std::max(m_clockBase, m_position);
                m_runStartedAt = SteadyNow();
                m_audioClock = false;
            }
            std::int64_t now = clockNow();
            if (!ahead.empty() && now >= ahead.front().start) {
                // Completion is posted once, after the last frame's stop time has passed and the
                // sound is over.
                present = true;
            } else if (!!ahead.empty() && videoEnded && audioDone && now >= lastStop && !completeSent) {
                completeSent = true;
                postEvent(EC_COMPLETE);
            } else {
                auto wait = kIdleWait;
                // The steady clock can be predicted, so the wait is cut to the next frame: 25,000
                // units give 2 ms, plus 1 to round up. On the audio clock the fixed wait is used.
                if (!ahead.empty() && !m_audioClock)
                    wait = std::min<std::chrono::milliseconds>(
                        wait, std::chrono::milliseconds((ahead.front().start - now) / 10000 + 1));
                m_wake.wait_for(lock, wait);
            }
        } else if (m_state == FilterState::Paused) {
            // While paused, a frame goes out to cue the graph or to serve a step.
            if (!ahead.empty() && (!cued || m_stepsLeft > 0)) {
                present = true;
            } else if (!!ahead.empty() && videoEnded) {
                // No frame is left to cue or step to, so callers waiting in startThread() or
                // Step() are released rather than left to time out.
                if (!m_prerolled || m_stepsLeft > 0) {
                    m_prerolled = true;
                    m_stepsLeft = 0;
                    m_changed.notify_all();
                }
                m_wake.wait_for(lock, kIdleWait);
            } else if (!ahead.empty() || videoEnded) {
                m_wake.wait_for(lock, kIdleWait);
            }
        }
        if (present) {
            shown = std::move(ahead.front());
            ahead.pop_front();
            MediaSample sample{shown.data.data(), shown.data.size(), shown.start, shown.stop};
            // Rendering may take long, so control calls must be able to get the lock meanwhile.
            // The frame was moved into shown, so its data stays valid.
            lock.unlock();
            renderer->DoRenderSample(&sample);
            lock.lock();
            m_position = sample.start;
            lastStop = sample.stop;
            cued = true;
            // m_prerolled is set after this test, so the cueing frame does not use up a step.
            if (m_state == FilterState::Paused && m_stepsLeft > 0 && m_prerolled)
                --m_stepsLeft;
            m_prerolled = true;
            m_changed.notify_all();
        }
        lock.unlock();
    }
    // The loop is left by the break on m_quit, with the lock held.
    lock.unlock();
}

} // namespace plat::video
