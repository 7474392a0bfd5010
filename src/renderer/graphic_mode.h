#pragma once
// The display-mode records the script command "listGraphicModes" answers.
#include "platform/gfx/types.h"

#include <cstdint>
#include <vector>

namespace graphic {

struct GraphicMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bits = 0;  // 32 X8R8G8B8, 16 R5G6B5, 0 the windowed record
    std::int32_t level = 0; // 0 hardware transform and lighting, 1 software vertex processing, 2 no device
    std::int32_t refresh = 0;
    std::int32_t scissor = 0;
    std::int32_t dxt = 0;
};

// Orders the adapter's modes (X8R8G8B8 and R5G6B5 first, then width, height, 16 before 32 bits,
// refresh), keeps the highest refresh rate of each size and format, and drops modes below
// 1024 x 768.
std::vector<plat::gfx::DisplayMode> SelectGraphicModes(std::vector<plat::gfx::DisplayMode> modes);

} // namespace graphic
