/*
 * Keeps textures in a name-keyed cache with use counts, and does the loading, copying, compressing
 * and pixel access around it. RequestTexture loads a file or counts one more use, GetTexture looks
 * the name up and falls back to error.dds, and ReleaseTexture counts down. DeleteTexture and
 * UnloadTextures mark an entry that is still in use instead of freeing it, and its last release
 * then frees it. Init has to run first, because loading and creating need m_device. Textures in
 * the cache belong to it, while those made by CreateTexture and CopyTexture belong to the caller.
 */
#include "renderer/texture_manager.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/stream.h"
#include "platform/gfx/texture_io.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "renderer/texture_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gfx = plat::gfx;
using plat::image::Format;

// CTextureAtlas works through this pointer and gives up with an error while it is null.
CTextureManager* g_textureManager = nullptr;

namespace {
// Without the graphics object the divisor is 1, which leaves image sizes undivided.
unsigned TextureDetail() {
    return graphic::g_graphic ? static_cast<unsigned>(graphic::g_graphic->GetTextureDetail()) : 1u;
}

bool Is32Bit(Format f) {
    return f == plat::image::FMT_A8R8G8B8 || f == plat::image::FMT_X8R8G8B8;
}

bool IsDxt(Format f) {
    return f == plat::image::FMT_DXT1 || f == plat::image::FMT_DXT2 || f == plat::image::FMT_DXT3 ||
           f == plat::image::FMT_DXT4 || f == plat::image::FMT_DXT5;
}
} // namespace

// Gives back the cache's references whatever the use counts say, so pointers borrowed from
// GetTexture must not be used after this.
CTextureManager::~CTextureManager() {
    for (auto& [name, entry] : m_cache)
        gfx::SafeRelease(entry.texture);
    m_cache.clear();
    gfx::SafeRelease(m_fallback);
}

// The device and the compression flag are stored before loading because LoadTextureFile reads
// both. When error.dds cannot be loaded the manager still works, but GetTexture then gives null
// for unknown names.
void CTextureManager::Init(gfx::Device* device, bool compressed) {
    m_device = device;
    m_compressed = compressed;
    if (!g_fileSystem) {
        g_console->Print("CTextureManager::Init - FileSystem not created", false, true);
        return;
    }
    gfx::SafeRelease(m_fallback);
    gfx::HRESULT hr;
    try {
        hr = LoadTextureFile("error.dds", &m_fallback, m_fallbackSize, nullptr, nullptr, TextureDetail(),
                             true, false);
    } catch (const COurException& e) {
        // A missing file: drawing goes on without a fallback.
        g_console->Print(e.GetMessage(), false, true);
        m_fallback = nullptr;
        return;
    }
    if (gfx::Failed(hr)) {
        g_console->PrintfNoRefresh("CTextureManager::Init - cannot load error.dds (%x)",
                                   static_cast<unsigned>(hr));
        m_fallback = nullptr;
    }
}

