// The pictures of the game objects' sample data are made by these generators (run the test
// program with QAX_WRITE_SAMPLE_DATA=1 to write them again): the editor preview's frame, the
// effects' 2 x 2 sprite sheet and a billboard sign.
#include "renderer/sample_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

using Pixels = std::vector<std::uint32_t>;

Pixels Make(int size, const std::function<std::uint32_t(int, int)>& pixel) {
    Pixels out(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            out[static_cast<std::size_t>(y) * size + x] = pixel(x, y);
    return out;
}

constexpr std::uint32_t kEdge = 0xffc8c8d2u, kInside = 0xff5a5a64u;

// Four frames of a flame, each taller and brighter than the one before: soft alpha at the rim.
std::uint32_t Flame(int x, int y) {
    const int frame = x / 32 + 2 * (y / 32);
    const double dx = (x % 32 - 15.5) / 8, dy = (y % 32 - 15.5) / (10 + 2 * frame);
    const double a = std::max(0.0, 1 - std::sqrt(dx * dx + dy * dy));
    const auto green = static_cast<std::uint32_t>(std::min(255.0, 120 + 30 * frame + 100 * a));
    const auto alpha = static_cast<std::uint32_t>(std::lround(255 * a * a));
    return alpha << 24 | 0xff0000u | green << 8 | static_cast<std::uint32_t>(60 * a);
}

// A round blue sign with a white rim on a clear ground.
std::uint32_t Sign(int x, int y) {
    const double d = std::hypot(x - 31.5, y - 31.5);
    return d > 31 ? 0u : d > 27 ? 0xfffafafau : 0xff286ec8u;
}

struct Picture {
    const char* path;
    plat::image::FileFormat format;
    int size;
    std::function<std::uint32_t(int, int)> pixel;
};

TEST(ObjectsSampleData, PicturesAreTheGeneratedOnes) {
    const Picture pictures[] = {
        {"corner.bmp", plat::image::IFF_BMP, 16,
         [](int x, int y) { return std::min(x, y) < 3 ? kEdge : kInside; }},
        {"top.bmp", plat::image::IFF_BMP, 16, [](int, int y) { return y < 3 ? kEdge : kInside; }},
        {"back.bmp", plat::image::IFF_BMP, 16,
         [](int x, int y) { return (x / 4 + y / 4) % 2 ? 0xff282c34u : 0xff30343cu; }},
        {"fx/flame_sheet.tga", plat::image::IFF_TGA, 64, Flame},
        {"textures/sign.tga", plat::image::IFF_TGA, 64, Sign},
    };
    for (const Picture& p : pictures) {
        const std::vector<std::uint8_t> bytes =
            sample::Encode(Make(p.size, p.pixel), p.size, p.size, p.format);
        const std::string path = std::string(QAX_SOURCE_DIR) + "/data/" + p.path;
        if (std::getenv("QAX_WRITE_SAMPLE_DATA")) {
            ASSERT_TRUE(plat::image::WriteFile(path, bytes)) << path;
        }
        std::vector<std::uint8_t> stored;
        ASSERT_TRUE(plat::image::ReadFile(path, stored)) << path;
        EXPECT_EQ(stored, bytes) << p.path;
        plat::image::ImageInfo info;
        ASSERT_TRUE(plat::image::GetImageInfo(stored.data(), stored.size(), &info)) << p.path;
        EXPECT_EQ(info.width, static_cast<unsigned>(p.size)) << p.path;
    }
}

} // namespace
