/*
 * Converts levels of texels between their storage formats and 32-bit ARGB words, and works out how
 * much memory a level takes. ToArgb and FromArgb are the entry points for pixels: both ask
 * IsCompressed first, then either walk 4x4 blocks through the DXT codec or handle texels one at a
 * time with ReadTexel and WriteTexel. They step through the stored side by the caller's pitch,
 * while the ARGB side is packed without gaps. The size functions rest on BytesPerPixel and
 * BlockBytes, at least one of which is 0 for a given format. No state is kept between calls.
 */
#include "platform/image/pixel_format.h"

#include "platform/image/dxt.h"

#include <algorithm>
#include <cstring>

namespace plat::image {

namespace {

// DXT2 has the block layout of DXT3, and DXT4 that of DXT5, so each pair shares a codec kind. The
// default would also take uncompressed formats, so callers test IsCompressed first.
DxtKind KindOf(Format f) {
    switch (f) {
    case FMT_DXT1:
        return DxtKind::Dxt1;
    case FMT_DXT2:
    case FMT_DXT3:
        return DxtKind::Dxt3;
    default:
        return DxtKind::Dxt5;
    }
}

std::uint32_t Expand(std::uint32_t v, int bits) {
    // Replicates the high bits so that full scale maps to 255.
    std::uint32_t max = (1u << bits) - 1;
    // Adding max / 2 rounds to the nearest value: for 5 bits, 16 gives (4080 + 15) / 31 = 132, and
    // 31 gives exactly 255.
    return (v * 255 + max / 2) / max;
}

// Undoes Expand, again rounding to nearest: 132 in 5 bits gives (4092 + 127) / 255 = 16, the value
// it came from. An input up to 255 gives a result that fits in the given bits, so WriteTexel can
// combine the fields without masking them.
std::uint32_t Shrink(std::uint32_t v8, int bits) {
    std::uint32_t max = (1u << bits) - 1;
    return (v8 * max + 127) / 255;
}

// Assembles multi-byte texels from single bytes, so neither alignment nor the host's byte order
// matters. Alpha that the format lacks becomes 255; a format with no case here gives 0.
std::uint32_t ReadTexel(Format f, const std::uint8_t* p) {
    auto u16 = [&] { return std::uint32_t(p[0] | p[1] << 8); };
    auto u32 = [&] {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    switch (f) {
    case FMT_A8R8G8B8:
        return u32();
    case FMT_X8R8G8B8:
        return u32() | 0xff000000u;
    case FMT_A8B8G8R8: {
        std::uint32_t v = u32();
        // Alpha and green stay in place while red and blue trade places: 0x11223344 becomes
        // 0x11443322.
        return (v & 0xff00ff00u) | (v & 0xff) << 16 | ((v >> 16) & 0xff);
    }
    case FMT_X8B8G8R8: {
        std::uint32_t v = u32();
        return 0xff000000u | (v & 0xff00u) | (v & 0xff) << 16 | ((v >> 16) & 0xff);
    }
    case FMT_R8G8B8:
        return 0xff000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    case FMT_R5G6B5: {
        std::uint32_t v = u16();
        return 0xff000000u | Expand(v >> 11, 5) << 16 | Expand((v >> 5) & 63, 6) << 8 | Expand(v & 31, 5);
    }
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5: {
        std::uint32_t v = u16();
        std::uint32_t a = (f == FMT_X1R5G5B5 || (v & 0x8000)) ? 0xff : 0;
        return a << 24 | Expand((v >> 10) & 31, 5) << 16 | Expand((v >> 5) & 31, 5) << 8 | Expand(v & 31, 5);
    }
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4: {
        std::uint32_t v = u16();
        std::uint32_t a = f == FMT_X4R4G4B4 ? 0xff : Expand(v >> 12, 4);
        return a << 24 | Expand((v >> 8) & 15, 4) << 16 | Expand((v >> 4) & 15, 4) << 8 | Expand(v & 15, 4);
    }
    case FMT_R3G3B2:
    case FMT_A8R3G3B2: {
        std::uint32_t v = f == FMT_R3G3B2 ? p[0] : u16();
        std::uint32_t a = f == FMT_R3G3B2 ? 0xff : (v >> 8);
        return a << 24 | Expand((v >> 5) & 7, 3) << 16 | Expand((v >> 2) & 7, 3) << 8 | Expand(v & 3, 2);
    }
    case FMT_A8:
        // Alpha-only texels come out black, with just the alpha filled in.
        return std::uint32_t(p[0]) << 24;
    case FMT_L8:
        // The multiplication copies the byte into red, green and blue: 0x80 gives 0x808080.
        return 0xff000000u | p[0] * 0x010101u;
    case FMT_A8L8:
        return std::uint32_t(p[1]) << 24 | p[0] * 0x010101u;
    case FMT_A2R10G10B10: {
        std::uint32_t v = u32();
        // Ten-bit channels lose their two lowest bits: red sits at bits 20 to 29, so a shift by 22
        // keeps its upper eight. The two alpha bits expand to 0, 85, 170 or 255.
        return Expand(v >> 30, 2) << 24 | ((v >> 22) & 255) << 16 | ((v >> 12) & 255) << 8 | ((v >> 2) & 255);
    }
    case FMT_A2B10G10R10: {
        std::uint32_t v = u32();
        return Expand(v >> 30, 2) << 24 | ((v >> 2) & 255) << 16 | ((v >> 12) & 255) << 8 | ((v >> 22) & 255);
    }
    case FMT_G16R16: {
        std::uint32_t v = u32();
        // Takes the upper byte of each 16-bit channel, red from the low half and green from the
        // high half; blue stays 0.
        return 0xff000000u | (v >> 8 & 255) << 16 | (v >> 24) << 8;
    }
    case FMT_A16B16G16R16:
        return std::uint32_t(p[7]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[3]) << 8 | p[5];
    default:
        return 0;
    }
}

// Mirrors the layouts of ReadTexel. The unused bits of the X formats are written as ones, and a
// format with no case leaves the destination untouched.
void WriteTexel(Format f, std::uint32_t c, std::uint8_t* p) {
    std::uint32_t a = c >> 24, r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    auto w16 = [&](std::uint32_t v) { p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8); };
    auto w32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = std::uint8_t(v >> (8 * i));
    };
    switch (f) {
    case FMT_A8R8G8B8:
        return w32(c);
    case FMT_X8R8G8B8:
        return w32(c | 0xff000000u);
    case FMT_A8B8G8R8:
        return w32(a << 24 | b << 16 | g << 8 | r);
    case FMT_X8B8G8R8:
        return w32(0xff000000u | b << 16 | g << 8 | r);
    case FMT_R8G8B8:
        p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r);
        return;
    case FMT_R5G6B5:
        return w16(Shrink(r, 5) << 11 | Shrink(g, 6) << 5 | Shrink(b, 5));
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
        // One-bit alpha is a cut in the middle: 127 is stored as clear, 128 as set.
        return w16((f == FMT_X1R5G5B5 || a >= 128 ? 0x8000u : 0u) | Shrink(r, 5) << 10 | Shrink(g, 5) << 5 |
                   Shrink(b, 5));
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
        return w16((f == FMT_X4R4G4B4 ? 15 : Shrink(a, 4)) << 12 | Shrink(r, 4) << 8 | Shrink(g, 4) << 4 |
                   Shrink(b, 4));
    case FMT_R3G3B2:
        p[0] = std::uint8_t(Shrink(r, 3) << 5 | Shrink(g, 3) << 2 | Shrink(b, 2));
        return;
    case FMT_A8R3G3B2:
        return w16(a << 8 | Shrink(r, 3) << 5 | Shrink(g, 3) << 2 | Shrink(b, 2));
    case FMT_A8:
        p[0] = std::uint8_t(a);
        return;
    case FMT_L8:
        // The weights add up to 256, so the shift by 8 keeps white at 255; pure green gives 38250
        // >> 8 = 149.
        p[0] = std::uint8_t((r * 77 + g * 150 + b * 29) >> 8);
        return;
    case FMT_A8L8:
        p[0] = std::uint8_t((r * 77 + g * 150 + b * 29) >> 8), p[1] = std::uint8_t(a);
        return;
    case FMT_A2R10G10B10:
        // The division truncates, yet an 8-bit colour survives the round trip: 128 is stored as
        // 513, and ReadTexel's dropping of two bits gives 128 again.
        return w32(Shrink(a, 2) << 30 | (r * 1023 / 255) << 20 | (g * 1023 / 255) << 10 | (b * 1023 / 255));
    case FMT_A2B10G10R10:
        return w32(Shrink(a, 2) << 30 | (b * 1023 / 255) << 20 | (g * 1023 / 255) << 10 | (r * 1023 / 255));
    case FMT_G16R16:
        return w32((g * 257) << 16 | (r * 257));
    case FMT_A16B16G16R16: {
        // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 255
        // reaches the full 65535.
        std::uint32_t v[4] = {r * 257, g * 257, b * 257, a * 257};
        for (int i = 0; i < 4; ++i)
            p[2 * i] = std::uint8_t(v[i]), p[2 * i + 1] = std::uint8_t(v[i] >> 8);
        return;
    }
    default:
        return;
    }
}

} // namespace

