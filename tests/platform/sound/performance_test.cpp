/*
 * Plays generated tones through a performance and checks the mixed sound, the notifications and
 * the music time. PerformanceTest opens a loopback device, so sound advances by the seconds a test
 * renders instead of by waiting. A test usually loads a segment, plays it into a state, renders,
 * and then drains the notifications, which name that state. Performance3DTest adds a listener and
 * a positioned buffer to the same setup, and MemoryStream feeds the streamed segment. The last
 * test leaves the loopback device and has a child process wait for notifications from a real one.
 */
#include "platform/sound/performance.h"

#include "platform/sound/loader.h"
#include "platform/sound/sound_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace plat::sound;
using namespace soundtest;

namespace {

using Event = std::pair<SegmentState*, std::uint32_t>;

// A stream over bytes in memory, as the engine's stream adapter would give.
class MemoryStream final : public SoundStream {
public:
    // The count starts at 1, and that reference belongs to whoever called new. The bytes are
    // shared, so clones don't copy them.
    explicit MemoryStream(std::shared_ptr<const std::string> bytes) : m_bytes(std::move(bytes)) {}
    // Answers every request with this same object and adds a reference, which the receiver has to
    // release.
    Result QueryInterface(StreamInterface, SoundStream** out) override {
        AddRef();
        *out = this;
        return kOk;
    }
    std::uint32_t AddRef() override { return ++m_count; }
    std::uint32_t Release() override {
        // The new count is kept in a local because m_count no longer exists after delete this.
        std::uint32_t n = --m_count;
        if (n == 0)
            delete this;
        return n;
    }
    // A read that reaches the end still delivers what is left but returns kFail. With 4 bytes
    // remaining, a request for 10 copies 4, sets *read to 4 and fails, so the caller has to look
    // at the count as well as the result.
    Result Read(void* buffer, std::uint32_t count, std::uint32_t* read) override {
        std::size_t n =
            std::min<std::size_t>(count, m_position < m_bytes->size() ? m_bytes->size() - m_position : 0);
        std::memcpy(buffer, m_bytes->data() + m_position, n);
        m_position += n;
        *read = static_cast<std::uint32_t>(n);
        ++reads;
        return n == count ? kOk : kFail;
    }
    Result Write(const void*, std::uint32_t, std::uint32_t*) override { return kNotImplemented; }
    // Origin 0 counts from the start, 1 from the current position and any other value from the
    // end.
    Result Seek(std::int64_t move, int origin, std::uint64_t* newPosition) override {
        std::int64_t base = origin == 0   ? 0
                            : origin == 1 ? std::int64_t(m_position)
                                          : std::int64_t(m_bytes->size());
        m_position = static_cast<std::size_t>(base + move);
        *newPosition = m_position;
        return kOk;
    }
    Result SetSize(std::uint64_t) override { return kNotImplemented; }
    Result CopyTo(SoundStream*, std::uint64_t) override { return kNotImplemented; }
    Result Commit(std::uint32_t) override { return kNotImplemented; }
    Result Revert() override { return kNotImplemented; }
    Result LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return kNotImplemented; }
    Result UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return kNotImplemented; }
    Result Stat() override { return kNotImplemented; }
    // The clone starts at the same position but moves on its own from there, so reading one stream
    // doesn't disturb the other. It has a count of 1, which passes to the caller.
    Result Clone(SoundStream** out) override {
        auto* c = new MemoryStream(m_bytes);
        c->m_position = m_position;
        *out = c;
        return kOk;
    }
    int reads = 0;

private:
    // Private, so the object can't sit on the stack or be deleted from outside; Release is the way
    // to end it.
    ~MemoryStream() = default;
    std::shared_ptr<const std::string> m_bytes;
    std::size_t m_position = 0;
    std::atomic<std::uint32_t> m_count{1};
};

