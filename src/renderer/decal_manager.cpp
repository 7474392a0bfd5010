/*
 * Cuts patches of terrain geometry for decals and draws them over the ground. AddDecal gets a copy
 * of the cells under the rotated rectangle, moves it to world coordinates, recomputes its texture
 * coordinates and files it under its texture. RenderDecals then draws group by group from memory,
 * and UpdateDecals counts lifetimes down. SetDevice must come before RenderDecals, which does
 * nothing without a device.
 */
#include "renderer/decal_manager.h"

#include "renderer/decal_source.h"
#include "renderer/graphic.h"
#include "renderer/render_state_cache.h"
#include "renderer/texture_manager.h"

#include <cmath>

namespace graphic {

namespace gfx = plat::gfx;

CDecalManager* g_decalManager = nullptr;

namespace {
constexpr std::uint32_t kDecalFvf = gfx::FVF_XYZ | gfx::FVF_NORMAL | gfx::FVF_TEX1; // 0x112
// Three floats of position, three of normal and two of texture coordinates, which therefore sit at
// v[6] and v[7]. This is also the stride given to the draw call, so it must change together with
// kDecalFvf.
constexpr int kFloatsPerVertex = 8;
} // namespace

int CDecalManager::AddDecal(CDecalSource* source, int level, float x, float z, float rotation, float sizeX,
                            float sizeZ, int lifetime, const std::string& textureName) {
    Decal decal;
    decal.level = level;
    decal.x = x;
    decal.z = z;
    decal.rotation = rotation;
    decal.sizeX = sizeX;
    decal.sizeZ = sizeZ;
    decal.lifetime = lifetime;
    decal.textureName = textureName;

    // Bounding box of the rotated rectangle, relative to its centre. The corners lie symmetrically
    // around 0, so starting the maxima at 0 is enough.
    const float c = std::cos(rotation), s = std::sin(rotation);
    float minX = 1e20f, maxX = 0, minZ = 1e20f, maxZ = 0;
    for (int i = 0; i < 4; ++i) {
        const float px = (i & 1) ? sizeX / 2 : -sizeX / 2, pz = (i & 2) ? sizeZ / 2 : -sizeZ / 2;
        // Rotation about the vertical axis, as a left-handed y rotation turns (x, z).
        const float rx = px * c + pz * s, rz = -px * s + pz * c;
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minZ = std::min(minZ, rz);
        maxZ = std::max(maxZ, rz);
    }
    // Turns the box into an inclusive range of cells, cut at the grid's edges. With x = 5.5, sizeX
    // = 2 and no rotation the box runs from 4.5 to 6.5, giving x0 = 4, x1 = 6 and nx = 3.
    auto cell = [](float v) { return v < 0 ? 0 : static_cast<int>(std::floor(v)); };
    const int x0 = cell(x + minX), z0 = cell(z + minZ);
    int x1 = cell(x + maxX), z1 = cell(z + maxZ);
    float gridX = 0, gridLevels = 0, gridZ = 0;
    source->GetGridSize(gridX, gridLevels, gridZ);
    x1 = std::min(x1, static_cast<int>(gridX) - 1);
    z1 = std::min(z1, static_cast<int>(gridZ) - 1);
    const float nx = static_cast<float>(x1 - x0 + 1), nz = static_cast<float>(z1 - z0 + 1);

    float* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    // Nothing is in m_decals yet, so a throw from the source leaves the manager unchanged. On
    // return the decal takes ownership of both arrays; the raw vertices pointer stays usable for
    // the loop below.
    source->GetGeometry(level, x0, z0, x1, z1, vertices, indices, decal.vertexCount, decal.triangleCount);
    decal.vertices.reset(vertices);
    decal.indices.reset(indices);

    gfx::Texture* texture = nullptr;
    if (g_textureManager) {
        g_textureManager->RequestTexture(textureName, false, 0, true, false);
        texture = g_textureManager->GetTexture(textureName);
    }

    for (int i = 0; i < decal.vertexCount; ++i) {
        float* v = vertices + static_cast<std::size_t>(i) * kFloatsPerVertex;
        v[0] += static_cast<float>(x0);
        // Lifts the patch slightly above the terrain it was copied from, so the two surfaces do
        // not share the same depth.
        v[1] += 0.05f;
        v[2] += static_cast<float>(z0);
        // Patch coordinates become distances from the decal's centre in cells, are turned by the
        // rotation, then scaled so the decal covers 0..1. With z = 5.5, z0 = 4, nz = 3, sizeZ = 2
        // and no rotation, v[6] = 0.5 gives u = 0 and ends as 0.5, while 1/6 gives u = -1 and ends
        // as 0.
        float u = (v[6] + (static_cast<float>(z0) - z) / nz) * nz;
        float w = (v[7] + (static_cast<float>(x0) - x) / nx) * nx;
        const float ru = u * c - w * s, rw = u * s + w * c;
        v[6] = ru / sizeZ + 0.5f;
        v[7] = rw / sizeX + 0.5f;
    }
    m_decals[texture].push_back(std::move(decal));
    return 0;
}

void CDecalManager::RenderDecals() {
    if (!m_device || m_decals.empty())
        return;
    m_device->SetFVF(kDecalFvf);
    // The vertices were moved to world coordinates in AddDecal, so no world transform may be
    // applied on top.
    const plat::math::Matrix identity = plat::math::MatrixIdentity();
    m_device->SetTransform(gfx::TS_WORLD, &identity);
    gfx::Caps caps{};
    m_device->GetDeviceCaps(&caps);
    const bool border = (caps.textureAddressCaps & gfx::PTADDRESSCAPS_BORDER) != 0;
    // The patch covers whole cells and reaches past the decal, where texture coordinates leave
    // 0..1. A border of colour 0 keeps the texture's edge texels from being smeared over that
    // part.
    if (border) {
        m_device->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_BORDER);
        m_device->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_BORDER);
        m_device->SetSamplerState(0, gfx::SAMP_BORDERCOLOR, 0);
    }
    // Visibility is judged by the height of the first vertex, at two units per level, not by
    // decal.level. With level 1 shown, a height of 2.05 gives 1 and is drawn; 4.05 gives 3, above
    // 2, and is skipped.
    const int shownLevel = g_graphic ? g_graphic->GetCurrentLevel() : 0;
    for (auto& [texture, decals] : m_decals) {
        if (g_renderStateCache)
            g_renderStateCache->SetTexture(m_device, 0, texture);
        else
            m_device->SetTexture(0, texture);
        for (const Decal& decal : decals) {
            if (decal.vertexCount <= 0)
                continue;
            // Decals on levels above the shown one stay hidden.
            if (static_cast<int>(decal.vertices[1] - 0.2f) > 2 * shownLevel)
                continue;
            m_device->DrawIndexedPrimitiveUP(
                gfx::PT_TRIANGLELIST, 0, static_cast<unsigned>(decal.vertexCount),
                static_cast<unsigned>(decal.triangleCount), decal.indices.get(), plat::image::FMT_INDEX16,
                decal.vertices.get(), kFloatsPerVertex * sizeof(float));
        }
    }
    if (border) {
        m_device->SetSamplerState(0, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
        m_device->SetSamplerState(0, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
    }
}

void CDecalManager::UpdateDecals() {
    for (auto it = m_decals.begin(); it != m_decals.end();) {
        auto& decals = it->second;
        for (auto d = decals.begin(); d != decals.end();) {
            // A lifetime of 0 asks for a long-lived decal. The countdown itself does not leave a 0
            // behind, since a decal is erased when it stands at 1.
            if (d->lifetime == 0)
                d->lifetime = 1000000;
            // A lifetime of 3 goes to 2, then 1, and the third call erases the decal. Negative
            // lifetimes go at the first call.
            const int before = d->lifetime--;
            if (before <= 1)
                d = decals.erase(d);
            else
                ++d;
        }
        // Empty groups are dropped so that RenderDecals sets no texture for them and can return
        // early once the map is empty.
        if (decals.empty())
            it = m_decals.erase(it);
        else
            ++it;
    }
}

void CDecalManager::Clear() {
    m_decals.clear();
}

} // namespace graphic
