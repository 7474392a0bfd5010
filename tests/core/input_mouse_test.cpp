/*
 * Drives a mouse made by TInput with injected motion, buttons and wheel, and checks both ways its
 * motion leaves: as events and cursor positions in the fixture's log, and as relative motion
 * passed through g_mouse to a recording script caller. One Update reads the waiting records, moves
 * and clamps the cursor, hands it to the renderer and then sends buttons and wheel. Settings are
 * read at Init, so a test changes them before calling Make. Most expected positions start from the
 * 400,300 that Make sets.
 */
#include "core/config.h"
#include "core/console.h"
#include "core/exceptions.h"
#include "core/mouse.h"
#include "input_test_support.h"

#include <algorithm>

using namespace input_test;
using namespace plat::input;
using Lines = std::vector<std::string>;

namespace {

// Records the relative motion the bridge passes to scripts.
struct MotionCaller : CMouseScriptCaller {
    std::vector<std::string> calls;
    // std::get throws std::bad_variant_access on a float, so motion arguments of another type than
    // int32 would fail the test.
    void CallCommand(const std::string& name, const std::vector<MouseScriptArgument>& args) override {
        std::string text = name;
        for (const auto& a : args)
            text += " " + std::to_string(std::get<std::int32_t>(a));
        calls.push_back(text);
    }
};

class MouseTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        // The flag is static and would otherwise add a move event to the first update of whichever
        // test runs first.
        TInputMouse::SetFirstUpdatePending(false);
        g_mouse->SetScriptCaller(&caller);
        g_mouse->SetMoveHandler("onRel");
    }
    void TearDown() override {
        // g_mouse outlives the fixture while caller is a member of it, so the pointer has to be
        // taken back here.
        g_mouse->SetMoveHandler("");
        g_mouse->SetScriptCaller(nullptr);
        InputFixture::TearDown();
    }
    // Gives an active mouse with the cursor at 400,300 and an empty log. The update before Take
    // uses up the events of that first placement, so tests see only their own. Each call replaces
    // input, which makes pointers from an earlier call invalid.
    TInputMouse* Make() {
        input = std::make_unique<TInput>();
        EXPECT_EQ(input->Init(), kInputOk);
        EXPECT_EQ(input->CreateMouse(window), kInputOk);
        TInputMouse* m = input->GetMouse();
        m->SetArea(settings["Width"], settings["Height"]);
        EXPECT_EQ(m->Activate(), kInputOk);
        m->SetCursor(400, 300);
        m->Update();
        log.Take();
        return m;
    }
    MotionCaller caller;
};

// The input reads its settings once, when it is initialised; the mouse's area is handed on.
TEST_F(MouseTest, InitReadsTheInputSettings) {
    // A sensitivity of 0 falls back to a factor of 1.0; otherwise the setting is a percentage, so
    // 250 gives 2.5. Format 0 selects the screen size as the cursor's limits, and 1 or 2 does not.
    settings = {{"Sensitivity", 0}, {"Format", 0}};
    input = std::make_unique<TInput>();
    ASSERT_EQ(input->Init(), kInputOk);
    ASSERT_EQ(input->CreateMouse(window), kInputOk);
    EXPECT_FLOAT_EQ(input->GetMouse()->GetSensitivity(), 1.0f);
    EXPECT_TRUE(input->GetMouse()->UsesScreenSize());

    settings = {{"Sensitivity", 250}, {"Format", 2}};
    ASSERT_EQ(input->Init(), kInputOk);
    ASSERT_EQ(input->CreateMouse(window), kInputOk);
    EXPECT_FLOAT_EQ(input->GetMouse()->GetSensitivity(), 2.5f);
    EXPECT_FALSE(input->GetMouse()->UsesScreenSize());

    // The map's own exception for the missing key passes through Init unchanged, whereas a missing
    // configuration gives CNotFoundException.
    settings.erase("Format");
    EXPECT_THROW(input->Init(), std::out_of_range);
    config::g_config = nullptr; // no configuration at all
    EXPECT_THROW(input->Init(), config::CNotFoundException);
    config::g_config = &configuration;
}

