// Keyword trees as any data file holds them: blocks, links, vectors, includes and value typing,
// read with the base node classes, then written back.
// Seeds: data/sprites/*/*.txt data/textures/*.set fuzz/seeds/keyword_tree/*
// Reader: src/datafiles/directory.cpp src/datafiles/keyword_text.cpp src/core/parser.cpp
// Options: -max_len=8192
#include "core/core.h"
#include "datafiles/datafiles.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    auto stream = fuzz::InputStream(data, size, "fuzz.txt");
    auto root = std::make_unique<AnimStruct::CDirectory>();
    root->SetRoot(root.get());
    try {
        root->LoadFromFile(stream.get());
        CMemoryStream saved;
        root->save(&saved);
    } catch (const COurException&) {
    }
    return 0;
}
