/*
 * Checks the translation of a scan code to a character while injected keys set the keyboard state.
 * A table pairs each scan code with the keys held beside it and the expected character, where 0
 * means no character; a second test taps Caps Lock on and off again. Injected state outlives a
 * statement, so whatever a case presses or toggles has to be undone before the next one.
 */
#include "core/input_dik_to_ascii.h"
#include "platform/input/injection.h"
#include "platform/input/scan_codes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace plat::input;

namespace {

// Holds keys down for one case and lets them go afterwards.
struct Held {
    // The parameter hides the member and is already moved from when the body runs, so the loop has
    // to go through this->keys.
    explicit Held(std::vector<std::uint8_t> keys) : keys(std::move(keys)) {
        for (auto k : this->keys)
            InjectKey(k, true);
    }
    ~Held() {
        for (auto k : keys)
            InjectKey(k, false);
    }
    std::vector<std::uint8_t> keys;
};

TEST(DIKToASCII, TranslatesWithTheCurrentKeyboardState) {
    struct Case {
        std::uint8_t scan;
        std::vector<std::uint8_t> held;
        char expected;
    };
    const Case cases[] = {
        {KEY_A, {}, 'a'},
        {KEY_A, {KEY_LSHIFT}, 'A'},
        {KEY_M, {KEY_RSHIFT}, 'M'},
        {KEY_7, {}, '7'},
        {KEY_7, {KEY_LSHIFT}, '&'},
        {KEY_EQUALS, {KEY_RSHIFT}, '+'},
        {KEY_C, {KEY_LCONTROL}, 3},
        {KEY_NUMPAD7, {}, '7'}, // the keypad's digit, not its Home key
        {KEY_NUMPAD0, {}, '0'},
        {KEY_NUMPAD5, {KEY_LSHIFT}, '5'},
        {KEY_DIVIDE, {}, '/'},
        {KEY_SUBTRACT, {}, '-'},
        {KEY_DECIMAL, {}, 0}, // left as the layout's Delete
        {KEY_RCONTROL, {}, 0},
        {KEY_LEFT, {}, 0},
        {KEY_F5, {}, 0},
    };
    for (const Case& c : cases) {
        // Destroyed at the end of each pass, so a Shift held for one row cannot turn the next
        // row's '7' into '&'.
        Held held(c.held);
        EXPECT_EQ(DIKToASCII(c.scan), c.expected) << "scan code " << int(c.scan);
    }
}

TEST(DIKToASCII, CapsLockShiftsLettersOnly) {
    ASSERT_EQ(DIKToASCII(KEY_Q), 'q');
    InjectKey(KEY_CAPITAL, true);
    InjectKey(KEY_CAPITAL, false);
    EXPECT_EQ(DIKToASCII(KEY_Q), 'Q');
    EXPECT_EQ(DIKToASCII(KEY_1), '1');
    {
        Held shift({KEY_LSHIFT});
        EXPECT_EQ(DIKToASCII(KEY_Q), 'q');
    }
    // A second tap switches the lock off again, which also leaves it off for later tests.
    InjectKey(KEY_CAPITAL, true);
    InjectKey(KEY_CAPITAL, false);
    EXPECT_EQ(DIKToASCII(KEY_Q), 'q');
}

} // namespace