// Reads the file into memory, examines it for size and format, then creates the texture with the
// divided size and, where permitted, a compressed format. Trouble with the file can surface as
// COurException, while a decoding or creation failure is an HRESULT with *texture null, so callers
// have to handle both.
gfx::HRESULT CTextureManager::LoadTextureFile(const std::string& name, gfx::Texture** texture,
                                              float* textureSize, float* sourceSize, gfx::Format* format,
                                              unsigned divisor, bool allowCompression, bool mipMaps) {
    *texture = nullptr;
    if (!m_device)
        return gfx::ERR_INVALIDCALL;
    std::vector<std::uint8_t> data;
    {
        std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(name);
        data.resize(static_cast<std::size_t>(stream->GetSize()));
        if (!data.empty())
            stream->Read(data.data(), static_cast<std::uint32_t>(data.size()));
    }
    plat::image::ImageInfo info;
    gfx::HRESULT hr = gfx::GetImageInfoFromFileInMemory(data.data(), data.size(), &info);
    if (gfx::Failed(hr))
        return hr;
    // 0 asks for the global detail setting; the second test prevents a division by zero should
    // that setting be 0 too.
    if (divisor == 0)
        divisor = TextureDetail();
    if (divisor == 0)
        divisor = 1;
    // The division comes before the rounding, so a 512 wide image with divisor 2 passes 256 on to
    // NextPowerOfTwo.
    unsigned width = static_cast<unsigned>(graphic::NextPowerOfTwo(static_cast<int>(info.width / divisor)));
    unsigned height = static_cast<unsigned>(graphic::NextPowerOfTwo(static_cast<int>(info.height / divisor)));
    Format wanted = info.format;
    // The manager's flag and the caller must both agree to compression; a format without a
    // compressed match stays as it is.
    if (m_compressed && allowCompression) {
        Format compressed = GetCompressedFormat(wanted);
        if (compressed != wanted)
            wanted = compressed;
    }
    // A level count of 0 asks the library for a full mip chain, 1 for the top level alone.
    hr = gfx::CreateTextureFromFileInMemoryEx(
        m_device, data.data(), data.size(), width, height, mipMaps ? 0 : 1, 0, wanted, gfx::POOL_MANAGED,
        gfx::FILTER_LINEAR, gfx::FILTER_LINEAR, kColorKey, nullptr, texture);
    if (gfx::Failed(hr)) {
        *texture = nullptr;
        return hr;
    }
    // The size is read back from the texture because the library may adjust what was asked for;
    // sourceSize reports the size in the file.
    gfx::SurfaceDesc desc;
    (*texture)->GetLevelDesc(0, &desc);
    if (textureSize) {
        textureSize[0] = static_cast<float>(desc.width);
        textureSize[1] = static_cast<float>(desc.height);
    }
    if (sourceSize) {
        sourceSize[0] = static_cast<float>(info.width);
        sourceSize[1] = static_cast<float>(info.height);
    }
    if (format)
        *format = desc.format;
    return gfx::S_OK;
}

// A name already cached just gains a use, and divisor, allowCompression and mipMaps have no effect
// on it: the request that loaded the texture decided those. A failed load stores nothing, so
// GetTexture gives the fallback and a later request tries the file again.
void CTextureManager::RequestTexture(const std::string& name, bool keep, unsigned divisor,
                                     bool allowCompression, bool mipMaps) {
    auto it = m_cache.find(name);
    if (it != m_cache.end()) {
        ++it->second.refCount;
        if (keep)
            it->second.keep = 1;
        return;
    }
    TextureEntry entry;
    float size[2] = {0, 0}, source[2] = {0, 0};
    gfx::HRESULT hr;
    try {
        hr = LoadTextureFile(name, &entry.texture, size, source, &entry.format, divisor, allowCompression,
                             mipMaps);
    } catch (const COurException& e) {
        g_console->Print(e.GetMessage(), false, true);
        return;
    }
    if (gfx::Failed(hr)) {
        const char* text = nullptr;
        // Failure codes have the top bit set, and the cast lets them match these unsigned labels.
        // Codes not listed leave text null and print nothing.
        switch (static_cast<std::uint32_t>(hr)) {
        case 0x8876017Cu:
            text = "CTextureManager::RequestTexture - D3DERR_OUTOFVIDEOMEMORY ";
            break;
        case 0x8007000Eu:
            text = "CTextureManager::RequestTexture - E_OUTOFMEMORY ";
            break;
        case 0x8876086Au:
            text = "CTextureManager::RequestTexture - D3DERR_NOTAVAILABLE ";
            break;
        case 0x8876086Cu:
            text = "CTextureManager::RequestTexture - D3DERR_INVALIDCALL ";
            break;
        case 0x88760B59u:
            text = "CTextureManager::RequestTexture - D3DXERR_INVALIDDATA ";
            break;
        default:
            break;
        }
        if (text)
            g_console->Print(text + name, false, true);
        return;
    }
    entry.refCount = 1;
    entry.keep = keep;
    entry.width = size[0];
    entry.height = size[1];
    entry.sourceWidth = source[0];
    entry.sourceHeight = source[1];
    m_cache.emplace(name, entry);
}

