/*
 * Drives the audio classes from script text: a script creates the player and two sounds as
 * globals, and the tests evaluate expressions on them and compare results, errors and printed
 * lines. Registered script functions print a line when their event is handled, so the lines show
 * the order of dispatch. Rendering produces the events, and a pump, ProcessMessages or the frame
 * hook hands them to the scripts. The class rows must be registered before the script runs, since
 * init() creates the objects by class name.
 */
#include "audio_fixture.h"

#include "ogg_writer.h"
#include "services/game_scripts.h"

#include <cmath>

using namespace audiotest;

namespace {

scripts::CScriptObject* MakeLoopbackPlayer(const std::string& init) {
    return new game::CAudioPlayer(init, plat::sound::DeviceKind::Loopback);
}

scripts::CScriptObject* MakeSilentPlayer(const std::string& init) {
    return new game::CAudioPlayer(init, plat::sound::DeviceKind::Unavailable);
}

// The audio's rows with a player on the loopback device (or on none).
void RegisterClasses(bool silent) {
    // Both variants use the same class names, so the scripts stay unchanged and the CAudioPlayer
    // row alone decides the device.
    const game::CreatableClass rows[] = {
        {"CAudioPlayer", silent ? &MakeSilentPlayer : &MakeLoopbackPlayer},
        {"CAudioSound", &game::MakeAudioSound},
        {"CMusic", &game::MakeMusic},
        {"CAudio3DSound", &game::MakeAudio3DSound},
    };
    game::g_classTable->Register(rows);
}

// m and s3 start as plain script objects so that later assignments find an existing global.
// pumpAgain re-enters the message handling from inside a handler, and fail prints before it
// divides by zero, which shows that it ran.
const std::string kScript = R"(onStart(s) { out("start " + s.file); }
onEnd(s) { out("end " + s.file); }
onLoop(s) { out("loop " + s.file); }
pumpAgain(s) { out("pumping"); getGlobalVariable("player").processmessages(); }
fail(s) { out("failing"); int zero = 0; out(1 / zero); }
init() {
  createGlobalVariable("player", createObject("CAudioPlayer"));
  createGlobalVariable("a", createObject("CAudioSound"));
  createGlobalVariable("b", createObject("CAudioSound"));
  createGlobalVariable("m", createObject("CScriptObject"));
  createGlobalVariable("s3", createObject("CScriptObject"));
}
)";

class ScriptClassesTest : public AudioTest {
protected:
    // A script error fails the test but does not end it; the returned <error> makes a comparison
    // on the result fail as well.
    std::string Eval(const std::string& e) {
        try {
            return m_scripts.Eval(e);
        } catch (const COurException& x) {
            ADD_FAILURE() << e << ": " << x.GetMessage();
            return "<error>";
        }
    }
    std::string Error(const std::string& e) { return m_scripts.EvalError(e); }
    std::vector<std::string>& Lines() { return m_scripts.Lines(); }
    // Pass registered = true when the test has registered the classes itself. The files are
    // assigned after the script has run, because a and b do not exist before, and are left out
    // when the test has not put a.wav in place.
    void Run(bool silent = false, bool registered = false) {
        if (!registered)
            RegisterClasses(silent);
        try {
            m_scripts.runner.Run(kScript);
        } catch (const COurException& x) {
            ADD_FAILURE() << x.GetMessage();
        }
        if (m_data.Fs().FileExists("a.wav")) {
            Eval("a.file = \"a.wav\"");
            Eval("b.file = \"a.wav\"");
        }
    }
    test::GameScripts m_scripts;
};

} // namespace

// Events 10, 11 and 12 are start, end and loop; 9 and 13 lie just outside and are refused. Both
// sounds use a.wav, yet b's registration must survive a's playbacks unfired.
TEST_F(ScriptClassesTest, AFunctionRegisteredForAnEventIsCalledOnceForItsOwnSound) {
    m_data.Put("a.wav", soundtest::Tone(440, 0.1));
    Run();
    Eval("a.register(10, \"onStart\")");
    Eval("b.register(10, \"onStart\")");
    Eval("a.register(11, \"onEnd\")");
    Eval("a.play()");
    Play(0.3);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"start a.wav", "end a.wav"}));
    Eval("a.play()");
    Play(0.3);
    EXPECT_EQ(Lines().size(), 2u); // each registration fires once
    Eval("b.play()");
    Play(0.3);
    EXPECT_EQ(Lines().back(), "start a.wav"); // b's own start
    EXPECT_EQ(Error("a.register(13, \"onEnd\")"), "Wrong event number.");
    EXPECT_EQ(Error("a.unregister(9)"), "Wrong event number.");
    EXPECT_EQ(Error("a.register(12, \"nothing\")"), "Command not found nothing");
}

