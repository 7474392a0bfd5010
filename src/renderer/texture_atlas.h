#pragma once
// The atlas combiner: packs square tile textures into one texture in rows of cells, repeating
// the tiles to fill it, and computes each tile's texture coordinates.
#include "platform/gfx/device.h"

#include <string>

class CTextureAtlas {
public:
    struct AtlasTile {
        std::int32_t rotation = 0;
        std::string textureName;
        float uv[8] = {}; // four corners (u, v): filled by the combiner
    };

    static constexpr int kCreateFailed = 31;
    static constexpr int kLockFailed = 95;

    // The atlas is the caller's (not cached). 0, or 31, 94, 95 and the copy's failure code.
    static int CombineTextures(AtlasTile* tiles, int count, plat::gfx::Texture** atlas);
    // The smallest power-of-two size, growing width and height in turn, that holds n tiles of s.
    static bool GetBigSize(int n, int s, int& width, int& height);
};