// No reference is added, so the caller borrows the pointer and must not release it. The result is
// null when the name is unknown and there is no fallback.
gfx::Texture* CTextureManager::GetTexture(const std::string& name) {
    auto it = m_cache.find(name);
    return it != m_cache.end() ? it->second.texture : m_fallback;
}

// Reports an unknown name as 32 instead of giving the fallback. A null out turns the call into a
// test for presence, and the copied texture pointer carries no reference of its own.
int CTextureManager::GetTextureInfo(const std::string& name, TextureEntry* out) {
    auto it = m_cache.find(name);
    if (it == m_cache.end())
        return 32;
    if (out)
        *out = it->second;
    return 0;
}

// The iterator and references into the entry are dead after this call, so it comes last in its
// callers.
void CTextureManager::FreeEntry(CTextHashMap<TextureEntry>::iterator it) {
    gfx::SafeRelease(it->second.texture);
    m_cache.erase(it);
}

// The count stops at 0, so surplus releases do not wrap it. An entry that reaches 0 stays cached
// for reuse unless it was marked: with two uses and a DeleteTexture call, the first release leaves
// 1 and the second frees it. The keep flag plays no part in that choice.
void CTextureManager::ReleaseTexture(const std::string& name, bool clearKeep) {
    auto it = m_cache.find(name);
    if (it == m_cache.end())
        return;
    TextureEntry& e = it->second;
    if (e.refCount > 0)
        --e.refCount;
    if (clearKeep)
        e.keep = 0;
    if (e.refCount == 0 && e.freeOnLastRelease)
        FreeEntry(it);
}

// Frees an unused entry at once; one in use stays available by name until ReleaseTexture brings
// its count to 0.
void CTextureManager::DeleteTexture(const std::string& name) {
    auto it = m_cache.find(name);
    if (it == m_cache.end())
        return;
    if (it->second.refCount > 0)
        it->second.freeOnLastRelease = 1;
    else
        FreeEntry(it);
}

// Sets the mark without freeing. An entry whose count is already 0 therefore stays until the next
// ReleaseTexture for its name or the next UnloadTextures.
void CTextureManager::MarkFreeWhenUnused(const std::string& name) {
    auto it = m_cache.find(name);
    if (it != m_cache.end())
        it->second.freeOnLastRelease = 1;
}

// Forgets the entry without releasing its texture, so whoever took the pointer beforehand now
// answers for the reference.
void CTextureManager::RemoveTextureEntry(const std::string& name) {
    auto it = m_cache.find(name);
    if (it != m_cache.end())
        m_cache.erase(it);
}

// Picks entries already marked, plus those whose name starts with prefix regardless of letter
// case; a null prefix leaves just the marked ones. A selected entry that is in use is marked for
// its last release instead of being freed.
void CTextureManager::UnloadTextures(const char* prefix) {
    std::string lowered = prefix ? ToLower(prefix) : std::string();
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        TextureEntry& e = it->second;
        bool selected = e.freeOnLastRelease || (prefix && ToLower(it->first).rfind(lowered, 0) == 0);
        if (!selected) {
            ++it;
        } else if (e.refCount > 0) {
            e.freeOnLastRelease = 1;
            ++it;
        } else {
            gfx::SafeRelease(e.texture);
            it = m_cache.erase(it);
        }
    }
}

// On success the cache takes over the caller's reference without adding one, so the caller must
// not release the texture itself. With 97 for null or 98 for a name already present, nothing
// changes hands.
int CTextureManager::AddTexture(const std::string& name, gfx::Texture* texture) {
    if (!texture)
        return 97;
    if (m_cache.find(name) != m_cache.end())
        return 98;
    TextureEntry entry;
    entry.texture = texture;
    gfx::SurfaceDesc desc;
    if (gfx::Succeeded(texture->GetLevelDesc(0, &desc))) {
        entry.width = static_cast<float>(desc.width);
        entry.height = static_cast<float>(desc.height);
        entry.format = desc.format;
    }
    m_cache.emplace(name, entry);
    return 0;
}

