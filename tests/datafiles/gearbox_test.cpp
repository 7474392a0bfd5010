// A gearbox running a character's state functions from a script each frame.
#include "anim_fixture.h"
#include "core/data_folder.h"
#include "datafiles/gearbox.h"
#include "datafiles/gearbox_faces.h"
#include "scripts/script_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using States::CGearbox;

namespace {

// A refused property change leaves the value with the caller, as an assignment does.
void SetRefused(scripts::CScriptObject* object, const std::string& name, scripts::CValue* value) {
    // Only the failing path releases the value. The bare throw passes the same exception on, so
    // that ErrorOf can read its message.
    try {
        object->setProperty(name, value);
    } catch (...) {
        scripts::g_valuePool->release(value);
        throw;
    }
}

// A function is found by character name, underscore and state name, and gets the gearbox and its
// animation face. The printed lines arrive in runner.lines, where the tests compare them. Setting
// "moving" twice, and "Moving" elsewhere, shows how flags treat repeats and case; getState(1) has
// a parameter too many on purpose and is reached only by the command "args".
const char* const kScript = R"(
soldier_init(gb, anim) {
    print("init " + gb.getState());
    anim.frame = 3;
    anim.anim = "walk";
    gb.setNewState("Walk");
}
soldier_walk(gb, anim) {
    string c = gb.getCommand();
    print("walk " + c);
    if (c == "stop") {
        gb.acceptCommand();
        gb.setNewState("idle");
    }
    anim.frame = 2;
    gb.setFlag("moving", 1);
    gb.setFlag("moving", 2);
}
soldier_idle(gb, anim) {
    print("idle " + gb.getCommand());
    gb.acceptCommand();
    gb.setFlag("Moving", 0);
    if (gb.getCommand() == "args") gb.getState(1);
}
soldier_onFrame(gb, anim) {
    print("frame " + gb.getState());
}
pilot_init(gb, anim) {
    print("pilot");
}
)";

// Stores the script and the description in the data folder before each test, because the gearbox
// is given only their file names. A test makes the gearbox itself, since construction already runs
// script functions and prints.
class GearboxTest : public ::testing::Test {
protected:
    GearboxTest() {
        data.Put("soldier.vscr", test::ScriptRunner::WithCrLf(kScript));
        data.Put("soldier.txt", kSoldier);
    }
    // Destroys the gearbox while the runner and the data folder still exist. Its place as the last
    // member gives the same order; keep both in mind when moving members.
    ~GearboxTest() override { gearbox.reset(); }

    // The character name is also the prefix of the script functions, so "pilot" looks for
    // pilot_init and pilot_onFrame in the same script.
    std::unique_ptr<CGearbox> Make(const std::string& character = "soldier") {
        return std::make_unique<CGearbox>("soldier.vscr", "soldier.txt", character, "direction_0");
    }

    // Reduces the render list to part names in drawing order. The caller owns the list, hence the
    // unique_ptr; it is dereferenced unchecked, so a list is expected even when nothing is drawn.
    std::vector<std::string> Parts() {
        std::unique_ptr<std::vector<States::CRenderRecord>> list(gearbox->getRenderList());
        std::vector<std::string> parts;
        for (const auto& record : *list)
            parts.push_back(record.partName);
        return parts;
    }

