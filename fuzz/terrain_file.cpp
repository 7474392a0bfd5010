// Terrain files: a header "X*Z" or "X*Z*levels", then per field four corner lines and a texture
// line; read fresh and then merged into what was read.
// Seeds: fuzz/seeds/terrain_file/* data/*.ter
// Reader: src/world/terrain_file.cpp src/world/terrain.cpp src/world/terrain_mesh.cpp
#include "core/core.h"
#include "support/fuzz_engine.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    // The terrain must fit the grid: a small one keeps every run quick.
    if (!abstractModel::g_model)
        abstractModel::BuildModel(32, 3, 32);
    game::CTerrain terrain;
    for (bool merge : {false, true}) {
        auto stream = fuzz::InputStream(data, size, "fuzz.ter");
        try {
            terrain.Load(stream.get(), "fuzz.ter", merge);
            terrain.Subdivide();
            (void)terrain.GetTerrainY(1.5f, 0, 1.5f);
        } catch (const COurException&) {
        }
    }
    return 0;
}
