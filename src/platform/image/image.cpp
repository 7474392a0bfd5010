#include "platform/image/image.h"

#include "platform/image/dds.h"
#include "platform/image/jpeg_reader.h"
#include "platform/os/files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

// The decoders themselves are built in stb_image_build.cpp.
#define STBI_NO_HDR
#include <stb_image.h>
#include <stb_image_write.h>

namespace plat::image {

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

// Where a JPEG file's data begins after its start-of-image marker (which, as for every marker,
// may come after fill bytes of 0xFF); 0 when the data is no JPEG file.
std::size_t JpegStart(const std::uint8_t* p, std::size_t size) {
    if (size < 2 || p[0] != 0xff)
        return 0;
    std::size_t at = 1;
    while (at < size && p[at] == 0xff)
        ++at;
    return at < size && p[at] == 0xd8 ? at + 1 : 0;
}

FileFormat Sniff(const std::uint8_t* p, std::size_t size) {
    if (size >= 4 && std::memcmp(p, "DDS ", 4) == 0)
        return IFF_DDS;
    if (size >= 8 && std::memcmp(p, "\x89PNG", 4) == 0)
        return IFF_PNG;
    if (JpegStart(p, size) > 0)
        return IFF_JPG;
    if (size >= 2 && p[0] == 'B' && p[1] == 'M')
        return IFF_BMP;
    return IFF_TGA; // no signature: stb_image recognises it by its header
}

// The most pixels a file of this kind and size can decode to, with room to spare for real files:
// a run-length Targa packet of two bytes gives up to 128 pixels, a BMP holds at least one bit per
// pixel, a PNG inflates at most 1032-fold with down to one bit per pixel, and a JPEG needs some
// bits for every block of 8 x 8 pixels. A header claiming more describes data that is not there
// (decoders would still make and fill the whole image, which takes gigabytes and seconds).
std::uint64_t MostPixels(FileFormat kind, std::size_t size) {
    const std::uint64_t bytes = size;
    switch (kind) {
    case IFF_PNG:
        return bytes * 1032 * 8;
    case IFF_JPG:
        return bytes * 1024;
    case IFF_BMP:
        return bytes * 8;
    default:
        return bytes * 64 + 128;
    }
}

// Whether every chunk of a PNG file lies within the file. The decoder sizes its buffer for the
// compressed data from a chunk's length before it reads the chunk, so a length of 2 GB in a
// file of a few bytes would take 2 GB.
bool PngChunksFit(const std::uint8_t* p, std::size_t size) {
    std::size_t at = 8;
    while (at + 8 <= size) {
        const std::size_t length = (std::size_t(p[at]) << 24) | (std::size_t(p[at + 1]) << 16) |
                                   (std::size_t(p[at + 2]) << 8) | p[at + 3];
        if (length > size - at - 8)
            return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return true;
}

// The PNG file without its empty IDAT chunks, or nothing when it has none. The decoder makes
// its buffer for the compressed data at the first chunk that holds some, and copies an empty
// chunk before that to no buffer at all; empty chunks carry nothing, so it is given the file
// without them. Called once PngChunksFit holds.
std::vector<std::uint8_t> WithoutEmptyDataChunks(const std::uint8_t* p, std::size_t size) {
    std::vector<std::uint8_t> out;
    std::size_t at = 8, copied = 0;
    while (at + 8 <= size) {
        const std::size_t length = (std::size_t(p[at]) << 24) | (std::size_t(p[at + 1]) << 16) |
                                   (std::size_t(p[at + 2]) << 8) | p[at + 3];
        const std::size_t next = std::min(size, at + 12 + length);
        if (length == 0 && std::memcmp(p + at + 4, "IDAT", 4) == 0) {
            out.insert(out.end(), p + copied, p + at);
            copied = next;
        }
        if (std::memcmp(p + at + 4, "IEND", 4) == 0)
            break;
        at = next;
    }
    if (copied > 0)
        out.insert(out.end(), p + copied, p + size);
    return out;
}

// Whether the file is one stb_image may be given: the checks of the faults of the decoder on
// this system that a file could provoke.
bool DecoderMayRead(const std::uint8_t* p, std::size_t size, std::string* error) {
    if (Sniff(p, size) == IFF_PNG && !PngChunksFit(p, size))
        return Fail(error, "cannot decode image: a chunk of the PNG file runs past its end");
    return true;
}

bool SizeFits(FileFormat kind, unsigned width, unsigned height, std::size_t size) {
    return width <= kMaxImageSide && height <= kMaxImageSide &&
           std::uint64_t(width) * height <= MostPixels(kind, size);
}

bool FailTooLarge(std::string* error, unsigned width, unsigned height, std::size_t size) {
    return Fail(error, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                           " pixels is larger than " + std::to_string(kMaxImageSide) +
                           " on a side or than its " + std::to_string(size) + " bytes can hold");
}

// JPEG files go to libjpeg, which wants the start marker without the fill bytes before it.
JpegReader OpenJpeg(const std::uint8_t* p, std::size_t size) {
    const std::size_t start = JpegStart(p, size) - 2;
    return JpegReader(p + start, size - start);
}

ImageInfo JpegInfo(const JpegReader& reader) {
    ImageInfo info;
    info.width = reader.Width();
    info.height = reader.Height();
    info.format = FMT_X8R8G8B8;
    info.fileFormat = IFF_JPG;
    return info;
}

bool LoadJpeg(const std::uint8_t* p, std::size_t size, Image* image, ImageInfo& info, std::string* error) {
    JpegReader reader = OpenJpeg(p, size);
    if (!reader.ReadHeader(error))
        return false;
    const unsigned w = reader.Width(), h = reader.Height();
    if (!SizeFits(IFF_JPG, w, h, size))
        return FailTooLarge(error, w, h, size);
    info = JpegInfo(reader);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    if (!reader.Decode(pixels.data(), error))
        return false;
    image->width = w;
    image->height = h;
    image->format = FMT_A8R8G8B8;
    image->levels.assign(1, std::move(pixels));
    return true;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

} // namespace

std::vector<std::uint32_t> Image::ToArgb(unsigned level) const {
    std::vector<std::uint32_t> out;
    if (level >= levels.size() || !IsConvertible(format))
        return out;
    unsigned w = LevelWidth(level), h = LevelHeight(level);
    // A level shorter than its size says (an image of no pixels) gives no colours.
    if (levels[level].size() < LevelBytes(format, w, h))
        return out;
    out.resize(std::size_t(w) * h);
    plat::image::ToArgb(format, levels[level].data(), RowPitch(format, w), w, h, out.data());
    return out;
}

bool GetImageInfo(const void* data, std::size_t size, ImageInfo* info) {
    if (!data || !info || size == 0)
        return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (IsDds(data, size))
        return ReadDdsInfo(data, size, info, nullptr);
    if (Sniff(p, size) == IFF_JPG) {
        JpegReader reader = OpenJpeg(p, size);
        if (!reader.ReadHeader(nullptr) || !SizeFits(IFF_JPG, reader.Width(), reader.Height(), size))
            return false;
        *info = JpegInfo(reader);
        return true;
    }
    int w = 0, h = 0, comp = 0;
    if (size > 0x7fffffff || !DecoderMayRead(p, size, nullptr) ||
        !stbi_info_from_memory(p, int(size), &w, &h, &comp))
        return false;
    if (!SizeFits(Sniff(p, size), unsigned(w), unsigned(h), size))
        return false;
    info->width = unsigned(w);
    info->height = unsigned(h);
    info->depth = 1;
    info->mipLevels = 1;
    info->format = (comp == 2 || comp == 4) ? FMT_A8R8G8B8 : FMT_X8R8G8B8;
    info->fileFormat = Sniff(p, size);
    return true;
}

bool LoadImage(const void* data, std::size_t size, Image* image, ImageInfo* info, std::string* error) {
    if (!data || !image || size == 0)
        return Fail(error, "no image data");
    ImageInfo local;
    ImageInfo& inf = info ? *info : local;
    if (IsDds(data, size)) {
        if (!ReadDdsInfo(data, size, &inf, error))
            return false;
        return ReadDds(data, size, image, error);
    }
    const auto* bytes = static_cast<const stbi_uc*>(data);
    if (Sniff(bytes, size) == IFF_JPG)
        return LoadJpeg(bytes, size, image, inf, error);
    int w0 = 0, h0 = 0, c0 = 0;
    if (!DecoderMayRead(bytes, size, error))
        return false;
    if (size <= 0x7fffffff && stbi_info_from_memory(bytes, int(size), &w0, &h0, &c0) &&
        !SizeFits(Sniff(bytes, size), unsigned(w0), unsigned(h0), size))
        return FailTooLarge(error, unsigned(w0), unsigned(h0), size);
    if (!GetImageInfo(data, size, &inf))
        return Fail(error, "unknown image format");
    std::vector<std::uint8_t> png;
    if (inf.fileFormat == IFF_PNG)
        png = WithoutEmptyDataChunks(bytes, size);
    if (!png.empty()) {
        bytes = png.data();
        size = png.size();
    }
    int w = 0, h = 0, comp = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes, int(size), &w, &h, &comp, 4);
    if (!rgba) {
        // The reason of an unknown chunk is its name, which can be no text at all.
        const char* reason = stbi_failure_reason();
        return Fail(error,
                    std::string("cannot decode image: ") + (reason && *reason ? reason : "corrupt data"));
    }
    if (w <= 0 || h <= 0) {
        stbi_image_free(rgba);
        return Fail(error, "cannot decode image: it has no pixels");
    }
    image->width = unsigned(w);
    image->height = unsigned(h);
    image->format = FMT_A8R8G8B8;
    image->levels.assign(1, std::vector<std::uint8_t>(std::size_t(w) * h * 4));
    std::uint8_t* out = image->levels[0].data();
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        out[i * 4 + 0] = rgba[i * 4 + 2];
        out[i * 4 + 1] = rgba[i * 4 + 1];
        out[i * 4 + 2] = rgba[i * 4 + 0];
        out[i * 4 + 3] = rgba[i * 4 + 3];
    }
    stbi_image_free(rgba);
    return true;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
    int error = 0;
    return plat::os::WriteFileReplacing(path, data.data(), data.size(), error);
}

