// Pack archives: the header, the compressed index, every member (raw or compressed) and the
// metadata trailer.
// Seeds: fuzz/seeds/pack/*
// Reader: src/core/big_file.cpp src/core/big_index.cpp src/core/compressed_stream.cpp src/core/small_file.cpp
#include "core/core.h"
#include "support/fuzz_engine.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    try {
        CBigFile pack(fuzz::InputStream(data, size, "fuzz.vbg"));
        std::vector<char> buffer(4096);
        int members = 0;
        for (const auto& entry : pack.GetIndex().Entries()) {
            if (++members > 64)
                break;
            try {
                std::unique_ptr<CStream> member = pack.OpenEntry(entry.first);
                while (member && member->Read(buffer.data(), static_cast<std::uint32_t>(buffer.size())) > 0) {
                }
            } catch (const COurException&) {
            }
        }
    } catch (const COurException&) {
    }
    std::map<std::string, std::string> metadata;
    CBigFile::ReadMetadata(fuzz::InputStream(data, size, "fuzz.vbg").get(), metadata);
    return 0;
}