// At 50 percent 3 counts give 1.5, cut to 1, and -3 give -1, not -2. The lost fraction is not
// carried over: the 0.5 left from the first case does not raise the second to 2.
TEST_F(MouseTest, SensitivityScalesEachRecordCutTowardZero) {
    settings["Sensitivity"] = 50;
    TInputMouse* m = Make();
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 0}, {3, 1}, {-3, -1}, {-1, 0}, {10, 5}};
    for (auto [counts, moved] : cases) {
        // The cursor keeps moving from case to case, so only the difference is compared.
        const std::int32_t before = m->GetCursorX();
        InjectMouseMotion(counts, 0);
        m->Update();
        EXPECT_EQ(m->GetCursorX() - before, moved) << counts << " counts";
    }
}

// The cursor goes to 400 + 5 + 7 = 412 and 300 - 2 = 298 in one move event, but scripts get 7 -2,
// not the sum 12 -2.
TEST_F(MouseTest, CursorMovesByTheSumWhileTheBridgeGetsTheLastRecord) {
    TInputMouse* m = Make();
    InjectMouseMotion(5, 0);
    InjectMouseMotion(7, -2);
    m->Update();
    EXPECT_EQ(m->GetCursorX(), 412);
    EXPECT_EQ(m->GetCursorY(), 298);
    EXPECT_EQ(caller.calls, (Lines{"onRel 7 -2"}));
    EXPECT_EQ(log.Take(), (Lines{"move 412,298", "cursor 412,298"}));
    m->Update(); // no motion: no move, no bridge call, the cursor still handed on
    EXPECT_EQ(log.Take(), (Lines{"cursor 412,298"}));
    EXPECT_EQ(caller.calls.size(), 1u);
}

// The maximum itself can be reached: 800, not 799. Format 1 limits to the 800 by 600 area and
// format 0 to the 1000 by 700 screen, while a clip rectangle replaces either. The first two rows
// show that an all-zero rectangle does not clip.
TEST_F(MouseTest, ClampsInclusivelyToTheAreaTheScreenOrTheClipRectangle) {
    struct Case {
        std::uint32_t format;
        std::int32_t clip[4];
        std::int32_t minX, minY, maxX, maxY;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0}, 0, 0, 800, 600},
        {0, {0, 0, 0, 0}, 0, 0, 1000, 700},
        {1, {100, 50, 200, 150}, 100, 50, 200, 150},
        {0, {100, 50, 200, 150}, 100, 50, 200, 150},
    };
    for (const Case& c : cases) {
        settings["Format"] = c.format;
        TInputMouse* m = Make();
        m->SetScreenSize(1000, 700);
        m->SetClipRect(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        InjectMouseMotion(5000, 5000);
        m->Update();
        EXPECT_EQ(m->GetCursorX(), c.maxX);
        EXPECT_EQ(m->GetCursorY(), c.maxY);
        InjectMouseMotion(-9000, -9000);
        m->Update();
        EXPECT_EQ(m->GetCursorX(), c.minX);
        EXPECT_EQ(m->GetCursorY(), c.minY);
        m->ClearClipRect();
    }
}

// The request to 900,-20 lies outside the 800 by 600 area and is still reported unchanged. One
// count of vertical motion then gives 900,-19, which is clamped to 800,0, so x is corrected
// although it did not move.
TEST_F(MouseTest, RequestedPositionIsTakenAsItIsUntilMotionClampsIt) {
    TInputMouse* m = Make();
    m->SetPosition(900, -20);
    m->Update();
    EXPECT_EQ(log.Take(), (Lines{"move 900,-20", "cursor 900,-20"}));
    InjectMouseMotion(0, 1);
    m->Update();
    // A clamp after any record holds both axes.
    EXPECT_EQ(m->GetCursorX(), 800);
    EXPECT_EQ(m->GetCursorY(), 0);
}

// Motion is reported first although it was injected third; buttons and wheel follow in the order
// injected. Device buttons 0, 1 and 2 appear as 1, 2 and 3 in the events.
TEST_F(MouseTest, EventsComeInTheUpdatesOrderButtonsAndWheelInDeviceOrder) {
    TInputMouse* m = Make();
    InjectMouseButton(0, true);
    InjectMouseWheel(120);
    InjectMouseMotion(2, 0);
    InjectMouseButton(1, false);
    InjectMouseButton(3, true); // a fourth button gives nothing
    InjectMouseButton(2, true);
    InjectMouseWheel(-240);
    m->Update();
    EXPECT_EQ(log.Take(), (Lines{"move 402,300", "cursor 402,300", "press 1", "wheel 120", "release 2",
                                 "press 3", "wheel -240"}));
    EXPECT_EQ(caller.calls, (Lines{"onRel 2 0"}));
    m->Update();
    EXPECT_EQ(log.Take(), (Lines{"cursor 402,300"}));
}

