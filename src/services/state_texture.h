#pragma once
// The state texture: the red byte of each texel holds 9 x (state + 1) + 81 x owner for the states
// 0 to 8 and the owners 0 to 2, and 255 for no state.
#include <cstdint>

namespace game {

constexpr int kNoStateValue = 255;

// The red value of a state and an owner; 255 for numbers out of range (negative ones included).
constexpr int StateTextureValue(std::int32_t state, std::int32_t owner) {
    if (static_cast<std::uint32_t>(state) > 8 || static_cast<std::uint32_t>(owner) > 2)
        return kNoStateValue;
    return 9 * (state + 1) + 81 * owner;
}

// The state a red value holds, whatever its owner: 255 decodes as 9 and 0 as -1.
constexpr int StateFromRed(std::int32_t red) {
    std::int32_t x = red - 9;
    if (x >= 162)
        x -= 162;
    else if (x >= 81)
        x -= 81;
    return x / 9;
}

} // namespace game
