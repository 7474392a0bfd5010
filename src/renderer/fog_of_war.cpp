/*
 * Keeps a visibility value for each grid cell, 1 for clear and 0 for fully fogged, and paints it
 * into one texture per level, two by two texels to a cell. SetFogDensity updates the grid at once
 * and queues a change; ApplyFogOfWarChanges later repaints the levels named in the queue from the
 * grid. SetMinimalFogDensity bypasses the queue and darkens grid and textures directly.
 * EnableFogOfWar must come first, and SetFogOfWarTransforms has to be repeated whenever the view
 * matrix changes.
 */
#include "renderer/fog_of_war.h"

#include "core/console.h"
#include "core/string_helpers.h"
#include "renderer/geometry.h"
#include "renderer/render_state_cache.h"
#include "renderer/texture_manager.h"

#include <algorithm>

namespace graphic {

namespace gfx = plat::gfx;
using plat::math::Matrix;

CFogOfWar* g_fogOfWar = nullptr;

namespace {
void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// The pitch counts bytes and may exceed four times the width, so the row is found with byte
// arithmetic before the cast.
std::uint32_t* Row(const gfx::LockedRect& locked, std::uint32_t y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                            static_cast<std::size_t>(y) * locked.pitch);
}
} // namespace

bool FogChangeLess(const FogChange* a, const FogChange* b) {
    return a->level < b->level;
}

// Clamps, then rounds to the nearest step: 0.5 becomes 128, or 0xff808080. Alpha stays full, so
// the alpha modulation in stage 3 leaves the drawn alpha as it was.
std::uint32_t FogTexel(float f) {
    std::uint32_t v = f >= 1.0f ? 255u : f <= 0.0f ? 0u : static_cast<std::uint32_t>(f * 255.0f + 0.5f);
    return 0xff000000u | (v << 16) | (v << 8) | v;
}

CFogOfWar::~CFogOfWar() {
    // The renderer's teardown: whatever the frame flag, nothing may outlive the manager.
    ReleaseAll();
}

// Clearing m_textures is what makes IsOn() false. The queue owns its records, so changes still
// waiting are deleted here without being painted.
void CFogOfWar::ReleaseAll() {
    if (g_textureManager)
        for (const std::string& name : m_names)
            g_textureManager->ReleaseTexture(name, true);
    m_textures.clear();
    m_names.clear();
    m_grid.clear();
    for (FogChange* change : m_queue)
        delete change;
    m_queue.clear();
}

int CFogOfWar::EnableFogOfWar(std::uint32_t xCount, std::uint32_t levels, std::uint32_t zCount) {
    if (IsOn())
        ReleaseAll();
    // Two texels per cell in both directions, rounded up: 100 cells need 200 texels and get a
    // width of 256. The part beyond the cells is left alone by WriteFogLevelTexels.
    m_width = static_cast<std::uint32_t>(NextPowerOfTwo(static_cast<int>(2 * xCount)));
    m_height = static_cast<std::uint32_t>(NextPowerOfTwo(static_cast<int>(2 * zCount)));
    m_xCount = xCount;
    m_levels = levels;
    m_zCount = zCount;
    // Names and textures are pushed in step, even when a texture is null, so that the index in
    // both vectors stays the level number.
    for (std::uint32_t level = 0; level < levels && g_textureManager; ++level) {
        std::string name;
        gfx::Texture* texture = nullptr;
        g_textureManager->CreateDynamicTexture(m_width, m_height, plat::image::FMT_A8R8G8B8, 1, 1, 1, 1,
                                               &name, &texture);
        m_names.push_back(name);
        m_textures.push_back(texture);
    }
    // Must follow the assignment of m_width and m_height, because SetFogOfWarTransforms divides by
    // them and returns early while they are 0.
    if (m_device) {
        gfx::Caps caps{};
        m_device->GetDeviceCaps(&caps);
        SetupFogOfWarStage((caps.textureAddressCaps & gfx::PTADDRESSCAPS_BORDER) != 0);
        Matrix view;
        m_device->GetTransform(gfx::TS_VIEW, &view);
        SetFogOfWarTransforms(view);
    }
    m_grid.assign(static_cast<std::size_t>(xCount) * levels * zCount, 1.0f);
    return 0;
}

// Has no effect while the frame flag is cleared; the textures and the grid then stay.
void CFogOfWar::DisableFogOfWar() {
    if (IsOn() && m_frameFlag)
        ReleaseAll();
}