class PerformanceTest : public ::testing::Test {
protected:
    // The device has to be open before a path can be created on it. Notifications are switched on
    // here, before a test plays anything, so that Drain sees the start events too.
    void SetUp() override {
        m_performance = Performance::Create();
        ASSERT_EQ(m_performance->InitAudio(44100, DeviceKind::Loopback), kOk);
        ASSERT_EQ(m_performance->CreateStandardAudioPath(PathType::DynamicStereo, 64, true, m_stereo), kOk);
        ASSERT_EQ(m_performance->AddNotificationType(), kOk);
        m_performance->SetMasterVolume(2000);
    }
    void TearDown() override { m_performance->CloseDown(); }

    // On a failed load the test is marked as failed and null comes back; only a loaded segment is
    // downloaded to the performance.
    std::shared_ptr<Segment> Load(const std::string& wave) {
        std::shared_ptr<Segment> s;
        EXPECT_EQ(m_loader.LoadWaveFromMemory(wave.data(), wave.size(), s), kOk);
        if (s)
            s->Download(*m_performance);
        return s;
    }
    // Without further arguments the segment plays on the stereo path as a secondary segment. The
    // state named by from is replaced, or waited for if flags include kSegmentQueue.
    std::shared_ptr<SegmentState> Play(const std::shared_ptr<Segment>& s, AudioPath* path = nullptr,
                                       SegmentState* from = nullptr,
                                       std::uint32_t flags = kSegmentSecondary) {
        std::shared_ptr<SegmentState> state;
        EXPECT_EQ(m_performance->PlaySegmentEx(s, flags, 0, &state, from, path ? path : m_stereo.get()), kOk);
        return state;
    }
    // Empties the queue in order, so a second call reports only what is new. The events hold bare
    // pointers for comparison, so a test must keep its states alive until it has compared them.
    std::vector<Event> Drain() {
        std::vector<Event> events;
        Notification n;
        while (m_performance->GetNotificationPMsg(n) == kOk)
            events.emplace_back(n.state.get(), n.option);
        return events;
    }
    Mix Render(double seconds) { return soundtest::Render(*m_performance, seconds); }

    std::shared_ptr<Performance> m_performance;
    std::shared_ptr<AudioPath> m_stereo;
    Loader m_loader;
};

TEST_F(PerformanceTest, PlaysAToneAtItsFrequencyAndIsSilentAfterStop) {
    auto tone = Load(Tone(1000, 1.0, 0.5));
    auto state = Play(tone);
    Mix m = Render(0.5);
    EXPECT_NEAR(m.Frequency(44100, 2000), 1000, 2);
    EXPECT_GT(m.Level(2000), 0.1);
    EXPECT_NEAR(m.Rms(0, 2000), m.Rms(1, 2000), 1e-4); // a stereo path plays in the middle
    EXPECT_EQ(m_performance->IsPlaying(tone.get(), nullptr), kOk);
    // Stop takes a segment or a state. Here the state is named, so just this playing is stopped,
    // and it reports an abort rather than an end.
    m_performance->Stop(nullptr, state.get(), 0, 0);
    Mix after = Render(0.1);
    EXPECT_LT(after.Level(256), 1e-6);
    EXPECT_EQ(m_performance->IsPlaying(tone.get(), nullptr), kFalse);
    EXPECT_EQ(Drain(), (std::vector<Event>{{state.get(), kSegmentStart}, {state.get(), kSegmentAbort}}));
}

TEST_F(PerformanceTest, ReportsStartThenEndOfAShortSegment) {
    auto blip = Load(Tone(440, 0.05));
    auto state = Play(blip);
    Render(0.2);
    EXPECT_EQ(Drain(), (std::vector<Event>{{state.get(), kSegmentStart}, {state.get(), kSegmentEnd}}));
}

