/*
 * Turns scan codes into virtual keys and virtual keys into characters of the US layout, and keeps
 * the pressed and toggled state of the keys. TrackKey writes that state from incoming keys;
 * GetKeyboardState copies it out, and a caller hands such a copy to ToAscii, which reads no shared
 * state itself. The scan table is built at compile time and serves both the public lookup and
 * TrackKey. The state is one unguarded global, so tracking and reading must not run at the same
 * time.
 */
#include "platform/input/keyboard_layout.h"

#include "platform/input/scan_codes.h"

#include <array>
#include <cstring>

namespace plat::input {

namespace {
// Scan code (set 1, extended + 128) to virtual key, US layout. The keypad's keys map to their
// navigation role; callers that want the keypad digits replace them.
constexpr std::array<std::uint8_t, 256> MakeScanTable() {
    // Entries start at 0, which means no virtual key; TrackKey ignores such codes.
    std::array<std::uint8_t, 256> t{};
    t[KEY_ESCAPE] = VK_ESCAPE;
    // Digits and letters use their ASCII codes as virtual keys. The string follows the key row,
    // where 0 comes after 9, and the loop needs the scan codes from KEY_1 on to be consecutive.
    const char digits[] = "1234567890";
    for (int i = 0; i < 10; ++i)
        t[KEY_1 + i] = static_cast<std::uint8_t>(digits[i]);
    t[KEY_MINUS] = VK_OEM_MINUS;
    t[KEY_EQUALS] = VK_OEM_PLUS;
    t[KEY_BACK] = VK_BACK;
    t[KEY_TAB] = VK_TAB;
    const char row1[] = "QWERTYUIOP";
    for (int i = 0; i < 10; ++i)
        t[KEY_Q + i] = static_cast<std::uint8_t>(row1[i]);
    t[KEY_LBRACKET] = VK_OEM_4;
    t[KEY_RBRACKET] = VK_OEM_6;
    t[KEY_RETURN] = VK_RETURN;
    t[KEY_LCONTROL] = VK_CONTROL;
    const char row2[] = "ASDFGHJKL";
    for (int i = 0; i < 9; ++i)
        t[KEY_A + i] = static_cast<std::uint8_t>(row2[i]);
    t[KEY_SEMICOLON] = VK_OEM_1;
    t[KEY_APOSTROPHE] = VK_OEM_7;
    t[KEY_GRAVE] = VK_OEM_3;
    t[KEY_LSHIFT] = VK_SHIFT;
    t[KEY_BACKSLASH] = VK_OEM_5;
    const char row3[] = "ZXCVBNM";
    for (int i = 0; i < 7; ++i)
        t[KEY_Z + i] = static_cast<std::uint8_t>(row3[i]);
    t[KEY_COMMA] = VK_OEM_COMMA;
    t[KEY_PERIOD] = VK_OEM_PERIOD;
    t[KEY_SLASH] = VK_OEM_2;
    t[KEY_RSHIFT] = VK_SHIFT;
    t[KEY_MULTIPLY] = VK_MULTIPLY;
    t[KEY_LMENU] = VK_MENU;
    t[KEY_SPACE] = VK_SPACE;
    t[KEY_CAPITAL] = VK_CAPITAL;
    for (int i = 0; i < 10; ++i)
        t[KEY_F1 + i] = static_cast<std::uint8_t>(VK_F1 + i);
    t[KEY_NUMLOCK] = VK_NUMLOCK;
    t[KEY_SCROLL] = VK_SCROLL;
    t[KEY_NUMPAD7] = VK_HOME;
    t[KEY_NUMPAD8] = VK_UP;
    t[KEY_NUMPAD9] = VK_PRIOR;
    t[KEY_SUBTRACT] = VK_SUBTRACT;
    t[KEY_NUMPAD4] = VK_LEFT;
    t[KEY_NUMPAD5] = VK_CLEAR;
    t[KEY_NUMPAD6] = VK_RIGHT;
    t[KEY_ADD] = VK_ADD;
    t[KEY_NUMPAD1] = VK_END;
    t[KEY_NUMPAD2] = VK_DOWN;
    t[KEY_NUMPAD3] = VK_NEXT;
    t[KEY_NUMPAD0] = VK_INSERT;
    t[KEY_DECIMAL] = VK_DELETE;
    t[KEY_OEM_102] = VK_OEM_102;
    // The enum names just the first function key, so the rest are offsets from it: F11 is 0x70 +
    // 10 = 0x7A.
    t[KEY_F11] = VK_F1 + 10;
    t[KEY_F12] = VK_F1 + 11;
    t[KEY_F13] = VK_F1 + 12;
    t[KEY_F14] = VK_F1 + 13;
    t[KEY_F15] = VK_F1 + 14;
    t[KEY_NUMPADENTER] = VK_RETURN;
    t[KEY_RCONTROL] = VK_CONTROL;
    t[KEY_DIVIDE] = VK_DIVIDE;
    t[KEY_SYSRQ] = VK_SNAPSHOT;
    t[KEY_RMENU] = VK_MENU;
    t[KEY_PAUSE] = VK_PAUSE;
    t[KEY_HOME] = VK_HOME;
    t[KEY_UP] = VK_UP;
    t[KEY_PRIOR] = VK_PRIOR;
    t[KEY_LEFT] = VK_LEFT;
    t[KEY_RIGHT] = VK_RIGHT;
    t[KEY_END] = VK_END;
    t[KEY_DOWN] = VK_DOWN;
    t[KEY_NEXT] = VK_NEXT;
    t[KEY_INSERT] = VK_INSERT;
    t[KEY_DELETE] = VK_DELETE;
    t[KEY_LWIN] = VK_LWIN;
    t[KEY_RWIN] = VK_RWIN;
    t[KEY_APPS] = VK_APPS;
    return t;
}
constexpr std::array<std::uint8_t, 256> kScanToVk = MakeScanTable();

// The characters of one punctuation key without modifiers, with shift and with control; 0 means
// the combination gives none.
struct OemKey {
    std::uint8_t vk;
    char plain, shifted, control;
};
// The control codes are the plain character cut to its low five bits: '[' is 0x5B, and 0x5B & 0x1F
// = 0x1B.
constexpr OemKey kOemKeys[] = {
    {VK_OEM_1, ';', ':', 0},     {VK_OEM_PLUS, '=', '+', 0},   {VK_OEM_COMMA, ',', '<', 0},
    {VK_OEM_MINUS, '-', '_', 0}, {VK_OEM_PERIOD, '.', '>', 0}, {VK_OEM_2, '/', '?', 0},
    {VK_OEM_3, '`', '~', 0},     {VK_OEM_4, '[', '{', 0x1B},   {VK_OEM_5, '\\', '|', 0x1C},
    {VK_OEM_6, ']', '}', 0x1D},  {VK_OEM_7, '\'', '"', 0},     {VK_OEM_102, '\\', '|', 0x1C},
};

// Indexed by virtual key: bit 7 is set while the key is down, bit 0 flips with each new press.
std::uint8_t g_state[256] = {};

bool Down(const std::uint8_t* state, std::uint32_t vk) {
    return (state[vk] & 0x80) != 0;
}

// The specific virtual key the state tracks for a scan code (modifiers by side).
std::uint32_t TrackedKey(std::uint8_t scanCode) {
    // The scan table gives both shifts the same virtual key. Tracking them apart keeps VK_SHIFT
    // down when one is released while the other is still held.
    switch (scanCode) {
    case KEY_LSHIFT:
        return VK_LSHIFT;
    case KEY_RSHIFT:
        return VK_RSHIFT;
    case KEY_LCONTROL:
        return VK_LCONTROL;
    case KEY_RCONTROL:
        return VK_RCONTROL;
    case KEY_LMENU:
        return VK_LMENU;
    case KEY_RMENU:
        return VK_RMENU;
    default:
        return kScanToVk[scanCode];
    }
}

void SetDown(std::uint32_t vk, bool down) {
    if (down)
        g_state[vk] |= 0x80;
    else
        g_state[vk] &= static_cast<std::uint8_t>(~0x80);
}
} // namespace

std::uint32_t ScanCodeToVirtualKey(std::uint32_t scanCode) {
    return scanCode < 256 ? kScanToVk[scanCode] : 0;
}

// The scan code is ignored. When the answer is 0, out is left untouched; otherwise one character
// is written, without a terminator.
int ToAscii(std::uint32_t virtualKey, std::uint32_t, const std::uint8_t* state, char* out) {
    if (!state || !out || virtualKey >= 256)
        return 0;
    // Either the general key or one of its sides counts, so a state filled in by hand may set just
    // one of them.
    const bool shift = Down(state, VK_SHIFT) || Down(state, VK_LSHIFT) || Down(state, VK_RSHIFT);
    const bool control = Down(state, VK_CONTROL) || Down(state, VK_LCONTROL) || Down(state, VK_RCONTROL);
    const bool alt = Down(state, VK_MENU) || Down(state, VK_LMENU) || Down(state, VK_RMENU);
    const bool caps = (state[VK_CAPITAL] & 1) != 0;
    // Control with alt is the layout's third level, which the US layout leaves empty.
    if (control && alt)
        return 0;

    char c = 0;
    const std::uint32_t vk = virtualKey;
    // Control turns letters into codes 1 to 26, so C gives 0x43 - 0x41 + 1 = 3. Otherwise shift
    // and caps lock cancel each other: both together give lower case.
    if (vk >= 'A' && vk <= 'Z') {
        if (control)
            c = static_cast<char>(vk - 'A' + 1);
        else
            c = static_cast<char>(shift != caps ? vk : vk - 'A' + 'a');
    } else if (vk >= '0' && vk <= '9') {
        // The string is ordered by digit value from 0, so shift with '2' picks index 2, '@'. Caps
        // lock has no effect here.
        if (!control)
            c = shift ? ")!@#$%^&*("[vk - '0'] : static_cast<char>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        // The scan table yields navigation keys for the keypad, so these codes arrive only when a
        // caller has substituted them.
        if (!control)
            c = static_cast<char>('0' + (vk - VK_NUMPAD0));
    } else {
        switch (vk) {
        case VK_SPACE:
            c = ' ';
            break;
        case VK_RETURN:
            c = control ? '\n' : '\r';
            break;
        case VK_BACK:
            c = control ? 0x7F : 0x08;
            break;
        case VK_TAB:
            c = control ? 0 : '\t';
            break;
        case VK_ESCAPE:
            c = 0x1B;
            break;
        case VK_MULTIPLY:
            c = control ? 0 : '*';
            break;
        case VK_ADD:
            c = control ? 0 : '+';
            break;
        case VK_SUBTRACT:
            c = control ? 0 : '-';
            break;
        case VK_DECIMAL:
            c = control ? 0 : '.';
            break;
        case VK_DIVIDE:
            c = control ? 0 : '/';
            break;
        default:
            for (const OemKey& k : kOemKeys)
                if (k.vk == vk)
                    c = control ? k.control : (shift ? k.shifted : k.plain);
            break;
        }
    }
    // 0 stands for no character throughout, so a NUL can't be produced as a result.
    if (c == 0)
        return 0;
    out[0] = c;
    return 1;
}

bool GetKeyboardState(std::uint8_t* state256) {
    if (!state256)
        return false;
    // The buffer must hold 256 bytes. It receives a snapshot that later key input does not change.
    std::memcpy(state256, g_state, sizeof g_state);
    return true;
}

void TrackKey(std::uint8_t scanCode, bool down) {
    const std::uint32_t vk = TrackedKey(scanCode);
    if (vk == 0)
        return;
    // The low bit toggles on every press, as the lock keys need.
    if (down && !(g_state[vk] & 0x80))
        g_state[vk] ^= 1;
    SetDown(vk, down);
    // The general modifiers are recomputed from their two sides after every tracked key. They get
    // no toggle bit of their own.
    SetDown(VK_SHIFT, Down(g_state, VK_LSHIFT) || Down(g_state, VK_RSHIFT));
    SetDown(VK_CONTROL, Down(g_state, VK_LCONTROL) || Down(g_state, VK_RCONTROL));
    SetDown(VK_MENU, Down(g_state, VK_LMENU) || Down(g_state, VK_RMENU));
}

// Changes bit 0 and leaves the pressed bit alone. The SDL source calls it after delivering a key,
// so its value overrides the flip made by TrackKey.
void SetCapsLockToggle(bool on) {
    if (on)
        g_state[VK_CAPITAL] |= 1;
    else
        g_state[VK_CAPITAL] &= static_cast<std::uint8_t>(~1);
}

} // namespace plat::input