// Makes a one-level texture, fills it with the color if the format is A8R8G8B8, and caches it
// under a generated name such as #dynamic1 with one use. For other formats the color is ignored.
// The pointer given back is the cache's own, so it is given up by name through the manager, not
// with a direct Release.
int CTextureManager::CreateDynamicTexture(unsigned width, unsigned height, gfx::Format format, float r,
                                          float g, float b, float a, std::string* name,
                                          gfx::Texture** texture) {
    gfx::Texture* created = nullptr;
    if (!m_device ||
        gfx::Failed(m_device->CreateTexture(width, height, 1, 0, format, gfx::POOL_MANAGED, &created)))
        return 31;
    if (format == plat::image::FMT_A8R8G8B8) {
        std::uint32_t color = graphic::PackColor(r, g, b, a);
        gfx::LockedRect locked;
        if (gfx::Succeeded(created->LockRect(0, &locked, nullptr, 0))) {
            // Rows are found through the pitch, which can be larger than width * 4.
            for (unsigned y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                             static_cast<std::size_t>(y) * locked.pitch);
                std::fill(row, row + width, color);
            }
            created->UnlockRect(0);
        }
    }
    ++m_dynamicCounter;
    std::string generated = FormatText("#dynamic%u", m_dynamicCounter);
    TextureEntry entry;
    entry.texture = created;
    entry.refCount = 1;
    entry.keep = 1;
    entry.width = static_cast<float>(width);
    entry.height = static_cast<float>(height);
    entry.format = format;
    m_cache[generated] = entry;
    if (name)
        *name = generated;
    if (texture)
        *texture = created;
    return 0;
}

// Different live objects have different addresses and so different names; once an object is gone,
// its name may come up again.
std::string CTextureManager::MakePointerName(const void* pointer) {
    return FormatText("%p", pointer);
}

// The texture is not cached, so the caller owns it and must release it.
int CTextureManager::CreateTexture(unsigned width, unsigned height, unsigned levels, std::uint32_t usage,
                                   gfx::Format format, gfx::Pool pool, gfx::Texture** out) {
    if (!m_device || gfx::Failed(m_device->CreateTexture(width, height, levels, usage, format, pool, out)))
        return 31;
    return 0;
}

// Copies level by level, converting to format on the way; size, level count, usage and pool follow
// the source. On failure a partly filled copy is released and *copy stays null.
int CTextureManager::CopyTexture(gfx::Texture* source, gfx::Texture** copy, gfx::Format format) {
    *copy = nullptr;
    gfx::SurfaceDesc desc;
    if (!m_device || gfx::Failed(source->GetLevelDesc(0, &desc)))
        return 94;
    gfx::Texture* created = nullptr;
    if (gfx::Failed(m_device->CreateTexture(desc.width, desc.height, source->GetLevelCount(), desc.usage,
                                            format, desc.pool, &created)))
        return 94;
    for (unsigned level = 0; level < source->GetLevelCount(); ++level) {
        gfx::Surface *from = nullptr, *to = nullptr;
        bool ok =
            gfx::Succeeded(source->GetSurfaceLevel(level, &from)) &&
            gfx::Succeeded(created->GetSurfaceLevel(level, &to)) &&
            gfx::Succeeded(gfx::LoadSurfaceFromSurface(to, nullptr, from, nullptr, gfx::FILTER_LINEAR, 0));
        gfx::SafeRelease(from);
        gfx::SafeRelease(to);
        if (!ok) {
            created->Release();
            return 94;
        }
    }
    *copy = created;
    return 0;
}

// The copy lives in system memory, where it can be locked even if the original surface cannot, and
// has the requested format. The caller releases it.
int CTextureManager::CopySurface(gfx::Surface* surface, gfx::Surface** copy, gfx::Format format) {
    *copy = nullptr;
    gfx::SurfaceDesc desc;
    if (!m_device || gfx::Failed(surface->GetDesc(&desc)))
        return 96;
    gfx::Surface* created = nullptr;
    if (gfx::Failed(m_device->CreateOffscreenPlainSurface(desc.width, desc.height, format,
                                                          gfx::POOL_SYSTEMMEM, &created)))
        return 96;
    if (gfx::Failed(gfx::LoadSurfaceFromSurface(created, nullptr, surface, nullptr, gfx::FILTER_LINEAR, 0))) {
        created->Release();
        return 96;
    }
    *copy = created;
    return 0;
}

