/*
 * Turns a scan code into a character by way of a virtual key and the keyboard state at the moment
 * of the call. A key without a character and a failed state read both give 0, so callers cannot
 * tell them apart.
 */
#include "core/input_dik_to_ascii.h"

#include "core/console.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/scan_codes.h"

char DIKToASCII(std::uint32_t scanCode) {
    using namespace plat::input;
    if (scanCode == KEY_RCONTROL)
        return 0;
    std::uint32_t vk = ScanCodeToVirtualKey(scanCode);
    // The keypad's keys count as its digits, whatever the num-lock state.
    switch (scanCode) {
    // The virtual keys of the keypad digits run from 96 for 0 to 105 for 9, so 7 is 96 + 7 = 103.
    case KEY_NUMPAD7:
        vk = 103;
        break;
    case KEY_NUMPAD8:
        vk = 104;
        break;
    case KEY_NUMPAD9:
        vk = 105;
        break;
    case KEY_NUMPAD4:
        vk = 100;
        break;
    case KEY_NUMPAD5:
        vk = 101;
        break;
    case KEY_NUMPAD6:
        vk = 102;
        break;
    case KEY_NUMPAD1:
        vk = 97;
        break;
    case KEY_NUMPAD2:
        vk = 98;
        break;
    case KEY_NUMPAD3:
        vk = 99;
        break;
    case KEY_NUMPAD0:
        vk = 96;
        break;
    case KEY_DIVIDE:
        vk = 111;
        break;
    default:
        break;
    }
    std::uint8_t state[256];
    if (!GetKeyboardState(state)) {
        g_console->Print("DIKToASCII - some unknown error occured during GetKeyboardState", true, true);
        return 0;
    }
    char buffer[2] = {};
    // Of two characters only the first is returned. A dead key gives a negative count and so ends
    // as 0.
    const int n = ToAscii(vk, scanCode, state, buffer);
    return (n == 1 || n == 2) ? buffer[0] : 0;
}
