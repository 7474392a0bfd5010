/*
 * Plays segments through OpenAL and reports their progress as queued notifications. PlaySegmentEx
 * makes a SegmentState that either starts at once or waits for another; service() polls the
 * voices, and finishState removes ended states and releases what waited for them. A real device is
 * serviced by a background thread, a loopback device by RenderLoopback itself. One mutex guards
 * the shared state, and work that touches voices or OpenAL runs with the context current.
 * InitAudio must succeed before anything can play, and CloseDown undoes it.
 */
#include "platform/sound/performance.h"

#include "platform/sound/performance_scope.h"
#include "platform/sound/voice.h"

#include <AL/al.h>

#include <algorithm>
#include <chrono>

namespace plat::sound {

namespace {

// The steady clock keeps playing time from jumping when the system time is changed.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Frames rendered between two service passes. It bounds how late a loopback run notices an ended
// voice: at 48000 Hz, 64 frames are about 1.3 ms.
constexpr std::uint32_t kRenderSlice = 64;
constexpr auto kServicePeriod = std::chrono::milliseconds(5);

} // namespace

SegmentState::SegmentState(std::shared_ptr<Segment> segment, std::shared_ptr<AudioPath> path)
    : m_segment(std::move(segment)), m_path(std::move(path)) {}

// Defined here because destroying the voice needs the complete Voice type.
SegmentState::~SegmentState() = default;

// Shared ownership is required: the listener and the paths are given weak_from_this().
std::shared_ptr<Performance> Performance::Create() {
    return std::shared_ptr<Performance>(new Performance());
}

Performance::Performance() : m_impl(std::make_unique<Impl>()) {}

Performance::~Performance() {
    CloseDown();
}

bool Performance::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_impl->context != nullptr;
}

// Opens the device and context once; a second call fails until CloseDown. The context is published
// only after creation succeeds, and the other methods test it to tell whether audio is open.
Result Performance::InitAudio(std::uint32_t sampleRate, DeviceKind kind) {
    std::lock_guard lock(m_mutex);
    if (m_impl->context)
        return kFail;
    if (kind == DeviceKind::Unavailable || sampleRate == 0)
        return kFail;
    // A per-thread current context lets the service thread and the callers each bind it without
    // disturbing other OpenAL use in the process.
    if (!alcIsExtensionPresent(nullptr, "ALC_EXT_thread_local_context"))
        return kFail;
    m_impl->setThreadContext =
        reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(nullptr, "alcSetThreadContext"));
    if (!m_impl->setThreadContext)
        return kFail;

    std::vector<ALCint> attributes = {ALC_FREQUENCY, static_cast<ALCint>(sampleRate)};
    if (kind == DeviceKind::Loopback) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
            return kFail;
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        m_impl->renderSamples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (!open || !m_impl->renderSamples)
            return kFail;
        m_impl->device = open(nullptr);
        // Stereo floats match the two floats per frame that RenderLoopback counts on, and HRTF is
        // switched off so that it does not colour the rendered output.
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_FLOAT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
    } else {
        m_impl->device = alcOpenDevice(nullptr);
    }
    if (!m_impl->device)
        return kFail;
    // OpenAL reads the attributes as key and value pairs up to a terminating zero.
    attributes.push_back(0);
    m_impl->context = alcCreateContext(m_impl->device, attributes.data());
    if (!m_impl->context) {
        alcCloseDevice(m_impl->device);
        m_impl->device = nullptr;
        return kFail;
    }
    m_sampleRate = sampleRate;
    m_loopback = kind == DeviceKind::Loopback;
    m_openedAtMs = NowMs();
    m_renderedFrames = 0;
    {
        PerformanceScope scope(*this, m_impl.get());
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        // Forgets deferred edits left from an earlier session. The dirty mark then forces the
        // values into the new context even though the two copies are equal.
        m_listenerPending = m_listener;
        m_listenerDirty = true;
        commitDeferred();
    }
    m_listenerObject = std::make_shared<Listener>(weak_from_this());
    if (!m_loopback) {
        m_stopThread = false;
        // The new thread blocks on the mutex until this call returns, so it first sees a fully
        // opened object.
        m_thread = std::thread([this] { serviceLoop(); });
    }
    return kOk;
}