TEST_F(ScriptClassesTest, AHandlerThatPumpsAgainLosesNoEvent) {
    m_data.Put("a.wav", soundtest::Tone(440, 0.05));
    Run();
    Eval("a.register(10, \"pumpAgain\")");
    Eval("a.register(11, \"onEnd\")");
    Eval("a.play()");
    Render(0.2); // start and end wait together
    // The nested processmessages() runs while the start is still being handled. The end must come
    // out once, whichever of the two calls delivers it.
    Pump();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"pumping", "end a.wav"}));
}

TEST_F(ScriptClassesTest, OnFrameHandlesTheNotificationsAsTheIdleStepDoes) {
    m_data.Put("a.wav", soundtest::Tone(440, 0.05));
    Run();
    game::SetAfterFrameCallsHook(&Audio::ProcessNotifications);
    Eval("a.register(11, \"onEnd\")");
    Eval("a.play()");
    Render(0.2);
    // Waits until no notification is pending in the performance, giving up after 2000 sleeps of at
    // least 1 ms. No handler may have run by then, because nothing has called onFrame() yet.
    for (int i = 0; i < 2000 && Performance().PendingNotificationCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(Lines().empty());
    Eval("onFrame()");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"end a.wav"}));
    // The hook is global and would stay set for the tests after this one.
    game::SetAfterFrameCallsHook(nullptr);
}

TEST_F(ScriptClassesTest, AHandlersErrorLeavesTheRestForTheNextStep) {
    m_data.Put("a.wav", soundtest::Tone(440, 0.05));
    Run();
    Eval("a.register(10, \"fail\")");
    Eval("a.register(11, \"onEnd\")");
    Eval("a.play()");
    Render(0.2);
    for (int i = 0; i < 2000 && Performance().PendingNotificationCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The exception leaves ProcessMessages with the end event unhandled. That event has to stay
    // queued, because the second call is expected to deliver it.
    EXPECT_THROW(Audio::g_audioPlayer->ProcessMessages(), scripts::CScriptException);
    Audio::g_audioPlayer->ProcessMessages();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"failing", "end a.wav"}));
}

TEST_F(ScriptClassesTest, SoundObjectsForwardToTheirEngineSounds) {
    m_data.Put("a.wav", soundtest::Tone(440, 1.0));
    Run();
    EXPECT_EQ(Eval("a.getvolume()"), "1");
    Eval("a.setvolume(2.0)");
    EXPECT_EQ(Eval("a.getvolume()"), "1");
    Eval("a.setvolume(0.5)");
    EXPECT_EQ(Eval("a.getvolume()"), "0.5");
    Eval("a.cont(5)"); // not a sound object: nothing
    EXPECT_EQ(Eval("player.whichplaying(a, b)"), "null");
    Eval("a.play()");
    EXPECT_EQ(Eval("player.whichplaying(b, 3, a) == a"), "true");
    EXPECT_EQ(Eval("player.whichplaying()"), "null");
    Eval("a.stopall()");
    Play(0.1);
    EXPECT_EQ(Eval("player.whichplaying(a)"), "null");
    EXPECT_EQ(Eval("a.getClassName()"), "\"game::CAudioSound\"");
}

TEST_F(ScriptClassesTest, ThePlayerKeepsFilesLoadedAndGivesBackOnlyWhatItKept) {
    m_data.Put("a.wav", soundtest::Tone(440, 0.1));
    Run();
    EXPECT_EQ(Eval("player.release(\"a.wav\")"), "true"); // never kept: nothing changes
    EXPECT_TRUE(Manager().isLoaded("a.wav"));
    Eval("player.addref(\"a.wav\")");
    Audio::CData* data = Audio::g_audioPlayer->GetManager()->getData("a.wav");
    EXPECT_EQ(data->GetRefCount(), 5); // cache, a, b, the player object, us
    data->Release();
    // A result of false means that a kept reference was given back, true that the player object
    // held none. The count goes from 5 to 4 with our own release and to 3 with this one; the
    // repeated release leaves it at 3.
    EXPECT_EQ(Eval("player.release(\"a.wav\")"), "false");
    EXPECT_EQ(Eval("player.release(\"a.wav\")"), "true");
    EXPECT_EQ(data->GetRefCount(), 3);
}