bool IsCompressed(Format f) {
    return f == FMT_DXT1 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 || f == FMT_DXT5;
}

bool HasAlpha(Format f) {
    switch (f) {
    case FMT_A8R8G8B8:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8:
    case FMT_A8R3G3B2:
    case FMT_A2B10G10R10:
    case FMT_A8B8G8R8:
    case FMT_A2R10G10B10:
    case FMT_A16B16G16R16:
    case FMT_A8L8:
    case FMT_DXT2:
    case FMT_DXT3:
    case FMT_DXT4:
    case FMT_DXT5:
        return true;
    default:
        return false;
    }
}

// Depth and index formats have sizes too, so RowPitch and LevelBytes work for them although
// IsConvertible refuses them.
unsigned BytesPerPixel(Format f) {
    switch (f) {
    case FMT_R8G8B8:
        return 3;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A2B10G10R10:
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8:
    case FMT_G16R16:
    case FMT_A2R10G10B10:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_INDEX32:
        return 4;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
    case FMT_A8L8:
    case FMT_D16:
    case FMT_INDEX16:
        return 2;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_L8:
        return 1;
    case FMT_A16B16G16R16:
        return 8;
    default:
        return 0;
    }
}

unsigned BlockBytes(Format f) {
    if (!IsCompressed(f))
        return 0;
    return f == FMT_DXT1 ? 8 : 16;
}

