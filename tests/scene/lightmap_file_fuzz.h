#pragma once
// The lightmap file reader over outside bytes, for fuzzing: a file it accepts must name only
// bytes inside its body, and its coordinates and pixels are read as a load would read them.
#include "scene/lightmap_file.h"

#include <bit>
#include <cstdint>
#include <string>

namespace fuzzing {

inline void LightmapFileInput(const std::uint8_t* data, std::size_t size) {
    graphic::LightmapFileContents contents;
    std::string reason;
    if (graphic::ReadLightmapFile(data, size, contents, reason) != graphic::LightmapReadResult::Ok) {
        if (reason.empty())
            __builtin_trap();
        return;
    }
    volatile std::uint32_t sum = 0;
    for (const graphic::LightmapTextureRecord& t : contents.textures) {
        if (t.pixels + t.dataSize > contents.body.size())
            __builtin_trap();
        for (std::uint32_t i = 0; i < t.dataSize; i += 97)
            sum = sum + contents.body[t.pixels + i];
    }
    for (const graphic::LightmapObjectRecord& o : contents.objects)
        for (const graphic::LightmapMapRecord& m : o.maps)
            for (std::uint32_t i = 0; i < m.count; ++i) {
                if (contents.version >= 1) {
                    sum = sum + std::bit_cast<std::uint32_t>(contents.Pair(m, i).x);
                } else {
                    float u[3], v[3];
                    contents.FaceEntry(m, i, u, v);
                    sum = sum + std::bit_cast<std::uint32_t>(u[0]) + std::bit_cast<std::uint32_t>(v[2]);
                }
            }
}

} // namespace fuzzing
