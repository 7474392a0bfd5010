// The frame conversions into the video texture, against the integer formula on frames of
// known values: row order, the chroma rows, and both RGB paths.
#include "forms/video_conversion.h"
#include "support/colour_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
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
        // libyuv's weights are 6-bit: within one level of the formula, the top byte 0.
        for (int x : {0, 1}) {
            EXPECT_EQ(row[x] >> 24, 0u) << "source row " << r;
            EXPECT_LE(qaxtest::LevelDistance(row[x], rows[r / 2].rgb), 1) << "source row " << r;
        }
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

// The integer formula pixel by pixel, with the chroma rows moving on as the renderer moves them.
std::vector<std::uint32_t> Reference(const std::vector<std::uint8_t>& frame, int w, int h,
                                     std::uint32_t threshold) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w * h));
    const int half = w / 2;
    const std::uint8_t* v = frame.data() + w * h;
    const std::uint8_t* u = v + half * (h / 2);
    auto level = [](int x) { return static_cast<std::uint32_t>(std::clamp(x >> 8, 0, 255)); };
    int chroma = 0;
    for (int r = 0; r < h; ++r) {
        for (int x = 0; x < w; ++x) {
            const int i = half ? chroma * half + std::min(x / 2, half - 1) : -1;
            const int c = 298 * (frame[r * w + x] - 16), d = i < 0 ? 0 : u[i] - 128,
                      e = i < 0 ? 0 : v[i] - 128;
            out[static_cast<std::size_t>((h - 1 - r) * w + x)] = level(c + 409 * e + 128) << 16 |
                                                                 level(c - 100 * d - 208 * e + 128) << 8 |
                                                                 level(c + 516 * d + 128);
        }
        if ((r & 1) && static_cast<std::uint32_t>(r) > threshold && r + 2 < h)
            ++chroma;
    }
    return out;
}

TEST(VideoConversion, Yv12StaysWithinOneLevelOfTheIntegerFormula) {
    struct Case {
        int w, h;
        std::uint32_t threshold;
        int fill; // 0 random, 1 every (U, V) pair at up to 512 x 512, 2 extreme values only
    };
    const Case cases[] = {
        {1, 1, 0, 0},      {1, 5, 0, 2},    {2, 2, 0, 2},     {3, 3, 0, 0},       {5, 7, 1, 0},
        {7, 4, 2, 2},      {16, 9, 0, 1},   {33, 17, 0, 0},   {64, 64, 5, 1},     {65, 31, 4, 2},
        {97, 13, 0, 0},    {256, 8, 0, 1},  {320, 241, 0, 0}, {321, 240, 100, 0}, {512, 512, 0, 1},
        {30, 30, 1000, 0}, {1280, 4, 0, 2},
    };
    std::mt19937 random(45);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(c.w * c.h + 2 * ((c.w / 2) * (c.h / 2))));
        const int half = c.w / 2, luma = c.w * c.h, chroma = half * (c.h / 2);
        for (int i = 0; i < static_cast<int>(frame.size()); ++i) {
            if (c.fill == 0)
                frame[i] = static_cast<std::uint8_t>(random());
            else if (c.fill == 2)
                frame[i] = random() % 3 == 0 ? 0 : random() % 2 ? 255 : 16;
            else if (i < luma) // every luma level across the rows, against every (U, V) pair
                frame[i] = static_cast<std::uint8_t>((i % c.w) * 3 + (i / c.w) * 5);
            else // V holds its sample's row, U its column
                frame[i] = static_cast<std::uint8_t>(i < luma + chroma ? (i - luma) / half
                                                                       : (i - luma - chroma) % half);
        }
        const int pitch = c.w * 4 + 8; // the bytes past the frame's row stay as they were
        std::vector<std::uint8_t> texture(static_cast<std::size_t>(pitch * c.h), 0xEE);
        ConvertYV12ToX8R8G8B8(frame.data(), c.w, c.h, c.threshold, texture.data(), pitch);
        const auto want = Reference(frame, c.w, c.h, c.threshold);
        int worst = 0;
        for (int r = 0; r < c.h; ++r) {
            for (int x = 0; x < c.w; ++x) {
                std::uint32_t got;
                std::memcpy(&got, &texture[static_cast<std::size_t>(r * pitch + x * 4)], 4);
                const std::uint32_t ref = want[static_cast<std::size_t>(r * c.w + x)];
                ASSERT_EQ(got >> 24, 0u) << c.w << "x" << c.h << " at " << x << "," << r;
                worst = std::max(worst, qaxtest::LevelDistance(got, ref));
            }
            for (int b = c.w * 4; b < pitch; ++b)
                ASSERT_EQ(texture[static_cast<std::size_t>(r * pitch + b)], 0xEE) << c.w << "x" << c.h;
        }
        EXPECT_LE(worst, 1) << c.w << "x" << c.h << " threshold " << c.threshold;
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