TEST_F(PerformanceTest, RepeatsTheLoopAndReportsEachLoop) {
    auto blip = Load(Tone(440, 0.1));
    // Two repeats make three passes of 0.1 s, or 4410 frames each. The 0.25 s rendered below cross
    // the loops at 0.1 s and 0.2 s and stop inside the third pass, so the end at 0.3 s only shows
    // up after the next render.
    blip->SetRepeats(2);
    auto state = Play(blip);
    Mix m = Render(0.25);
    std::vector<Event> events = Drain();
    EXPECT_EQ(events,
              (std::vector<Event>{
                  {state.get(), kSegmentStart}, {state.get(), kSegmentLoop}, {state.get(), kSegmentLoop}}));
    EXPECT_GT(m.Level(8820, 11000), 0.1); // the second pass sounds
    Render(0.1);
    EXPECT_EQ(Drain(), (std::vector<Event>{{state.get(), kSegmentEnd}}));
}

TEST_F(PerformanceTest, LoopsBetweenLoopPointsForEverUntilStopped) {
    // 0.5 s of wave, the loop from 0.25 s to 0.5 s in music time.
    auto wave = Load(Tone(440, 0.5));
    // Loop points are in music time at 1536 ticks a second: 384 is 0.25 s and 768 is 0.5 s.
    wave->SetLoopPoints(384, 768);
    wave->SetRepeats(kRepeatForever);
    auto state = Play(wave);
    Render(1.6); // 0.25 + 0.25 * k: loops at 0.5, 0.75, 1.0, 1.25, 1.5
    std::vector<Event> events = Drain();
    // One start and five loops. Rendering stops at 1.6 s, well clear of the loops at 1.5 s and
    // 1.75 s, so rounding can't change the count.
    ASSERT_EQ(events.size(), 6u);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_EQ(events[i].second, kSegmentLoop);
    EXPECT_EQ(m_performance->IsPlaying(wave.get(), nullptr), kOk);
    // This time the segment is named instead of a state, and its playing state is aborted.
    m_performance->Stop(wave.get(), nullptr, 0, 0);
    EXPECT_EQ(Drain(), (std::vector<Event>{{state.get(), kSegmentAbort}}));
}

TEST_F(PerformanceTest, AQueuedStateStartsWhenItsPredecessorEnds) {
    auto first = Load(Tone(440, 0.1));
    auto second = Load(Tone(880, 0.1));
    auto a = Play(first);
    // The queue flag makes b wait for a. Until then its segment doesn't count as playing.
    auto b = Play(second, nullptr, a.get(), kSegmentSecondary | kSegmentQueue);
    EXPECT_EQ(m_performance->IsPlaying(second.get(), nullptr), kFalse);
    Mix m = Render(0.15);
    EXPECT_EQ(m_performance->IsPlaying(second.get(), nullptr), kOk);
    // The first tone ends at frame 4410 and the render at 6615, so frames 4800 to 6600 hold only
    // the second tone. The tolerance is wider here because that is only about 36 periods.
    EXPECT_NEAR(m.Frequency(44100, 4800, 6600), 880, 10);
    Render(0.1);
    EXPECT_EQ(Drain(), (std::vector<Event>{{a.get(), kSegmentStart},
                                           {a.get(), kSegmentEnd},
                                           {b.get(), kSegmentStart},
                                           {b.get(), kSegmentEnd}}));
}

TEST_F(PerformanceTest, StoppingAStateStopsWhatWasQueuedAfterItWithoutAStart) {
    auto wave = Load(Tone(440, 0.5));
    auto a = Play(wave);
    auto b = Play(wave, nullptr, a.get(), kSegmentSecondary | kSegmentQueue);
    Render(0.05);
    m_performance->Stop(nullptr, a.get(), 0, 0);
    // Rendering runs past the point where a would have ended by itself, so a start of b would show
    // up in the events if b were still waiting.
    Render(0.6);
    EXPECT_EQ(Drain(), (std::vector<Event>{
                           {a.get(), kSegmentStart}, {a.get(), kSegmentAbort}, {b.get(), kSegmentAbort}}));
}

TEST_F(PerformanceTest, PlayingFromAStateWithoutTheQueueFlagReplacesIt) {
    auto first = Load(Tone(440, 1.0));
    auto second = Load(Tone(880, 1.0));
    auto a = Play(first);
    Render(0.05);
    // Without kSegmentQueue, b doesn't wait: a is aborted first and b starts in its place, even
    // though a had most of its second left.
    auto b = Play(second, nullptr, a.get());
    Mix m = Render(0.2);
    EXPECT_NEAR(m.Frequency(44100, 2000), 880, 5);
    EXPECT_EQ(Drain(), (std::vector<Event>{
                           {a.get(), kSegmentStart}, {a.get(), kSegmentAbort}, {b.get(), kSegmentStart}}));
}