TEST_F(ScriptClassesTest, ThePlayerObjectDrivesTheListenerAndChecksItsArguments) {
    m_data.Put("a.wav", soundtest::Tone(440, 0.1));
    Run();
    Eval("player.x = 1");
    Eval("player.y = 2");
    Eval("player.z = 3");
    EXPECT_EQ(Audio::g_audioPlayer->GetListenerPos(), (plat::sound::Vector3{1, 2, 3}));
    Eval("player.volume = 0.5");
    EXPECT_FLOAT_EQ(Audio::g_audioPlayer->GetVolume(), 0.5f);
    EXPECT_EQ(Error("player.setorientation(1, createObject(\"C3DVector\"))"),
              "CAudioPlayer::setOrientation needs 2 C3DVectors");
    EXPECT_EQ(Error("player.setorientation(createObject(\"C3DVector\"))"),
              "Invalid parameter count for method game::CAudioPlayer.setorientation needed:2 found:1");
    EXPECT_EQ(Error("player.update()"), "<no error>");
}

TEST_F(ScriptClassesTest, AThreeDimensionalSoundObjectIsHeardWhereItIsAfterUpdate) {
    m_data.Put("long.wav", soundtest::Tone(1000, 2.0, 0.5, 44100, 2));
    Run();
    Eval("s3 = createObject(\"CAudio3DSound\")");
    Eval("s3.file = \"long.wav\"");
    Eval("s3.play()");
    Eval("s3.x = 10");
    soundtest::Mix before = Render(0.2);
    EXPECT_NEAR(before.Rms(0, 2000), before.Rms(1, 2000), 1e-3);
    Eval("player.update()");
    soundtest::Mix right = Render(0.2);
    EXPECT_GT(right.Rms(1, 2000), 3 * right.Rms(0, 2000));
    Eval("player.angle = " + std::to_string(M_PI / 2));
    Eval("player.update()");
    soundtest::Mix turned = Render(0.2);
    // At pi/2 the listener looks along -z, which puts +x on the left, so channel 0 is now the
    // louder one.
    EXPECT_GT(turned.Rms(0, 2000), 3 * turned.Rms(1, 2000));
}

TEST_F(ScriptClassesTest, MusicObjectsStreamTheirFileAndKeepTheOldOneOnAnError) {
    m_data.Put("music/piece.ogg", oggwriter::Encode(2, 44100, 22050, [](std::uint32_t i, int) {
                   return 0.5 * std::sin(2 * M_PI * 1000 * i / 44100);
               }));
    m_data.Put("music/bad.ogg", "not music");
    Run();
    Eval("m = createObject(\"CMusic\")");
    Eval("m.file = \"music/piece.ogg\"");
    // The engine data is taken from the C++ object behind the script value. The pointer stays good
    // after the failed assignment below because the music keeps its old data.
    Audio::CData* piece =
        dynamic_cast<game::CAudioSound*>(
            scripts::ValueHolder(scripts::EvaluateExpression("m", scripts::g_globalContext))->toObject())
            ->GetEngineSound()
            ->GetData();
    ASSERT_NE(dynamic_cast<Audio::CStreamedData*>(piece), nullptr);
    EXPECT_EQ(Error("m.file = \"music/bad.ogg\""), "Source stream is not a ogg vorbis file music/bad.ogg");
    Eval("m.repeats = 2");
    EXPECT_EQ(piece->getRepeats(), 2);
    Eval("m.register(12, \"onLoop\")");
    Eval("m.play()");
    soundtest::Mix mix = Play(1.2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"loop music/bad.ogg"})); // the property keeps the text
    // The piece has 22050 frames, so a tone between 24000 and 43000 comes from a repetition and
    // not from the first pass.
    EXPECT_GT(mix.Level(24000, 43000), 0.05);
}

TEST_F(ScriptClassesTest, WithoutAWorkingPlayerTheFactoriesMakeSilentSounds) {
    RegisterClasses(true);
    EXPECT_EQ(Eval("createObject(\"CAudioSound\").getClassName()"), "\"game::CDumbSound\""); // no player yet
    // The rows are already in place, so Run must not register them again. From here a player
    // exists but has no device, and the factories still give silent sounds.
    Run(true, true);
    EXPECT_EQ(g_console->GetLines().back(), "Error initializing audio. Continuing silent.");
    Eval("m = createObject(\"CMusic\")");
    EXPECT_EQ(Eval("m.getClassName()"), "\"game::CDumbSound\"");
    EXPECT_EQ(Eval("m.getvolume()"), "1");
    EXPECT_EQ(Eval("m.play()"), "null");
    EXPECT_EQ(Eval("m.x"), "0");
    EXPECT_EQ(Eval("player.release(\"x.wav\")"), "true");
    EXPECT_EQ(Eval("createObject(\"CAudio3DSound\").getClassName()"), "\"game::CDumbSound\"");
}
