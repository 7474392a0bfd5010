#pragma once
// Pixel formats with the platform's numbering (the numbers appear in log lines and data files),
// and conversion of texel rows to and from 32-bit ARGB (bytes B, G, R, A in memory).
#include <cstddef>
#include <cstdint>

namespace plat::image {

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

enum Format : std::uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_R3G3B2 = 27,
    FMT_A8 = 28,
    FMT_A8R3G3B2 = 29,
    FMT_X4R4G4B4 = 30,
    FMT_A2B10G10R10 = 31,
    FMT_A8B8G8R8 = 32,
    FMT_X8B8G8R8 = 33,
    FMT_G16R16 = 34,
    FMT_A2R10G10B10 = 35,
    FMT_A16B16G16R16 = 36,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_D32 = 71,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D16 = 80,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    FMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    FMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

bool IsCompressed(Format format);
// Whether the format carries an alpha channel.
bool HasAlpha(Format format);
// Bytes per texel of uncompressed colour formats; 0 for compressed and unknown ones.
unsigned BytesPerPixel(Format format);
// Bytes of one 4x4 block (8 or 16) for compressed formats, else 0.
unsigned BlockBytes(Format format);
// Whether rows of this format can be converted to and from ARGB.
bool IsConvertible(Format format);
// Bytes of one row of texels (for compressed formats: one row of 4x4 blocks).
std::size_t RowPitch(Format format, unsigned width);
// Number of rows in memory (compressed formats: block rows).
unsigned RowCount(Format format, unsigned height);
std::size_t LevelBytes(Format format, unsigned width, unsigned height);

// Converts a whole level to ARGB words (width*height, rows top first). The source has the given
// pitch. Formats without alpha come out opaque.
void ToArgb(Format format, const std::uint8_t* src, std::size_t srcPitch, unsigned width, unsigned height,
            std::uint32_t* dst);
// Converts ARGB words into a level of the given format and pitch (compressed formats are encoded).
void FromArgb(Format format, const std::uint32_t* src, unsigned width, unsigned height, std::uint8_t* dst,
              std::size_t dstPitch);

} // namespace plat::image
