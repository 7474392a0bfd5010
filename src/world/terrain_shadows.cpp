/*
 * Turns each request for a shadow into the range of terrain fields under it and a matrix that
 * places the texture on them. drawShadow goes through drawShadowUV, which applies the size factor,
 * gets the fields from Span and then fills or updates the entry for the id in g_shadowTable.
 * Entries own their meshes, so removing one deletes its mesh by way of CShadow's destructor. That
 * needs graphic::g_graphic: once it is null the pointer is merely dropped, so ShutdownShadows
 * belongs before the renderer's end.
 */
#include "world/terrain_shadows.h"

#include "core/string_helpers.h"
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "world/collision_cells.h"
#include "world/model.h"
#include "world/terrain.h"

#include <algorithm>
#include <cmath>

namespace CTerrainShadows {

CShadowTable* g_shadowTable = nullptr;

namespace {

using plat::math::Matrix;

CShadowTable& Table() {
    if (!g_shadowTable)
        g_shadowTable = new CShadowTable();
    return *g_shadowTable;
}

// The identity with (u, v) as the translation of two texture coordinates.
Matrix TextureTranslation(float u, float v) {
    Matrix m = plat::math::MatrixIdentity();
    m.m[2][0] = u;
    m.m[2][1] = v;
    return m;
}

// The first and last field along one axis that a footprint from low to high covers.
void Span(float low, float high, int size, bool clamp, int& c0, int& c1) {
    // An overlap of less than 0.05 with a field does not count, so a footprint that barely crosses
    // a border adds no fields: 3.97 to 6.03 gives 4 to 5. The upper end is lowered only while a
    // field remains.
    c0 = low < 0 ? 0 : CCollision::FloorCell(low);
    if (low - static_cast<float>(c0) > 0.95f)
        ++c0;
    c1 = high < 0 ? 0 : CCollision::FloorCell(high);
    if (high - static_cast<float>(c1) < 0.05f && c1 >= c0 + 1)
        --c1;
    if (clamp && static_cast<std::uint32_t>(c1) >= static_cast<std::uint32_t>(size))
        c1 = size - 1;
}

} // namespace

CShadow::~CShadow() {
    DeleteObject();
}

void CShadow::DeleteObject() {
    if (object && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(object);
    object = nullptr;
}

std::int32_t newShadowId() {
    CShadowTable& table = Table();
    // Callers may pick their own ids, so numbers already in the table are passed over: after 4,
    // with 5 in use, comes 6.
    do
        ++table.lastId;
    while (table.shadows.count(table.lastId));
    return table.lastId;
}

CShadow* FindShadow(std::int32_t id) {
    if (!g_shadowTable)
        return nullptr;
    auto it = g_shadowTable->shadows.find(id);
    return it == g_shadowTable->shadows.end() ? nullptr : it->second.get();
}

std::int32_t drawShadow(std::int32_t id, std::int32_t level, float x, float z, float rotation, float sizeX,
                        float sizeZ, float sizeFactor, const std::string& texture, bool unused,
                        std::int32_t flags) {
    return drawShadowUV(id, level, x, z, rotation, sizeX, sizeZ, sizeFactor, texture, 0, 0, 1, 1, unused,
                        flags);
}

std::int32_t drawShadowUV(std::int32_t id, std::int32_t level, float x, float z, float r, float sizeX,
                          float sizeZ, float h, const std::string& texture, float uStart, float vStart,
                          float uEnd, float vEnd, bool, std::int32_t flags) {
    const float c = std::cos(r), s = std::sin(r);
    // The size factor, about the centre or from the anchored side.
    const bool anchorPlusX = flags & kKeepPlusX, anchorMinusX = flags & kKeepMinusX;
    if (!(anchorPlusX && anchorMinusX)) {
        // Half the growth moves the centre away from the kept edge. At r = 0 with sizeX = 2, h =
        // 1.5 and kKeepPlusX, x falls by 0.5 while the half width grows from 1 to 1.5, so the edge
        // stays where it was. With both flags set the size is not scaled.
        const float k = (h - 1) * sizeX;
        if (anchorPlusX && !anchorMinusX) {
            x -= c * k / 2;
            z -= s * k / 2;
        } else if (anchorMinusX) {
            x += c * k / 2;
            z += s * k / 2;
        }
        sizeX *= h;
    }
    const bool anchorPlusZ = flags & kKeepPlusZ, anchorMinusZ = flags & kKeepMinusZ;
    if (!(anchorPlusZ && anchorMinusZ)) {
        const float k = (h - 1) * sizeZ;
        if (anchorPlusZ && !anchorMinusZ) {
            z -= c * k / 2;
            x += s * k / 2;
        } else if (anchorMinusZ) {
            z += c * k / 2;
            x -= s * k / 2;
        }
        sizeZ *= h;
    }
    // The texture transform divides by both sizes.
    if (!(sizeX > 0) || !(sizeZ > 0))
        throw scripts::CScriptException(
            FormatText("drawShadow: invalid shadow size %g x %g, sizes must be above 0.", sizeX, sizeZ));
    // Taken after the size test, so a refused call uses up no number.
    if (id == -1)
        id = newShadowId();

    const Matrix turn = plat::math::MatrixRotationY(r);
    // The corners are symmetric about the origin, so 0 can serve as the start for the maxima.
    float minX = 1e20f, minZ = 1e20f, maxX = 0, maxZ = 0;
    for (int i = -1; i <= 1; i += 2)
        for (int j = -1; j <= 1; j += 2) {
            const plat::math::Vector3 corner = plat::math::Vec3TransformCoord(
                {static_cast<float>(i) * sizeX / 2, 0, static_cast<float>(j) * sizeZ / 2}, turn);
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minZ = std::min(minZ, corner.z);
            maxZ = std::max(maxZ, corner.z);
        }
    const abstractModel::CModel* grid = abstractModel::g_model;
    int x0, x1, z0, z1;
    Span(minX + x, maxX + x, grid ? grid->X : 0, grid != nullptr, x0, x1);
    Span(minZ + z, maxZ + z, grid ? grid->Z : 0, grid != nullptr, z0, z1);
    const float width = static_cast<float>(x1 - x0 + 1), depth = static_cast<float>(z1 - z0 + 1);

    // Applied from left to right: stretch to fields, turn, divide by the shadow's size, move to
    // the middle of the texture part. The first coordinate follows z and the second x, hence depth
    // before width.
    const Matrix m = plat::math::MatrixScaling(depth, width, 1) * plat::math::MatrixRotationZ(r) *
                     plat::math::MatrixScaling(1 / sizeZ, 1 / sizeX, 1) *
                     TextureTranslation(uStart + (uEnd - uStart) / 2, vStart + (vEnd - vStart) / 2);

    CShadowTable& table = Table();
    std::unique_ptr<CShadow>& shadow = table.shadows[id];
    if (!shadow)
        shadow = std::make_unique<CShadow>();
    else if (shadow->x0 != x0 || shadow->z0 != z0 || shadow->x1 != x1 || shadow->z1 != z1 ||
             shadow->level != level)
        shadow->DeleteObject();
    // Also true when an earlier CreatePartObject gave nothing, so the mesh is tried again on the
    // next call.
    if (!shadow->object) {
        game::CTerrain& terrain = game::GlobalTerrain();
        shadow->object = terrain.CreatePartObject(level, x0, z0, x1, z1);
        shadow->x0 = x0;
        shadow->z0 = z0;
        shadow->x1 = x1;
        shadow->z1 = z1;
        shadow->level = level;
        if (shadow->object) {
            shadow->object->SetPosition(static_cast<float>(x0), kShadowLift, static_cast<float>(z0));
            shadow->object->SetLevelLimit(true, level);
        }
    }
    if (shadow->object) {
        // Brings the shadow's centre to the origin first, so that m turns and scales about it.
        // With x0 = 3, x = 4.5 and width 3 the shift is -0.5.
        const Matrix final =
            TextureTranslation((static_cast<float>(z0) - z) / depth, (static_cast<float>(x0) - x) / width) *
            m;
        shadow->object->SetTexture(texture, 1);
        shadow->object->SetTextureMatrix(final, 1);
    }
    return id;
}

void deleteShadow(std::int32_t id) {
    if (!g_shadowTable)
        return;
    auto it = g_shadowTable->shadows.find(id);
    if (it == g_shadowTable->shadows.end())
        return;
    // Held until the function ends, so the mesh goes after the table has lost the entry.
    std::unique_ptr<CShadow> shadow = std::move(it->second);
    g_shadowTable->shadows.erase(it);
}

void deleteAllShadows() {
    if (!g_shadowTable)
        return;
    // In id order; the table is empty before any mesh goes.
    auto shadows = std::move(g_shadowTable->shadows);
    // A moved-from map has no guaranteed contents, so it is emptied explicitly.
    g_shadowTable->shadows.clear();
    shadows.clear();
}

void ShutdownShadows() {
    deleteAllShadows();
    delete g_shadowTable;
    g_shadowTable = nullptr;
}

} // namespace CTerrainShadows
