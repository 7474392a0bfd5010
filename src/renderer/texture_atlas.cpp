/*
 * Builds a tile atlas in steps that depend on each other: gather the distinct textures and the
 * largest width d, pick a power-of-two size with room for that many d by d cells, copy the tiles
 * in row by row, then turn cell positions into texture coordinates. Loading, conversion and
 * compression go through g_textureManager, which must exist first. Tiles are brought to 32 bits
 * and to d by d before the copy, because the copy moves raw bytes. The coordinates come last,
 * since they need the final size and the cell where a texture first landed.
 */
#include "renderer/texture_atlas.h"

#include "core/console.h"
#include "core/string_helpers.h"
#include "platform/gfx/texture_io.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/texture_manager.h"

#include <algorithm>
#include <vector>

namespace gfx = plat::gfx;

namespace {
void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// Walks the cells as the packing loop does and fails once the lower edge of the next cell passes
// height. Five cells of 64 in 128x128: four fill two rows, then bottom becomes 192 and the fifth
// is refused.
bool Fits(int n, int s, int width, int height) {
    int x = 0, bottom = s;
    for (int i = 0; i < n; ++i) {
        if (bottom > height)
            return false;
        x += s;
        if (x >= width) {
            x = 0;
            bottom += s;
        }
    }
    return true;
}

struct TileSource {
    std::string name;
    gfx::Texture* texture = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    bool placed = false;
};
} // namespace

bool CTextureAtlas::GetBigSize(int n, int s, int& width, int& height) {
    width = height = graphic::NextPowerOfTwo(s);
    bool growWidth = true;
    // Width doubles first, so results are square or wide, not tall. Five tiles of 64, starting at
    // 64x64, try 128x64 and 128x128 and settle on 256x128, which has eight cells.
    while (!Fits(n, s, width, height)) {
        (growWidth ? width : height) *= 2;
        growWidth = !growWidth;
        // The limit is tested after growing, so on false width or height already holds the size
        // that broke it.
        if (width > 2048 || height > 2048) {
            Log(FormatText(
                "TextureManager::GetBigSize: %d of %dx%d sized textures doe not fit in the largest "
                "possible texture",
                n, s, s));
            return false;
        }
    }
    Log(FormatText("TextureManager::GetBigSize: %d of %dx%d sized textures fit in %dx%d texture", n, s, s,
                   width, height));
    return true;
}