// Copies raw bytes, so both images need the same bytes per pixel, and the two areas must not
// overlap because memcpy is used. A rectangle clipped to nothing is no error.
void CTextureManager::BlitRect(const BlitImage& source, BlitImage& destination, int sx, int sy, int width,
                               int height, int dx, int dy) {
    // Negative corners are clipped away with the part of the rectangle they cut off.
    if (sx < 0) {
        // sx is cleared last because the other two steps need it: sx -2, width 10 and dx 5 become
        // width 8, dx 7 and sx 0.
        width += sx, dx -= sx, sx = 0;
    }
    if (sy < 0) {
        height += sy, dy -= sy, sy = 0;
    }
    if (dx < 0) {
        width += dx, sx -= dx, dx = 0;
    }
    if (dy < 0) {
        height += dy, sy -= dy, dy = 0;
    }
    // Both corners are at least 0 here. One that lies beyond its image makes the remaining space
    // negative, which the next test turns into no copy.
    width = std::min({width, static_cast<int>(source.width) - sx, static_cast<int>(destination.width) - dx});
    height =
        std::min({height, static_cast<int>(source.height) - sy, static_cast<int>(destination.height) - dy});
    if (width <= 0 || height <= 0)
        return;
    const unsigned bpp = source.bytesPerPixel;
    for (int row = 0; row < height; ++row)
        std::memcpy(destination.bits + static_cast<std::ptrdiff_t>(dy + row) * destination.pitch + dx * bpp,
                    source.bits + static_cast<std::ptrdiff_t>(sy + row) * source.pitch + sx * bpp,
                    static_cast<std::size_t>(width) * bpp);
}

// Works on A8R8G8B8 copies in system memory so BlitRect can be used whatever the two formats are,
// then writes the entire destination copy back, converting to the destination's format. Level 0
// alone is changed; smaller mip levels keep their old content. A rectangle clipped to nothing
// still gives 0.
int CTextureManager::CopyTextureRect(gfx::Texture* source, gfx::Texture* destination, int sx, int sy,
                                     int width, int height, int dx, int dy) {
    gfx::Surface *srcLevel = nullptr, *dstLevel = nullptr, *srcCopy = nullptr, *dstCopy = nullptr;
    // Starts as failure and turns to 0 at the last step, so a failure at an earlier one reports
    // 99.
    int result = 99;
    if (gfx::Succeeded(source->GetSurfaceLevel(0, &srcLevel)) &&
        gfx::Succeeded(destination->GetSurfaceLevel(0, &dstLevel)) &&
        CopySurface(srcLevel, &srcCopy, plat::image::FMT_A8R8G8B8) == 0 &&
        CopySurface(dstLevel, &dstCopy, plat::image::FMT_A8R8G8B8) == 0) {
        gfx::LockedRect from, to;
        gfx::SurfaceDesc sd, dd;
        srcCopy->GetDesc(&sd);
        dstCopy->GetDesc(&dd);
        if (gfx::Succeeded(srcCopy->LockRect(&from, nullptr, gfx::LOCK_READONLY))) {
            if (gfx::Succeeded(dstCopy->LockRect(&to, nullptr, 0))) {
                BlitImage s{sd.width, sd.height, 4, from.pitch, static_cast<std::uint8_t*>(from.bits)};
                BlitImage d{dd.width, dd.height, 4, to.pitch, static_cast<std::uint8_t*>(to.bits)};
                BlitRect(s, d, sx, sy, width, height, dx, dy);
                dstCopy->UnlockRect();
                if (gfx::Succeeded(gfx::LoadSurfaceFromSurface(dstLevel, nullptr, dstCopy, nullptr,
                                                               gfx::FILTER_LINEAR, 0)))
                    result = 0;
            }
            srcCopy->UnlockRect();
        }
    }
    gfx::SafeRelease(srcLevel);
    gfx::SafeRelease(dstLevel);
    gfx::SafeRelease(srcCopy);
    gfx::SafeRelease(dstCopy);
    return result;
}

