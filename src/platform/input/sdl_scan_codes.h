#pragma once
// SDL scancodes to the keyboard records' scan codes.
#include <cstdint>

namespace plat::input {

// 0 for keys a PC keyboard's records do not carry.
std::uint8_t SdlScancodeToScanCode(int sdlScancode);

} // namespace plat::input
