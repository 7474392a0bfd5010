// Field grid files: a header with the sizes, then one line of 24 numbers per field.
// Seeds: tests/world/data/*.grid
// Reader: src/world/model_file.cpp src/world/model.cpp src/world/link_walkability.cpp
#include "core/core.h"
#include "support/fuzz_engine.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    auto stream = fuzz::InputStream(data, size, "fuzz.grid");
    try {
        // Small grids: building a large one is slow under the fuzzer and finds nothing new.
        abstractModel::LoadModel(stream.get(), "fuzz.grid", 1024);
    } catch (const COurException&) {
    }
    abstractModel::DeleteModel();
    return 0;
}