// 0 doubles as not asked yet, so the first nonzero answer is kept and later calls do not see
// changes in free memory.
unsigned CTextureManager::GetAvailableTextureMemory() {
    if (m_availableMemory == 0 && m_device)
        m_availableMemory = m_device->GetAvailableTextureMem();
    return m_availableMemory;
}

// A 256x256 level takes 262144 bytes in A8R8G8B8, 65536 in DXT5 at one byte a texel, and 32768 in
// DXT1 at half a byte. Formats not listed are logged and count as 0.
unsigned CTextureManager::GetLevelSize(unsigned width, unsigned height, gfx::Format format) {
    switch (format) {
    case plat::image::FMT_R8G8B8:
        return width * height * 3;
    case plat::image::FMT_A8R8G8B8:
    case plat::image::FMT_X8R8G8B8:
        return width * height * 4;
    case plat::image::FMT_R5G6B5:
    case plat::image::FMT_X1R5G5B5:
    case plat::image::FMT_A1R5G5B5:
    case plat::image::FMT_A4R4G4B4:
        return width * height * 2;
    case plat::image::FMT_DXT1:
        return width * height / 2;
    case plat::image::FMT_DXT3:
    case plat::image::FMT_DXT5:
        return width * height;
    default:
        g_console->PrintfNoRefresh("Unknown format %lu", static_cast<unsigned long>(format));
        return 0;
    }
}

// Walks the mip levels of the cached textures. The fallback and textures that were not put in the
// cache are left out of the sum.
unsigned CTextureManager::ComputeUsedTextureMemory() {
    unsigned sum = 0;
    for (auto& [name, entry] : m_cache) {
        if (!entry.texture)
            continue;
        for (unsigned level = 0; level < entry.texture->GetLevelCount(); ++level) {
            gfx::SurfaceDesc desc;
            if (gfx::Succeeded(entry.texture->GetLevelDesc(level, &desc)))
                sum += GetLevelSize(desc.width, desc.height, desc.format);
        }
    }
    m_usedMemory = sum;
    return sum;
}

// Listed formats with more than one alpha bit go to DXT5, the others to DXT1, whose alpha is one
// bit at most; that suits A1R5G5B5. Unlisted formats, the DXT ones included, come back unchanged,
// which LoadTextureFile takes as no compressed match.
gfx::Format CTextureManager::GetCompressedFormat(gfx::Format format) {
    switch (format) {
    case plat::image::FMT_A8R8G8B8:
    case plat::image::FMT_A4R4G4B4:
    case plat::image::FMT_A8:
    case plat::image::FMT_A8R3G3B2:
    case plat::image::FMT_A2B10G10R10:
    case plat::image::FMT_A8B8G8R8:
    case plat::image::FMT_A2R10G10B10:
    case plat::image::FMT_A16B16G16R16:
        return plat::image::FMT_DXT5;
    case plat::image::FMT_R8G8B8:
    case plat::image::FMT_X8R8G8B8:
    case plat::image::FMT_R5G6B5:
    case plat::image::FMT_X1R5G5B5:
    case plat::image::FMT_A1R5G5B5:
    case plat::image::FMT_R3G3B2:
    case plat::image::FMT_X4R4G4B4:
    case plat::image::FMT_X8B8G8R8:
    case plat::image::FMT_G16R16:
        return plat::image::FMT_DXT1;
    default:
        return format;
    }
}

