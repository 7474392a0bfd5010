/*
 * Drives a keyboard made by TInput with injected keys and a hand-set clock, and compares the
 * resulting events as text such as "down 30@1000", scan code then time. Key injects one change and
 * updates the device at once, so presses and releases appear at the current g_now. Repeats come
 * from timers instead and appear only when Advance runs them. The clock starts at 1000, so all
 * expected times count from there.
 */
#include "input_test_support.h"

using namespace input_test;
using namespace plat::input;
using Lines = std::vector<std::string>;

namespace {

class KeyboardTest : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        input = std::make_unique<TInput>();
        ASSERT_EQ(input->Init(), kInputOk);
        ASSERT_EQ(input->CreateKeyboard(window), kInputOk);
        kb = input->GetKeyboard();
    }
    // Does not run the timers; a test that wants a key change at a given time sets g_now first and
    // then calls this.
    void Key(std::uint8_t code, bool down) {
        InjectKey(code, down);
        EXPECT_EQ(kb->Update(), kInputOk);
    }
    // Belongs to input, so it must not be used after input.reset().
    TInputKey* kb = nullptr;
};

TEST_F(KeyboardTest, CreatedWithTwentyRecordsAndAcquired) {
    EXPECT_EQ(kb->GetCapacity(), 20u);
    EXPECT_TRUE(kb->GetDevice()->IsAcquired());
    EXPECT_EQ(kb->Update(), kInputOk);
    EXPECT_TRUE(log.lines.empty());
}

// Pressed at 1000, the key first repeats at 1300, so 1299 gives nothing, and then at 1400. The
// jump to 1550 yields one late repeat for the period due at 1500, and the next still comes at
// 1600, not 1650: a late frame does not shift the 100 ms grid.
TEST_F(KeyboardTest, HeldKeyRepeatsAfter300msThenEvery100ms) {
    Key(KEY_A, true);
    EXPECT_EQ(kb->GetKeyState()[KEY_A], 0x80);
    Advance(1299);
    Advance(1300);
    Advance(1399);
    Advance(1400);
    Advance(1550); // a slow frame: the missed period is not made up
    Advance(1600);
    // Set directly, not through Advance, so the release is handled before any timer runs.
    g_now = 1620;
    Key(KEY_A, false);
    Advance(1800);
    EXPECT_EQ(log.Take(), (Lines{"down 30@1000", "repeat 30@1300", "repeat 30@1400", "repeat 30@1550",
                                 "repeat 30@1600", "up 30@1620"}));
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 0u);
}

TEST_F(KeyboardTest, QuickPressGivesNoRepeat) {
    Key(KEY_SPACE, true);
    g_now = 1299;
    Key(KEY_SPACE, false);
    Advance(2000);
    EXPECT_EQ(log.Take(), (Lines{"down 57@1000", "up 57@1299"}));
}

// B's press at 1350 ends A's repeating and starts its own delay, so the first repeat of 48 is at
// 1350 + 300 = 1650.
TEST_F(KeyboardTest, OnlyTheMostRecentlyPressedKeyRepeats) {
    Key(KEY_A, true);
    Advance(1300);
    g_now = 1350;
    Key(KEY_B, true);
    Advance(1600); // A's period would have fired at 1400 and 1500
    g_now = 1620;
    Key(KEY_A, false); // does not stop B
    Advance(1650);
    Advance(1750);
    g_now = 1760;
    Key(KEY_B, false);
    Advance(2500);
    EXPECT_EQ(log.Take(), (Lines{"down 30@1000", "repeat 30@1300", "down 48@1350", "up 30@1620",
                                 "repeat 48@1650", "repeat 48@1750", "up 48@1760"}));
}

// The buffer holds 20 records. Nine taps make 18, KEY_2 is the 19th and KEY_3 the 20th; that last
// press is dropped because its release no longer fitted and the key would seem held, which leaves
// 19 lines. In the second round ten taps fill all 20 and end in a release, so every record is
// delivered.
TEST_F(KeyboardTest, OverflowDropsATrailingPressButKeepsATrailingRelease) {
    for (int i = 0; i < 9; ++i) {
        InjectKey(KEY_1, true);
        InjectKey(KEY_1, false);
    }
    InjectKey(KEY_2, true);  // 19th
    InjectKey(KEY_3, true);  // 20th, a press whose release is lost
    InjectKey(KEY_3, false); // lost
    EXPECT_EQ(kb->Update(), kInputOk);
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines.back(), "down 3@1000");

    for (int i = 0; i < 10; ++i) {
        InjectKey(KEY_4, true);
        InjectKey(KEY_4, false); // 20th: kept
    }
    InjectKey(KEY_5, true); // lost
    EXPECT_EQ(kb->Update(), kInputOk);
    lines = log.Take();
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.back(), "up 5@1000"); // scan code 5 is the 4 key
}

// The loss is reported once, with the failure bit set; later updates only fail. The press of Q
// made before the loss never shows up, not even after the focus returns and Activate succeeds.
TEST_F(KeyboardTest, LostFocusDeliversNothingAndReportsInputLost) {
    InjectKey(KEY_Q, true);
    window->SetFocusedFlag(false);
    const std::uint32_t r = kb->Update();
    EXPECT_EQ(r, ::kInputLost | kInputFailed);
    EXPECT_TRUE(InputFailed(r));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(kb->Update(), kInputFailed);
    EXPECT_EQ(kb->Activate(), kInputFailed);
    window->SetFocusedFlag(true);
    EXPECT_EQ(kb->Activate(), kInputOk);
    Key(KEY_W, true);
    EXPECT_EQ(log.Take(), (Lines{"down 17@1000"}));
}

TEST_F(KeyboardTest, DeletingTheKeyboardTakesItsRepeatTimersAlong) {
    Key(KEY_A, true);
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 1u);
    input.reset();
    EXPECT_EQ(g_timeUtils->GetTimerCount(), 0u);
    Advance(2000);
    EXPECT_EQ(log.Take(), (Lines{"down 30@1000"}));
}

// With an out pointer the new keyboard goes to the caller, who deletes it, and the one input holds
// stays in place. Without Init, creation fails, yet GetKeyboard still returns an object whose
// Update can be called and fails.
TEST_F(KeyboardTest, KeyboardKeptByTheCallerAndFailedCreation) {
    TInputKey* own = nullptr;
    ASSERT_EQ(input->CreateKeyboard(window, &own), kInputOk);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(input->GetKeyboard(), kb);
    delete own;

    TInput uninitialised;
    EXPECT_EQ(uninitialised.CreateKeyboard(window), kInputFailed);
    EXPECT_EQ(uninitialised.GetKeyboard()->Update(), kInputFailed);
}

} // namespace
