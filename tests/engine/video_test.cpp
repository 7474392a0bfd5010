// Videos in forms, played by the real engine: what the screen shows, what the scripts hear back,
// and the log of a widget whose video or subtitles are missing.
#include "support/colour_levels.h"
#include "support/engine_run.h"
#include "support/log_lines.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using qaxtest::Screenshot;

namespace {

// A game of one script with the sample clips under Data/videos.
void WriteVideoGame(EngineRun& run, const std::string& script) {
    run.WriteGame(script);
    std::filesystem::create_directories(run.DataFolder() / "videos");
    for (const char* file : {"bands.ogg", "grey.ogg", "bands.srt"})
        std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data/videos" / file,
                                   run.DataFolder() / "videos" / file);
}

// The grey level of frame k of the grey clip: luma 16 + 28 k through the integer conversion.
std::uint32_t Grey(int frame) {
    const std::uint32_t v = static_cast<std::uint32_t>(298 * 28 * frame + 128) >> 8;
    return v << 16 | v << 8 | v;
}

TEST(EngineVideo, AClipIsShownUprightAndScaledOverTheScreen) {
    EngineRun run;
    WriteVideoGame(run, R"(object main = null;
object video = null;
shoot(c)
{
  saveScreenToFile("bands.png", 0, 0, 1024, 768);
  print("playing " + video.isplaying());
  print("found " + main.findsubobject("clip").getClassName());
  video.changeanimation("videos\\grey.ogg", true);
  print("changed");
  createTimedCall("done", 300, true).start();
}
done(c)
{
  exit(0);
}
init()
{
  setBackgroundColor(0, 1, 0);
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  video = main.createanimation("clip", "VIDEOS\\BANDS.OGG", 0, 0, 1024, 768, false, true, false, 0, false);
  print("made " + video.getClassName());
  createTimedCall("shoot", 600, true).start();
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    EXPECT_TRUE(qaxtest::LogHas(r.log, "made game::CScriptFormAnimation"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "found game::CScriptFormAnimation"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "playing true"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "changed"));
    EXPECT_EQ(qaxtest::LinesStartingWith(r.log, "graphic::CAnimatedTexture"), std::vector<std::string>{});
    // 320 x 240 stretched 3.2 times: the red upper half over the upper half of the screen (the
    // frame conversion stays within one level of the exact colours).
    Screenshot shot(run.DataFolder() / "bands.png");
    ASSERT_EQ(shot.Width(), 1024u) << qaxtest::CrashText(run);
    ASSERT_EQ(shot.Height(), 768u);
    EXPECT_LE(qaxtest::LevelDistance(shot.Rgb(512, 100), 0xFF0000u), 1);
    EXPECT_LE(qaxtest::LevelDistance(shot.Rgb(512, 668), 0x0000FFu), 1);
    EXPECT_LE(qaxtest::LevelDistance(shot.Rgb(3, 3), 0xFF0000u), 1);
    EXPECT_LE(qaxtest::LevelDistance(shot.Rgb(1020, 300), 0xFF0000u), 1);
    EXPECT_LE(qaxtest::LevelDistance(shot.Rgb(3, 470), 0x0000FFu), 1);
    EXPECT_LE(qaxtest::LevelDistance(shot.Rgb(1020, 764), 0x0000FFu), 1);
}

TEST(EngineVideo, ThePlayFlagDecidesWhatTheEndOfTheClipDoes) {
    EngineRun run;
    // Left the clip without the play flag, right with it; both poll their end when asked.
    WriteVideoGame(run, R"(object main = null;
object held = null;
object running = null;
first(c)
{
  saveScreenToFile("first.png", 0, 0, 1024, 768);
  print("held " + held.isplaying());
  held.stepframes(3);
  createTimedCall("stepped", 200, true).start();
}
stepped(c)
{
  saveScreenToFile("stepped.png", 0, 0, 1024, 768);
  print("after steps " + held.isplaying());
  held.seek(0.2);
  held.play();
  print("play " + held.isplaying());
  createTimedCall("ended", 1500, true).start();
}
ended(c)
{
  saveScreenToFile("ended.png", 0, 0, 1024, 768);
  print("held at end " + held.isplaying());
  print("running at end " + running.isplaying());
  held.stop();
  createTimedCall("stopped", 500, true).start();
}
stopped(c)
{
  saveScreenToFile("stopped.png", 0, 0, 1024, 768);
  print("stopped " + held.isplaying());
  exit(0);
}
init()
{
  setBackgroundColor(0, 0, 1);
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  held = main.createanimation("held", "videos\\grey.ogg", 0, 0, 512, 768, false, false, false, 0, true);
  running = main.createanimation("running", "videos\\grey.ogg", 512, 0, 512, 768, false, true, false, 0, true);
  createTimedCall("first", 500, true).start();
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    EXPECT_EQ(qaxtest::OnlyLines(r.log, {"held false", "held true", "after steps false", "after steps true",
                                         "play true", "play false", "held at end false", "held at end true",
                                         "running at end true", "running at end false", "stopped false",
                                         "stopped true"}),
              (std::vector<std::string>{"held false", "after steps false", "play true", "held at end false",
                                        "running at end true", "stopped false"}));
    struct Shot {
        const char* file;
        std::uint32_t left, right;
    };
    // The clip without the play flag: its first frame, three steps on, then played to its last
    // frame and stopped back to its first. The other ran to its end and stays there.
    for (const Shot& s : {Shot{"first.png", Grey(0), 0}, Shot{"stepped.png", Grey(3), 0},
                          Shot{"ended.png", Grey(7), Grey(7)}, Shot{"stopped.png", Grey(0), Grey(7)}}) {
        Screenshot shot(run.DataFolder() / s.file);
        ASSERT_EQ(shot.Width(), 1024u) << s.file << qaxtest::CrashText(run);
        EXPECT_EQ(shot.Rgb(256, 384), s.left) << s.file;
        if (s.right != 0) {
            EXPECT_EQ(shot.Rgb(768, 384), s.right) << s.file;
        }
    }
}

TEST(EngineVideo, SubtitlesFollowTheFramesSteppedThrough) {
    EngineRun run;
    WriteVideoGame(run, R"(object main = null;
object video = null;
int steps = 0;
frame()
{
  if (video.isplaying())
  {
    return;
  }
  object label = video.findsubobject("subtitle");
  if (label == null)
  {
    return;
  }
  print("frame " + steps + " [" + label.text + "]");
  steps++;
  if (steps == 20)
  {
    exit(0);
  }
  video.stepframes(1);
}
init()
{
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  video = main.createanimation("clip", "videos\\bands.ogg", 0, 0, 1024, 768, false, false, false, 0, true,
                               "videos\\bands.srt");
  createObject("CFrameCall", "frame").start();
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    // Every frame 100 ms on; the cues run 0-500 (shown from the first frame), 500-1000 and
    // 1200-1800. The label's word wrap starts each line after a break with a space.
    std::vector<std::string> expected;
    for (int frame = 0; frame < 20; ++frame) {
        const std::string at = "frame " + std::to_string(frame) + " [";
        if (frame < 5)
            expected.push_back(at + "Red above]");
        else if (frame > 5 && frame < 10)
            expected.push_back(at + "Blue below]");
        else if (frame >= 12 && frame < 18)
            expected.insert(expected.end(), {at + "Two lines", " ", " of text]"});
        else
            expected.push_back(at + "]");
    }
    std::vector<std::string> shown = qaxtest::LinesFrom(r.log, "frame 0 [Red above]");
    ASSERT_GE(shown.size(), expected.size()) << qaxtest::CrashText(run);
    shown.resize(expected.size());
    EXPECT_EQ(shown, expected);
}

TEST(EngineVideo, AMissingVideoOrSubtitleFileLeavesAWidgetAndThePassGoesOn) {
    EngineRun run;
    WriteVideoGame(run, R"(init()
{
  object f = createForm("f", "", "", "", 0, 0, 1024, 768);
  print("start");
  object gone = f.createanimation("gone", "videos\\Missing.ogg", 0, 0, 100, 100, false, true, false, 0, true);
  print("gone playing " + gone.isplaying());
  object plain = f.createanimation("plain", "videos\\bands.ogg", 0, 0, 100, 100, false, true, false, 0, true,
                                   "videos\\nothere.srt");
  print("plain playing " + plain.isplaying());
  gone.changeanimation("videos\\bands.ogg", true);
  print("gone changed " + gone.isplaying());
  f.createanimation("few", "videos\\bands.ogg", 0, 0, 1, 1, false, true, false, 0);
}
)");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    // The last call's error ends the pass: the log is kept as a crash copy.
    ASSERT_FALSE(run.CrashCopies().empty()) << run.ReadFile("console.txt");
    const std::vector<std::string> log = EngineRun::StripStamps(run.ReadFile(run.CrashCopies()[0]));
    std::vector<std::string> from = qaxtest::LinesFrom(log, "start");
    ASSERT_GE(from.size(), 9u) << qaxtest::CrashText(run);
    from.resize(9);
    EXPECT_EQ(
        from,
        (std::vector<std::string>{
            "start",
            "graphic::CAnimatedTexture::CreateSourceFilter - video file to be opened doesn't exist: "
            "videos\\missing.ogg",
            "CFormObjectAnimation::Init - errors during initialization of AnimationTexture: "
            "videos\\Missing.ogg",
            "CFormObjectAnimation::Init - AnimationTexture->AnimatedTextureRenderer is NULL",
            "gone playing false",
            // Without its subtitles the clip plays, and the pass goes on.
            "CFileSystem::OpenFile::File not found. videos\\nothere.srt",
            "plain playing true",
            "gone changed true",
            "Invalid parameter count for method CScriptFormBase.createAnimation needed:11 or 12 found:10",
        }));
}

// The sample settings name a font the sample data ships, so a cue is drawn: white words over the
// grey clip in the subtitle band, and nothing above it.
TEST(EngineVideo, ASubtitleCueIsDrawnInTheSampleFont) {
    EngineRun run;
    WriteVideoGame(run, R"(object video = null;
int shown = 0;
frame()
{
  object label = video.findsubobject("subtitle");
  if (label == null)
  {
    return;
  }
  if (label.text == "")
  {
    return;
  }
  shown++;
  if (shown == 5)
  {
    saveScreenToFile("cue.png", 0, 0, 1024, 768);
  }
  if (shown == 6)
  {
    print("cue [" + label.text + "]");
    exit(0);
  }
}
init()
{
  object main = createForm("main", "", "", "", 0, 0, 1024, 768);
  createGlobalVariable("main", main);
  video = main.createanimation("clip", "videos\\grey.ogg", 0, 0, 1024, 768, false, false, false, 0, true,
                               "videos\\words.srt");
  createObject("CFrameCall", "frame").start();
}
)");
    run.WriteData("videos/words.srt", "1\n00:00:00,000 --> 00:00:05,000\nWORDS WORDS WORDS\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    EXPECT_TRUE(qaxtest::LogHas(r.log, "cue [WORDS WORDS WORDS]")) << qaxtest::CrashText(run);
    for (const std::string& line :
         qaxtest::LinesStartingWith(r.log, "CFileSystem::OpenFile::File not found."))
        EXPECT_EQ(line.find(".vfn"), std::string::npos) << line;
    Screenshot shot(run.DataFolder() / "cue.png");
    ASSERT_EQ(shot.Width(), 1024u) << qaxtest::CrashText(run);
    ASSERT_EQ(shot.Height(), 768u);
    const std::uint32_t grey = Grey(0);
    auto differing = [&](unsigned top, unsigned bottom) {
        int count = 0;
        for (unsigned y = top; y < bottom; ++y)
            for (unsigned x = 0; x < 1024; ++x)
                count += shot.Rgb(x, y) != grey;
        return count;
    };
    EXPECT_EQ(shot.Rgb(512, 300), grey);
    EXPECT_EQ(differing(300, 540), 0);
    EXPECT_GT(differing(540, 640), 100);
}

} // namespace
