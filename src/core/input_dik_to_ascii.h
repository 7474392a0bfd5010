#pragma once
// The character a key gives under the current keyboard state, for text input.
#include <cstdint>

// 0 for a key that gives none.
char DIKToASCII(std::uint32_t scanCode);