TEST_F(PerformanceTest, StopAllStopsWaitingStatesBeforeTheirPredecessors) {
    auto wave = Load(Tone(440, 0.5));
    auto a = Play(wave);
    auto b = Play(wave, nullptr, a.get(), kSegmentSecondary | kSegmentQueue);
    // With neither a segment nor a state given, everything stops. The waiting b reports its abort
    // before a, the reverse of the order when only a is stopped. The start of a is reported
    // although nothing was rendered.
    m_performance->Stop(nullptr, nullptr, 0, 0);
    EXPECT_EQ(Drain(), (std::vector<Event>{
                           {a.get(), kSegmentStart}, {b.get(), kSegmentAbort}, {a.get(), kSegmentAbort}}));
    EXPECT_LT(Render(0.1).Level(256), 1e-6);
}

TEST_F(PerformanceTest, PathAndMasterVolumesScaleTheLevel) {
    auto tone = Load(Tone(1000, 2.0));
    std::shared_ptr<AudioPath> quiet;
    ASSERT_EQ(m_performance->CreateStandardAudioPath(PathType::DynamicStereo, 64, true, quiet), kOk);
    m_performance->SetMasterVolume(2000);
    auto state = Play(tone);
    double loud = Render(0.3).Level(2000);
    quiet->SetVolume(0, 0);
    // Volumes are in hundredths of a decibel, so -2000 on the path lowers the level by 20 dB. Once
    // the path is back at 0, taking the master from 2000 to 1000 lowers it by 10 dB against the
    // same loud reference.
    m_stereo->SetVolume(-2000, 0);
    EXPECT_NEAR(Db(Render(0.3).Level(2000) / loud), -20, 0.2);
    m_stereo->SetVolume(0, 0);
    m_performance->SetMasterVolume(1000);
    EXPECT_NEAR(Db(Render(0.3).Level(2000) / loud), -10, 0.2);
    std::int32_t mb = 0;
    m_performance->GetMasterVolume(mb);
    EXPECT_EQ(mb, 1000);
}

class Performance3DTest : public PerformanceTest {
protected:
    // The base SetUp must come first, since it creates the performance and the stereo path that
    // the listener is taken from. That listener also governs the 3D path. The deferred factors
    // take effect only with the commit, and a Doppler factor of 0 keeps movement from shifting the
    // pitch.
    void SetUp() override {
        PerformanceTest::SetUp();
        ASSERT_EQ(m_stereo->GetListener(m_listener), kOk);
        ASSERT_EQ(m_performance->CreateStandardAudioPath(PathType::Dynamic3D, 64, true, m_path3d), kOk);
        ASSERT_EQ(m_path3d->GetBuffer3D(m_buffer), kOk);
        m_listener->SetRolloffFactor(1.5f, Apply::Deferred);
        m_listener->SetDopplerFactor(0, Apply::Deferred);
        m_listener->CommitDeferredSettings();
        m_performance->SetMasterVolume(2000);
        m_tone = Load(Tone(1000, 3.0, 0.5, 44100, 2));
    }
    std::shared_ptr<Listener> m_listener;
    std::shared_ptr<AudioPath> m_path3d;
    std::shared_ptr<Buffer3D> m_buffer;
    std::shared_ptr<Segment> m_tone;
};

