#pragma once
// The performance: the sound device, the voices of every segment state, the master volume, the
// listener and the queue of segment notifications. Voices are serviced every few milliseconds by
// a thread of the performance (on a device with its own clock) or while a loopback device renders,
// so tests get exact samples. Everything here may be called from the main thread while that
// thread runs; one lock keeps them apart.
#include "platform/sound/audio_path.h"
#include "platform/sound/notify_event.h"
#include "platform/sound/segment.h"
#include "platform/sound/segment_state.h"
#include "platform/sound/sound_types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat::sound {

struct Notification {
    std::shared_ptr<SegmentState> state; // null for a message without an object
    std::uint32_t option = 0;
};

enum class DeviceKind {
    Default,     // the system's default output (OpenAL Soft's configured driver)
    Loopback,    // rendered on demand by RenderLoopback, for tests
    Unavailable, // a device that cannot be opened
};

class Performance : public std::enable_shared_from_this<Performance> {
public:
    static std::shared_ptr<Performance> Create();
    ~Performance();
    Performance(const Performance&) = delete;
    Performance& operator=(const Performance&) = delete;

    // Opens the output at the rate. Fails cleanly when no device can be opened.
    Result InitAudio(std::uint32_t sampleRate, DeviceKind kind = DeviceKind::Default);
    // Stops everything and closes the output.
    void CloseDown();
    bool IsOpen() const;

    Result CreateStandardAudioPath(PathType type, std::uint32_t channels, bool activate,
                                   std::shared_ptr<AudioPath>& out);

    // Starts a segment on a path. With a from-state and kSegmentQueue the new state waits until
    // that one ends; with a from-state and no queue flag it replaces that one.
    Result PlaySegmentEx(const std::shared_ptr<Segment>& segment, std::uint32_t flags, std::int64_t startTime,
                         std::shared_ptr<SegmentState>* out, SegmentState* from, AudioPath* path);
    // Stops a state, every state of a segment, or with neither everything. A stopped state that
    // had started reports an abort; one still waiting reports an abort without a start; states
    // queued after a stopped one are stopped with it.
    Result Stop(Segment* segment, SegmentState* state, std::int32_t time, std::uint32_t flags);
    // kOk while a state (of the segment, or the given one) plays; kFalse otherwise.
    Result IsPlaying(Segment* segment, SegmentState* state);
    Result GetTime(std::int64_t* referenceTime, std::int32_t* musicTime);

    // The master volume in hundredths of a decibel. 0 plays at -20 dB, +2000 at unity.
    Result SetMasterVolume(std::int32_t millibels);
    Result GetMasterVolume(std::int32_t& millibels);

    Result AddNotificationType();
    Result RemoveNotificationType();
    // The event is set whenever a notification is queued.
    Result SetNotificationHandle(NotifyEvent* event, std::int64_t minimumKeep100ns);
    // kOk with the oldest notification, kFalse when none waits.
    Result GetNotificationPMsg(Notification& out);
    std::size_t PendingNotificationCount();

    // Loopback devices only: renders frames of interleaved stereo floats, servicing the voices
    // between small slices.
    void RenderLoopback(float* out, std::uint32_t frames);
    std::uint32_t GetSampleRate() const { return m_sampleRate; }

    // The next PlaySegmentEx calls answer these results in order instead of playing.
    void InjectPlayResult(Result result);

private:
    friend class AudioPath;
    friend class Buffer3D;
    friend class Listener;
    friend class PerformanceScope;

public:
    struct Impl;

private:
    Performance();
    void service();
    void serviceLoop();
    void startState(const std::shared_ptr<SegmentState>& state);
    void finishState(SegmentState* state, std::uint32_t option);
    void notify(const std::shared_ptr<SegmentState>& state, std::uint32_t option);
    std::shared_ptr<SegmentState> findState(SegmentState* state) const;
    void applyVoiceSettings(SegmentState& state);
    void applyPathVolume(AudioPath* path);
    void commitDeferred();
    float masterGain() const;

    // Recursive: a path let go of while the lock is held unregisters itself under it.
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<Impl> m_impl;
    std::uint32_t m_sampleRate = 0;
    bool m_loopback = false;
    std::vector<std::shared_ptr<SegmentState>> m_states;
    std::deque<Notification> m_notifications;
    bool m_notificationsOn = false;
    NotifyEvent* m_notifyEvent = nullptr;
    std::int32_t m_masterVolume = 0;
    ListenerParams m_listener;
    ListenerParams m_listenerPending;
    bool m_listenerDirty = false;
    std::shared_ptr<Listener> m_listenerObject;
    std::vector<AudioPath*> m_paths;
    std::deque<Result> m_injected;
    std::uint64_t m_renderedFrames = 0;
    std::int64_t m_openedAtMs = 0;
    std::thread m_thread;
    std::condition_variable_any m_wake;
    bool m_stopThread = false;
};

} // namespace plat::sound