bool LoadImageFile(const std::string& path, Image* image, ImageInfo* info, std::string* error) {
    std::vector<std::uint8_t> data;
    if (!ReadFile(path, data))
        return Fail(error, "cannot read " + path);
    return LoadImage(data.data(), data.size(), image, info, error);
}

std::vector<std::uint32_t> ResizeArgb(const std::uint32_t* src, unsigned w, unsigned h, unsigned nw,
                                      unsigned nh) {
    std::vector<std::uint32_t> out(std::size_t(nw) * nh);
    if (w == nw && h == nh) {
        std::copy(src, src + std::size_t(w) * h, out.begin());
        return out;
    }
    auto channel = [](std::uint32_t c, int s) { return float((c >> s) & 255); };
    for (unsigned y = 0; y < nh; ++y) {
        for (unsigned x = 0; x < nw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            if (nw <= w && nh <= h) {
                // Average the source texels the target texel covers.
                unsigned x0 = x * w / nw, x1 = std::max(x0 + 1, (x + 1) * w / nw);
                unsigned y0 = y * h / nh, y1 = std::max(y0 + 1, (y + 1) * h / nh);
                float n = 0;
                for (unsigned sy = y0; sy < y1; ++sy)
                    for (unsigned sx = x0; sx < x1; ++sx) {
                        std::uint32_t c = src[std::size_t(sy) * w + sx];
                        for (int k = 0; k < 4; ++k)
                            acc[k] += channel(c, 8 * k);
                        n += 1;
                    }
                for (float& a : acc)
                    a /= n;
            } else {
                float fx = std::clamp((float(x) + 0.5f) * float(w) / float(nw) - 0.5f, 0.0f, float(w - 1));
                float fy = std::clamp((float(y) + 0.5f) * float(h) / float(nh) - 0.5f, 0.0f, float(h - 1));
                unsigned ix = unsigned(fx), iy = unsigned(fy);
                unsigned ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
                float tx = fx - float(ix), ty = fy - float(iy);
                std::uint32_t c00 = src[std::size_t(iy) * w + ix], c10 = src[std::size_t(iy) * w + ix1];
                std::uint32_t c01 = src[std::size_t(iy1) * w + ix], c11 = src[std::size_t(iy1) * w + ix1];
                for (int k = 0; k < 4; ++k) {
                    float top = channel(c00, 8 * k) * (1 - tx) + channel(c10, 8 * k) * tx;
                    float bottom = channel(c01, 8 * k) * (1 - tx) + channel(c11, 8 * k) * tx;
                    acc[k] = top * (1 - ty) + bottom * ty;
                }
            }
            std::uint32_t c = 0;
            for (int k = 0; k < 4; ++k)
                c |= std::uint32_t(std::clamp(std::lround(acc[k]), 0L, 255L)) << (8 * k);
            out[std::size_t(y) * nw + x] = c;
        }
    }
    return out;
}