TEST_F(Performance3DTest, DistanceFollowsTheInverseClampedLawWithTheListenersRolloff) {
    // Distance 1 is the reference, where the gain is 1. Beyond it the gain is 1 / (1 + 1.5 *
    // (distance - 1)), so distance 5 gives 1/7, about -16.9 dB. Distance 100 is held at 40, which
    // gives 1/59.5, about -35.5 dB.
    m_buffer->SetPosition({0, 0, 1}, Apply::Immediate);
    Play(m_tone, m_path3d.get());
    double near = Render(0.2).Level(2000);
    m_buffer->SetPosition({0, 0, 5}, Apply::Immediate);
    double far = Render(0.2).Level(2000);
    EXPECT_NEAR(Db(far / near), Db(1.0 / 7.0), 0.3);
    m_buffer->SetPosition({0, 0, 100}, Apply::Immediate); // clamped at the maximum distance
    double clamped = Render(0.2).Level(2000);
    EXPECT_NEAR(Db(clamped / near), Db(1.0 / (1 + 1.5 * 39)), 0.3);
}

TEST_F(Performance3DTest, DeferredSettingsWaitForTheCommitAndRightIsPositiveX) {
    Play(m_tone, m_path3d.get());
    // Until the commit the new position must not be heard, so both channels stay level in the
    // first render.
    m_buffer->SetPosition({10, 0, 0}, Apply::Deferred);
    Mix before = Render(0.2);
    EXPECT_NEAR(before.Rms(0, 2000), before.Rms(1, 2000), 1e-3);
    // The commit is made on the listener but also applies the position deferred on the buffer.
    m_listener->CommitDeferredSettings();
    Mix right = Render(0.2);
    EXPECT_GT(right.Rms(1, 2000), 3 * right.Rms(0, 2000));
    // Turned to face -z (the listener's left is now +x), the sound moves to the other side.
    m_listener->SetOrientation({0, 0, -1}, {0, 1, 0}, Apply::Deferred);
    m_listener->CommitDeferredSettings();
    Mix turned = Render(0.2);
    EXPECT_GT(turned.Rms(0, 2000), 3 * turned.Rms(1, 2000));
    // Turning the listener changes what is heard, not the stored position, which stays in world
    // coordinates.
    Buffer3DParams params;
    m_buffer->GetAllParameters(params);
    EXPECT_EQ(params.position, (Vector3{10, 0, 0}));
}

TEST_F(PerformanceTest, InjectedResultsAnswerInsteadOfPlaying) {
    auto wave = Load(Tone(440, 0.1));
    // Injected results are used up in the order given, one for each play call. Those two calls
    // leave the state null, and the third plays normally.
    m_performance->InjectPlayResult(kTimePast);
    m_performance->InjectPlayResult(kNothingStarted);
    std::shared_ptr<SegmentState> state;
    EXPECT_EQ(m_performance->PlaySegmentEx(wave, kSegmentSecondary, 0, &state, nullptr, m_stereo.get()),
              kTimePast);
    EXPECT_EQ(m_performance->PlaySegmentEx(wave, kSegmentSecondary, 0, &state, nullptr, m_stereo.get()),
              kNothingStarted);
    EXPECT_FALSE(state);
    EXPECT_EQ(m_performance->PlaySegmentEx(wave, kSegmentSecondary, 0, &state, nullptr, m_stereo.get()), kOk);
    EXPECT_TRUE(state);
}

TEST_F(PerformanceTest, AStreamedSegmentPlaysAndLoopsThroughItsOwnClone) {
    auto bytes = std::make_shared<const std::string>(Tone(1000, 0.2));
    auto* stream = new MemoryStream(bytes);
    std::shared_ptr<Segment> segment;
    ASSERT_EQ(m_loader.LoadWaveFromStream(stream, segment), kOk);
    // Gives up the test's own reference before anything plays, so the segment has to live on what
    // the loader kept.
    stream->Release();
    EXPECT_EQ(segment->GetFrameCount(), 8820u);
    segment->Download(*m_performance);
    // One repeat gives two passes of 8820 frames, ending at 17640. That is why the tone is
    // measured up to frame 17000 and silence is expected from 18000 on.
    segment->SetRepeats(1);
    auto state = Play(segment);
    Mix m = Render(0.5);
    EXPECT_NEAR(m.Frequency(44100, 1000, 17000), 1000, 2);
    EXPECT_GT(m.Level(9000, 17000), 0.1); // the loop
    EXPECT_LT(m.Level(18000), 1e-6);
    EXPECT_EQ(Drain(),
              (std::vector<Event>{
                  {state.get(), kSegmentStart}, {state.get(), kSegmentLoop}, {state.get(), kSegmentEnd}}));
}

