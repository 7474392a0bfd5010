#pragma once
// The US keyboard layout: scan codes to virtual keys, virtual keys to characters, and the
// keyboard state (by virtual key) those translations read.
#include <cstdint>

namespace plat::input {

// Virtual keys the layout knows by name.
enum VirtualKey : std::uint8_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    VK_OEM_102 = 0xE2,
};

// The virtual key of a scan code, left and right modifiers not told apart; 0 for none.
std::uint32_t ScanCodeToVirtualKey(std::uint32_t scanCode);

// The character of a virtual key under a keyboard state (256 bytes by virtual key: bit 7
// pressed, bit 0 toggled). Answers the number of characters written to out (0 or 1).
int ToAscii(std::uint32_t virtualKey, std::uint32_t scanCode, const std::uint8_t* state, char* out);

// The keyboard state as the key input so far left it. Always succeeds here.
bool GetKeyboardState(std::uint8_t* state256);

// Records a key going down or up in the keyboard state (the input sources call it).
void TrackKey(std::uint8_t scanCode, bool down);
// Sets the caps-lock toggle from the window system's own view of it.
void SetCapsLockToggle(bool on);

} // namespace plat::input
