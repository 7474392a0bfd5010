#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

int Channel(std::uint32_t c, int shift) {
    return int((c >> shift) & 255);
}

int Distance(std::uint32_t a, std::uint32_t b) {
    return std::abs(Channel(a, 16) - Channel(b, 16)) + std::abs(Channel(a, 8) - Channel(b, 8)) +
           std::abs(Channel(a, 0) - Channel(b, 0));
}

} // namespace

TEST(GfxDemo, DrawsALitTexturedFoggedSceneUnderTheSprite) {
    std::string demo = std::string(QAX_TOOLS_DIR) + "/qaxgfxdemo";
    if (!std::filesystem::exists(demo))
        GTEST_SKIP() << "the demo is not built";
    auto dir = std::filesystem::temp_directory_path() / ("qax_gfxdemo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string shot = (dir / "shot.png").string();
    std::string cmd = "'" + demo + "' '" + shot + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    plat::image::Image img;
    std::string error;
    ASSERT_TRUE(plat::image::LoadImageFile(shot, &img, nullptr, &error)) << error;
    std::filesystem::remove_all(dir);
    ASSERT_EQ(img.width, 320u);
    ASSERT_EQ(img.height, 240u);
    auto px = img.ToArgb(0);
    auto at = [&](unsigned x, unsigned y) { return px[y * 320 + x] | 0xff000000u; };
    const std::uint32_t fog = 0xff8090a0;
    // The sprite's yellow frame and its translucent inside over the sky.
    EXPECT_EQ(at(9, 9), 0xffffff00u);
    EXPECT_LT(Distance(at(24, 24), 0xff606c78), 12);
    // Sky is the clear colour; the far floor fades into the fog; the near floor and the box do not.
    EXPECT_EQ(at(300, 2), fog);
    EXPECT_LT(Distance(at(300, 62), fog), 30);
    EXPECT_GT(Distance(at(160, 232), fog), 60);
    EXPECT_GT(Distance(at(150, 110), fog), 40);
}
