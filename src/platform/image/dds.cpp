/*
 * Turns the bytes of a DDS file into an Image and back, for single 2-D textures. ReadDds goes
 * through ReadDdsInfo, which settles size, format and level count before any pixels are copied;
 * the levels are then cut from the bytes behind the header by computed size. WriteDds lays down
 * the same 128 bytes field by field and appends the levels. Reader and writer share kMaskFormats,
 * so a row added there serves both directions.
 */
#include "platform/image/dds.h"

#include <cstring>

namespace plat::image {

namespace {

constexpr std::uint32_t kMagic = MakeFourCC('D', 'D', 'S', ' ');
constexpr std::uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                        DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                        DDPF_LUMINANCE = 0x20000;
constexpr std::uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_VOLUME = 0x200000;

// Assembles the low byte first, so the result depends on neither the host's byte order nor the
// alignment of p: bytes 7c 00 00 00 give 124.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

struct MaskFormat {
    Format format;
    std::uint32_t flags, bits, r, g, b, a;
};

// Formats written by mask; read back by the same table.
const MaskFormat kMaskFormats[] = {
    {FMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xff0000, 0xff00, 0xff, 0xff000000},
    {FMT_X8R8G8B8, DDPF_RGB, 32, 0xff0000, 0xff00, 0xff, 0},
    {FMT_A8B8G8R8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xff, 0xff00, 0xff0000, 0xff000000},
    {FMT_X8B8G8R8, DDPF_RGB, 32, 0xff, 0xff00, 0xff0000, 0},
    {FMT_A2R10G10B10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3ff00000, 0xffc00, 0x3ff, 0xc0000000},
    {FMT_A2B10G10R10, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0x3ff, 0xffc00, 0x3ff00000, 0xc0000000},
    {FMT_G16R16, DDPF_RGB, 32, 0xffff, 0xffff0000, 0, 0},
    {FMT_R8G8B8, DDPF_RGB, 24, 0xff0000, 0xff00, 0xff, 0},
    {FMT_R5G6B5, DDPF_RGB, 16, 0xf800, 0x7e0, 0x1f, 0},
    {FMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7c00, 0x3e0, 0x1f, 0x8000},
    {FMT_X1R5G5B5, DDPF_RGB, 16, 0x7c00, 0x3e0, 0x1f, 0},
    {FMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xf00, 0xf0, 0xf, 0xf000},
    {FMT_X4R4G4B4, DDPF_RGB, 16, 0xf00, 0xf0, 0xf, 0},
    {FMT_A8R3G3B2, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xe0, 0x1c, 0x3, 0xff00},
    {FMT_R3G3B2, DDPF_RGB, 8, 0xe0, 0x1c, 0x3, 0},
    {FMT_A8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xff, 0, 0, 0xff00},
    {FMT_L8, DDPF_LUMINANCE, 8, 0xff, 0, 0, 0},
    {FMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xff},
};

// pf points at the 32-byte pixel format block. With DDPF_FOURCC set, fourCC alone decides;
// otherwise the first table row with the same kind, bit count and masks wins, and FMT_UNKNOWN
// means that no row fits.
Format FormatFromPixelFormat(const std::uint8_t* pf) {
    std::uint32_t flags = U32(pf + 4), fourCC = U32(pf + 8), bits = U32(pf + 12);
    std::uint32_t r = U32(pf + 16), g = U32(pf + 20), b = U32(pf + 24), a = U32(pf + 28);
    if (flags & DDPF_FOURCC) {
        switch (fourCC) {
        case FMT_DXT1:
        case FMT_DXT2:
        case FMT_DXT3:
        case FMT_DXT4:
        case FMT_DXT5:
            return Format(fourCC);
        default:
            // Some writers store a format number in place of a code.
            if (fourCC >= FMT_R8G8B8 && fourCC <= FMT_A16B16G16R16 && IsConvertible(Format(fourCC)))
                return Format(fourCC);
            return FMT_UNKNOWN;
        }
    }
    // Without an alpha flag the file's alpha mask counts as 0. With 32 bits, masks ff0000, ff00,
    // ff and ff000000 but only DDPF_RGB set, the A8R8G8B8 row fails and X8R8G8B8 matches.
    bool hasAlpha = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
    for (const MaskFormat& m : kMaskFormats) {
        std::uint32_t kind = m.flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA);
        if (!(flags & kind) || m.bits != bits)
            continue;
        // An alpha-only row is matched by the alpha mask alone, so colour masks left in the file
        // do not matter.
        if ((m.flags & DDPF_ALPHA) && a == m.a)
            return m.format;
        if (m.r == r && m.g == g && m.b == b && (hasAlpha ? a : 0) == m.a)
            return m.format;
    }
    return FMT_UNKNOWN;
}

bool Fail(std::string* error, const char* text) {
    if (error)
        *error = text;
    return false;
}

} // namespace

// The size is tested first, so shorter input is not read at all. A true result lets ReadDdsInfo
// read the whole header and subtract 128 from size without wrapping.
bool IsDds(const void* data, std::size_t size) {
    return size >= 128 && U32(static_cast<const std::uint8_t*>(data)) == kMagic;
}

