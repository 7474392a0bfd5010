// The video texture on a real device over a data folder holding the sample clips: the renderer's
// media types and texture sizes, frames landing upright in the texture, play, pause, stop, steps,
// the end of the stream, and the logged failures.
#include "console_capture.h"
#include "forms/animated_texture.h"
#include "renderer/renderer_fixture.h"
#include "support/colour_levels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace plat::video;
using graphic::CAnimatedTexture;
using graphic::CAnimatedTextureRenderer;

// The tests share one device and data folder from RendererSuite and one console capture. These are
// static because the suite is set up once, before the first test object exists; each test then
// makes its own texture or renderer.
class AnimatedTextureTest : public RendererSuite {
public:
    // The base set-up has to run first, because the copies go into its folder. Without options,
    // copy_file throws when the target exists, so the folder must not hold these clips yet.
    static void SetUpTestSuite() {
        RendererSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data/videos");
        for (const char* clip : {"bands.ogg", "grey.ogg"})
            std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data/videos" / clip,
                                       folder / "Data/videos" / clip);
        // These three are made from the copy of grey.ogg, so they must follow the loop. CAPS.OGG
        // is there for the lower-casing of names. The two .avi files hold Ogg data, so when they
        // are refused it is because of the extension and not the contents.
        std::filesystem::copy_file(folder / "Data/videos/grey.ogg", folder / "Data/videos/CAPS.OGG");
        std::filesystem::copy_file(folder / "Data/videos/grey.ogg", folder / "Data/videos/grey.avi");
        std::filesystem::copy_file(folder / "Data/videos/grey.ogg", folder / "Data/videos/ogg.avi");
        console = new ConsoleCapture();
    }
    static void TearDownTestSuite() {
        // Undoes the set-up in reverse order: the capture was made last and goes first.
        delete console;
        RendererSuite::TearDownTestSuite();
    }
    void SetUp() override {
        // After a fatal failure in SetUp gtest skips the test body, so no test runs on a renderer
        // that did not start.
        ASSERT_EQ(initResult, 0);
        // The capture goes on through the whole suite; the mark keeps lines of earlier tests out
        // of Logged().
        console->Mark();
    }
    // The lines logged since the test began (or the last mark).
    static std::vector<std::string> Logged() { return console->Logged(); }
    // Waits until the condition holds, polling the status as the widget does every frame.
    static bool Until(CAnimatedTexture& t, const std::function<bool()>& condition, int ms = 4000) {
        // The default of 4000 ms makes 800 polls with 5 ms of sleep after each. The work in a poll
        // comes on top, so a failing wait lasts somewhat longer than ms.
        for (int i = 0; i < ms / 5; ++i) {
            // Comes before the condition, so that the condition sees the state this call has just
            // brought up to date.
            t.CheckAnimationStatus();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Reads one pixel of the texture now shown, as red, green and blue from the high byte down.
    // The failure value cannot be mistaken for a colour, because a real read has its top byte
    // cleared.
    static std::uint32_t Texel(CAnimatedTextureRenderer* r, int x, int y) {
        plat::gfx::LockedRect locked;
        plat::gfx::Texture* t = r->GetTexture();
        if (!t || plat::gfx::Failed(t->LockRect(0, &locked, nullptr, 0)))
            return 0xDEADBEEFu;
        // The pitch is the length of a row in bytes and can be more than the width times 4, so the
        // row is found with a byte pointer and only x counts in 32-bit pixels.
        std::uint32_t v = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch)[x];
        t->UnlockRect(0);
        // The top byte of an X8R8G8B8 pixel has no defined content and must stay out of
        // comparisons.
        return v & 0x00FFFFFFu;
    }
    static inline ConsoleCapture* console = nullptr;
};