    // Catches COurException alone; an exception of an unrelated type passes through and fails the
    // test.
    template <class F> std::string ErrorOf(F action) {
        try {
            action();
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }

    DataFolder data;
    test::ScriptRunner runner;
    std::unique_ptr<CGearbox> gearbox;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(GearboxTest, RunsTheStateFunctionsEachFrameAndSwitchesStates) {
    ::testing::internal::CaptureStdout();
    gearbox = Make();
    // Ends the capture before the next one starts, as googletest allows only one capture of stdout
    // at a time.
    std::string debug = ::testing::internal::GetCapturedStdout();
    // The switch shows at once in the per-frame function; the frame set before any animation
    // existed did nothing, but the line shows the property.
    EXPECT_EQ(runner.lines, (Lines{"init init", "frame Walk"}));
    EXPECT_EQ(debug, "---\nRendering state Walk with images from walk frame 3\n");
    EXPECT_EQ(gearbox->getState(), "Walk");

    gearbox->addPart("body");
    gearbox->addPart("body.arm");
    // Body comes first because the animation stands at frame 0. Had the early frame 3 reached it,
    // the arm would come first.
    EXPECT_EQ(Parts(), (Lines{"body", "body.arm"}));

    // "Walk" finds soldier_walk: state names ignore case.
    runner.lines.clear();
    ::testing::internal::CaptureStdout();
    gearbox->nextFrame();
    debug = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(runner.lines, (Lines{"walk ", "frame Walk"}));
    EXPECT_EQ(debug, "---\nRendering state Walk with images from walk frame 2\n");
    // Frame 2 draws the arm first.
    EXPECT_EQ(Parts(), (Lines{"body.arm", "body"}));
    ASSERT_TRUE(gearbox->getFlag("moving"));
    // The script sets the flag to 1 and then to 2 in the same frame; the first value stays.
    EXPECT_EQ(gearbox->getFlag("moving")->toInt(), 1);
    // Flag names are case-sensitive, unlike the lookup of state functions.
    EXPECT_EQ(gearbox->getFlag("Moving"), nullptr);

    gearbox->addCommand("stop");
    gearbox->addCommand("next");
    runner.lines.clear();
    ::testing::internal::CaptureStdout();
    gearbox->nextFrame();
    ::testing::internal::GetCapturedStdout();
    // The walk function takes "stop" and switches to idle. onFrame sees the new state at once, but
    // the idle function runs only from the next frame.
    EXPECT_EQ(runner.lines, (Lines{"walk stop", "frame idle"}));
    EXPECT_EQ(gearbox->getState(), "idle");
    // acceptCommand removed just the front command, so the second one is still waiting.
    EXPECT_EQ(gearbox->getCommand(), "next");

    runner.lines.clear();
    ::testing::internal::CaptureStdout();
    gearbox->nextFrame();
    gearbox->nextFrame(); // an empty queue answers an empty command and accepts nothing
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(runner.lines, (Lines{"idle next", "frame idle", "idle ", "frame idle"}));
    // The walk frames set this flag, the idle frames don't: a flag doesn't carry over into the
    // next frame.
    EXPECT_EQ(gearbox->getFlag("moving"), nullptr);
    ASSERT_TRUE(gearbox->getFlag("Moving"));
    EXPECT_EQ(gearbox->getFlag("Moving")->toInt(), 0);
}

TEST_F(GearboxTest, PartsAreAddedAndRemovedWithTheirSubParts) {
    ::testing::internal::CaptureStdout();
    gearbox = Make();
    gearbox->addPart("body");
    gearbox->addPart("body.arm");
    EXPECT_EQ(ErrorOf([&] { gearbox->addPart("hat"); }), "CDirectory::GetSub::Cannot find hat");
    EXPECT_EQ(Parts(), (Lines{"body", "body.arm"}));
    // The refused part must not stay in the request either, or later builds from that request
    // would fail on it.
    EXPECT_EQ(gearbox->GetAnimationFace()->GetRequest().parts, (Lines{"body", "body.arm"}));

    std::unique_ptr<std::vector<States::CRenderRecord>> list(gearbox->getRenderList());
    const States::CRenderRecord& body = (*list)[0];
    EXPECT_EQ(body.fileName, "src\\walk0\\body*.tga");
    EXPECT_EQ(body.frameWidth, 30);
    // Frame 0 lies in column 0, so its left edge is just the inset, 1 / (4 columns * width 30).
    EXPECT_FLOAT_EQ(body.leftU, 1.0f / 120);

    gearbox->removePart("body");
    // Only body was named, yet body.arm has left the request as well.
    EXPECT_TRUE(gearbox->GetAnimationFace()->GetRequest().parts.empty());
    EXPECT_TRUE(Parts().empty());
    ::testing::internal::GetCapturedStdout();
}

TEST_F(GearboxTest, FailuresOfTheScriptAndTheAnimation) {
    ::testing::internal::CaptureStdout();
    // A character without its per-frame function cannot be made.
    EXPECT_EQ(ErrorOf([&] { Make("pilot"); }), "Command not found pilot_onFrame");

    gearbox = Make();
    gearbox->addPart("body");
    // A state the description lacks leaves the face without an animation.
    States::CScriptAnimation* face = gearbox->GetAnimationFace();
    EXPECT_EQ(ErrorOf([&] { SetRefused(face, "anim", scripts::g_valuePool->newString("run")); }),
              "CDirectory::GetSub::Cannot find run");
    EXPECT_EQ(face->GetAnimation(), nullptr);
    EXPECT_TRUE(Parts().empty());
    // Meanwhile a frame change does nothing; the next good state builds again.
    face->setProperty("frame", scripts::g_valuePool->newInt(1));
    face->setProperty("anim", scripts::g_valuePool->newString("walk"));
    // Body is back without another addPart, so the request kept its parts through the failed
    // change.
    EXPECT_EQ(Parts(), (Lines{"body"}));

    gearbox->setNewState("idle");
    // The idle function accepts one command before it compares the next, so "x" has to stand in
    // front for "args" to be seen.
    gearbox->addCommand("x");
    gearbox->addCommand("args");
    std::string message = ErrorOf([&] { gearbox->nextFrame(); });
    // rfind from position 0 tests for a prefix; the message may go on after this text.
    EXPECT_EQ(
        message.rfind("Invalid parameter count for method game::CScriptGearbox.getState needed:0 found:1", 0),
        0u)
        << message;

    // The name is accepted here without a check; the missing function is noticed only when the
    // next frame looks for it.
    gearbox->setNewState("missing");
    EXPECT_EQ(ErrorOf([&] { gearbox->nextFrame(); }), "Command not found soldier_missing");
    ::testing::internal::GetCapturedStdout();
}

// The demo character of the sample data, built sheets and script as shipped.
TEST_F(GearboxTest, SampleCharacterWalksAndTurns) {
    const std::filesystem::path sample = std::filesystem::path(QAX_SOURCE_DIR) / "data" / "sprites" / "scout";
    std::filesystem::create_directories(data.Path() / "Data" / "sprites" / "scout");
    // Only the text files are copied. The sheets are looked up in the source tree further down.
    for (const char* name : {"scout.txt", "scout.vscr"})
        std::filesystem::copy_file(sample / name, data.Path() / "Data" / "sprites" / "scout" / name);

    ::testing::internal::CaptureStdout();
    gearbox = std::make_unique<CGearbox>("sprites\\scout\\scout.vscr", "sprites\\scout\\scout.txt", "scout",
                                         "direction_0");
    for (const char* part : {"legs", "body", "body.head", "arm"})
        gearbox->addPart(part);
    EXPECT_EQ(gearbox->getState(), "idle");
    // Facing right the arm is drawn last, in front of the body.
    EXPECT_EQ(Parts(), (Lines{"legs", "body", "body.head", "arm"}));
    std::unique_ptr<std::vector<States::CRenderRecord>> list(gearbox->getRenderList());
    for (const auto& record : *list) {
        std::string file = record.fileName;
        // The description uses backslashes, which don't separate directories on every platform.
        std::replace(file.begin(), file.end(), '\\', '/');
        EXPECT_TRUE(std::filesystem::exists(sample.parent_path().parent_path() / file)) << file;
        EXPECT_GT(record.frameWidth, 0);
    }

    gearbox->addCommand("walk");
    gearbox->nextFrame();
    EXPECT_EQ(gearbox->getState(), "walk");
    // The frame before only switched the state; the walk function, which sets the flag, runs for
    // the first time here.
    gearbox->nextFrame();
    ASSERT_TRUE(gearbox->getFlag("moving"));
    // Frames 2 and 3 of the walk swing the arm behind.
    gearbox->nextFrame();
    EXPECT_EQ(Parts(), (Lines{"arm", "legs", "body", "body.head"}));

    gearbox->addCommand("turn");
    gearbox->nextFrame();
    EXPECT_EQ(gearbox->GetAnimationFace()->GetRequest().direction, "direction_4");
    gearbox->addCommand("stop");
    gearbox->nextFrame();
    EXPECT_EQ(gearbox->getState(), "idle");
    // Facing left while standing, the arm is behind.
    EXPECT_EQ(Parts(), (Lines{"arm", "legs", "body", "body.head"}));
    // One capture spans the whole test, so its text is searched for a line instead of being
    // compared as a whole.
    std::string debug = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(debug.find("Rendering state idle with images from idle frame"), std::string::npos);
}

TEST_F(GearboxTest, FaceKeptByAScriptOutlivesItsGearboxSafely) {
    data.Put("keeper.vscr", test::ScriptRunner::WithCrLf(R"(
object kept;
object keptAnim;
keeper_init(gb, anim) { kept = gb; keptAnim = anim; }
keeper_onFrame(gb, anim) { }
askKept() { return kept.getState(); }
)"));
    ::testing::internal::CaptureStdout();
    gearbox = std::make_unique<CGearbox>("keeper.vscr", "soldier.txt", "keeper", "direction_0");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(runner.Call("askKept"), "\"init\"");
    // Fetched before the reset, as there is no gearbox to ask afterwards. The pointer stays valid
    // because the script's keptAnim holds the face.
    States::CScriptAnimation* face = gearbox->GetAnimationFace();
    gearbox.reset();
    // The script still holds the gearbox face, so the call reaches it and must end in an error
    // instead of touching the destroyed gearbox.
    std::string message = ErrorOf([&] { runner.Call("askKept"); });
    EXPECT_EQ(message.rfind("CScriptGearbox::The gearbox of this object no longer exists.", 0), 0u)
        << message;
    // The animation face, still held by the script, no longer points into the gone description.
    EXPECT_EQ(ErrorOf([&] { SetRefused(face, "anim", scripts::g_valuePool->newString("walk")); }),
              "CScriptAnimation::The gearbox of this object no longer exists.");
    EXPECT_EQ(face->GetAnimation(), nullptr);
}
