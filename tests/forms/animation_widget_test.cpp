// The video widget on a real device over the sample clips: the picture upright over the widget,
// the subtitles in step with the frames, and the widget that stays when its video or its
// subtitles cannot be had.
#include "console_capture.h"
#include "forms/form_object_animation.h"
#include "forms/form_object_label.h"
#include "forms_fixture.h"
#include "support/colour_levels.h"

#include <chrono>
#include <functional>
#include <thread>

using graphic::CFormObjectAnimation;

namespace {

// The clip's bands; its frames are converted within one level of them.
constexpr std::uint32_t kRed = 0xff0000u, kBlue = 0x0000ffu, kBlack = 0x000000u;

} // namespace

class AnimationWidget : public FormsSuite {
protected:
    static void SetUpTestSuite() {
        FormsSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data/videos");
        for (const char* file : {"bands.ogg", "grey.ogg", "bands.srt"})
            std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data/videos" / file,
                                       folder / "Data/videos" / file);
        console = new ConsoleCapture();
    }
    static void TearDownTestSuite() {
        delete console;
        FormsSuite::TearDownTestSuite();
    }
    void SetUp() override {
        FormsSuite::SetUp();
        ASSERT_EQ(initResult, 0);
        graphic->SetBackgroundColor(0, 0, 0, 1);
        console->Mark();
    }

    static CFormObjectAnimation* Make(graphic::CForm* form, const char* video, bool play = true,
                                      const char* subtitles = "", float x = 0, float y = 0, float w = 1024,
                                      float h = 768) {
        return form->CreateAnimation("video", video, x, y, w, h, false, play, false, 0, false, subtitles);
    }
    // Draws frames until the condition holds (the widget checks its video's status as it draws).
    static bool Until(const std::function<bool()>& condition, int ms = 4000) {
        for (int i = 0; i < ms / 5; ++i) {
            Frame();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    static std::int64_t SampleTime(CFormObjectAnimation* a) {
        return a->GetAnimatedTexture()->GetRenderer()->GetSampleTime();
    }
    static std::uint32_t Rgb(float x, float y) { return Pixel(Px(x), Py(y)) & 0xffffffu; }

    static inline ConsoleCapture* console = nullptr;
};

TEST_F(AnimationWidget, TheClipIsDrawnUprightAndStretchedOverTheWidget) {
    graphic::CForm* form = Screen();
    CFormObjectAnimation* full = Make(form, "videos/bands.ogg");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->GetType(), graphic::FORM_OBJECT_ANIMATION);
    EXPECT_EQ(full->GetTextureSize().x, 512);
    EXPECT_EQ(full->GetTextureSize().y, 256);
    ASSERT_TRUE(Until([&] { return SampleTime(full) >= 0; }));
    Frame();
    EXPECT_LE(qaxtest::LevelDistance(Rgb(512, 100), kRed), 1);
    EXPECT_LE(qaxtest::LevelDistance(Rgb(512, 668), kBlue), 1);
    EXPECT_LE(qaxtest::LevelDistance(Rgb(5, 5), kRed), 1);
    EXPECT_LE(qaxtest::LevelDistance(Rgb(1018, 762), kBlue), 1);

    // A quarter of the screen in its lower right: the bands fill only that.
    form->DeleteChild(full);
    CFormObjectAnimation* quarter = Make(form, "videos/bands.ogg", true, "", 512, 384, 512, 384);
    ASSERT_TRUE(Until([&] { return SampleTime(quarter) >= 0; }));
    Frame();
    EXPECT_EQ(Rgb(256, 200), kBlack);
    EXPECT_LE(qaxtest::LevelDistance(Rgb(768, 420), kRed), 1);
    EXPECT_LE(qaxtest::LevelDistance(Rgb(768, 740), kBlue), 1);

    // Hidden, it draws nothing while its clip plays on.
    quarter->SetVisible(false);
    const std::int64_t at = SampleTime(quarter);
    ASSERT_TRUE(Until([&] { return SampleTime(quarter) > at; }));
    Frame();
    EXPECT_EQ(Rgb(768, 420), kBlack);
    EXPECT_EQ(console->Logged(), std::vector<std::string>{});
}

