// DDS files: the header, the pixel formats and every level of a 2-D texture, converted to
// colour words where the format allows.
// Seeds: data/*.dds
// Reader: src/platform/image/dds.cpp src/platform/image/dxt.cpp src/platform/image/pixel_format.cpp
#include "platform/image/dds.h"
#include "platform/image/image.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every input is read as DDS, so the mutations need not find the magic first.
    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() >= 4)
        std::memcpy(file.data(), "DDS ", 4);
    plat::image::Image image;
    plat::image::ImageInfo info;
    std::string error;
    if (plat::image::LoadImage(file.data(), file.size(), &image, &info, &error))
        for (unsigned level = 0; level < image.levels.size(); ++level)
            image.ToArgb(level);
    return 0;
}