// Nineteen motions and a press fill the 20 records. The press is dropped since its release was
// lost, but the motion still counts: 400 + 19 = 419. In the second round the 20th record is a
// release, which cannot leave a button stuck and is delivered.
TEST_F(MouseTest, OverflowDropsOnlyATrailingButtonPress) {
    TInputMouse* m = Make();
    for (int i = 0; i < 19; ++i)
        InjectMouseMotion(1, 0);
    InjectMouseButton(0, true);  // 20th
    InjectMouseButton(0, false); // lost
    m->Update();
    EXPECT_EQ(m->GetCursorX(), 419);
    EXPECT_EQ(log.Take(), (Lines{"move 419,300", "cursor 419,300"}));

    for (int i = 0; i < 19; ++i)
        InjectMouseMotion(0, 1);
    InjectMouseButton(1, false); // 20th: a release is kept
    InjectMouseButton(1, true);  // lost
    m->Update();
    EXPECT_EQ(log.Take(), (Lines{"move 419,319", "cursor 419,319", "release 2"}));
}

// While the renderer is inactive the records are left unread, but SetPosition still takes effect.
// Once it is active again the waiting motion is added to the requested position: 10 + 10 and 20 +
// 10 give 20,30.
TEST_F(MouseTest, InactiveRendererStopsMotionAndButtonsButNotRequests) {
    TInputMouse* m = Make();
    log.active = false;
    InjectMouseMotion(10, 10);
    InjectMouseButton(0, true);
    m->SetPosition(10, 20);
    m->Update();
    EXPECT_EQ(log.Take(), (Lines{"move 10,20", "cursor 10,20"}));
    EXPECT_TRUE(caller.calls.empty());
    log.active = true;
    m->Update(); // what came while inactive stays with the device
    EXPECT_EQ(log.Take(), (Lines{"move 20,30", "cursor 20,30", "press 1"}));
}

// With the flag set, a move event goes out although nothing moved; the update clears the flag, so
// the later move comes from real motion only.
TEST_F(MouseTest, FirstUpdateOfTheProcessSendsTheMoveOnce) {
    TInputMouse* m = Make();
    TInputMouse::SetFirstUpdatePending(true);
    m->Update();
    EXPECT_FALSE(TInputMouse::IsFirstUpdatePending());
    EXPECT_EQ(log.Take(), (Lines{"move 400,300", "cursor 400,300"}));
    InjectMouseMotion(1, 0);
    m->Update();
    EXPECT_EQ(log.Take(), (Lines{"move 401,300", "cursor 401,300"}));
}

TEST_F(MouseTest, ActivationLogsAndFailsWithoutTheFocus) {
    TInputMouse* m = Make();
    m->Deactivate();
    window->SetFocusedFlag(false);
    EXPECT_EQ(m->Activate(), kInputFailed);
    // Counted from the end because the console also holds earlier lines. The third line shows that
    // a failed Activate goes on to call Deactivate.
    const auto& lines = g_console->GetLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[lines.size() - 3].find("TInputMouse::Activate: Activate called"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 2].find("TInputMouse::Activate: Unsuccesful"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 1].find("TInputMouse::Deactivate: Deactivate called"), std::string::npos);
    InjectMouseMotion(3, 0);
    // An unacquired mouse still returns success and just reads no motion, unlike the keyboard,
    // whose Update fails in that state.
    EXPECT_EQ(m->Update(), kInputOk);
    EXPECT_EQ(m->GetCursorX(), 400);
}

// The keyboard comes acquired from its creation, but a mouse needs Activate first, which is why
// Make calls it.
TEST_F(MouseTest, MouseIsCreatedUnacquired) {
    input = std::make_unique<TInput>();
    input->Init();
    ASSERT_EQ(input->CreateMouse(window), kInputOk);
    EXPECT_EQ(input->GetMouse()->GetCapacity(), 20u);
    EXPECT_FALSE(input->GetMouse()->GetDevice()->IsAcquired());
}

} // namespace