bool IsConvertible(Format f) {
    if (IsCompressed(f))
        return true;
    switch (f) {
    case FMT_UNKNOWN:
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D16:
    case FMT_INDEX16:
    case FMT_INDEX32:
        return false;
    default:
        // Refuses numbers without a known size, for which the texel loops would advance by zero
        // bytes.
        return BytesPerPixel(f) != 0;
    }
}

std::size_t RowPitch(Format f, unsigned width) {
    // A partly covered block takes its full size: a DXT1 row 5 texels wide needs (5 + 3) / 4 = 2
    // blocks, 16 bytes. Uncompressed rows get no padding.
    if (IsCompressed(f))
        return std::size_t(std::max(1u, (width + 3) / 4)) * BlockBytes(f);
    return std::size_t(width) * BytesPerPixel(f);
}

unsigned RowCount(Format f, unsigned height) {
    return IsCompressed(f) ? std::max(1u, (height + 3) / 4) : height;
}

// For example, a 6x6 DXT5 level has 2 block rows of 32 bytes each, 64 in all.
std::size_t LevelBytes(Format f, unsigned width, unsigned height) {
    return RowPitch(f, width) * RowCount(f, height);
}

void ToArgb(Format f, const std::uint8_t* src, std::size_t pitch, unsigned w, unsigned h,
            std::uint32_t* dst) {
    if (IsCompressed(f)) {
        DxtKind kind = KindOf(f);
        unsigned bb = BlockBytes(f);
        // For compressed formats the pitch is the distance between block rows, not texel rows.
        for (unsigned by = 0; by < RowCount(f, h); ++by) {
            for (unsigned bx = 0; bx < std::max(1u, (w + 3) / 4); ++bx) {
                std::uint32_t block[16];
                DecodeDxtBlock(kind, src + by * pitch + bx * bb, block);
                for (unsigned y = 0; y < 4; ++y)
                    for (unsigned x = 0; x < 4; ++x) {
                        unsigned px = bx * 4 + x, py = by * 4 + y;
                        // Blocks may reach past the level's edges. At a width of 6 the second
                        // block covers columns 4 to 7, and columns 6 and 7 are dropped; without
                        // this test they would land in the next row or beyond the buffer.
                        if (px < w && py < h)
                            dst[py * w + px] = block[y * 4 + x];
                    }
            }
        }
        return;
    }
    unsigned bpp = BytesPerPixel(f);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            dst[y * w + x] = ReadTexel(f, src + y * pitch + x * bpp);
}

void FromArgb(Format f, const std::uint32_t* src, unsigned w, unsigned h, std::uint8_t* dst,
              std::size_t pitch) {
    if (IsCompressed(f)) {
        DxtKind kind = KindOf(f);
        unsigned bb = BlockBytes(f);
        for (unsigned by = 0; by < RowCount(f, h); ++by) {
            for (unsigned bx = 0; bx < std::max(1u, (w + 3) / 4); ++bx) {
                std::uint32_t block[16];
                // Texels outside a small level repeat the last row and column.
                for (unsigned y = 0; y < 4; ++y)
                    for (unsigned x = 0; x < 4; ++x) {
                        // Both sides must be at least 1, since w - 1 and h - 1 are the last valid
                        // indices. At a width of 6, columns 6 and 7 of the second block both
                        // repeat column 5.
                        unsigned px = std::min(bx * 4 + x, w - 1), py = std::min(by * 4 + y, h - 1);
                        block[y * 4 + x] = src[py * w + px];
                    }
                EncodeDxtBlock(kind, block, dst + by * pitch + bx * bb);
            }
        }
        return;
    }
    unsigned bpp = BytesPerPixel(f);
    // Writes the texels only; bytes between the end of a row and the next pitch step keep their
    // contents.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            WriteTexel(f, src[y * w + x], dst + y * pitch + x * bpp);
}

} // namespace plat::image