// info is written only after the last check, so on false it keeps its old values.
bool ReadDdsInfo(const void* data, std::size_t size, ImageInfo* info, std::string* error) {
    if (!IsDds(data, size))
        return Fail(error, "not a DDS file");
    const std::uint8_t* h = static_cast<const std::uint8_t*>(data) + 4;
    if (U32(h) != 124 || U32(h + 72) != 32)
        return Fail(error, "bad DDS header size");
    std::uint32_t flags = U32(h + 4);
    unsigned height = U32(h + 8), width = U32(h + 12), mips = U32(h + 24);
    std::uint32_t caps2 = U32(h + 108);
    if (caps2 & (DDSCAPS2_CUBEMAP | DDSCAPS2_VOLUME))
        return Fail(error, "cube and volume DDS files are not supported");
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
        return Fail(error, "bad DDS size");
    Format format = FormatFromPixelFormat(h + 72);
    if (format == FMT_UNKNOWN)
        return Fail(error, "unsupported DDS pixel format");
    // The first level must be in the file, so that nothing is sized for pixels that are not there.
    if (LevelBytes(format, width, height) > size - 128)
        return Fail(error, "DDS file is truncated");
    // Counts the levels down to 1x1 as a bound on the header's count: 256x64 takes eight halvings,
    // so full is 9 and a claimed 20 becomes 9. A side that reaches 1 stays there while the other
    // goes on halving.
    unsigned full = 1;
    for (unsigned w = width, hh = height; w > 1 || hh > 1; w = w > 1 ? w / 2 : 1, hh = hh > 1 ? hh / 2 : 1)
        ++full;
    info->width = width;
    info->height = height;
    info->depth = 1;
    info->mipLevels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? (mips < full ? mips : full) : 1;
    info->format = format;
    info->fileFormat = IFF_DDS;
    return true;
}

bool ReadDds(const void* data, std::size_t size, Image* image, std::string* error) {
    ImageInfo info;
    if (!ReadDdsInfo(data, size, &info, error))
        return false;
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data) + 128;
    std::size_t left = size - 128;
    image->width = info.width;
    image->height = info.height;
    image->format = info.format;
    image->levels.clear();
    for (unsigned i = 0; i < info.mipLevels; ++i) {
        std::size_t bytes = LevelBytes(info.format, image->LevelWidth(i), image->LevelHeight(i));
        // A file cut short in its smaller levels still loads, so image->levels can end up with
        // fewer entries than info.mipLevels.
        if (bytes > left) {
            if (i == 0)
                return Fail(error, "DDS file is truncated");
            break; // keep the complete levels
        }
        image->levels.emplace_back(p, p + bytes);
        p += bytes;
        left -= bytes;
    }
    return true;
}

// Describes the pixels in one of three ways: by code for compressed formats, by masks for formats
// in the table, by bare number for other convertible ones. The levels must hold exactly LevelBytes
// bytes, since ReadDds finds their boundaries that way and no sizes are checked here. A false
// return leaves out untouched.
bool WriteDds(const Image& image, std::vector<std::uint8_t>& out) {
    if (image.levels.empty() || image.width == 0 || image.height == 0)
        return false;
    Format f = image.format;
    const MaskFormat* mask = nullptr;
    if (!IsCompressed(f)) {
        for (const MaskFormat& m : kMaskFormats)
            if (m.format == f)
                mask = &m;
    }
    bool byNumber = !IsCompressed(f) && !mask;
    if (byNumber && !IsConvertible(f))
        return false;
    out.clear();
    Put32(out, kMagic);
    Put32(out, 124);
    std::uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= IsCompressed(f) ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (image.levels.size() > 1)
        flags |= DDSD_MIPMAPCOUNT;
    Put32(out, flags);
    Put32(out, image.height);
    Put32(out, image.width);
    // The meaning follows the flag chosen above: bytes of the whole first level when compressed,
    // bytes of one row otherwise. ReadDdsInfo does not use this field.
    Put32(out, std::uint32_t(IsCompressed(f) ? LevelBytes(f, image.width, image.height)
                                             : RowPitch(f, image.width)));
    Put32(out, 0);
    Put32(out, std::uint32_t(image.levels.size()));
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);
    if (IsCompressed(f) || byNumber) {
        Put32(out, DDPF_FOURCC);
        Put32(out, f);
        for (int i = 0; i < 5; ++i)
            Put32(out, 0);
    } else {
        Put32(out, mask->flags);
        Put32(out, 0);
        Put32(out, mask->bits);
        Put32(out, mask->r);
        Put32(out, mask->g);
        Put32(out, mask->b);
        Put32(out, mask->a);
    }
    std::uint32_t caps = DDSCAPS_TEXTURE;
    if (image.levels.size() > 1)
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    Put32(out, caps);
    // The first of these zeros is the caps2 word, in which ReadDdsInfo rejects the cube and volume
    // bits. Together they complete the 128 bytes after which pixel data begins.
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (const auto& level : image.levels)
        out.insert(out.end(), level.begin(), level.end());
    return true;
}

} // namespace plat::image