void ApplyColorKey(std::vector<std::uint32_t>& argb, std::uint32_t key) {
    if (key == 0)
        return;
    for (std::uint32_t& c : argb)
        if (c == key)
            c = 0;
}

bool SaveArgb(FileFormat kind, const std::uint32_t* argb, unsigned w, unsigned h, Format ddsFormat,
              bool keepAlpha, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!argb || w == 0 || h == 0)
        return false;
    if (kind == IFF_DDS) {
        Image img;
        img.width = w;
        img.height = h;
        img.format = IsConvertible(ddsFormat) ? ddsFormat : FMT_A8R8G8B8;
        img.levels.assign(1, std::vector<std::uint8_t>(LevelBytes(img.format, w, h)));
        FromArgb(img.format, argb, w, h, img.levels[0].data(), RowPitch(img.format, w));
        return WriteDds(img, out);
    }
    int comp = (kind == IFF_JPG || ((kind == IFF_BMP || kind == IFF_DIB) && !keepAlpha)) ? 3 : 4;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * std::size_t(comp));
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        std::uint32_t c = argb[i];
        pixels[i * comp + 0] = std::uint8_t(c >> 16);
        pixels[i * comp + 1] = std::uint8_t(c >> 8);
        pixels[i * comp + 2] = std::uint8_t(c);
        if (comp == 4)
            pixels[i * comp + 3] = std::uint8_t(c >> 24);
    }
    int ok = 0;
    switch (kind) {
    case IFF_PNG:
        ok = stbi_write_png_to_func(AppendBytes, &out, int(w), int(h), comp, pixels.data(), int(w) * comp);
        break;
    case IFF_JPG:
        ok = stbi_write_jpg_to_func(AppendBytes, &out, int(w), int(h), comp, pixels.data(), 95);
        break;
    case IFF_TGA:
        ok = stbi_write_tga_to_func(AppendBytes, &out, int(w), int(h), comp, pixels.data());
        break;
    case IFF_BMP:
    case IFF_DIB:
        ok = stbi_write_bmp_to_func(AppendBytes, &out, int(w), int(h), comp, pixels.data());
        break;
    default:
        return false;
    }
    return ok != 0;
}

bool SaveDds(const Image& image, std::vector<std::uint8_t>& out) {
    return WriteDds(image, out);
}

} // namespace plat::image