TEST_F(AnimationWidget, AMissingVideoLeavesAWidgetThatDrawsNothingUntilChanged) {
    graphic::CForm* form = Screen();
    CFormObjectAnimation* a = Make(form, "videos/Missing.ogg");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(console->Logged(),
              (std::vector<std::string>{
                  "graphic::CAnimatedTexture::CreateSourceFilter - video file to be opened doesn't exist: "
                  "videos/missing.ogg",
                  "CFormObjectAnimation::Init - errors during initialization of AnimationTexture: "
                  "videos/Missing.ogg",
                  "CFormObjectAnimation::Init - AnimationTexture->AnimatedTextureRenderer is NULL"}));
    EXPECT_EQ(a->GetTextureSize().x, 0);
    EXPECT_EQ(a->IsPlaying(), 0);
    a->Play();
    a->StepFrames(2);
    a->Seek(1.5f);
    Frame();
    EXPECT_EQ(Rgb(512, 100), kBlack);
    EXPECT_EQ(a->IsPlaying(), 0);

    // The same widget takes a clip that exists.
    ASSERT_EQ(a->ChangeAnimation("videos/bands.ogg", true), 0);
    EXPECT_EQ(a->IsPlaying(), 1);
    ASSERT_TRUE(Until([&] { return SampleTime(a) >= 0; }));
    Frame();
    EXPECT_LE(qaxtest::LevelDistance(Rgb(512, 100), kRed), 1);

    // Once its textures are given back, drawing and every request do nothing.
    a->ReleaseTextures();
    EXPECT_EQ(a->GetAnimatedTexture(), nullptr);
    EXPECT_EQ(a->IsPlaying(), 0);
    EXPECT_EQ(a->ChangeAnimation("videos/bands.ogg", true), 27);
    a->Play();
    a->Stop();
    Frame();
    EXPECT_EQ(Rgb(512, 100), kBlack);
}

TEST_F(AnimationWidget, AMissingSubtitleFileIsLoggedAndTheVideoPlaysWithout) {
    graphic::CForm* form = Screen();
    CFormObjectAnimation* a = Make(form, "videos/bands.ogg", true, "videos/nothere.srt");
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> logged = console->Logged();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("nothere.srt"), std::string::npos) << logged[0];
    EXPECT_EQ(a->GetSubtitles(), nullptr);
    EXPECT_EQ(a->IsPlaying(), 1);
    ASSERT_TRUE(Until([&] { return SampleTime(a) >= 0; }));
    Frame();
    EXPECT_LE(qaxtest::LevelDistance(Rgb(512, 100), kRed), 1);
    EXPECT_EQ(a->GetSubtitleLabel(), nullptr);
    EXPECT_TRUE(a->GetChildren().empty());
}

TEST_F(AnimationWidget, SubtitlesFollowTheFrameShown) {
    graphic::CForm* form = Screen();
    CFormObjectAnimation* a = Make(form, "videos/bands.ogg", false, "videos/bands.srt", 100, 0, 824, 618);
    ASSERT_NE(a->GetSubtitles(), nullptr);
    EXPECT_EQ(a->GetSubtitleLabel(), nullptr); // made on the first draw
    // Without the play flag the first frame holds.
    ASSERT_TRUE(Until([&] { return a->IsPlaying() == 0 && SampleTime(a) == 0; }));
    graphic::CFormObjectLabel* label = a->GetSubtitleLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetName(), "subtitle");
    EXPECT_EQ(label->GetFontSize(), 20);
    EXPECT_EQ(label->GetAlignment(), 2);
    EXPECT_EQ(label->GetWrapWidth(), 1024);
    EXPECT_FLOAT_EQ(label->GetStoredPosition().x, -a->GetPixelPosition().x);
    EXPECT_FLOAT_EQ(label->GetStoredPosition().y, 550);

    // The frames come every 100 ms; the cues are 0-500, 500-1000 (touching) and 1200-1800. The
    // label's word wrap starts every line after a break with a space.
    const std::string two = "Two lines\n \n of text";
    const std::string expected[20] = {"Red above", "Red above",  "Red above",  "Red above",  "Red above",
                                      "",          "Blue below", "Blue below", "Blue below", "Blue below",
                                      "",          "",           two,          two,          two,
                                      two,         two,          two,          "",           ""};
    for (int frame = 0; frame < 20; ++frame) {
        if (frame > 0)
            a->StepFrames(1);
        Frame();
        ASSERT_EQ(SampleTime(a), frame * 1000000LL);
        EXPECT_EQ(label->GetText(), expected[frame]) << "frame " << frame;
    }

    // A script may delete the label: the widget then shows no subtitles and goes on drawing.
    form->FindChild("video")->DeleteChildrenByName("subtitle");
    EXPECT_EQ(a->GetSubtitleLabel(), nullptr);
    a->Stop();
    Frame();
    Frame();
    EXPECT_EQ(a->GetSubtitleLabel(), nullptr);
    EXPECT_TRUE(a->GetChildren().empty());
}
