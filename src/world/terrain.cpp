/*
 * Stores the terrain's heights, texture cells and flags, answers heights from the subdivided
 * points and releases what was built from them. Heights and cells lie in blocks allocated on first
 * write, while flags are one flat array; Resize sets the extents on which all these indices
 * depend. The low four flag bits say whether a field has a surface, and both texture changes and
 * height queries go by them. The subdivided table may be the base table itself, which matters for
 * the order of freeing. Meshes stand in the fields of the global grid, so freeing reaches beyond
 * this object.
 */
#include "world/terrain.h"

#include "datafiles/datafiles.h"
#include "world/abstract_object_triangles.h"
#include "world/model.h"
#include "world/terrain_shadows.h"

#include <algorithm>
#include <bit>

namespace game {

namespace {

constexpr std::uint32_t kDefaultColorBits = 0x3F169692u;    // 0.588235
constexpr std::uint32_t kDefaultEmissiveBits = 0x3DF0F0E9u; // 0.117647

constexpr plat::math::Vector3 kMissingPoint{kMissing, kMissing, kMissing};

// Rows: directions 1 to 4; columns: the mask. Masks 6 and 9 swap under a quarter turn.
constexpr std::uint8_t kMaskTurns[4][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15},
    {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15},
    {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15},
};

} // namespace

// Direction 2 turns mask 1 into 4 and mask 6 into 9; direction 3 equals direction 2 applied twice,
// so 1 becomes 8. A valid direction drops the upper four bits, while any other returns the whole
// byte unchanged.
std::uint8_t TurnQuadrantMask(int direction, std::uint8_t mask) {
    if (direction < 1 || direction > 4)
        return mask;
    return kMaskTurns[direction - 1][mask & 0x0F];
}

CTerrain::CTerrain(const std::string& initFunction) {
    // Stays set until the init function has returned, so code reached from the property setup or
    // from the script can tell that the terrain is still being made.
    constructing = 1;
    scripts::CValuePool* pool = scripts::g_valuePool;
    const float color = std::bit_cast<float>(kDefaultColorBits);
    const float emissive = std::bit_cast<float>(kDefaultEmissiveBits);
    quality = pool->newInt(1);
    r = pool->newFloat(color);
    g = pool->newFloat(color);
    b = pool->newFloat(color);
    a = pool->newFloat(1.0f);
    emissiveR = pool->newFloat(emissive);
    emissiveG = pool->newFloat(emissive);
    emissiveB = pool->newFloat(emissive);
    addProperty("quality", quality, true, false);
    addProperty("r", r, true, false);
    addProperty("g", g, true, false);
    addProperty("b", b, true, false);
    addProperty("a", a, true, false);
    addProperty("emissiveR", emissiveR, true, false);
    addProperty("emissiveG", emissiveG, true, false);
    addProperty("emissiveB", emissiveB, true, false);
    // Runs last, when the properties are registered under their names, so the script receives a
    // terrain with its defaults in place.
    CallInitFunction(this, initFunction);
    constructing = 0;
}

// This also removes terrain meshes from the global grid and deletes all terrain shadows, not just
// this object's own tables.
CTerrain::~CTerrain() {
    FreeAll();
}

int CTerrain::Quality() const {
    const int q = quality ? quality->toInt() : 1;
    return q > 0 ? q : 0;
}

void CTerrain::Resize(int sizeX, int levelCount, int sizeZ) {
    X = sizeX;
    levels = levelCount;
    Z = sizeZ;
    // X fields have X + 1 points along x, so a further block is needed: with X = 15, point 15
    // already lies in block 1.
    blocksX = X / kTerrainBlock + 1;
    blocksZ = Z / kTerrainBlock + 1;
    blockCount = blocksX * blocksZ * levels;
    points.n = kTerrainBlock;
    // Clearing before the resize drops the old blocks; a resize alone would keep them and their
    // points under the new extents.
    points.blocks.clear();
    points.blocks.resize(static_cast<std::size_t>(blockCount));
    cells.clear();
    cells.resize(static_cast<std::size_t>(blockCount));
    // The one extra entry keeps the table non-empty for a terrain without fields, because the flag
    // accessors take an empty table to mean that nothing is loaded.
    flags.assign(static_cast<std::size_t>(X) * levels * Z + 1, 0);
    smoothGround = 0;
}