// Stops the thread, then the voices, then the context and device, in that order because each
// depends on the next. Calling it again, or without a successful InitAudio, finds nothing to
// close.
void Performance::CloseDown() {
    {
        std::lock_guard lock(m_mutex);
        m_stopThread = true;
    }
    m_wake.notify_all();
    // Joined without the mutex held, since the loop needs that mutex to wake up and see the stop
    // flag.
    if (m_thread.joinable())
        m_thread.join();
    std::vector<std::shared_ptr<SegmentState>> states;
    {
        PerformanceScope scope(*this, m_impl.get());
        for (auto& s : m_states) {
            // Voices must go while their context still exists. No abort notifications are sent,
            // and those still queued are dropped below.
            s->m_voice.reset();
            s->m_phase = SegmentState::Phase::Finished;
            s->m_after = nullptr;
        }
        states.swap(m_states);
        m_notifications.clear();
        m_notifyEvent = nullptr;
        m_notificationsOn = false;
    }
    std::lock_guard lock(m_mutex);
    if (m_impl->context) {
        alcDestroyContext(m_impl->context);
        m_impl->context = nullptr;
    }
    if (m_impl->device) {
        alcCloseDevice(m_impl->device);
        m_impl->device = nullptr;
    }
    m_listenerObject.reset();
    // The states go when this lock is released, after the paths they hold are let go of below.
    states.clear();
}

void Performance::serviceLoop() {
    std::unique_lock lock(m_mutex);
    while (!m_stopThread) {
        // The wait releases the mutex, which is when other threads get their turn; the stop flag
        // ends it early.
        m_wake.wait_for(lock, kServicePeriod, [this] { return m_stopThread; });
        if (m_stopThread)
            break;
        m_impl->setThreadContext(m_impl->context);
        service();
        m_impl->setThreadContext(nullptr);
    }
}

// Fills out with interleaved stereo, so it needs room for twice as many floats as frames. Without
// an open loopback device it writes silence.
void Performance::RenderLoopback(float* out, std::uint32_t frames) {
    PerformanceScope scope(*this, m_impl.get());
    if (!m_loopback || !m_impl->context) {
        std::fill(out, out + std::size_t(frames) * 2, 0.0f);
        return;
    }
    while (frames > 0) {
        // A request for 150 frames is rendered as 64, 64 and 22, with a service pass after each.
        std::uint32_t n = std::min(frames, kRenderSlice);
        m_impl->renderSamples(m_impl->device, out, static_cast<ALCsizei>(n));
        out += std::size_t(n) * 2;
        frames -= n;
        // This count is the clock GetTime uses in loopback, so time there moves only as audio is
        // rendered.
        m_renderedFrames += n;
        service();
    }
}

void Performance::service() {
    // Indexing, because states that start here are appended and serviced in the same pass.
    for (std::size_t i = 0; i < m_states.size(); ++i) {
        // This reference keeps the state alive when finishState takes it off the list.
        std::shared_ptr<SegmentState> state = m_states[i];
        if (state->m_phase != SegmentState::Phase::Playing || !state->m_voice)
            continue;
        Voice::Progress progress = state->m_voice->Service();
        // Loops are reported one by one and before the end, so a listener sees them in playing
        // order.
        for (std::uint32_t k = 0; k < progress.loops; ++k)
            notify(state, kSegmentLoop);
        // At index 0 the decrement wraps around and the loop's own increment brings it back to 0.
        if (progress.ended) {
            finishState(state.get(), kSegmentEnd);
            --i; // the list moved down by one
        }
    }
}

// Compares addresses without following the pointer, so a caller may pass a state that has already
// ended; the answer is then null.
std::shared_ptr<SegmentState> Performance::findState(SegmentState* state) const {
    for (const auto& s : m_states)
        if (s.get() == state)
            return s;
    return nullptr;
}

void Performance::notify(const std::shared_ptr<SegmentState>& state, std::uint32_t option) {
    if (!m_notificationsOn)
        return;
    // The queued entry shares ownership, so the state outlives its removal from the list until the
    // notification is fetched. Pushing before setting the event means a woken reader finds the
    // entry.
    m_notifications.push_back(Notification{state, option});
    if (m_notifyEvent)
        m_notifyEvent->Set();
}

float Performance::masterGain() const {
    // +2000 (the loudest the engine asks for) plays at unity, so nothing clips.
    return GainFromMillibels(double(m_masterVolume) - 2000.0);
}

// Pushes path volume, master volume and 3-D settings to one voice. Queued states have no voice yet
// and are skipped; startState calls this again once they do.
void Performance::applyVoiceSettings(SegmentState& state) {
    if (!state.m_voice)
        return;
    AudioPath* path = state.m_path.get();
    state.m_voice->SetGain(GainFromMillibels(path->m_volume) * masterGain());
    // The rolloff factor travels with each voice, as commitDeferred does not send it with the
    // listener's values.
    state.m_voice->SetSpatial(path->m_type == PathType::Dynamic3D, path->m_current, m_listener.rolloffFactor);
}