void CFogOfWar::SetupFogOfWarStage(bool borderAddressing) {
    if (!m_device)
        return;
    // Goes through the state cache when there is one, so that its record matches what the device
    // really has.
    auto set = [this](gfx::TextureStageState type, std::uint32_t value) {
        if (g_renderStateCache)
            g_renderStateCache->SetTextureStageState(m_device, 3, type, value);
        else
            m_device->SetTextureStageState(3, type, value);
    };
    set(gfx::TSS_TEXCOORDINDEX, gfx::TSS_TCI_CAMERASPACEPOSITION | 0);
    set(gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
    set(gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    set(gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    set(gfx::TSS_COLORARG2, gfx::TA_CURRENT);
    set(gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    set(gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    set(gfx::TSS_ALPHAARG2, gfx::TA_CURRENT);
    // Positions beyond the texture read opaque black, which the modulation turns into black
    // ground. Without border support the addressing modes stay as they are.
    if (borderAddressing) {
        m_device->SetSamplerState(3, gfx::SAMP_ADDRESSU, gfx::TADDRESS_BORDER);
        m_device->SetSamplerState(3, gfx::SAMP_ADDRESSV, gfx::TADDRESS_BORDER);
        m_device->SetSamplerState(3, gfx::SAMP_BORDERCOLOR, 0xff000000u);
    }
}

void CFogOfWar::SetFogOfWarTransforms(const Matrix& view) {
    if (!m_device || m_width == 0 || m_height == 0)
        return;
    // World x becomes u and world z becomes v; height is ignored. With a width of 256, x = 10
    // gives u = 20/256, the left edge of texel 20, which is the first texel of cell 10.
    Matrix s = plat::math::MatrixZero();
    s.m[0][0] = 2.0f / static_cast<float>(m_width);
    s.m[2][1] = 2.0f / static_cast<float>(m_height);
    Matrix inverse = plat::math::MatrixIdentity();
    if (!plat::math::MatrixInverse(&inverse, nullptr, view))
        Log("graphic::CGraphic::SetFogOfWarTransforms - cannot invert view matrix");
    // Row vectors are multiplied from the left, so the inverse view comes first: camera space to
    // world, then world to texture.
    Matrix product = plat::math::MatrixMultiply(inverse, s);
    m_device->SetTransform(gfx::TS_TEXTURE0 + 3, &product);
}

void CFogOfWar::SetFogDensity(std::uint32_t x, std::uint32_t level, std::uint32_t z, float density) {
    if (!IsFogOfWarActive()) {
        Log("graphic::CGraphic::SetFogDensity - fog of war is right now disabled");
        return;
    }
    if (x >= m_xCount || level >= m_levels || z >= m_zCount)
        return;
    // ApplyFogOfWarChanges reads just the level of this record, to know which texture to repaint;
    // the values come from the grid. The grid must therefore be set here as well.
    m_queue.push_back(new FogChange{x, level, z, density});
    Cell(x, level, z) = 1.0f - density;
}

// Returns the stored visibility, not the density passed in: after setting 0.75 this gives 0.25.
// Inactive fog and cells outside the grid answer 1, fully visible.
float CFogOfWar::GetFogDensity(std::uint32_t x, std::uint32_t level, std::uint32_t z) const {
    if (!IsFogOfWarActive() || x >= m_xCount || level >= m_levels || z >= m_zCount)
        return 1.0f;
    return Cell(x, level, z);
}

// Signed 64-bit coordinates let callers pass x - 1 at x = 0 without wrapping. Outside the grid
// counts as clear, so the map's border does not darken its outer cells.
float CFogOfWar::Neighbour(std::int64_t x, std::uint32_t level, std::int64_t z) const {
    if (x < 0 || z < 0 || x >= m_xCount || z >= m_zCount)
        return 1.0f;
    return Cell(static_cast<std::uint32_t>(x), level, static_cast<std::uint32_t>(z));
}

// Picks the value of one quarter of a cell; dx and dz point to its corner. The result is never
// brighter than the cell itself, so fog reaches half a cell into clear ground but clear ground
// does not eat into fog. For f = 1, a side neighbour of 0.5 and a diagonal of 0, the answer is
// 0.5.
float CFogOfWar::FogCornerValue(float f, std::uint32_t x, std::uint32_t level, std::uint32_t z, int dx,
                                int dz) const {
    // The first darker neighbour in this order, not the darkest: it keeps the edges soft.
    const float candidates[3] = {Neighbour(std::int64_t{x} + dx, level, z),
                                 Neighbour(std::int64_t{x} + dx, level, std::int64_t{z} + dz),
                                 Neighbour(x, level, std::int64_t{z} + dz)};
    for (float g : candidates)
        if (g < f)
            return g;
    return f;
}

// Repaints the whole level, since one changed cell also alters the corners of its neighbours. Cell
// (3, 5) fills columns 6 and 7 of rows 10 and 11.
void CFogOfWar::WriteFogLevelTexels(const gfx::LockedRect& locked, std::uint32_t level) {
    for (std::uint32_t x = 0; x < m_xCount; ++x)
        for (std::uint32_t z = 0; z < m_zCount; ++z) {
            const float f = Cell(x, level, z);
            Row(locked, 2 * z)[2 * x] = FogTexel(FogCornerValue(f, x, level, z, -1, -1));
            Row(locked, 2 * z)[2 * x + 1] = FogTexel(FogCornerValue(f, x, level, z, +1, -1));
            Row(locked, 2 * z + 1)[2 * x] = FogTexel(FogCornerValue(f, x, level, z, -1, +1));
            Row(locked, 2 * z + 1)[2 * x + 1] = FogTexel(FogCornerValue(f, x, level, z, +1, +1));
        }
}

// On a non-null result the caller must call UnlockRect(0). The level must be below m_levels, as it
// is not checked here.
gfx::Texture* CFogOfWar::LockLevel(std::uint32_t level, const char* prefix, gfx::LockedRect& locked) {
    const std::string& name = m_names[level];
    gfx::Texture* texture = m_textures[level];
    if (!texture) {
        Log(FormatText("%scan not get fog texture '%s'", prefix, name.c_str()));
        return nullptr;
    }
    gfx::SurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    // Both formats hold 32 bits per texel with red, green and blue in the same places, which Row
    // and FogTexel rely on.
    if (desc.format != plat::image::FMT_A8R8G8B8 && desc.format != plat::image::FMT_X8R8G8B8) {
        Log(FormatText("%sfog texture '%s' is in invalid format", prefix, name.c_str()));
        return nullptr;
    }
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0))) {
        Log(FormatText("%sfailed to lock fog texture '%s'", prefix, name.c_str()));
        return nullptr;
    }
    ++m_levelWrites;
    return texture;
}

void CFogOfWar::ApplyFogOfWarChanges() {
    if (!IsFogOfWarActive())
        return;
    // Sorting brings changes of one level together, so each texture is locked once. Levels 0, 2,
    // 0, 2 become 0, 0, 2, 2 and are taken from the back: level 2 first, then level 0, with two
    // locks instead of four.
    std::stable_sort(m_queue.begin(), m_queue.end(), FogChangeLess);
    constexpr const char* kPrefix = "CGraphic::ApplyFogOfWarChanges - ";
    gfx::Texture* open = nullptr;
    std::uint32_t openLevel = 0;
    gfx::LockedRect locked;
    while (!m_queue.empty()) {
        FogChange* change = m_queue.back();
        if (!open || change->level != openLevel) {
            // The finished level is painted and unlocked before the next lock, so an early return
            // below leaves no texture locked.
            if (open) {
                WriteFogLevelTexels(locked, openLevel);
                open->UnlockRect(0);
                open = nullptr;
            }
            open = LockLevel(change->level, kPrefix, locked);
            if (!open)
                return; // the rest of the queue waits for the next frame
            openLevel = change->level;
        }
        // Removed after the lock has succeeded; a change whose texture could not be locked is
        // still queued.
        m_queue.pop_back();
        delete change;
    }
    // The loop paints a level when the next one begins, so the last level is left for here.
    if (open) {
        WriteFogLevelTexels(locked, openLevel);
        open->UnlockRect(0);
    }
}

// Caps visibility at 1 - density and never raises it: a density of 0.25 lowers 1 to 0.75 and
// leaves 0.5 alone. The cap is applied once, so a later SetFogDensity can brighten a cell again. A
// level that cannot be locked ends the pass before the levels above it.
void CFogOfWar::SetMinimalFogDensity(float density) {
    if (!IsFogOfWarActive()) {
        Log("graphic::CGraphic::SetMinimalFogDensity - fog of war is right now disabled");
        return;
    }
    const float m = 1.0f - density;
    for (std::uint32_t level = 0; level < m_levels; ++level) {
        gfx::LockedRect locked;
        gfx::Texture* texture = LockLevel(level, "CGraphic::SetMinimalFogDensity - ", locked);
        if (!texture)
            return;
        for (std::uint32_t y = 0; y < m_height; ++y) {
            std::uint32_t* row = Row(locked, y);
            for (std::uint32_t x = 0; x < m_width; ++x) {
                // The texels are grey, so the red byte alone gives the visibility back.
                const float t = std::min(static_cast<float>((row[x] >> 16) & 0xffu) / 255.0f, m);
                row[x] = FogTexel(t);
                // The cell whose indices equal this texel's column and row follows it.
                if (x < m_xCount && y < m_zCount)
                    Cell(x, level, y) = std::min(Cell(x, level, y), t);
            }
        }
        // The grid needs the cap too, or the next repaint of this level would bring the brighter
        // values back.
        for (std::uint32_t x = 0; x < m_xCount; ++x)
            for (std::uint32_t z = 0; z < m_zCount; ++z)
                Cell(x, level, z) = std::min(Cell(x, level, z), m);
        texture->UnlockRect(0);
    }
}

} // namespace graphic