void CTerrain::CheckFitsGrid(int sizeX, int levelCount, int sizeZ) {
    const abstractModel::CModel* grid = abstractModel::g_model;
    if (sizeX < 0 || levelCount < 0 || sizeZ < 0 || !grid)
        throw COurException(FormatText("Terrain of %d*%d*%d fields doesn't fit the field grid: there is no grid.",
                                       sizeX, levelCount, sizeZ));
    // A terrain may be smaller than the grid or exactly as large.
    if (sizeX > grid->X || levelCount > grid->levels || sizeZ > grid->Z)
        throw COurException(FormatText("Terrain of %d*%d*%d fields doesn't fit the field grid of %d*%d*%d fields.",
                                       sizeX, levelCount, sizeZ, grid->X, grid->levels, grid->Z));
}

plat::math::Vector3 CTerrain::GetPoint(const TerrainPointTable& table, int x, int level, int z) const {
    const int n = table.n;
    // Negative values are tested on their own because -1 / n is 0 and would pass as the first
    // block. The upper limit is the block count, not the field count, so the points on the far
    // border are reachable.
    if (x < 0 || z < 0 || level < 0 || level >= levels || x / n >= blocksX || z / n >= blocksZ)
        return kMissingPoint;
    // With 2 by 2 blocks per level and n = 15, point (17, 1, 3) lies in block (1 * 2 + 1) * 2 + 0
    // = 6, at entry 2 * 15 + 3 = 33. The table brings its own n, so the same formula serves base
    // and subdivided points.
    const std::size_t block = static_cast<std::size_t>((level * blocksX + x / n) * blocksZ + z / n);
    if (block >= table.blocks.size() || !table.blocks[block])
        return kMissingPoint;
    return table.blocks[block][static_cast<std::size_t>(x % n) * n + z % n];
}

void CTerrain::SetPoint(TerrainPointTable& table, int x, int level, int z, const plat::math::Vector3& point) {
    const int n = table.n;
    if (x < 0 || z < 0 || level < 0 || level >= levels || x / n >= blocksX || z / n >= blocksZ)
        return;
    const std::size_t block = static_cast<std::size_t>((level * blocksX + x / n) * blocksZ + z / n);
    if (block >= table.blocks.size())
        return;
    auto& data = table.blocks[block];
    if (!data) {
        data = std::make_unique<plat::math::Vector3[]>(static_cast<std::size_t>(n) * n);
        // Fresh entries are zero, which would read as real points at the origin, so the whole
        // block is marked missing before the one point is stored.
        std::fill_n(data.get(), static_cast<std::size_t>(n) * n, kMissingPoint);
    }
    data[static_cast<std::size_t>(x % n) * n + z % n] = point;
}

plat::math::Vector3 CTerrain::GetSubPoint(int k, int level, int l) const {
    return subPoints ? GetPoint(*subPoints, k, level, l) : kMissingPoint;
}