// The state must already be in m_states, because a voice that cannot be made leads straight to
// finishState, which looks it up there. The start is announced first, so even that case reports a
// start followed by an end.
void Performance::startState(const std::shared_ptr<SegmentState>& state) {
    state->m_after = nullptr;
    state->m_phase = SegmentState::Phase::Playing;
    state->m_voice = std::make_unique<Voice>(*state->m_segment, state->m_path->m_type == PathType::Dynamic3D);
    notify(state, kSegmentStart);
    if (!state->m_voice->IsValid()) {
        // No source to be had: the state ends at once, as an empty wave would.
        finishState(state.get(), kSegmentEnd);
        return;
    }
    // Set before Start so that the first samples already have the right volume and position.
    applyVoiceSettings(*state);
    state->m_voice->Start();
}

// Removes a state, announces why, and settles what waited for it. With B waiting for A and C for
// B, a natural end of A starts B while C keeps waiting; an abort of A ends all three. A state no
// longer in the list is ignored, so repeated calls do nothing.
void Performance::finishState(SegmentState* raw, std::uint32_t option) {
    std::shared_ptr<SegmentState> state = findState(raw);
    if (!state)
        return;
    const bool started = state->m_phase == SegmentState::Phase::Playing;
    state->m_voice.reset();
    state->m_phase = SegmentState::Phase::Finished;
    m_states.erase(std::find(m_states.begin(), m_states.end(), state));
    notify(state, option);
    (void)started;
    // What waited for this state starts after a natural end and is stopped with it otherwise.
    std::vector<std::shared_ptr<SegmentState>> followers;
    // Collected before acting, because starting or finishing a follower can change m_states during
    // the walk.
    for (const auto& s : m_states)
        if (s->m_after == raw && s->m_phase == SegmentState::Phase::Queued)
            followers.push_back(s);
    for (const auto& f : followers) {
        if (option == kSegmentEnd)
            startState(f);
        else
            finishState(f.get(), kSegmentAbort);
    }
}

Result Performance::CreateStandardAudioPath(PathType type, std::uint32_t, bool,
                                            std::shared_ptr<AudioPath>& out) {
    std::lock_guard lock(m_mutex);
    if (!m_impl->context)
        return kFail;
    if (type != PathType::Dynamic3D && type != PathType::DynamicStereo)
        return kInvalidArg;
    out = std::make_shared<AudioPath>(weak_from_this(), type);
    // A raw pointer, so the list does not keep paths alive; the path's destructor takes it out.
    m_paths.push_back(out.get());
    return kOk;
}

void Performance::InjectPlayResult(Result result) {
    std::lock_guard lock(m_mutex);
    // Each play request consumes one entry. Injecting kOk and then kFail lets the next request
    // proceed and makes the one after it fail.
    m_injected.push_back(result);
}

// Starts a segment on a path, or queues it behind from when kSegmentQueue is given. Without that
// flag, from is aborted first. If from has already ended, the segment starts at once even with the
// flag.
Result Performance::PlaySegmentEx(const std::shared_ptr<Segment>& segment, std::uint32_t flags, std::int64_t,
                                  std::shared_ptr<SegmentState>* out, SegmentState* from, AudioPath* path) {
    PerformanceScope scope(*this, m_impl.get());
    if (!m_injected.empty()) {
        Result r = m_injected.front();
        m_injected.pop_front();
        if (r != kOk)
            return r;
    }
    if (!m_impl->context || !segment || !segment->IsDownloaded() || !path)
        return kFail;
    // Requires a path owned by a shared_ptr; the state then keeps it alive while playing.
    std::shared_ptr<AudioPath> pathRef = path->shared_from_this();
    auto state = std::make_shared<SegmentState>(segment, pathRef);
    std::shared_ptr<SegmentState> previous = from ? findState(from) : nullptr;
    m_states.push_back(state);
    if (previous && (flags & kSegmentQueue)) {
        state->m_after = previous.get();
        state->m_phase = SegmentState::Phase::Queued;
    } else {
        // The new state has no predecessor set, so it is not swept away with those waiting for the
        // aborted one.
        if (previous)
            finishState(previous.get(), kSegmentAbort);
        startState(state);
    }
    if (out)
        *out = state;
    return kOk;
}

// With both pointers null everything is stopped; otherwise a state matching either one is. Finding
// nothing to stop is still kOk.
Result Performance::Stop(Segment* segment, SegmentState* state, std::int32_t, std::uint32_t) {
    PerformanceScope scope(*this, m_impl.get());
    std::vector<std::shared_ptr<SegmentState>> victims;
    for (const auto& s : m_states)
        if ((!segment && !state) || (state && s.get() == state) || (segment && s->m_segment.get() == segment))
            victims.push_back(s);
    // Waiting states first, so that stopping their predecessors starts nothing.
    std::stable_partition(victims.begin(), victims.end(),
                          [](const auto& s) { return s->m_phase == SegmentState::Phase::Queued; });
    // An earlier abort may already have taken a follower with it; finishState then passes over it.
    for (const auto& s : victims)
        finishState(s.get(), kSegmentAbort);
    return kOk;
}

