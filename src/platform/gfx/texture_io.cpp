/*
 * Moves pixels between image files, textures and surfaces, mostly by way of a plain array of
 * 32-bit ARGB values. Loading decodes the file, settles size, format and level count, then fills
 * each texture level either by copying the file's bytes or by converting ARGB pixels. Surface
 * copies and saves read the whole surface into such an array, crop, key or resample it there, and
 * hand it to a writer. Only two paths skip ARGB: file levels that already fit the texture, and
 * textures saved as DDS with all their levels.
 */
#include "platform/gfx/texture_io.h"

#include "platform/gfx/device.h"

#include <algorithm>
#include <cstring>

namespace plat::gfx {

namespace {

// Doubles from 1 until v is reached: 100 gives 128, 64 stays 64, and 0 gives 1.
unsigned NextPow2(unsigned v) {
    unsigned p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Copies the rectangle row by row into a tightly packed array; w is the row length of src in
// pixels. The rectangle must lie inside src, as nothing is checked here. For w = 8 and a rectangle
// starting at (2,1), the first pixel read is 1 * 8 + 2 = 10.
std::vector<std::uint32_t> Crop(const std::vector<std::uint32_t>& src, unsigned w, const Rect& r) {
    unsigned cw = unsigned(r.right - r.left), ch = unsigned(r.bottom - r.top);
    std::vector<std::uint32_t> out(std::size_t(cw) * ch);
    for (unsigned y = 0; y < ch; ++y)
        std::copy_n(src.begin() + std::ptrdiff_t((std::size_t(r.top) + y) * w + std::size_t(r.left)), cw,
                    out.begin() + std::ptrdiff_t(std::size_t(y) * cw));
    return out;
}

// Right and bottom are exclusive, so a rectangle may end exactly at w and h, while an empty or
// reversed one is refused. This keeps the unsigned sizes and offsets in Crop from wrapping.
bool ValidRect(const Rect& r, unsigned w, unsigned h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= long(w) &&
           r.bottom <= long(h);
}

} // namespace

HRESULT GetImageInfoFromFileInMemory(const void* data, std::size_t size, ImageInfo* info) {
    if (!data || !info || size == 0)
        return ERR_INVALIDCALL;
    return image::GetImageInfo(data, size, info) ? S_OK : ERR_INVALIDDATA;
}

HRESULT CreateTextureFromFileInMemoryEx(Device* device, const void* data, std::size_t size, unsigned width,
                                        unsigned height, unsigned mipLevels, std::uint32_t usage,
                                        Format format, Pool pool, std::uint32_t filter, std::uint32_t,
                                        Color colorKey, ImageInfo* sourceInfo, Texture** texture) {
    if (!device || !data || size == 0 || !texture)
        return ERR_INVALIDCALL;
    image::Image img;
    ImageInfo info;
    if (!image::LoadImage(data, size, &img, &info, nullptr))
        return ERR_INVALIDDATA;
    // The caller gets the file's details as soon as decoding succeeds, even if the format check or
    // texture creation fails afterwards.
    if (sourceInfo)
        *sourceInfo = info;
    unsigned w = width, h = height;
    // For an image 100 wide, kDefault gives 128, while 0, kDefaultNonPow2 and kFromFile all give
    // 100. Width and height are settled separately, so one may be rounded and the other not.
    if (w == 0 || w == kDefaultNonPow2 || w == kFromFile)
        w = img.width;
    else if (w == kDefault)
        w = NextPow2(img.width);
    if (h == 0 || h == kDefaultNonPow2 || h == kFromFile)
        h = img.height;
    else if (h == kDefault)
        h = NextPow2(img.height);
    Format f = (format == image::FMT_UNKNOWN || format == Format(kFromFile)) ? img.format : format;
    // Checked before the texture exists, so this failure leaves nothing to release.
    if (!image::IsConvertible(f))
        return ERR_INVALIDCALL;
    // kDefault becomes 0, which asks CreateTexture for the full chain; kFromFile takes as many
    // levels as the file holds.
    unsigned levels =
        mipLevels == kFromFile ? unsigned(img.levels.size()) : (mipLevels == kDefault ? 0 : mipLevels);

    Texture* t = nullptr;
    HRESULT hr = device->CreateTexture(w, h, levels, usage, f, pool, &t);
    if (Failed(hr))
        return hr;
    // A colour key rules out the direct copy, because the pixels then have to be changed.
    bool direct = f == img.format && w == img.width && h == img.height && colorKey == 0;
    std::vector<std::uint32_t> prev;
    unsigned lw = w, lh = h, pw = 0, ph = 0;
    // Here lw and lh are the size of the current level, and pw and ph that of the level above.
    // Each level halves both, never below 1: 8x2, 4x1, 2x1, 1x1.
    for (unsigned i = 0; i < t->GetLevelCount(); ++i) {
        LockedRect lr;
        t->LockRect(i, &lr, nullptr, 0);
        auto* dst = static_cast<std::uint8_t*>(lr.bits);
        if (direct && i < img.levels.size()) {
            // Same format and size: the file's own levels, bit for bit.
            std::memcpy(dst, img.levels[i].data(),
                        std::min(img.levels[i].size(), image::LevelBytes(f, lw, lh)));
            // An empty prev tells the next level that the one above was copied directly and has to
            // be decoded first. With a 256x256 file of three levels and a full chain, levels 0 to
            // 2 are copied; level 3 decodes level 2 and shrinks it from 64x64 to 32x32.
            prev.clear();
        } else {
            std::vector<std::uint32_t> cur;
            if (i == 0) {
                cur = img.ToArgb(0);
                // The key is applied to level 0 only, before any resampling could blend key pixels
                // with their neighbours. Smaller levels are built from the keyed pixels.
                image::ApplyColorKey(cur, colorKey);
                // Without a filter, an image at least as large as the level is cut to its top left
                // part; if it is smaller in either direction it is resized after all.
                if (img.width != lw || img.height != lh)
                    cur = filter == FILTER_NONE && img.width >= lw && img.height >= lh
                              ? Crop(cur, img.width, Rect{0, 0, long(lw), long(lh)})
                              : image::ResizeArgb(cur.data(), img.width, img.height, lw, lh);
            } else {
                if (prev.empty())
                    prev = img.ToArgb(i - 1);
                cur = image::ResizeArgb(prev.data(), pw, ph, lw, lh); // box filter of the level above
            }
            image::FromArgb(f, cur.data(), lw, lh, dst, std::size_t(lr.pitch));
            prev = std::move(cur);
        }
        t->UnlockRect(i);
        pw = lw;
        ph = lh;
        lw = std::max(1u, lw / 2);
        lh = std::max(1u, lh / 2);
    }
    *texture = t;
    return S_OK;
}

// The source is read into its own array before anything is written, so both arguments may be the
// same surface, even with overlapping rectangles.
HRESULT LoadSurfaceFromSurface(Surface* destination, const Rect* destinationRect, Surface* source,
                               const Rect* sourceRect, std::uint32_t filter, Color colorKey) {
    if (!destination || !source)
        return ERR_INVALIDCALL;
    const SurfaceDesc& sd = source->Desc();
    const SurfaceDesc& dd = destination->Desc();
    Rect sr = sourceRect ? *sourceRect : Rect{0, 0, long(sd.width), long(sd.height)};
    Rect dr = destinationRect ? *destinationRect : Rect{0, 0, long(dd.width), long(dd.height)};
    if (!ValidRect(sr, sd.width, sd.height) || !ValidRect(dr, dd.width, dd.height))
        return ERR_INVALIDCALL;
    std::vector<std::uint32_t> src;
    if (!source->ReadArgb(src))
        return ERR_INVALIDCALL;
    // The default rectangle is the whole surface, which the array already holds, so cropping is
    // needed only for a given one.
    if (sourceRect)
        src = Crop(src, sd.width, sr);
    // The key has to be matched before resizing, as blended pixels would no longer equal it.
    image::ApplyColorKey(src, colorKey);
    unsigned sw = unsigned(sr.right - sr.left), sh = unsigned(sr.bottom - sr.top);
    unsigned dw = unsigned(dr.right - dr.left), dh = unsigned(dr.bottom - dr.top);
    // Only the low byte of filter is compared, so higher flag bits do not matter. A source of at
    // least the target size is then cropped from its top left.
    if (sw != dw || sh != dh)
        src = (filter & 0xff) == FILTER_NONE && sw >= dw && sh >= dh
                  ? Crop(src, sw, Rect{0, 0, long(dw), long(dh)})
                  : image::ResizeArgb(src.data(), sw, sh, dw, dh);
    // A valid rectangle as large as the surface can only start at (0,0), so the new pixels replace
    // everything and the old ones need not be read.
    if (!destinationRect || (dw == dd.width && dh == dd.height))
        return destination->WriteArgb(src) ? S_OK : ERR_INVALIDCALL;
    // WriteArgb takes a whole surface, so a partial update reads the old pixels, overwrites the
    // rectangle's rows and writes all of it back.
    std::vector<std::uint32_t> whole;
    if (!destination->ReadArgb(whole))
        return ERR_INVALIDCALL;
    for (unsigned y = 0; y < dh; ++y)
        std::copy_n(src.begin() + std::ptrdiff_t(std::size_t(y) * dw), dw,
                    whole.begin() +
                        std::ptrdiff_t((std::size_t(dr.top) + y) * dd.width + std::size_t(dr.left)));
    return destination->WriteArgb(whole) ? S_OK : ERR_INVALIDCALL;
}

HRESULT SaveSurfaceToMemory(std::vector<std::uint8_t>& out, FileFormat kind, Surface* surface,
                            const Rect* rect) {
    if (!surface)
        return ERR_INVALIDCALL;
    const SurfaceDesc& d = surface->Desc();
    Rect r = rect ? *rect : Rect{0, 0, long(d.width), long(d.height)};
    if (!ValidRect(r, d.width, d.height))
        return ERR_INVALIDCALL;
    std::vector<std::uint32_t> argb;
    if (!surface->ReadArgb(argb))
        return ERR_INVALIDCALL;
    if (rect)
        argb = Crop(argb, d.width, r);
    bool alpha = image::HasAlpha(d.format);
    Format ddsFormat = d.format;
    // Formats without alpha can carry anything in the top byte, so it is made opaque: 0x00336699
    // becomes 0xff336699. DDS is left out, as it is given the surface's own format.
    if (!alpha && kind != image::IFF_DDS)
        for (std::uint32_t& c : argb)
            c |= 0xff000000u;
    if (!image::SaveArgb(kind, argb.data(), unsigned(r.right - r.left), unsigned(r.bottom - r.top), ddsFormat,
                         alpha, out))
        return E_FAIL;
    return S_OK;
}

// The image is encoded in memory first, so a failed read or encoding never touches the file at
// path.
HRESULT SaveSurfaceToFile(const std::string& path, FileFormat kind, Surface* surface, const Rect* rect) {
    std::vector<std::uint8_t> data;
    HRESULT hr = SaveSurfaceToMemory(data, kind, surface, rect);
    if (Failed(hr))
        return hr;
    return image::WriteFile(path, data) ? S_OK : E_FAIL;
}

HRESULT SaveTextureToFile(const std::string& path, FileFormat kind, Texture* texture) {
    if (!texture)
        return ERR_INVALIDCALL;
    if (kind == image::IFF_DDS) {
        // Every level in the texture's own format.
        image::Image img;
        img.width = texture->Width();
        img.height = texture->Height();
        img.format = texture->GetFormat();
        for (unsigned i = 0; i < texture->GetLevelCount(); ++i) {
            LockedRect lr;
            // Each level is unlocked before the next is locked, so returning here leaves no lock
            // behind.
            if (Failed(texture->LockRect(i, &lr, nullptr, LOCK_READONLY)))
                return ERR_INVALIDCALL;
            const auto* p = static_cast<const std::uint8_t*>(lr.bits);
            img.levels.emplace_back(p,
                                    p + image::LevelBytes(img.format, img.LevelWidth(i), img.LevelHeight(i)));
            texture->UnlockRect(i);
        }
        std::vector<std::uint8_t> data;
        if (!image::SaveDds(img, data))
            return E_FAIL;
        return image::WriteFile(path, data) ? S_OK : E_FAIL;
    }
    // Other kinds save level 0 only. GetSurfaceLevel hands out a reference, which is released once
    // the save has finished, whatever its result.
    Surface* s = nullptr;
    texture->GetSurfaceLevel(0, &s);
    HRESULT hr = SaveSurfaceToFile(path, kind, s, nullptr);
    s->Release();
    return hr;
}

} // namespace plat::gfx
