// Images decoded through stb_image (Targa, BMP, PNG) and libjpeg (JPEG), with their size read
// first.
// Seeds: fuzz/seeds/stb_image/*
// Reader: src/platform/image/image.cpp src/platform/image/jpeg_reader.cpp
#include "platform/image/image.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ')
        return 0; // the DDS reader has a target of its own
    plat::image::Image image;
    plat::image::ImageInfo info;
    std::string error;
    plat::image::GetImageInfo(data, size, &info);
    if (plat::image::LoadImage(data, size, &image, &info, &error))
        image.ToArgb(0);
    return 0;
}
