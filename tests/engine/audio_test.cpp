// Sound in the running engine: OpenAL Soft writes its mix to a wave file, which the tests measure.
#include "ogg_writer.h"
#include "platform/sound/wave_fixture.h"
#include "support/engine_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using soundtest::Db;
using soundtest::Mix;

namespace {

// A file that cannot be opened gives an empty string and no error, so a missing sample only shows
// up later, when the test finds no sound to measure.
std::string ReadBinary(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A game whose sound goes to "mix.wav" in the run's folder (or, with a driver that does not
// exist, nowhere).
void WriteGame(EngineRun& run, const std::string& script, bool silent = false) {
    // The files have to be in the run's folder before the engine starts. Tests that need more
    // files or a changed configuration write them between this call and the run.
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", script);
    run.WriteData("sounds/tone.wav",
                  ReadBinary(std::filesystem::path(QAX_SOURCE_DIR) / "data/sounds/tone.wav"), true);
    std::ofstream conf(run.Folder() / "alsoft.conf");
    if (silent)
        conf << "[general]\ndrivers = nosuchdriver\n";
    else
        conf << "[general]\ndrivers = wave\n[wave]\nfile = " << (run.Folder() / "mix.wav").string() << "\n";
    // Closing flushes the text to disk, so the engine finds the whole file when it starts.
    conf.close();
    // OpenAL Soft takes its configuration file from this variable. It is set in the test's own
    // environment, so whoever starts the engine must unset it afterwards: RunGame does, and tests
    // that call RunWithInput do it themselves.
    setenv("ALSOFT_CONF", (run.Folder() / "alsoft.conf").c_str(), 1);
}

// Runs the game for at most 90 seconds, then drops the variable so that a later test in the same
// process does not read a configuration from this run's folder.
EngineResult RunGame(EngineRun& run) {
    EngineResult r = run.Run({}, std::chrono::seconds(90));
    unsetenv("ALSOFT_CONF");
    return r;
}

// The mix, and the frames of a window in seconds after the first sound.
struct Recording {
    Mix mix;
    // Frame of the first sound, and zero of the time scale used by the methods below. Counting
    // from here keeps the engine's start-up time out of the measurements.
    std::size_t onset = 0;
    // Turns seconds after the first sound into an absolute frame, dropping any fraction: at 44100
    // frames a second, At(0.5) is onset + 22050. The result can lie past the end of the mix, so
    // tests compare it with Frames() before they measure.
    std::size_t At(double seconds) const { return onset + static_cast<std::size_t>(seconds * mix.rate); }
    double Level(double from, double to) const { return mix.Level(At(from), At(to)); }
    double Left(double from, double to) const { return mix.Rms(0, At(from), At(to)); }
    double Right(double from, double to) const { return mix.Rms(1, At(from), At(to)); }
};

// Call this only after the run has ended, when the wave file is complete. A silent run has no mix
// to read.
Recording Record(EngineRun& run) {
    Recording r;
    r.mix = soundtest::ReadMix(run.ReadFile("mix.wav"));
    r.onset = r.mix.Onset();
    return r;
}

// Milliseconds since start of the first log line that holds the text; -1 when none does.
long StampOf(const std::string& log, const std::string& text) {
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // A line that holds the text but does not begin with a stamp is passed over as well, and
        // the search goes on.
        if (line.find(text) == std::string::npos)
            continue;
        unsigned h = 0, m = 0, s = 0, ms = 0;
        // All four numbers must be read for the stamp to count. For example, "[00:01:02.345]"
        // gives ((0 * 60 + 1) * 60 + 2) * 1000 + 345 = 62345.
        if (std::sscanf(line.c_str(), "[%u:%u:%u.%u]", &h, &m, &s, &ms) == 4)
            return ((long(h) * 60 + m) * 60 + s) * 1000 + ms;
    }
    return -1;
}

// The script changes one thing at each whole second while the tone repeats without end. Each
// window runs from 0.3 to 0.8 of its second, which leaves room on both sides for a timed call that
// fires a little late or early.
TEST(EngineAudio, AToneIsHeardAtItsFrequencyAndVolumesScaleIt) {
    EngineRun run;
    WriteGame(run, "object player;\nobject tone;\n"
                   "half(c)\n{\n  player.volume = 0.5;\n}\n"
                   "quarter(c)\n{\n  player.volume = 0.25;\n}\n"
                   "soft(c)\n{\n  player.volume = 1.0;\n  tone.setvolume(0.9);\n}\n"
                   "quiet(c)\n{\n  tone.stop();\n  print(\"stopped\");\n}\n"
                   "done(c)\n{\n  exit(0);\n}\n"
                   "init()\n{\n  player = createObject(\"CAudioPlayer\");\n"
                   "  tone = createObject(\"CAudioSound\");\n  tone.file = \"sounds/tone.wav\";\n"
                   "  tone.repeats = -1;\n  tone.play();\n"
                   "  createTimedCall(\"half\", 1000, true).start();\n"
                   "  createTimedCall(\"quarter\", 2000, true).start();\n"
                   "  createTimedCall(\"soft\", 3000, true).start();\n"
                   "  createTimedCall(\"quiet\", 4000, true).start();\n"
                   "  createTimedCall(\"done\", 5000, true).start();\n}\n");
    EngineResult result = RunGame(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << run.ReadFile("console.txt") << result.stderrText;
    Recording r = Record(run);
    // The last window ends at 4.8 seconds and the script exits at 5, so a shorter mix means the
    // run was cut off and the levels below would mean nothing.
    ASSERT_GT(r.mix.Frames(), r.At(4.8)) << "mix of " << r.mix.Frames() << " frames";
    EXPECT_NEAR(r.mix.Frequency(r.mix.rate, r.At(0.3), r.At(0.8)), 1000, 2);
    const double full = r.Level(0.3, 0.8);
    // A centred tone of amplitude 0.5 at full volume, neither amplified nor lost.
    EXPECT_GT(full, 0.15);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The band leaves room for a
    // panning loss of 3 dB (0.25) but not for a doubled signal (0.71).
    EXPECT_LT(full, 0.5);
    // Player volume 0.5 is expected to cut the amplitude to a tenth. The next check compares with
    // this window and not with full, so at 0.25 the tone is 30 dB below full.
    EXPECT_NEAR(Db(r.Level(1.3, 1.8) / full), -20, 0.5);
    EXPECT_NEAR(Db(r.Level(2.3, 2.8) / r.Level(1.3, 1.8)), -10, 0.5); // player volume 0.5 to 0.25
    EXPECT_NEAR(Db(r.Level(3.3, 3.8) / full), -10, 0.5);              // sound volume 1.0 to 0.9
    EXPECT_LT(r.Level(4.3, 4.8), 1e-4);                               // silence after stop
    // The shutdown lets the last notifications drain for half a second.
    const std::string log = run.ReadFile("console.txt");
    // Both stamps come from the same log, so their difference is the length of the wait.
    long waiting = StampOf(log, "Waiting for sounds to stop playing");
    long done = StampOf(log, "Done waiting for messages.");
    ASSERT_GE(waiting, 0) << log;
    // The limit is 50 ms short of the half second to allow for timing jitter. A missing "Done"
    // line gives -1 and fails here too, since waiting is known to be at least 0.
    EXPECT_GE(done - waiting, 450) << log;
}

TEST(EngineAudio, MusicStreamsLoopsAndStops) {
    EngineRun run;
    WriteGame(run, "object player;\nobject loop;\nobject music;\n"
                   "ended(m)\n{\n  print(\"loop music ended\");\n}\n"
                   "startLong(c)\n{\n  music.play();\n}\n"
                   "stopLong(c)\n{\n  music.stop();\n  print(\"music stopped\");\n}\n"
                   "done(c)\n{\n  exit(0);\n}\n"
                   "init()\n{\n  player = createObject(\"CAudioPlayer\");\n"
                   "  loop = createObject(\"CMusic\");\n  loop.file = \"music/loop.ogg\";\n"
                   "  loop.repeats = 2;\n  loop.register(11, \"ended\");\n  loop.play();\n"
                   "  music = createObject(\"CMusic\");\n  music.file = \"music/long.ogg\";\n"
                   "  createTimedCall(\"startLong\", 3500, true).start();\n"
                   "  createTimedCall(\"stopLong\", 4500, true).start();\n"
                   "  createTimedCall(\"done\", 5500, true).start();\n}\n");
    // Encodes a stereo sine with the same samples in both channels, as the callback ignores the
    // channel number. One second makes 44100 frames, and at 500 Hz that is 500 whole cycles, so
    // the end of the loop meets its start in phase.
    auto tone = [](double hz, double seconds) {
        return oggwriter::Encode(
            2, 44100, static_cast<std::uint32_t>(seconds * 44100),
            [hz](std::uint32_t i, int) { return 0.5 * std::sin(2 * M_PI * hz * i / 44100); });
    };
    // The two pieces differ in pitch, so the frequency checks also tell which of them is playing.
    run.WriteData("music/loop.ogg", tone(500, 1.0), true);
    run.WriteData("music/long.ogg", tone(1000, 3.0), true);
    EngineResult result = RunGame(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << run.ReadFile("console.txt") << result.stderrText;
    Recording r = Record(run);
    ASSERT_GT(r.mix.Frames(), r.At(5.2));
    for (double t : {0.3, 1.3, 2.3}) { // the piece, then its loop twice from its start
        EXPECT_GT(r.Level(t, t + 0.4), 0.1) << t;
        EXPECT_NEAR(r.mix.Frequency(r.mix.rate, r.At(t), r.At(t + 0.4)), 500, 2) << t;
    }
    // The gap between the end of the third pass and the start of the long piece: a fourth pass
    // would be heard here.
    EXPECT_LT(r.Level(3.1, 3.4), 1e-4);
    EXPECT_GT(r.Level(3.8, 4.3), 0.1);
    EXPECT_NEAR(r.mix.Frequency(r.mix.rate, r.At(3.8), r.At(4.3)), 1000, 2);
    EXPECT_LT(r.Level(4.8, 5.2), 1e-4);
    // Counts the lines instead of only looking for one, because the end must be reported once
    // after all passes and not after each of them.
    int ends = 0;
    for (const std::string& l : result.log)
        ends += l == "loop music ended";
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(qaxtest::LogHas(result.log, "music stopped"));
}

TEST(EngineAudio, ThreeDimensionalSoundFollowsDistanceSideAndTheListenersAngle) {
    EngineRun run;
    WriteGame(run, "object player;\nobject s;\n"
                   "far(c)\n{\n  s.z = 5;\n  player.update();\n}\n"
                   "right(c)\n{\n  s.x = 10;\n  s.z = 0;\n}\n"
                   "applyRight(c)\n{\n  player.update();\n}\n"
                   "left(c)\n{\n  s.x = -10;\n  player.update();\n}\n"
                   "turn(c)\n{\n  player.angle = 1.5707963;\n  player.update();\n}\n"
                   "done(c)\n{\n  exit(0);\n}\n"
                   "init()\n{\n  player = createObject(\"CAudioPlayer\");\n"
                   "  s = createObject(\"CAudio3DSound\");\n  s.file = \"sounds/tone.wav\";\n"
                   "  s.repeats = -1;\n  s.z = 1;\n  s.play();\n"
                   "  createTimedCall(\"far\", 1000, true).start();\n"
                   "  createTimedCall(\"right\", 2000, true).start();\n"
                   "  createTimedCall(\"applyRight\", 2500, true).start();\n"
                   "  createTimedCall(\"left\", 3500, true).start();\n"
                   "  createTimedCall(\"turn\", 4500, true).start();\n"
                   "  createTimedCall(\"done\", 5500, true).start();\n}\n");
    EngineResult result = RunGame(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << run.ReadFile("console.txt") << result.stderrText;
    Recording r = Record(run);
    ASSERT_GT(r.mix.Frames(), r.At(5.3));
    const double near = r.Level(0.3, 0.8);
    const double far = r.Level(1.3, 1.8);
    // The inverse distance model gives 1 / (1 + 1.5 * (5 - 1)) = 1/7 at distance 5 and 1 at
    // distance 1, a drop of about 16.9 dB.
    EXPECT_NEAR(Db(far / near), Db(1.0 / 7.0), 0.5); // rolloff 1.5 from distance 1 to 5
    // Moved to the right, but not heard there before "update".
    EXPECT_NEAR(Db(r.Level(2.1, 2.4) / far), 0, 0.5);
    // The sound is still straight ahead as far as the listener knows, so both channels must agree
    // to within a tenth of the level.
    EXPECT_NEAR(r.Left(2.1, 2.4), r.Right(2.1, 2.4), 0.1 * far);
    // Comparing the channels with each other keeps the check independent of the loss from the
    // greater distance of 10.
    EXPECT_GT(r.Right(2.7, 3.3), 3 * r.Left(2.7, 3.3));
    // The same sound mirrored to x = -10. It stays there for the next check, so the swap of sides
    // there comes from the listener's angle alone.
    EXPECT_GT(r.Left(3.7, 4.3), 3 * r.Right(3.7, 4.3));
    EXPECT_GT(r.Right(4.7, 5.3), 3 * r.Left(4.7, 5.3)); // the listener turned to face -z
}

// No mix is written in this run, so the checks rest on the log. The script still creates music,
// plays it and asks for its volume, and none of these calls may stop it from reaching exit(0).
TEST(EngineAudio, WithoutASoundDeviceTheGameRunsSilent) {
    EngineRun run;
    WriteGame(run,
              "init()\n{\n  object player = createObject(\"CAudioPlayer\");\n"
              "  createGlobalVariable(\"player\", player);\n"
              "  object m = createObject(\"CMusic\");\n  print(m.getClassName());\n  m.play();\n"
              "  print(\"volume \" + m.getvolume());\n  exit(0);\n}\n",
              true);
    EngineResult result = RunGame(run);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(result.log, "Error initializing audio. Continuing silent."));
    // The class name the script sees shows that CMusic is replaced by a silent object that still
    // answers the script's calls.
    EXPECT_TRUE(qaxtest::LogHas(result.log, "game::CDumbSound"));
    EXPECT_TRUE(qaxtest::LogHas(result.log, "volume 1"));
    const std::string log = run.ReadFile("console.txt");
    // The shutdown waits its half second even when there is no device.
    EXPECT_GE(StampOf(log, "Done waiting for messages.") - StampOf(log, "Waiting for sounds to stop playing"),
              450)
        << log;
}

// The script never creates a CAudioPlayer, so what is heard comes from the form's animation alone.
// Exit comes at 2.5 seconds, after the two-second track has ended.
TEST(EngineAudio, AVideosSoundTrackIsHeardWithoutAnAudioPlayer) {
    EngineRun run;
    // The form lives in a global: a script form object deletes its form when it goes.
    WriteGame(run,
              "object f = null;\ndone(c)\n{\n  exit(0);\n}\n"
              "init()\n{\n  f = createForm(\"f\", \"\", \"\", \"\", 0, 0, 1024, 768);\n"
              "  f.createanimation(\"clip\", \"videos\\\\tone.ogg\", 0, 0, 320, 240, false, true, false, 0, "
              "false);\n"
              "  createTimedCall(\"done\", 2500, true).start();\n}\n");
    run.WriteData("videos/tone.ogg",
                  ReadBinary(std::filesystem::path(QAX_SOURCE_DIR) / "data/videos/tone.ogg"), true);
    EngineResult result = RunGame(run);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << run.ReadFile("console.txt") << result.stderrText;
    Recording r = Record(run);
    ASSERT_GT(r.mix.Frames(), r.At(1.6)) << "mix of " << r.mix.Frames() << " frames";
    EXPECT_NEAR(r.mix.Frequency(r.mix.rate, r.At(0.2), r.At(1.6)), 1000, 2);
    // The track's amplitude 0.5 at unity gain: the game's master volume is not applied.
    const double level = r.Level(0.2, 1.6);
    EXPECT_GT(level, 0.15);
    EXPECT_LT(level, 0.5);
    // Two seconds of sound, then silence.
    EXPECT_LT(r.Level(2.1, 2.3), 1e-4);
}

TEST(EngineAudio, AButtonClicksAtTheClickSoundVolume) {
    EngineRun run;
    WriteGame(run, R"(object player;
object tone;
object main;
onb(name)
{
  print("click " + name);
}
done(c)
{
  exit(0);
}
init()
{
  player = createObject("CAudioPlayer");
  tone = createObject("CAudioSound");
  tone.file = "sounds\\tone.wav";
  tone.play();
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  main.creategraphicbutton("b", "", "", 100, 100, 300, 200, "main", "onb");
  createTimedCall("done", 3500, true).start();
}
)");
    // The tone is every button's click sound, at ClickSoundVolume 90: 10 dB below the tone
    // played at full volume before it.
    std::string config = EngineRun::StandardConfig();
    // Each entry is searched for first and must be found. Otherwise a change in the standard
    // configuration would leave the text as it was, and the test would measure the wrong click.
    for (auto [from, to] :
         {std::pair<std::string, std::string>{"ClickSoundVolume=100", "ClickSoundVolume=90"},
          {"DefaultClickSound=sounds\\click.wav", "DefaultClickSound=sounds\\tone.wav"}}) {
        const std::size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
    }
    // Written after WriteGame, which puts the standard configuration in place, so that the edited
    // text is the one in force.
    run.WriteData("qax-qv.ini", config);
    // The first move is far larger than the screen and drives the pointer to the top left corner
    // wherever it was, so the second lands on the button. The press comes at 1500 ms, when the
    // tone played by the script is over.
    EngineResult result = qaxtest::RunWithInput(
        run, "0 move -100000 -100000\n10 move 200 200\n1500 button 0 down\n1550 button 0 up\n");
    unsetenv("ALSOFT_CONF");
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << run.ReadFile("console.txt") << result.stderrText;
    EXPECT_TRUE(qaxtest::LogHas(result.log, "click b"));
    Recording r = Record(run);
    const double full = r.Level(0.2, 0.8);
    // This level is the divisor of the last check, so the test stops here if the tone was not
    // heard.
    ASSERT_GT(full, 0.15) << "mix of " << r.mix.Frames() << " frames";
    // The click starts with the press, after the tone ended.
    const std::size_t click = r.mix.Onset(1e-3f, r.At(1.1));
    ASSERT_LT(click + 44100, r.mix.Frames()) << "no click heard";
    // At 44100 frames a second the window runs from 0.2 to 0.8 seconds after the click begins, the
    // same part of the tone that was measured at full volume.
    EXPECT_NEAR(r.mix.Frequency(r.mix.rate, click + 8820, click + 35280), 1000, 2);
    EXPECT_NEAR(Db(r.mix.Level(click + 8820, click + 35280) / full), -10, 0.5);
}

// With the mouse events sent to the scripts only, a form button hears no click while the script's
// press and relative-motion commands still run, and a sound's start notification, which is no
// mouse event, still reaches its start function.
TEST(EngineAudio, MouseEventsToScriptsOnlyLeaveTheSoundsNotificationsAlone) {
    EngineRun run;
    // The switch to scripts only is made before the tone is played, so its start notification has
    // to pass while the filter is already on. The move function prints only once, however many
    // movements arrive.
    WriteGame(run, R"(object player;
object tone;
object main;
bool moved = false;
started(s)
{
  print("started");
}
onb(name)
{
  print("click " + name);
}
press(b)
{
  print("press " + b);
}
move(dx, dy)
{
  if (!moved)
  {
    print("moved");
  }
  moved = true;
}
done(c)
{
  exit(0);
}
init()
{
  player = createObject("CAudioPlayer");
  main = createForm("main", "", "", "", 0, 0, 1024, 768);
  main.creategraphicbutton("b", "", "", 100, 100, 300, 200, "main", "onb");
  registerMouseButtonPress("press");
  registerMouseRelMove("move");
  tone = createObject("CAudioSound");
  tone.file = "sounds\\tone.wav";
  tone.register(10, "started");
  sendMouseEventsToScriptsOnly(true);
  tone.play();
  createTimedCall("done", 2500, true).start();
}
)");
    // The button's click sound.
    run.WriteData("sounds/click.wav",
                  ReadBinary(std::filesystem::path(QAX_SOURCE_DIR) / "data/sounds/click.wav"), true);
    // The same input as in the button test above, where it does produce "click b", so the absence
    // of that line below is due to the switch and not to a missed button.
    EngineResult result = qaxtest::RunWithInput(
        run, "0 move -100000 -100000\n10 move 200 200\n1500 button 0 down\n1550 button 0 up\n");
    unsetenv("ALSOFT_CONF");
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << qaxtest::CrashText(run) << result.stderrText;
    // Button 0 of the input reaches the script's press function as 1.
    for (const char* heard : {"started", "moved", "press 1"})
        EXPECT_TRUE(qaxtest::LogHas(result.log, heard)) << heard << "\n" << run.ReadFile("console.txt");
    EXPECT_FALSE(qaxtest::LogHas(result.log, "click b")) << run.ReadFile("console.txt");
}

} // namespace
