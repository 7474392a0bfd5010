// The frame conversions into the video texture, against the integer formula on frames of
// known values: row order, the chroma rows, and both RGB paths.
#include "forms/video_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using graphic::ConvertRgb24ToA1R5G5B5;
using graphic::ConvertRgb24ToX8R8G8B8;
using graphic::ConvertYV12ToX8R8G8B8;

struct Yuv {
    std::uint8_t y, u, v;
    std::uint32_t rgb; // by the integer formula, worked out by hand
};

// Pure colours and greys, including values clamped at both ends.
const Yuv kColours[] = {
    {81, 90, 240, 0x00FF0000u},   // red
    {41, 240, 110, 0x000000FFu},  // blue
    {235, 128, 128, 0x00FFFFFFu}, // white
    {16, 128, 128, 0x00000000u},  // black
    {126, 128, 128, 0x00808080u}, // mid grey: 298 * 110 + 128 >> 8 = 128
    {0, 128, 128, 0x00000000u},   // below black: clamped
    {255, 255, 255, 0x00FF7DFFu}, // red and blue clamped, green (32234 >> 8) not
};

// A YV12 frame of 2 x (2 * n) pixels, each pair of rows in one colour.
std::vector<std::uint8_t> Frame(const std::vector<Yuv>& rows) {
    const int w = 2, h = static_cast<int>(rows.size()) * 2;
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w * h + 2 * (h / 2)));
    for (int r = 0; r < h; ++r)
        f[r * w] = f[r * w + 1] = rows[r / 2].y;
    for (int c = 0; c < h / 2; ++c) {
        f[w * h + c] = rows[c].v;
        f[w * h + h / 2 + c] = rows[c].u;
    }
    return f;
}

TEST(VideoConversion, Yv12FollowsTheIntegerFormulaBottomUp) {
    std::vector<Yuv> rows(std::begin(kColours), std::end(kColours));
    auto frame = Frame(rows);
    const int h = static_cast<int>(rows.size()) * 2;
    const int pitch = 16; // wider than the frame: only the frame is written
    std::vector<std::uint32_t> texture(static_cast<std::size_t>(pitch / 4 * h), 0xDEADBEEFu);
    ConvertYV12ToX8R8G8B8(frame.data(), 2, h, 0, reinterpret_cast<std::uint8_t*>(texture.data()), pitch);
    for (int r = 0; r < h; ++r) {
        const std::uint32_t* row = &texture[static_cast<std::size_t>(h - 1 - r) * pitch / 4];
        EXPECT_EQ(row[0], rows[r / 2].rgb) << "source row " << r;
        EXPECT_EQ(row[1], rows[r / 2].rgb) << "source row " << r;
        EXPECT_EQ(row[2], 0xDEADBEEFu);
    }
}

TEST(VideoConversion, ChromaRowsMoveOnOnlyPastTheThreshold) {
    // Three chroma rows told apart by their colour; which one serves each of the six luma rows.
    auto frame = Frame({kColours[0], kColours[1], kColours[2]});
    for (int r = 0; r < 6; ++r)
        frame[r * 2] = frame[r * 2 + 1] = 126;
    struct Case {
        std::uint32_t threshold;
        int chromaRow[6];
    };
    for (const Case& c : {Case{0, {0, 0, 1, 1, 2, 2}}, Case{1, {0, 0, 0, 0, 1, 1}},
                          Case{3, {0, 0, 0, 0, 0, 0}}, Case{100, {0, 0, 0, 0, 0, 0}}}) {
        std::vector<std::uint32_t> texture(12);
        ConvertYV12ToX8R8G8B8(frame.data(), 2, 6, c.threshold,
                              reinterpret_cast<std::uint8_t*>(texture.data()), 8);
        std::uint32_t first[3];
        for (int k = 0; k < 3; ++k) {
            auto one = Frame({kColours[k]});
            one[0] = one[1] = one[2] = one[3] = 126;
            std::uint32_t out[4];
            ConvertYV12ToX8R8G8B8(one.data(), 2, 2, 0, reinterpret_cast<std::uint8_t*>(out), 8);
            first[k] = out[0];
        }
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(texture[static_cast<std::size_t>(5 - r) * 2], first[c.chromaRow[r]])
                << "threshold " << c.threshold << " row " << r;
    }
}

TEST(VideoConversion, Rgb24KeepsItsStoredRowOrderFourPixelsAtATime) {
    // Five pixels a row (four in one go, one after), rows a padded stride apart.
    const int w = 5, h = 2, stride = 16;
    std::vector<std::uint8_t> rgb(stride * h, 0xEE);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            rgb[r * stride + x * 3 + 0] = static_cast<std::uint8_t>(10 * x + r);       // blue
            rgb[r * stride + x * 3 + 1] = static_cast<std::uint8_t>(100 + 10 * x + r); // green
            rgb[r * stride + x * 3 + 2] = static_cast<std::uint8_t>(200 + x + r);      // red
        }
    std::vector<std::uint32_t> texture(8 * h, 0);
    ConvertRgb24ToX8R8G8B8(rgb.data(), w, h, stride, reinterpret_cast<std::uint8_t*>(texture.data()), 32);
    std::vector<std::uint16_t> small(8 * h, 0);
    ConvertRgb24ToA1R5G5B5(rgb.data(), w, h, stride, reinterpret_cast<std::uint8_t*>(small.data()), 16);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            std::uint32_t b = 10 * x + r, g = 100 + 10 * x + r, red = 200 + x + r;
            EXPECT_EQ(texture[r * 8 + x], 0xFF000000u | red << 16 | g << 8 | b) << r << "," << x;
            EXPECT_EQ(small[r * 8 + x], 0x8000 + (red >> 3) * 1024 + (g >> 3) * 32 + (b >> 3))
                << r << "," << x;
        }
    EXPECT_EQ(texture[5], 0u);
}

} // namespace