// Puts a DXT version behind the caller's reference and releases the old texture once its levels
// are copied; on failure the old one stays in place. A texture that is already DXT counts as
// success, whatever kind asks for. The cache is not touched.
int CTextureManager::CompressTexture(gfx::Texture*& texture, int kind) {
    if (!graphic::g_graphic || !graphic::g_graphic->SupportsDXT1())
        return 77;
    gfx::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    if (IsDxt(desc.format))
        return 0;
    static const Format kKinds[] = {plat::image::FMT_DXT1, plat::image::FMT_DXT2, plat::image::FMT_DXT3,
                                    plat::image::FMT_DXT4, plat::image::FMT_DXT5};
    // kind 1 to 5 picks DXT1 to DXT5; another value lets the present format decide, so 0 turns
    // A8R8G8B8 into DXT5.
    Format target = kind >= 1 && kind <= 5 ? kKinds[kind - 1] : GetCompressedFormat(desc.format);
    gfx::Texture* created = nullptr;
    gfx::HRESULT hr = m_device ? m_device->CreateTexture(desc.width, desc.height, texture->GetLevelCount(),
                                                         desc.usage, target, desc.pool, &created)
                               : gfx::ERR_INVALIDCALL;
    if (gfx::Failed(hr)) {
        g_console->PrintfNoRefresh(
            "CTextureManager::CompressTexture - Can't create compressed texture witdh:%u height:%u "
            "mipLevels:%u usage:%u format:%u result:%lu",
            desc.width, desc.height, texture->GetLevelCount(), desc.usage, static_cast<unsigned>(target),
            static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
        return 31;
    }
    gfx::SurfaceDesc createdDesc;
    created->GetLevelDesc(0, &createdDesc);
    if (createdDesc.format != target)
        g_console->Print(
            "CTextureManager::CompressTexture - warning: created texture format differs from requested",
            false, true);
    for (unsigned level = 0; level < texture->GetLevelCount(); ++level) {
        gfx::Surface *from = nullptr, *to = nullptr;
        bool ok =
            gfx::Succeeded(texture->GetSurfaceLevel(level, &from)) &&
            gfx::Succeeded(created->GetSurfaceLevel(level, &to)) &&
            gfx::Succeeded(gfx::LoadSurfaceFromSurface(to, nullptr, from, nullptr, gfx::FILTER_LINEAR, 0));
        gfx::SafeRelease(from);
        gfx::SafeRelease(to);
        if (!ok) {
            g_console->Print("CTextureManager::CompressTexture - compression of surface failed", false, true);
            created->Release();
            return 77;
        }
    }
    texture->Release();
    texture = created;
    return 0;
}

// Searches the cache itself rather than using GetTexture, so an unknown name gives an error
// instead of an edit of the shared fallback. Other than 32-bit formats are refused because the
// callers step four bytes per texel. The pointer returned is borrowed.
gfx::Texture* CTextureManager::TexelTexture(const std::string& name, const char* prefix) {
    auto it = m_cache.find(name);
    if (it == m_cache.end()) {
        g_console->Print(FormatText("%s'%s' not found!", prefix, name.c_str()), false, true);
        return nullptr;
    }
    gfx::Texture* texture = it->second.texture;
    if (!texture) {
        g_console->Print(FormatText("%s'%s' is loaded but invalid!", prefix, name.c_str()), false, true);
        return nullptr;
    }
    gfx::SurfaceDesc desc;
    if (gfx::Failed(texture->GetLevelDesc(0, &desc)) || !Is32Bit(desc.format)) {
        g_console->Print(FormatText("%s'%s' is in invalid format!", prefix, name.c_str()), false, true);
        return nullptr;
    }
    return texture;
}

// channel is the byte offset inside a texel: 0 blue, 1 green, 2 red, 3 alpha. Level 0 alone is
// changed, so smaller mip levels keep the old values.
int CTextureManager::ReplaceChannelValue(const std::string& name, int channel, int value, int replacement) {
    const char* prefix = "CTextureManager::ReplaceChannelValue error: ";
    gfx::Texture* texture = TexelTexture(name, prefix);
    if (!texture)
        return 102;
    gfx::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    gfx::LockedRect locked;
    if (channel < 0 || channel > 3 || gfx::Failed(texture->LockRect(0, &locked, nullptr, 0))) {
        g_console->Print(FormatText("%s'%s' lock failed!", prefix, name.c_str()), false, true);
        return 102;
    }
    for (unsigned y = 0; y < desc.height; ++y) {
        std::uint8_t* row =
            static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch;
        for (unsigned x = 0; x < desc.width; ++x) {
            std::uint8_t& byte = row[x * 4 + static_cast<unsigned>(channel)];
            // The sums are ints and do not wrap: value 10 matches bytes 10, 91 and 172, while
            // value 200 matches 200 alone.
            if (byte == value || byte == value + 81 || byte == value + 162)
                byte = static_cast<std::uint8_t>(replacement);
        }
    }
    texture->UnlockRect(0);
    return 0;
}

// Reads one texel of level 0 without filtering. The outputs are written after the lock succeeds,
// so they keep their old values when 103 is returned.
int CTextureManager::GetPixelFromUV(const std::string& name, float u, float v, std::uint8_t& alpha,
                                    std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    const char* prefix = "CTextureManager::GetPixelFromUV error: ";
    gfx::Texture* texture = TexelTexture(name, prefix);
    if (!texture)
        return 103;
    gfx::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    // With width 256, u 0.5 gives column 128, and u 1.0 gives 256, which is clamped to 255.
    // Coordinates outside 0 to 1 stick to the edge and do not wrap.
    int x =
        std::clamp(static_cast<int>(static_cast<float>(desc.width) * u), 0, static_cast<int>(desc.width) - 1);
    int y = std::clamp(static_cast<int>(static_cast<float>(desc.height) * v), 0,
                       static_cast<int>(desc.height) - 1);
    gfx::LockedRect locked;
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, gfx::LOCK_READONLY))) {
        g_console->Print(FormatText("%s'%s' lock failed!", prefix, name.c_str()), false, true);
        return 103;
    }
    const std::uint8_t* texel =
        static_cast<const std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch + x * 4;
    // A 32-bit texel is stored lowest byte first, so blue comes first and alpha last.
    blue = texel[0];
    green = texel[1];
    red = texel[2];
    alpha = texel[3];
    texture->UnlockRect(0);
    return 0;
}