// CheckMediaType judges a type and, when it accepts one, also records its pixel format;
// SetMediaType then makes the texture. The refused types are copies of yv12 with one field
// changed, so each refusal has a single cause.
TEST_F(AnimatedTextureTest, TheRendererTakesVideoTypesAndMakesPowerOfTwoTextures) {
    CAnimatedTextureRenderer r(0, false, nullptr);
    MediaType yv12;
    yv12.majortype = MEDIATYPE_Video;
    yv12.subtype = MEDIASUBTYPE_YV12;
    yv12.formattype = FORMAT_VideoInfo2;
    MediaType audio = yv12;
    audio.majortype = MEDIATYPE_Audio;
    MediaType noFormat = yv12;
    noFormat.formattype = FORMAT_WaveFormatEx;
    MediaType pcm = yv12;
    pcm.subtype = MEDIASUBTYPE_PCM;
    MediaType rgb = yv12;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    rgb.formattype = FORMAT_VideoInfo;
    EXPECT_EQ(r.CheckMediaType(nullptr), E_POINTER);
    EXPECT_EQ(r.CheckMediaType(&noFormat), E_INVALIDARG);
    EXPECT_EQ(r.CheckMediaType(&audio), E_FAIL);
    EXPECT_EQ(r.CheckMediaType(&pcm), E_FAIL);
    // The recorded format follows the last accepted type: 1 after YV12, then 0 after RGB24 on the
    // same renderer.
    EXPECT_EQ(r.CheckMediaType(&yv12), S_OK);
    EXPECT_EQ(r.GetPixelFormat(), 1);
    EXPECT_EQ(r.CheckMediaType(&rgb), S_OK);
    EXPECT_EQ(r.GetPixelFormat(), 0);
    MediaSample none{};
    EXPECT_EQ(r.DoRenderSample(&none), E_UNEXPECTED); // no texture yet

    struct Size {
        int w, h, tw, th;
    };
    // Sides go up to the next power of two, with 2 as the smallest: 320 gives 512, 240 gives 256,
    // 3 gives 4 and 1 gives 2. A negative height marks a top-down bitmap and counts by its
    // absolute value, so -3 gives 4 as well.
    for (const Size& s : {Size{320, 240, 512, 256}, Size{2, 2, 2, 2}, Size{3, -3, 4, 4}, Size{1, 1, 2, 2}}) {
        CAnimatedTextureRenderer one(0, false, nullptr);
        rgb.bitmap = {s.w, s.h, 24};
        ASSERT_EQ(one.SetMediaType(rgb), S_OK);
        EXPECT_EQ(one.GetTextureWidth(), s.tw) << s.w;
        EXPECT_EQ(one.GetTextureHeight(), s.th) << s.h;
        EXPECT_EQ(one.GetVideoHeight(), std::abs(s.h));
        plat::gfx::SurfaceDesc desc;
        one.GetTexture()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.width, static_cast<unsigned>(s.tw));
        EXPECT_EQ(desc.height, static_cast<unsigned>(s.th));
        EXPECT_EQ(desc.format, plat::image::FMT_X8R8G8B8);
    }
}

