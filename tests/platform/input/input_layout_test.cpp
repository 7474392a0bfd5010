/*
 * Checks key translation by table: scan code to virtual key to character, and SDL scancode to
 * keyboard scan code. The character tests build a 256-byte key state by hand, so they don't depend
 * on tracked keys. The tracking test works on state that outlives a call: TrackKey changes it and
 * GetKeyboardState copies it out, so the test releases its keys and puts the caps lock toggle
 * back.
 */
#include "platform/input/keyboard_layout.h"
#include "platform/input/scan_codes.h"
#include "platform/input/sdl_scan_codes.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <string>

using namespace plat::input;

namespace {

struct StateCase {
    std::uint8_t scan;
    const char* modifiers; // s shift, c control, a alt, L caps lock
    int expected;          // character, or 0 for none
};

TEST(KeyboardLayout, TranslatesScanCodesUnderModifiers) {
    // Shift and caps lock cancel out for letters, and caps lock leaves digits alone. Control turns
    // Z, the 26th letter, into 26, while control with alt gives no character for Q.
    const StateCase cases[] = {
        {KEY_A, "", 'a'},
        {KEY_A, "s", 'A'},
        {KEY_A, "L", 'A'},
        {KEY_A, "sL", 'a'},
        {KEY_Z, "c", 26},
        {KEY_Q, "ca", 0},
        {KEY_1, "", '1'},
        {KEY_1, "s", '!'},
        {KEY_0, "s", ')'},
        {KEY_1, "L", '1'},
        {KEY_SLASH, "s", '?'},
        {KEY_GRAVE, "", '`'},
        {KEY_APOSTROPHE, "s", '"'},
        {KEY_LBRACKET, "c", 0x1B},
        {KEY_SPACE, "", ' '},
        {KEY_RETURN, "", '\r'},
        {KEY_BACK, "", 8},
        {KEY_MULTIPLY, "", '*'},
        {KEY_ESCAPE, "", 27},
        {KEY_F1, "", 0},
        {KEY_UP, "", 0},
        {KEY_LSHIFT, "", 0},
        {KEY_NUMPADENTER, "", '\r'},
        {KEY_DIVIDE, "", '/'},
    };
    for (const StateCase& c : cases) {
        std::uint8_t state[256] = {};
        for (const char* m = c.modifiers; *m; ++m) {
            // Bit 0x80 means held; the general code and a sided one are set together.
            if (*m == 's')
                state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
            if (*m == 'c')
                state[VK_CONTROL] = state[VK_RCONTROL] = 0x80;
            if (*m == 'a')
                state[VK_MENU] = state[VK_RMENU] = 0x80;
            // Caps lock counts as a toggle, so bit 0 is set instead of 0x80.
            if (*m == 'L')
                state[VK_CAPITAL] = 1;
        }
        char out = 0;
        const int n = ToAscii(ScanCodeToVirtualKey(c.scan), c.scan, state, &out);
        SCOPED_TRACE("scan " + std::to_string(c.scan) + " with '" + c.modifiers + "'");
        EXPECT_EQ(n, c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(static_cast<unsigned char>(out), c.expected);
        }
    }
}

TEST(KeyboardLayout, KeypadScanCodesMapToNavigationKeysAndNumpadKeysToDigits) {
    // Keypad 7 maps to Home, so a digit comes out only when the caller passes the numpad virtual
    // key; the scan code is the same in both ToAscii calls below.
    EXPECT_EQ(ScanCodeToVirtualKey(KEY_NUMPAD7), VK_HOME);
    EXPECT_EQ(ScanCodeToVirtualKey(KEY_LEFT), VK_LEFT);
    EXPECT_EQ(ScanCodeToVirtualKey(300), 0u);
    std::uint8_t state[256] = {};
    char out = 0;
    EXPECT_EQ(ToAscii(VK_NUMPAD0 + 7, KEY_NUMPAD7, state, &out), 1);
    EXPECT_EQ(out, '7');
    EXPECT_EQ(ToAscii(VK_HOME, KEY_NUMPAD7, state, &out), 0);
}

TEST(KeyboardLayout, StateFollowsTrackedKeysAndTogglesOnPress) {
    std::uint8_t state[256];
    TrackKey(KEY_RSHIFT, true);
    ASSERT_TRUE(GetKeyboardState(state));
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0x80);
    EXPECT_EQ(state[VK_RSHIFT] & 0x80, 0x80);
    TrackKey(KEY_RSHIFT, false);
    GetKeyboardState(state);
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0);

    // The toggle may start on or off, so the test compares with the earlier value; one press and
    // release must flip it once.
    const bool capsBefore = (state[VK_CAPITAL] & 1) != 0;
    TrackKey(KEY_CAPITAL, true);
    TrackKey(KEY_CAPITAL, false);
    GetKeyboardState(state);
    EXPECT_NE((state[VK_CAPITAL] & 1) != 0, capsBefore);
    SetCapsLockToggle(capsBefore);
}

TEST(SdlScanCodes, GiveTheKeyboardRecordsCodes) {
    // Extended keys carry the plain code plus 128, as keypad enter does with 28 + 128 = 156. The
    // last three rows must give 0; two of them lie outside SDL's range.
    const std::pair<int, int> cases[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_TAB, 15},
        {SDL_SCANCODE_GRAVE, 41},
        {SDL_SCANCODE_A, 30},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_KP_7, 71},
        {SDL_SCANCODE_KP_PERIOD, 83},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_KP_DIVIDE, 181},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_F24, 0},
        {-1, 0},
        {SDL_NUM_SCANCODES, 0},
    };
    for (auto [sdl, expected] : cases)
        EXPECT_EQ(SdlScancodeToScanCode(sdl), expected) << "SDL scancode " << sdl;
}

} // namespace
