// The renderer's images in data/ are made by this generator: run the test program with
// QAX_WRITE_SAMPLE_DATA=1 to write them again after changing sample_images.h.
#include "sample_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(SampleData, RendererImagesAreTheGeneratedOnes) {
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"cursor.dds", sample::Encode(sample::CursorPixels(), 32, 32)},
        {"error.dds", sample::Encode(sample::ErrorPixels(), 32, 32)}};
    const bool write = std::getenv("QAX_WRITE_SAMPLE_DATA") != nullptr;
    for (const auto& [name, bytes] : files) {
        std::string path = std::string(QAX_SOURCE_DIR) + "/data/" + name;
        if (write) {
            ASSERT_TRUE(plat::image::WriteFile(path, bytes)) << path;
        }
        std::vector<std::uint8_t> stored;
        ASSERT_TRUE(plat::image::ReadFile(path, stored)) << path;
        EXPECT_EQ(stored, bytes) << name;
        plat::image::Image image;
        ASSERT_TRUE(plat::image::LoadImage(stored.data(), stored.size(), &image, nullptr, nullptr));
        EXPECT_EQ(image.width, 32u);
        EXPECT_EQ(image.format, plat::image::FMT_A8R8G8B8);
    }
}
