#pragma once
// Input that takes the same path as the keys and mouse of the window system: tests and scripted
// runs feed the real devices with it, without a display.
#include <cstdint>

namespace plat::input {

// A key went down or up (scan code as in scan_codes.h).
void InjectKey(std::uint8_t scanCode, bool down);
// Relative mouse motion in counts; a zero axis gives no record.
void InjectMouseMotion(std::int32_t dx, std::int32_t dy);
// Wheel delta (120 per notch, positive away from the user).
void InjectMouseWheel(std::int32_t delta);
// Buttons 0 left, 1 right, 2 middle, 3 the fourth.
void InjectMouseButton(int button, bool down);

} // namespace plat::input