// 0 means saved as asked and 92 that the save failed. 93 means the conversion to format failed but
// the texture was saved in its own format.
int CTextureManager::SaveTextureToFile(const std::string& name, gfx::Texture* texture, gfx::Format format) {
    // The name is lower-cased and placed in the data folder.
    std::string lowered = ToLower(name);
    std::string path = g_fileSystem ? g_fileSystem->GetDiskPath(lowered) : lowered;
    // Testing the lowered name lets .PNG count as .png. Just the last four characters are
    // compared, so other endings, .jpeg among them, are saved as DDS.
    std::string tail = lowered.size() >= 4 ? lowered.substr(lowered.size() - 4) : lowered;
    plat::image::FileFormat fileFormat = tail == ".bmp"   ? plat::image::IFF_BMP
                                         : tail == ".png" ? plat::image::IFF_PNG
                                         : tail == ".jpg" ? plat::image::IFF_JPG
                                                          : plat::image::IFF_DDS;
    if (format == plat::image::FMT_UNKNOWN)
        return gfx::Failed(gfx::SaveTextureToFile(path, fileFormat, texture)) ? 92 : 0;
    gfx::Texture* copy = nullptr;
    if (CopyTexture(texture, &copy, format) == 0) {
        gfx::HRESULT hr = gfx::SaveTextureToFile(path, fileFormat, copy);
        copy->Release();
        return gfx::Failed(hr) ? 92 : 0;
    }
    return gfx::Failed(gfx::SaveTextureToFile(path, fileFormat, texture)) ? 92 : 93;
}

int CTextureManager::LoadTextureSetFromFile(const std::string& setName, const std::string& fileName,
                                            bool preloadNow) {
    return g_textureSets ? g_textureSets->LoadTextureSetFromFile(setName, fileName, preloadNow) : 0;
}

// Without the texture set object this gives -1, whereas loading and freeing a set give 0.
int CTextureManager::PreloadTextureSet(const std::string& setName, std::uint32_t limitMs) {
    return g_textureSets ? g_textureSets->PreloadTextureSet(setName, limitMs) : -1;
}

int CTextureManager::FreeTextureSet(const std::string& setName) {
    return g_textureSets ? g_textureSets->FreeTextureSet(setName) : 0;
}

// The atlas code calls back into g_textureManager, not into this object.
int CTextureManager::CombineTextures(CTextureAtlas::AtlasTile* tiles, int count, plat::gfx::Texture** atlas) {
    return CTextureAtlas::CombineTextures(tiles, count, atlas);
}
