// Targa files of the sprite-sheet builder: colour-mapped and true-colour, raw and run-length.
// Seeds: fuzz/seeds/targa/*
// Reader: src/datafiles/targa_file.cpp src/datafiles/targa_image.cpp
#include "core/core.h"
#include "datafiles/datafiles.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    auto stream = fuzz::InputStream(data, size, "fuzz.tga");
    Image::CTargaFile file;
    try {
        std::unique_ptr<Image::CDataBase> image = file.loadData(*stream);
        image->alphaBounds();
    } catch (const COurException&) {
    }
    return 0;
}