int CTextureAtlas::CombineTextures(AtlasTile* tiles, int count, gfx::Texture** atlas) {
    Log(FormatText("Combine textures count:%d", count));
    if (!g_textureManager || !atlas)
        return kCreateFailed;
    *atlas = nullptr;
    // Distinct names, first spelling kept; letter case does not make a name distinct.
    std::vector<TileSource> sources;
    CTextHashMap<std::size_t> index;
    // The value stored is the slot the new source is about to take, so the map and the vector stay
    // in step; a repeated name is not inserted and adds no source.
    for (int i = 0; i < count; ++i)
        if (index.emplace(ToLower(tiles[i].textureName), sources.size()).second)
            sources.push_back({tiles[i].textureName});

    unsigned d = 0, saved = 0;
    for (TileSource& source : sources) {
        Log(source.name);
        g_textureManager->RequestTexture(source.name, false, 0, true, false);
        // GetTexture gives the fallback texture when loading failed, so a missing file still fills
        // a cell as long as a fallback exists.
        source.texture = g_textureManager->GetTexture(source.name);
        if (source.texture) {
            gfx::SurfaceDesc desc{};
            source.texture->GetLevelDesc(0, &desc);
            d = std::max(d, desc.width);
            g_textureManager->SaveTextureToFile(FormatText("temp\\texture%u.dds", ++saved), source.texture,
                                                plat::image::FMT_UNKNOWN);
        }
    }
    int width = 0, height = 0;
    GetBigSize(static_cast<int>(sources.size()), static_cast<int>(d), width, height);
    if (sources.empty() || d == 0)
        return kLockFailed;

    gfx::Texture* big = nullptr;
    if (g_textureManager->CreateTexture(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 0,
                                        plat::image::FMT_A8R8G8B8, gfx::POOL_MANAGED, &big) != 0 ||
        !big)
        return kLockFailed;
    *atlas = big;
    // The caller already holds big at this point, so it owns the atlas even when an error is
    // returned from here on.
    gfx::LockedRect target;
    if (gfx::Failed(big->LockRect(0, &target, nullptr, 0)))
        return kLockFailed;
    CTextureManager::BlitImage destination{static_cast<unsigned>(width), static_cast<unsigned>(height), 4,
                                           target.pitch, static_cast<std::uint8_t*>(target.bits)};

    std::size_t next = 0;
    int result = 0;
    for (int y = 0, x = 0; y < height && result == 0;) {
        // Sources are taken in turn and start again after the last: with five sources and eight
        // cells, the last three cells repeat the first three sources.
        TileSource& source = sources[next];
        next = (next + 1) % sources.size();
        gfx::Texture* texture = source.texture;
        gfx::Texture* converted = nullptr;
        gfx::Texture* scaled = nullptr;
        gfx::SurfaceDesc desc{};
        if (texture)
            texture->GetLevelDesc(0, &desc);
        // BlitRect does no format conversion, so other formats first go into a temporary four-byte
        // copy.
        if (texture && desc.format != plat::image::FMT_A8R8G8B8 && desc.format != plat::image::FMT_X8R8G8B8) {
            result = g_textureManager->CopyTexture(texture, &converted, plat::image::FMT_A8R8G8B8);
            texture = converted;
        }
        if (result == 0 && texture && (desc.width != d || desc.height != d)) {
            if (g_textureManager->CreateTexture(d, d, 1, 0, plat::image::FMT_A8R8G8B8, gfx::POOL_MANAGED,
                                                &scaled) != 0 ||
                !scaled) {
                result = kCreateFailed;
            } else {
                gfx::Surface* from = nullptr;
                gfx::Surface* to = nullptr;
                texture->GetSurfaceLevel(0, &from);
                scaled->GetSurfaceLevel(0, &to);
                if (!from || !to ||
                    gfx::Failed(
                        gfx::LoadSurfaceFromSurface(to, nullptr, from, nullptr, gfx::FILTER_LINEAR, 0)))
                    result = kLockFailed;
                gfx::SafeRelease(from);
                gfx::SafeRelease(to);
                texture = scaled;
            }
        }
        gfx::LockedRect tile;
        if (result == 0 && texture) {
            if (gfx::Failed(texture->LockRect(0, &tile, nullptr, 0))) {
                result = kLockFailed;
            } else {
                CTextureManager::BlitImage image{d, d, 4, tile.pitch, static_cast<std::uint8_t*>(tile.bits)};
                CTextureManager::BlitRect(image, destination, 0, 0, static_cast<int>(d), static_cast<int>(d),
                                          x, y);
                texture->UnlockRect(0);
            }
        }
        // Repeats do not overwrite the position, so the coordinates refer to the first cell of a
        // source.
        if (!source.placed) {
            source.placed = true;
            source.x = x;
            source.y = y;
            source.w = source.h = static_cast<int>(d);
        }
        // Just the temporaries are released; source.texture belongs to the manager.
        gfx::SafeRelease(converted);
        gfx::SafeRelease(scaled);
        x += static_cast<int>(d);
        if (x >= width) {
            x = 0;
            y += static_cast<int>(d);
        }
    }
    // Unlocked before the result is tested, so a failed run does not leave the atlas locked.
    big->UnlockRect(0);
    if (result != 0)
        return result;

    g_textureManager->SaveTextureToFile(FormatText("temp\\big%d.dds", static_cast<int>(saved) + 1), big,
                                        plat::image::FMT_UNKNOWN);
    if (graphic::g_graphic && graphic::g_graphic->SupportsDXT1()) {
        // Success releases the old texture and puts a new one in big, so *atlas has to be set
        // again; on failure big is unchanged and still valid.
        g_textureManager->CompressTexture(big, 1);
        *atlas = big;
    }
    g_textureManager->SaveTextureToFile(FormatText("temp\\compressed%d.dds", static_cast<int>(saved) + 2),
                                        big, plat::image::FMT_UNKNOWN);

    const float w = static_cast<float>(width), h = static_cast<float>(height), fd = static_cast<float>(d);
    // The rectangle is drawn in by half a texel on each side, so linear filtering at full size
    // does not blend in the neighbouring cell. With d 64, w 256 and source.x 64, uL is 64.5/256
    // and uR is 127.5/256.
    const float du = fd / w - 1.0f / w, dv = fd / h - 1.0f / h;
    for (int i = 0; i < count; ++i) {
        const TileSource& source = sources[index[ToLower(tiles[i].textureName)]];
        const float uL = static_cast<float>(source.x) / w + 0.5f / w;
        const float vT = static_cast<float>(source.y) / h + 0.5f / h;
        const float uR = uL + du, vB = vT + dv;
        // Runs top right, top left, bottom left, bottom right; one turn puts the bottom right
        // corner first.
        float corners[8] = {uR, vT, uL, vT, uL, vB, uR, vB};
        // Each turn moves every corner one place later, the last to the front.
        const int turns = ((tiles[i].rotation % 4) + 4) % 4;
        for (int t = 0; t < turns; ++t) {
            std::rotate(corners, corners + 6, corners + 8);
        }
        std::copy(corners, corners + 8, tiles[i].uv);
    }
    return 0;
}
