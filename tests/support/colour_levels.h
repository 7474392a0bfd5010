#pragma once
// How far two X8R8G8B8 colours lie apart: the largest difference of their red, green or blue levels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qaxtest {

inline int LevelDistance(std::uint32_t a, std::uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(
            worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    return worst;
}

} // namespace qaxtest
