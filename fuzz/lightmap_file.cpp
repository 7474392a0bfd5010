// Lightmap files: the header, the body (plain or zlib-compressed) and its texture, object and map
// records, each checked against the body before anything is copied.
// Seeds: tests/data/scene/lightmaps/*.lmf fuzz/seeds/lightmap_file/*
// Reader: src/scene/lightmap_file.cpp
#include "../tests/scene/lightmap_file_fuzz.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzzing::LightmapFileInput(data, size);
    return 0;
}
