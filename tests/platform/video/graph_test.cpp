// The video graph on the sample clips: every frame presented once at its time, repeats
// included, the end of the stream, stop rewinding, frame steps, and the sound track heard.
#include "platform/sound/wave_fixture.h"
#include "platform/video/filter_graph.h"
#include "platform/video/ogg_demux_filter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace plat::video;

std::string Clip(const char* name) {
    return std::string(QAX_SOURCE_DIR) + "/data/videos/" + name;
}

// One delivered sample. The times are in units of 100 ns, so a tenth of a second is 1000000; the
// bytes are a copy and do not depend on the sample's buffer afterwards.
struct Presented {
    std::int64_t start, stop;
    std::vector<std::uint8_t> data;
};

// Accepts YV12 only and keeps each delivered sample in `frames`, in order of arrival. The mutex
// and the condition variable let a test wait in WaitFor while the streaming thread delivers.
class RecordingRenderer : public VideoRenderer {
public:
    HRESULT CheckMediaType(const MediaType* type) override {
        if (!type)
            return E_POINTER;
        return type->subtype == MEDIASUBTYPE_YV12 ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const MediaType& type) override {
        width = type.bitmap.width;
        height = type.bitmap.height;
        return S_OK;
    }
    HRESULT DoRenderSample(const MediaSample* sample) override {
        std::lock_guard lock(mutex);
        frames.push_back({sample->start, sample->stop, {sample->data, sample->data + sample->size}});
        changed.notify_all();
        return S_OK;
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    // True once at least `count` samples have arrived, false after 5 seconds. The condition is
    // tested before waiting too, so earlier frames are not missed. The list is not cleared by
    // Stop, so the count goes on across a rewind.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return frames.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Presented> frames;
    int width = 0, height = 0;
};

// Loads a clip and connects it through the decoders to the recording renderer, ready for Run or
// Pause. The filters join the graph before Render is called for the output pins, because Render
// has to find them there. `results` gets one entry per pin and stays empty if the load fails.
struct Graph {
    explicit Graph(const std::string& path) {
        demux = std::make_shared<OggDemuxFilter>();
        loaded = demux->Load(path);
        if (Failed(loaded))
            return;
        graph.AddFilter(demux, "Ogg Source");
        graph.AddFilter(std::make_shared<TheoraDecodeFilter>(), "Theora Decoder");
        graph.AddFilter(std::make_shared<VorbisDecodeFilter>(), "Vorbis Decoder");
        graph.AddFilter(renderer, "ANIMATEDTEXTURERENDERER");
        for (const std::string& pin : demux->GetOutputPins())
            results.push_back(graph.Render(demux.get(), pin));
    }
    // Gives the event code, or 0 when none comes within `ms`, so a test can also check that
    // nothing happens.
    long WaitEvent(std::uint32_t ms = 6000) {
        long code = 0, p1, p2;
        return Succeeded(graph.GetEvent(&code, &p1, &p2, ms)) ? code : 0;
    }
    double Position() {
        double s = -1;
        graph.GetCurrentPosition(&s);
        return s;
    }
    // Declared first and so destroyed last, after this struct has dropped its own pointers to the
    // demuxer and the renderer.
    FilterGraph graph;
    std::shared_ptr<OggDemuxFilter> demux;
    std::shared_ptr<RecordingRenderer> renderer = std::make_shared<RecordingRenderer>();
    HRESULT loaded = E_FAIL;
    std::vector<HRESULT> results;
};

TEST(VideoGraph, PlaysEveryFrameAtItsTimeThenSignalsTheEnd) {
    struct Case {
        const char* clip;
        int width, height;
        std::size_t frames;
    };
    for (const Case& c : {Case{"bands.ogg", 320, 240, 20}, Case{"grey.ogg", 64, 48, 8}}) {
        SCOPED_TRACE(c.clip);
        Graph g(Clip(c.clip));
        ASSERT_EQ(g.loaded, S_OK);
        ASSERT_EQ(g.results, std::vector<HRESULT>{S_OK});
        EXPECT_EQ(g.renderer->width, c.width);
        EXPECT_EQ(g.renderer->height, c.height);
        auto began = std::chrono::steady_clock::now();
        ASSERT_EQ(g.graph.Run(), S_OK);
        EXPECT_EQ(g.WaitEvent(), EC_COMPLETE);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // Frames must be paced, not delivered all at once: at 0.1 s a frame, 20 frames take at
        // least 1.85 s after the margin of 0.15.
        EXPECT_GE(elapsed, 0.1 * static_cast<double>(c.frames) - 0.15);
        ASSERT_EQ(g.renderer->Count(), c.frames);
        // YV12 holds a full Y plane and two chroma planes of a quarter each: 320 x 240 gives 76800
        // + 2 * 19200 = 115200 bytes.
        const std::size_t ySize = static_cast<std::size_t>(c.width * c.height);
        for (std::size_t i = 0; i < c.frames; ++i) {
            const Presented& f = g.renderer->frames[i];
            EXPECT_EQ(f.start, static_cast<std::int64_t>(i) * 1000000);
            EXPECT_EQ(f.stop, static_cast<std::int64_t>(i + 1) * 1000000);
            EXPECT_EQ(f.data.size(), ySize * 3 / 2);
        }
        EXPECT_GE(g.Position(), 0.1 * static_cast<double>(c.frames) - 0.05);
        // Nothing more comes: the end is reported once.
        EXPECT_EQ(g.WaitEvent(200), 0);
    }
}

TEST(VideoGraph, RepeatedFramesAndPackedPlanesHoldTheClipsPictures) {
    Graph bands(Clip("bands.ogg"));
    bands.graph.Run();
    ASSERT_EQ(bands.WaitEvent(), EC_COMPLETE);
    const auto& frames = bands.renderer->frames;
    ASSERT_EQ(frames.size(), 20u);
    // The picture does not change in this clip, so a repeated frame has to arrive complete and
    // equal to the first.
    for (const Presented& f : frames)
        EXPECT_EQ(f.data, frames[0].data);
    // Y plane, then V, then U: red above, blue below.
    const std::uint8_t* y = frames[0].data.data();
    const std::uint8_t* v = y + 320 * 240;
    const std::uint8_t* u = v + 160 * 120;
    EXPECT_NEAR(y[10 * 320 + 10], 81, 2);
    EXPECT_NEAR(y[200 * 320 + 10], 41, 2);
    // The chroma planes have half the width and height, so chroma row 5 belongs to luma row 10 and
    // chroma row 100 to luma row 200.
    EXPECT_NEAR(v[5 * 160 + 5], 240, 2);
    EXPECT_NEAR(u[5 * 160 + 5], 90, 2);
    EXPECT_NEAR(v[100 * 160 + 5], 110, 2);
    EXPECT_NEAR(u[100 * 160 + 5], 240, 2);

    Graph grey(Clip("grey.ogg"));
    grey.graph.Run();
    ASSERT_EQ(grey.WaitEvent(), EC_COMPLETE);
    ASSERT_EQ(grey.renderer->frames.size(), 8u);
    // Each frame is 28 brighter than the one before, from 16 to 212, so a lost, doubled or swapped
    // frame shows in its value.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(grey.renderer->frames[i].data[100], 16 + 28 * i, 2) << i;
}

TEST(VideoGraph, PauseCuesTheFirstFrameAndStepsPresentExactlyTheFramesAsked) {
    Graph g(Clip("grey.ogg"));
    ASSERT_EQ(g.graph.Pause(), S_OK);
    ASSERT_TRUE(g.renderer->WaitFor(1));
    EXPECT_EQ(g.renderer->frames[0].start, 0);
    EXPECT_EQ(g.graph.CanStep(false), S_OK);
    EXPECT_EQ(g.graph.CanStep(true), S_OK);
    // The paused graph has already presented frame 0, so three steps make four samples and end on
    // frame 3, at 0.3 s. The count is read without waiting, so Step has to present the frames
    // before it returns.
    ASSERT_EQ(g.graph.Step(3), S_OK);
    ASSERT_EQ(g.renderer->Count(), 4u);
    EXPECT_EQ(g.renderer->frames[3].start, 3000000);
    EXPECT_DOUBLE_EQ(g.Position(), 0.3);
    // Longer than two frame times, enough for a graph that kept running to present more.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(g.renderer->Count(), 4u); // held after the steps
    FilterState state;
    g.graph.GetState(0, &state);
    EXPECT_EQ(state, FilterState::Paused);
    // Running goes on from the stepped frame.
    g.graph.Run();
    EXPECT_EQ(g.WaitEvent(), EC_COMPLETE);
    ASSERT_EQ(g.renderer->Count(), 8u);
    EXPECT_EQ(g.renderer->frames[4].start, 4000000);
}

TEST(VideoGraph, StopRewindsToTheFirstFrame) {
    Graph g(Clip("grey.ogg"));
    g.graph.Run();
    ASSERT_TRUE(g.renderer->WaitFor(4));
    g.graph.Stop();
    EXPECT_EQ(g.Position(), 0.0);
    FilterState state;
    g.graph.GetState(0, &state);
    EXPECT_EQ(state, FilterState::Stopped);
    // The frames recorded before Stop remain in the list, so the replay is looked up from this
    // index on.
    std::size_t before = g.renderer->Count();
    g.graph.Pause();
    ASSERT_TRUE(g.renderer->WaitFor(before + 1));
    EXPECT_EQ(g.renderer->frames[before].start, 0);
    EXPECT_EQ(g.renderer->frames[before].data, g.renderer->frames[0].data);
    // The end is reported again after the rewind.
    g.graph.Run();
    EXPECT_EQ(g.WaitEvent(), EC_COMPLETE);
    // The cued first frame and the seven after it make the whole clip again.
    EXPECT_EQ(g.renderer->Count(), before + 8);
}

TEST(VideoGraph, TeardownAndRemovalWhilePlayingJoinTheStreamingThread) {
    {
        // Leaving the block destroys the graph in the middle of playing.
        Graph g(Clip("bands.ogg"));
        g.graph.Run();
        ASSERT_TRUE(g.renderer->WaitFor(2));
    }
    Graph g(Clip("bands.ogg"));
    g.graph.Run();
    ASSERT_TRUE(g.renderer->WaitFor(2));
    // The filters are listed afresh after each removal, and the loop ends when the graph is empty.
    // `g.renderer` keeps the renderer alive, so its count and name can still be read below.
    for (auto filters = g.graph.EnumFilters(); !filters.empty(); filters = g.graph.EnumFilters())
        ASSERT_EQ(g.graph.RemoveFilter(filters.front().get()), S_OK);
    std::size_t count = g.renderer->Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(g.renderer->Count(), count);
    EXPECT_EQ(g.graph.Run(), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(g.renderer->GetName(), "");
}

TEST(VideoGraph, RefusesWhatItCannotPlay) {
    auto folder = std::filesystem::temp_directory_path() / ("qax_video_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the text is written before Load
    // opens the file.
    std::ofstream(folder / "text.ogg") << "not a video at all";
    OggDemuxFilter demux;
    EXPECT_TRUE(Failed(demux.Load((folder / "missing.ogg").string())));
    EXPECT_EQ(demux.Load((folder / "text.ogg").string()), VFW_E_UNSUPPORTED_STREAM);
    FilterGraph graph;
    std::shared_ptr<Filter> source;
    EXPECT_TRUE(Failed(graph.AddSourceFilter(Clip("bands.ogg"), "SOURCE", &source)));
    EXPECT_EQ(source, nullptr);
    // Without a renderer in the graph the picture cannot be connected.
    auto ogg = std::make_shared<OggDemuxFilter>();
    ASSERT_EQ(ogg->Load(Clip("bands.ogg")), S_OK);
    graph.AddFilter(ogg, "Ogg Source");
    graph.AddFilter(std::make_shared<TheoraDecodeFilter>(), "Theora Decoder");
    EXPECT_EQ(graph.Render(ogg.get(), OggDemuxFilter::kVideoPin), VFW_E_CANNOT_CONNECT);
    EXPECT_TRUE(Failed(graph.CanStep(false)));
    std::filesystem::remove_all(folder);
}

// OpenAL reads its configuration once per process, so the sound runs in a process of its own:
// the clip's 1 kHz track is written by OpenAL Soft's wave output and counted there.
int PlayToneOnTheWaveWriter(const std::filesystem::path& folder) {
    {
        // The block closes the file, so the whole configuration is written before OpenAL reads it.
        std::ofstream conf(folder / "alsoft.conf");
        conf << "[general]\ndrivers = wave\n[wave]\nfile = " << (folder / "out.wav").string() << "\n";
    }
    // Has to be set before the first graph is built, as a later change would not be read.
    setenv("ALSOFT_CONF", (folder / "alsoft.conf").c_str(), 1);
    {
        Graph g(Clip("tone.ogg"));
        // A clip with picture and sound has two pins, hence two results. Each failing step returns
        // a code of its own, so the exit status tells which one it was; a wrong frame count is
        // reported as 10 plus the count.
        if (g.results != std::vector<HRESULT>{S_OK, S_OK})
            return 2;
        if (!g.graph.HasAudioOutput())
            return 3;
        g.graph.Run();
        if (g.WaitEvent(8000) != EC_COMPLETE)
            return 4;
        if (g.renderer->Count() != 20)
            return 10 + static_cast<int>(g.renderer->Count());
    }
    std::ifstream in(folder / "out.wav", std::ios::binary);
    soundtest::Mix mix = soundtest::ReadMix(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    // Heard at unity gain: the track at half amplitude (0.35 RMS, 0.25 in each channel of the
    // centred stereo mix), for most of its two seconds.
    std::size_t loud = 0;
    const std::size_t window = mix.rate / 10;
    // Counts the tenth-of-a-second windows whose left channel is above 0.2 RMS. Two seconds of
    // sound fill about 20 of them, and asking for 15 leaves room for windows that are only partly
    // filled.
    for (std::size_t at = 0; at + window <= mix.Frames(); at += window)
        loud += mix.Rms(0, at, at + window) > 0.2;
    if (loud < 15)
        return 6;
    if (std::fabs(mix.Frequency(mix.rate) - 1000) > 20)
        return 7;
    return 0;
}

TEST(VideoGraph, TheSoundTrackIsHeardOnItsOwnVoice) {
    // Starts the test program anew for the child process instead of only forking this one, so
    // OpenAL has not yet read a configuration there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto folder = std::filesystem::temp_directory_path() / ("qax_video_sound_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_EXIT(std::exit(PlayToneOnTheWaveWriter(folder)), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(folder);
}

} // namespace
