// Texture-set files: folder patterns with options, resolved against the data folder.
// Seeds: data/textures/*.set
// Reader: src/renderer/texture_set.cpp
#include "renderer/texture_set.h"
#include "core/core.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("fuzz.set", data, size);
    CTextureSets sets;
    try {
        sets.LoadTextureSetFromFile("fuzz", "fuzz.set", false);
    } catch (const COurException&) {
    }
    return 0;
}