// The renderer works with two textures and swaps them at each rendered sample, so a pointer from
// GetTexture() is out of date after the next DoRenderSample.
TEST_F(AnimatedTextureTest, ASampleIsConvertedIntoTheStagingTextureAndSwappedIn) {
    CAnimatedTextureRenderer r(0, false, nullptr);
    MediaType rgb;
    rgb.majortype = MEDIATYPE_Video;
    rgb.subtype = MEDIASUBTYPE_RGB24;
    rgb.formattype = FORMAT_VideoInfo;
    rgb.bitmap = {2, 2, 24};
    ASSERT_EQ(r.CheckMediaType(&rgb), S_OK);
    ASSERT_EQ(r.SetMediaType(rgb), S_OK);
    // A time of -1 means that no sample has arrived yet; the tests with real clips wait for 0 or
    // more.
    EXPECT_EQ(r.GetSampleTime(), -1);
    plat::gfx::Texture* before = r.GetTexture();
    EXPECT_EQ(Texel(&r, 0, 0), 0u); // filled with zeros
    // Two 24-bit pixels take 6 bytes and the row is padded to a multiple of 4, here 8, so the
    // frame has 16 bytes. The order is blue, green, red: 1, 2, 3 reads as 0x030201. Pixel (1, 1)
    // starts at byte 8 + 3 = 11 with 10, 11, 12 and reads as 0x0C0B0A.
    const std::uint8_t pixels[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    MediaSample sample{pixels, sizeof pixels, 1234, 5678};
    EXPECT_EQ(r.DoRenderSample(nullptr), E_POINTER);
    ASSERT_EQ(r.DoRenderSample(&sample), S_OK);
    EXPECT_NE(r.GetTexture(), before);
    EXPECT_EQ(r.GetSampleTime(), 1234);
    EXPECT_EQ(Texel(&r, 0, 0), 0x030201u);
    EXPECT_EQ(Texel(&r, 1, 1), 0x0C0B0Au);
    // A sample too short for its frame leaves the picture as it was (and still swaps).
    MediaSample cut{pixels, 5, 2000, 3000};
    // With 5 of the 16 bytes nothing is converted, and the swap brings back the first texture,
    // which still holds its zeros.
    ASSERT_EQ(r.DoRenderSample(&cut), S_OK);
    EXPECT_EQ(r.GetTexture(), before);
    EXPECT_EQ(Texel(&r, 0, 0), 0u);
}

TEST_F(AnimatedTextureTest, AClipPlaysUprightIntoTheTextureAndRunsOnAtItsEnd) {
    CAnimatedTexture t;
    // The third argument is the play flag. A backslash in the name works like the slash used by
    // the other tests.
    ASSERT_EQ(t.Init("videos\\bands.ogg", false, true, true, 0, false), 0);
    EXPECT_TRUE(t.IsPlaying());
    CAnimatedTextureRenderer* r = t.GetRenderer();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetVideoWidth(), 320);
    EXPECT_EQ(r->GetTextureWidth(), 512);
    EXPECT_EQ(r->GetTextureHeight(), 256);
    // Init returns before a frame has to be there, so the pixels may be read only after a sample
    // time shows that one has landed.
    ASSERT_TRUE(Until(t, [&] { return r->GetSampleTime() >= 0; }));
    // The top of the picture (red) in the last row of the video, the bottom (blue) in the first.
    EXPECT_LE(qaxtest::LevelDistance(Texel(r, 100, 239), 0xFF0000u), 1);
    EXPECT_LE(qaxtest::LevelDistance(Texel(r, 100, 0), 0x0000FFu), 1);
    // With the play flag the end leaves it playing on the last frame.
    ASSERT_TRUE(Until(t, [&] { return r->GetSampleTime() == 19000000; }));
    // The last frame can be on show before the end of the stream is noticed. The wait leaves time
    // for that, so a pause at the end would be seen by the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    t.CheckAnimationStatus();
    EXPECT_TRUE(t.IsPlaying());
    EXPECT_EQ(Logged(), std::vector<std::string>{});
}

TEST_F(AnimatedTextureTest, WithoutThePlayFlagTheFirstFrameHoldsAndTheEndPauses) {
    CAnimatedTexture t;
    ASSERT_EQ(t.Init("videos/grey.ogg", false, false, true, 0, false), 0);
    CAnimatedTextureRenderer* r = t.GetRenderer();
    // Even without the play flag the texture first counts as playing, and it pauses once the first
    // frame is there.
    ASSERT_TRUE(Until(t, [&] { return !t.IsPlaying(); }));
    // A clip that was still running would move on from time 0 during this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.CheckAnimationStatus();
    EXPECT_EQ(r->GetSampleTime(), 0);
    EXPECT_FALSE(t.IsPlaying());

    // Frames of this clip lie 1000000 apart, so three steps from 0 give 3000000 and one more gives
    // 4000000. The new frame is there when the call returns, without polling, and the texture
    // stays paused.
    t.StepFrames(3);
    EXPECT_EQ(r->GetSampleTime(), 3000000);
    EXPECT_FALSE(t.IsPlaying());
    t.StepFrames(1);
    EXPECT_EQ(r->GetSampleTime(), 4000000);

    t.Play();
    EXPECT_TRUE(t.IsPlaying());
    // The last frame has the time 7000000; there the end of the stream pauses the clip again.
    ASSERT_TRUE(Until(t, [&] { return !t.IsPlaying(); }));
    EXPECT_EQ(r->GetSampleTime(), 7000000);

    // Stop shows the first frame again and holds it.
    t.Stop();
    EXPECT_TRUE(t.IsPlaying());
    ASSERT_TRUE(Until(t, [&] { return !t.IsPlaying(); }));
    EXPECT_EQ(r->GetSampleTime(), 0);
    // Seek reports success with 0, but right after the call the first frame is still the one
    // shown.
    EXPECT_EQ(t.Seek(0.5), 0);
    EXPECT_EQ(r->GetSampleTime(), 0);
}

