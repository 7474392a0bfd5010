/*
 * A linear congruential generator on one shared 32-bit state, whose unsigned arithmetic wraps by
 * design.
 */
#include "platform/os/random.h"

namespace plat::os {

namespace {
std::uint32_t g_randState = 1;
}

void Srand(std::uint32_t seed) {
    g_randState = seed;
}

int Rand() {
    // From state 1 this gives 2745024, whose upper half makes the first result 41.
    g_randState = g_randState * 214013u + 2531011u;
    return static_cast<int>((g_randState >> 16) & 0x7FFF);
}

} // namespace plat::os
