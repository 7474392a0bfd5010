// Terrain part flags files: a header of three sizes, then the rows of the box; read into a
// small terrain turned by each of the four directions.
// Seeds: fuzz/seeds/terrain_part_flags/*
// Reader: src/world/terrain_parts.cpp src/world/terrain.cpp
#include "core/core.h"
#include "support/fuzz_engine.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    if (!abstractModel::g_model)
        abstractModel::BuildModel(16, 3, 16);
    game::CTerrain terrain;
    terrain.Generate(16, 3, 16, "grass");
    for (int direction = 1; direction <= 4; ++direction) {
        const bool keepBase = direction % 2 == 0;
        (void)keepBase;
        auto stream = fuzz::InputStream(data, size, "fuzz.part");
        CParser reader(stream.get(), "fuzz.part");
        try {
            terrain.LoadPartFlags(reader, 1, 0, 1, direction, keepBase);
        } catch (const COurException&) {
        }
    }
    return 0;
}
