// Bitmap font descriptions: the texture line and the glyph rectangles, measured afterwards.
// Seeds: data/font.vfn
// Reader: src/forms/bitmap_font.cpp
#include "forms/bitmap_font.h"
#include "core/core.h"
#include "support/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("font.vfn", data, size);
    static const float kVirtual[2] = {1024, 768};
    static const float kScreen[2] = {800, 600};
    CBitmapFont font;
    try {
        font.Load("font.vfn", 12.0f, kVirtual, kScreen);
        font.GetTextWidth("The quick brown fox\nJumps");
    } catch (const COurException&) {
    }
    return 0;
}