float CTerrain::GetTerrainY(float x, int level, float z) const {
    // The outer border itself counts as outside. Callers get 0 here and before the first build,
    // but -1 where a field has no surface or its points are missing.
    if (x <= 0 || x >= static_cast<float>(X) || z <= 0 || z >= static_cast<float>(Z) || !subPoints)
        return 0.0f;
    int q = quality ? quality->toInt() : 1;
    // At quality 0 the base points serve as the subdivided ones, and they lie one field apart, as
    // at quality 1.
    if (q <= 0)
        q = 1;
    if ((GetFlag(static_cast<int>(x), level, static_cast<int>(z)) & 0x0F) == 0)
        return -1.0f;
    // At quality 4, x = 2.3 gives i = 9, the strip from 2.25 to 2.5.
    const int i = static_cast<int>(x * static_cast<float>(q));
    const int k = static_cast<int>(z * static_cast<float>(q));
    // Before a rebuild at a new quality the grid may be one of another quality: read it as built.
    const plat::math::Vector3 p00 = GetSubPoint(i, level, k);
    const plat::math::Vector3 p01 = GetSubPoint(i, level, k + 1);
    const plat::math::Vector3 p10 = GetSubPoint(i + 1, level, k);
    const plat::math::Vector3 p11 = GetSubPoint(i + 1, level, k + 1);
    // The test goes by x and z, not y, since -1 could be a real height. It also keeps missing
    // corners out of the divisions below.
    for (const plat::math::Vector3* p : {&p00, &p01, &p10, &p11})
        if (p->x == kMissing || p->z == kMissing)
            return -1.0f;
    const float base = 2.0f * static_cast<float>(level);
    const float t = z - static_cast<float>(k) / static_cast<float>(q);
    // Interpolates along z on both x edges, then along x between them. On level 1, edge heights 2
    // to 3 and 4 to 3 give 0.5 and 1.5 halfway along z, and halfway along x the answer is 1.0
    // above the level's base.
    const float gy = p00.y + (p01.y - p00.y) / (p01.z - p00.z) * t - base;
    const float hy = p10.y + (p11.y - p10.y) / (p11.z - p10.z) * t - base;
    return gy + (hy - gy) / (p10.x - p00.x) * (x - static_cast<float>(i) / static_cast<float>(q));
}

float CTerrain::GetFloorY(float x, int level, float z) const {
    return std::max(2.0f * static_cast<float>(level), GetTerrainY(x, level, z));
}

std::uint8_t CTerrain::GetFlag(int x, int level, int z) const {
    if (!Contains(x, level, z) || flags.empty())
        return 0;
    // Rows run along x here, unlike in the block tables: with X = 10 and Z = 5, field (3, 1, 2) is
    // entry (5 + 2) * 10 + 3 = 73.
    return flags[static_cast<std::size_t>((level * Z + z) * X + x)];
}

void CTerrain::SetFlag(int x, int level, int z, std::uint8_t value) {
    // Writing outside the terrain is an error, whereas GetFlag answers 0 there, which reads as no
    // surface.
    if (!Contains(x, level, z) || flags.empty())
        throw COurException(FormatText("Invalid flag coordinates. (%d,%d,%d)", x, level, z));
    flags[static_cast<std::size_t>((level * Z + z) * X + x)] = value;
}

TerrainCell CTerrain::GetTextureCell(int x, int level, int z) const {
    if (!Contains(x, level, z))
        return {};
    const std::size_t block =
        static_cast<std::size_t>((level * blocksX + x / kTerrainBlock) * blocksZ + z / kTerrainBlock);
    if (block >= cells.size() || !cells[block])
        return {};
    return cells[block][static_cast<std::size_t>(x % kTerrainBlock) * kTerrainBlock + z % kTerrainBlock];
}