// Null arguments match anything, but given ones must both match, unlike in Stop. Queued states do
// not count as playing.
Result Performance::IsPlaying(Segment* segment, SegmentState* state) {
    std::lock_guard lock(m_mutex);
    for (const auto& s : m_states)
        if (s->m_phase == SegmentState::Phase::Playing && (!segment || s->m_segment.get() == segment) &&
            (!state || s.get() == state))
            return kOk;
    return kFalse;
}

// Derives both times from elapsed milliseconds; either pointer may be null. In loopback, 24000
// frames at 48000 Hz are 500 ms, hence a reference time of 5000000 in units of 100 ns.
Result Performance::GetTime(std::int64_t* referenceTime, std::int32_t* musicTime) {
    std::lock_guard lock(m_mutex);
    if (!m_impl->context)
        return kFail;
    std::uint64_t ms = m_loopback ? m_renderedFrames * 1000 / m_sampleRate
                                  : static_cast<std::uint64_t>(NowMs() - m_openedAtMs);
    if (referenceTime)
        *referenceTime = static_cast<std::int64_t>(ms * 10000);
    if (musicTime)
        *musicTime = static_cast<std::int32_t>(ms * kMusicTicksPerSecond / 1000);
    return kOk;
}

Result Performance::SetMasterVolume(std::int32_t millibels) {
    PerformanceScope scope(*this, m_impl.get());
    if (!m_impl->context)
        return kFail;
    // Stored without clamping, then applied to voices already playing; later ones pick it up when
    // they start.
    m_masterVolume = millibels;
    for (auto& s : m_states)
        applyVoiceSettings(*s);
    return kOk;
}

Result Performance::GetMasterVolume(std::int32_t& millibels) {
    std::lock_guard lock(m_mutex);
    if (!m_impl->context)
        return kFail;
    millibels = m_masterVolume;
    return kOk;
}

Result Performance::AddNotificationType() {
    std::lock_guard lock(m_mutex);
    if (!m_impl->context)
        return kFail;
    m_notificationsOn = true;
    return kOk;
}

Result Performance::RemoveNotificationType() {
    std::lock_guard lock(m_mutex);
    // Stops new entries only; those already queued can still be fetched.
    m_notificationsOn = false;
    return kOk;
}

Result Performance::SetNotificationHandle(NotifyEvent* event, std::int64_t) {
    std::lock_guard lock(m_mutex);
    if (!m_impl->context)
        return kFail;
    // Kept as a raw pointer, so the event must live until it is replaced or CloseDown clears it.
    m_notifyEvent = event;
    return kOk;
}

// Takes the oldest entry. Several notifications may share one wake-up of an auto-reset event, so a
// reader should call this until it gives kFalse.
Result Performance::GetNotificationPMsg(Notification& out) {
    std::lock_guard lock(m_mutex);
    if (m_notifications.empty())
        return kFalse;
    out = std::move(m_notifications.front());
    m_notifications.pop_front();
    return kOk;
}

std::size_t Performance::PendingNotificationCount() {
    std::lock_guard lock(m_mutex);
    return m_notifications.size();
}

void Performance::applyPathVolume(AudioPath* path) {
    for (auto& s : m_states)
        if (s->m_path.get() == path)
            applyVoiceSettings(*s);
}

// Publishes the listener first and then the marked paths, so that the final pass gives voices the
// new values of both. Callers must have the context current.
void Performance::commitDeferred() {
    if (m_listenerDirty || m_listenerPending != m_listener) {
        m_listener = m_listenerPending;
        m_listenerDirty = false;
        const ListenerParams& l = m_listener;
        // OpenAL looks along negative z, so z is flipped here and in the vectors below: (1, 2, 3)
        // is sent as (1, 2, -3).
        alListener3f(AL_POSITION, l.position.x, l.position.y, -l.position.z);
        alListener3f(AL_VELOCITY, l.velocity.x, l.velocity.y, -l.velocity.z);
        const ALfloat orientation[6] = {l.front.x, l.front.y, -l.front.z, l.top.x, l.top.y, -l.top.z};
        alListenerfv(AL_ORIENTATION, orientation);
        alDopplerFactor(l.dopplerFactor);
    }
    for (AudioPath* p : m_paths)
        if (p->m_dirty) {
            p->m_current = p->m_pending;
            p->m_dirty = false;
        }
    // All voices are refreshed, not just those on changed paths, because a new rolloff factor
    // concerns each of them.
    for (auto& s : m_states)
        applyVoiceSettings(*s);
}

} // namespace plat::sound
