// Image-file services of the texture manager over the platform's image layer.
#include "platform/image/image.h"
#include "renderer/texture_manager.h"

#include <algorithm>
#include <vector>

namespace graphic {

namespace gfx = plat::gfx;
namespace image = plat::image;

namespace {
// Windows-style names reach the disk with forward slashes.
std::string DiskPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool WriteLevel(gfx::Texture* texture, unsigned level, const std::vector<std::uint32_t>& argb) {
    gfx::Surface* surface = nullptr;
    if (gfx::Failed(texture->GetSurfaceLevel(level, &surface)))
        return false;
    bool ok = surface->WriteArgb(argb);
    // GetSurfaceLevel hands out a reference, so it is released whether or not the write worked.
    surface->Release();
    return ok;
}

bool ReadLevel0(gfx::Texture* texture, std::vector<std::uint32_t>& argb, gfx::SurfaceDesc& desc) {
    gfx::Surface* surface = nullptr;
    if (gfx::Failed(texture->GetSurfaceLevel(0, &surface)))
        return false;
    surface->GetDesc(&desc);
    bool ok = surface->ReadArgb(argb);
    surface->Release();
    return ok;
}

gfx::HRESULT Save(const std::string& path, ImageFileFormat kind, const std::vector<std::uint32_t>& argb,
                  unsigned width, unsigned height, gfx::Format format) {
    // The image is encoded in memory first, so a failed encoding touches no file on disk.
    std::vector<std::uint8_t> bytes;
    if (!image::SaveArgb(static_cast<image::FileFormat>(kind), argb.data(), width, height, format, true,
                         bytes))
        return gfx::E_FAIL;
    return image::WriteFile(DiskPath(path), bytes) ? gfx::S_OK : gfx::E_FAIL;
}
} // namespace

gfx::HRESULT GetImageInfoFromFileInMemory(const void* data, std::size_t size, ImageFileInfo* info) {
    // info is written only on success; a null or unreadable buffer leaves it as it was.
    image::ImageInfo read;
    if (!data || !image::GetImageInfo(data, size, &read))
        return gfx::ERR_INVALIDDATA;
    info->width = read.width;
    info->height = read.height;
    info->format = read.format;
    return gfx::S_OK;
}

// Decodes to ARGB once, then applies colour key and size, picks a format and fills each mip level
// from the one above it. Zero for width or height means the image's own size, and zero for
// mipLevels a full chain. On success the caller holds the texture's reference.
gfx::HRESULT CreateTextureFromFileInMemory(gfx::Device* device, const void* data, std::size_t size,
                                           unsigned width, unsigned height, unsigned mipLevels,
                                           gfx::Format format, std::uint32_t colorKey,
                                           gfx::Texture** texture) {
    *texture = nullptr;
    image::Image decoded;
    image::ImageInfo info;
    if (!image::LoadImage(data, size, &decoded, &info, nullptr) || decoded.levels.empty())
        return gfx::ERR_INVALIDDATA;
    if (width == 0)
        width = decoded.width;
    if (height == 0)
        height = decoded.height;
    std::vector<std::uint32_t> argb = decoded.ToArgb(0);
    // Keying comes before resizing, because a resize that blends neighbouring pixels would leave
    // colours that no longer match the key. A key of 0 turns keying off.
    if (colorKey)
        image::ApplyColorKey(argb, colorKey);
    if (width != decoded.width || height != decoded.height)
        argb = image::ResizeArgb(argb.data(), decoded.width, decoded.height, width, height);
    unsigned levels = mipLevels;
    if (levels == 0) {
        // Halves until both sides are 1, holding the shorter side at 1 meanwhile: 256 x 64 needs 9
        // levels, the last being 1 x 1.
        levels = 1;
        for (unsigned w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
            ++levels;
    }
    if (format == image::FMT_UNKNOWN || !image::IsConvertible(format))
        format = image::FMT_A8R8G8B8;
    gfx::HRESULT hr = device->CreateTexture(width, height, levels, 0, format, gfx::POOL_MANAGED, texture);
    // The device may refuse a format that the image layer can convert, so A8R8G8B8 gets a second
    // try.
    if (gfx::Failed(hr) && format != image::FMT_A8R8G8B8) {
        format = image::FMT_A8R8G8B8;
        hr = device->CreateTexture(width, height, levels, 0, format, gfx::POOL_MANAGED, texture);
    }
    if (gfx::Failed(hr))
        return hr;
    unsigned w = width, h = height;
    for (unsigned level = 0; level < levels; ++level) {
        if (level > 0) {
            unsigned nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
            // Each level is scaled from the previous one, so argb, w and h must change together.
            argb = image::ResizeArgb(argb.data(), w, h, nw, nh);
            w = nw;
            h = nh;
        }
        if (!WriteLevel(*texture, level, argb)) {
            // A partly filled texture is not handed out; the caller gets the error code instead.
            gfx::SafeRelease(*texture);
            return gfx::ERR_INVALIDCALL;
        }
    }
    return gfx::S_OK;
}

gfx::HRESULT LoadSurfaceFromSurface(gfx::Surface* destination, gfx::Surface* source) {
    gfx::SurfaceDesc from, to;
    if (!destination || !source || gfx::Failed(source->GetDesc(&from)) ||
        gfx::Failed(destination->GetDesc(&to)))
        return gfx::ERR_INVALIDCALL;
    std::vector<std::uint32_t> argb;
    if (!source->ReadArgb(argb))
        return gfx::ERR_INVALIDCALL;
    // Only the size is adapted here. The pixels travel as ARGB, whatever the formats of the two
    // surfaces.
    if (from.width != to.width || from.height != to.height)
        argb = image::ResizeArgb(argb.data(), from.width, from.height, to.width, to.height);
    return destination->WriteArgb(argb) ? gfx::S_OK : gfx::ERR_INVALIDCALL;
}

gfx::HRESULT SaveTextureToFile(const std::string& path, ImageFileFormat format, gfx::Texture* texture) {
    std::vector<std::uint32_t> argb;
    gfx::SurfaceDesc desc;
    // ReadLevel0 fills both argb and desc; the smaller mip levels are not saved.
    if (!texture || !ReadLevel0(texture, argb, desc))
        return gfx::ERR_INVALIDCALL;
    return Save(path, format, argb, desc.width, desc.height, desc.format);
}

gfx::HRESULT SaveSurfaceToFile(const std::string& path, ImageFileFormat format, gfx::Surface* surface,
                               const gfx::Rect* rect) {
    std::vector<std::uint32_t> argb;
    gfx::SurfaceDesc desc;
    if (!surface || gfx::Failed(surface->GetDesc(&desc)) || !surface->ReadArgb(argb))
        return gfx::ERR_INVALIDCALL;
    unsigned width = desc.width, height = desc.height;
    if (rect) {
        // right and bottom are clamped against the already clamped left and top, so a reversed
        // rectangle becomes empty, not negative. On a 100 x 50 surface, left -10, right 30, top 40
        // and bottom 80 save 30 x 10 pixels.
        long left = std::clamp<long>(rect->left, 0, width),
             right = std::clamp<long>(rect->right, left, width);
        long top = std::clamp<long>(rect->top, 0, height),
             bottom = std::clamp<long>(rect->bottom, top, height);
        std::vector<std::uint32_t> part;
        part.reserve(static_cast<std::size_t>((right - left) * (bottom - top)));
        // argb is read as rows of width pixels without padding, so row y starts at y * width.
        // width must therefore keep the full surface's value until the copy is done.
        for (long y = top; y < bottom; ++y)
            part.insert(part.end(), argb.begin() + y * width + left, argb.begin() + y * width + right);
        argb.swap(part);
        width = static_cast<unsigned>(right - left);
        height = static_cast<unsigned>(bottom - top);
    }
    return Save(path, format, argb, width, height, desc.format);
}

} // namespace graphic
