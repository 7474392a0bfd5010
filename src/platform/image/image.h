#pragma once
// Image files in memory: information, decoding into levels of a pixel format, resizing, the colour
// key, and encoding. DDS is read and written here; TGA, BMP and PNG go through stb_image, JPEG is
// read through libjpeg and written through stb_image_write.
#include "platform/image/pixel_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat::image {

// The largest side of an image read from a file. Larger ones, and sizes that the file's data
// cannot hold, are refused from the header before any pixel is decoded.
constexpr unsigned kMaxImageSide = 16384;

enum FileFormat : std::uint32_t {
    IFF_BMP = 0,
    IFF_JPG = 1,
    IFF_TGA = 2,
    IFF_PNG = 3,
    IFF_DDS = 4,
    IFF_PPM = 5,
    IFF_DIB = 6,
    IFF_HDR = 7,
    IFF_PFM = 8,
};

struct ImageInfo {
    unsigned width = 0, height = 0, depth = 1, mipLevels = 1;
    Format format = FMT_UNKNOWN;
    FileFormat fileFormat = IFF_BMP;
};

// Levels of one image; each level holds rows top first with RowPitch(format, width) bytes.
struct Image {
    unsigned width = 0, height = 0;
    Format format = FMT_UNKNOWN;
    std::vector<std::vector<std::uint8_t>> levels;

    unsigned LevelWidth(unsigned level) const { return width >> level ? width >> level : 1; }
    unsigned LevelHeight(unsigned level) const { return height >> level ? height >> level : 1; }
    // Level as ARGB words.
    std::vector<std::uint32_t> ToArgb(unsigned level = 0) const;
};

// Width, height, format and levels without decoding the pixels; false when the data is not an
// image this reader knows.
bool GetImageInfo(const void* data, std::size_t size, ImageInfo* info);
// Decodes DDS into its own format (with its levels); the other files into A8R8G8B8, one level.
bool LoadImage(const void* data, std::size_t size, Image* image, ImageInfo* info, std::string* error);
bool LoadImageFile(const std::string& path, Image* image, ImageInfo* info, std::string* error);

// Resamples ARGB words (box filter when shrinking, bilinear when growing).
std::vector<std::uint32_t> ResizeArgb(const std::uint32_t* src, unsigned width, unsigned height,
                                      unsigned newWidth, unsigned newHeight);
// Every texel equal to the key (an opaque colour) becomes transparent black.
void ApplyColorKey(std::vector<std::uint32_t>& argb, std::uint32_t key);

// Encodes ARGB words. DDS keeps ddsFormat (compressed formats are encoded); the others store
// colour, with alpha where the file kind carries it (PNG, TGA, 32-bit BMP when keepAlpha).
bool SaveArgb(FileFormat kind, const std::uint32_t* argb, unsigned width, unsigned height, Format ddsFormat,
              bool keepAlpha, std::vector<std::uint8_t>& out);
// Writes a whole image with its levels as DDS.
bool SaveDds(const Image& image, std::vector<std::uint8_t>& out);
// Replaces the file only when all of the data got there (see plat::os::WriteFileReplacing).
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data);
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& data);

} // namespace plat::image