void CTerrain::SetTextureCell(int x, int level, int z, const std::string& name, int orientation) {
    // The flag test also guards the cell table below, which is indexed without a check of its own:
    // FreeAll empties both, but leaves the extents standing.
    if (!Contains(x, level, z) || flags.empty())
        throw COurException(FormatText("Invalid flag coordinates. (%d,%d,%d)", x, level, z));
    const std::size_t block =
        static_cast<std::size_t>((level * blocksX + x / kTerrainBlock) * blocksZ + z / kTerrainBlock);
    auto& data = cells[block];
    if (!data)
        data = std::make_unique<TerrainCell[]>(static_cast<std::size_t>(kTerrainBlock) * kTerrainBlock);
    TerrainCell& cell = data[static_cast<std::size_t>(x % kTerrainBlock) * kTerrainBlock + z % kTerrainBlock];
    cell.orientation = orientation;
    cell.name = name;
    const std::uint8_t old = GetFlag(x, level, z);
    std::uint8_t mask = 0;
    // A named texture keeps a partial mask and fills an empty one: 0x26 stays 0x26 and 0x20
    // becomes 0x2F. An empty name clears the low bits, giving 0x20 in both cases; the upper four
    // bits survive either way.
    if (!name.empty())
        mask = (old & 0x0F) ? (old & 0x0F) : 0x0F;
    SetFlag(x, level, z, static_cast<std::uint8_t>((old & 0xF0) | mask));
}

abstractModel::CField* CTerrain::GridField(int x, int level, int z) {
    abstractModel::CModel* grid = abstractModel::g_model;
    if (!grid || !grid->Contains(x, level, z))
        return nullptr;
    return grid->Field(x, level, z);
}

void CTerrain::RemoveFieldObject(int x, int level, int z, int type) {
    abstractModel::CField* field = GridField(x, level, z);
    if (!field)
        return;
    if (abstractModel::CAbstractObject* object = field->FindObjectByType(type))
        field->RemoveObject(object);
}

graphic::CGrObjectTriangles* CTerrain::FieldMesh(int x, int level, int z) const {
    abstractModel::CField* field = GridField(x, level, z);
    if (!field)
        return nullptr;
    // The cast yields null both when the field has no such object and when the object is of
    // another class, so callers must expect a null mesh.
    auto* carrier =
        dynamic_cast<abstractModel::CAbstractObjectTriangles*>(field->FindObjectByType(abstractModel::kTerrainMeshType));
    return carrier ? carrier->mesh : nullptr;
}

void CTerrain::FreeSubdivision() {
    // When the base points stand in for the subdivided ones, both table and pointer are left alone
    // here; FreeAll deals with that case.
    if (subPoints && subPoints != &points) {
        m_subdivided.blocks.clear();
        subPoints = nullptr;
    }
    // The loop takes its extents from the grid, so it does not depend on the terrain's own sizes
    // still matching the meshes.
    if (abstractModel::CModel* grid = abstractModel::g_model)
        for (int x = 0; x < grid->X; ++x)
            for (int z = 0; z < grid->Z; ++z)
                RemoveFieldObject(x, 0, z, abstractModel::kTerrainMeshType);
    // The shadows lie on the subdivided surface and go with it. The collision maps stay: they
    // are made from the models and the grid, and only a map can give its fields back when its
    // model moves on.
    CTerrainShadows::deleteAllShadows();
}

void CTerrain::FreeAll() {
    if (!points.blocks.empty() || subPoints == &points) {
        // The alias must be dropped here, because FreeSubdivision leaves it in place and the
        // pointer would go on naming an emptied table.
        if (subPoints == &points)
            subPoints = nullptr;
        points.blocks.clear();
    }
    cells.clear();
    flags.clear();
    FreeSubdivision();
}

// Looks the variable up on each call, so a terrain that a script has assigned since the last call
// is found.
CTerrain& GlobalTerrain() {
    scripts::CNamespace* ns = scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
    if (!ns)
        throw scripts::CScriptException("Undeclared variable terrain");
    scripts::ValueHolder value(ns->getValue("terrain"));
    CTerrain* terrain = nullptr;
    // An object of another class gives null from the cast and ends in the same exception as a
    // value that is no object.
    if (value.get() && value->getType() == scripts::VT_OBJECT)
        terrain = dynamic_cast<CTerrain*>(value->toObject());
    if (!terrain)
        throw scripts::CScriptException("Can't find terrain in global namespace.");
    return *terrain;
}

} // namespace game
