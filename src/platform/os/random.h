#pragma once
// The C runtime's rand/srand pair with the 15-bit range (0..32767) the game logic relies on.
#include <cstdint>

namespace plat::os {

constexpr int kRandMax = 32767;

void Srand(std::uint32_t seed);
int Rand();

} // namespace plat::os
