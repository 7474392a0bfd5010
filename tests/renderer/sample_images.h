#pragma once
// The images of the sample data ("cursor.dds", "error.dds") and the small test textures, made
// with the engine's own image writer.
#include "platform/image/image.h"

#include <cstdint>
#include <vector>

namespace sample {

// 32 x 32 arrow: white outline, black inside, transparent elsewhere.
inline std::vector<std::uint32_t> CursorPixels() {
    std::vector<std::uint32_t> p(32 * 32, 0u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x <= y / 2 + y / 4 && x < 16; ++x) {
            bool edge = x == 0 || x == y / 2 + y / 4 || y == 19;
            p[y * 32 + x] = edge ? 0xffffffffu : 0xff000000u;
        }
    return p;
}

// 32 x 32 magenta and black checker board: unmistakable where a texture is missing.
inline std::vector<std::uint32_t> ErrorPixels() {
    std::vector<std::uint32_t> p(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            p[y * 32 + x] = ((x / 8 + y / 8) % 2) ? 0xff000000u : 0xffff00ffu;
    return p;
}

inline std::vector<std::uint8_t> Encode(const std::vector<std::uint32_t>& argb, unsigned width,
                                        unsigned height, plat::image::FileFormat kind = plat::image::IFF_DDS,
                                        plat::image::Format ddsFormat = plat::image::FMT_A8R8G8B8) {
    std::vector<std::uint8_t> out;
    plat::image::SaveArgb(kind, argb.data(), width, height, ddsFormat, true, out);
    return out;
}

} // namespace sample