TEST_F(PerformanceTest, MusicTimeRunsAt1536TicksASecond) {
    Render(2.0);
    std::int32_t ticks = 0;
    ASSERT_EQ(m_performance->GetTime(nullptr, &ticks), kOk);
    // Exact, with no tolerance: 2 s at 1536 ticks a second.
    EXPECT_EQ(ticks, 3072);
}

TEST(PerformanceDevice, AnUnavailableDeviceFailsCleanly) {
    // Made without the fixture, whose SetUp insists on a device that opens. After the failed
    // InitAudio, creating a path has to return a failure as well.
    auto p = Performance::Create();
    EXPECT_TRUE(Failed(p->InitAudio(44100, DeviceKind::Unavailable)));
    EXPECT_FALSE(p->IsOpen());
    std::shared_ptr<AudioPath> path;
    EXPECT_TRUE(Failed(p->CreateStandardAudioPath(PathType::DynamicStereo, 64, true, path)));
}

// A real output device (OpenAL Soft's wave writer) serviced by the performance's own thread: the
// notifications arrive through the handle. OpenAL reads its configuration once per process, so
// the scenario runs in a process of its own.
int PlayOnTheWaveWriter(const std::filesystem::path& folder) {
    {
        // The enclosing block closes the stream, so the configuration is fully written before
        // OpenAL reads it.
        std::ofstream conf(folder / "alsoft.conf");
        conf << "[general]\ndrivers = wave\n[wave]\nfile = " << (folder / "out.wav").string() << "\n";
    }
    // Has to be set before InitAudio, because OpenAL won't look at its configuration again
    // afterwards.
    setenv("ALSOFT_CONF", (folder / "alsoft.conf").c_str(), 1);
    auto p = Performance::Create();
    if (p->InitAudio(44100) != kOk)
        return 2;
    NotifyEvent handle(true);
    p->SetNotificationHandle(&handle, 100000000);
    p->AddNotificationType();
    std::shared_ptr<AudioPath> path;
    p->CreateStandardAudioPath(PathType::DynamicStereo, 64, true, path);
    Loader loader;
    std::string wave = Tone(440, 0.05);
    std::shared_ptr<Segment> segment;
    if (loader.LoadWaveFromMemory(wave.data(), wave.size(), segment) != kOk)
        return 3;
    segment->Download(*p);
    std::shared_ptr<SegmentState> state;
    if (p->PlaySegmentEx(segment, kSegmentSecondary, 0, &state, nullptr, path.get()) != kOk)
        return 4;
    std::vector<std::uint32_t> options;
    // Waits at most about 5 s, in 50 steps of 100 ms, and stops early once two notifications are
    // in. One wake-up may stand for several notifications, so the queue is emptied each time, and
    // also after a wait that timed out.
    for (int i = 0; i < 50 && options.size() < 2; ++i) {
        handle.WaitFor(std::chrono::milliseconds(100));
        Notification n;
        while (p->GetNotificationPMsg(n) == kOk)
            options.push_back(n.option);
    }
    p->CloseDown();
    // The result becomes the exit code of the child process: 2 for the device, 3 for loading, 4
    // for playing, and 5 when the notifications aren't exactly a start followed by an end.
    return options == std::vector<std::uint32_t>{kSegmentStart, kSegmentEnd} ? 0 : 5;
}

TEST(PerformanceDevice, ADeviceThreadDeliversNotificationsThroughTheHandle) {
    // The threadsafe style starts the test program afresh for the child instead of only forking
    // it, so the child doesn't inherit OpenAL state or threads from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto folder = std::filesystem::temp_directory_path() / ("qax_sound_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_EXIT(std::exit(PlayOnTheWaveWriter(folder)), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(folder);
}

} // namespace