TEST_F(AnimatedTextureTest, ChangingTheClipRebuildsTheGraph) {
    CAnimatedTexture t;
    ASSERT_EQ(t.Init("videos/bands.ogg", false, true, false, 0, false), 0);
    // Waits until some frames have passed, so that the clip is changed in the middle of playing.
    ASSERT_TRUE(Until(t, [&] { return t.GetRenderer()->GetSampleTime() >= 2000000; }));
    ASSERT_EQ(t.ChangeAnimation("videos/grey.ogg", false), 0);
    // Asked for after the change, because a renderer pointer taken before it must not be used any
    // more.
    CAnimatedTextureRenderer* r = t.GetRenderer();
    EXPECT_EQ(r->GetVideoWidth(), 64);
    EXPECT_EQ(r->GetTextureHeight(), 64);
    ASSERT_TRUE(Until(t, [&] { return !t.IsPlaying(); }));
    EXPECT_EQ(r->GetSampleTime(), 0);
    EXPECT_EQ(Texel(r, 10, 10), 0u); // grey level 16 is black
    // Back to a clip of the same size as before, playing.
    ASSERT_EQ(t.ChangeAnimation("videos/grey.ogg", true), 0);
    EXPECT_TRUE(t.IsPlaying());
    // The condition asks for the renderer at each poll, since r was taken before the second
    // change.
    ASSERT_TRUE(Until(t, [&] { return t.GetRenderer()->GetSampleTime() == 7000000; }));
}

TEST_F(AnimatedTextureTest, NamesAreLowerCasedAndOnlyOggGoesThroughTheOggSource) {
    {
        // The block ends this texture's life before the failing cases begin.
        CAnimatedTexture t;
        EXPECT_EQ(t.Init("videos/CAPS.OGG", false, true, false, 0, false), 0);
        ASSERT_NE(t.GetRenderer(), nullptr);
        EXPECT_EQ(t.GetRenderer()->GetVideoWidth(), 64);
    }
    EXPECT_EQ(Logged(), std::vector<std::string>{});
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"videos/Missing.ogg",
         {"graphic::CAnimatedTexture::CreateSourceFilter - video file to be opened doesn't exist: "
          "videos/missing.ogg"}},
        {"videos/grey.avi",
         {"graphic::CAnimatedTexture::CreateSourceFilter - error adding source filter for: videos/grey.avi"}},
        {"videos/ogg.avi",
         {"graphic::CAnimatedTexture::CreateSourceFilter - error adding source filter for: videos/ogg.avi"}},
    };
    // The three failures return the same 27 and leave no renderer, so only the log tells them
    // apart, and the mark limits it to the current case. The missing file is logged in lower case
    // although its name was passed with a capital.
    for (const Case& c : cases) {
        console->Mark();
        CAnimatedTexture t;
        EXPECT_EQ(t.Init(c.name, false, true, false, 0, false), 27) << c.name;
        EXPECT_EQ(t.GetRenderer(), nullptr);
        EXPECT_EQ(Logged(), c.lines);
        // Every request on a texture without a video does nothing.
        t.Play();
        t.StepFrames(2);
        t.CheckAnimationStatus();
    }
    // A file that is not Ogg inside, under an Ogg name: the Ogg source refuses it, then the
    // generic one.
    WriteData("videos/text.ogg", std::vector<std::uint8_t>(100, 'x'));
    console->Mark();
    CAnimatedTexture t;
    // Two lines are logged here where the .avi names gave one, because the .ogg name sends the
    // file to the Ogg source before the generic one.
    EXPECT_EQ(t.Init("videos/text.ogg", false, true, false, 0, false), 27);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"graphic::CAnimatedTexture::CreateSourceFilter - Ogg "
                                                  "demultiplexer failed to load file: videos/text.ogg",
                                                  "graphic::CAnimatedTexture::CreateSourceFilter - error "
                                                  "adding source filter for: videos/text.ogg"}));
}

} // namespace
