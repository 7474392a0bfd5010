// The terrain as the decal manager's source of ground geometry.
#include "renderer/graphic.h"
#include "world/model.h"
#include "world/terrain.h"

#include <vector>

namespace game {

namespace {

// 16-bit indices address at most this many vertices.
constexpr std::int64_t kMaxDecalVertices = 65535;

} // namespace

// Builds one mesh for the fields x1..x2 by z1..z2 of a level, both ends included. Each field gets
// its own block of (q + 1)² vertices, so points on an edge between two fields are stored twice. On
// success the caller owns both arrays, made with new[]. A bad range, or a part too big for the
// indices, throws before anything is allocated.
void CTerrain::GetGeometry(int level, int x1, int z1, int x2, int z2, float*& vertices, std::uint16_t*& indices,
                           int& vertexCount, int& triangleCount) {
    const abstractModel::CModel* grid = abstractModel::g_model;
    // The limits come from the grid model and not from the terrain's own size. Without a grid
    // every call is refused.
    const bool inside = grid && level >= 0 && level < grid->levels && x1 >= 0 && x1 < grid->X && x2 >= 0 &&
                        x2 < grid->X && z1 >= 0 && z1 < grid->Z && z2 >= 0 && z2 < grid->Z;
    if (!inside)
        throw COurException(FormatText(
            "Invalid terrain part coordinates. (y = %i, x1 = %i, x2 = %i, z1 = %i, z1 = %i)", level, x1, x2, z1, z2));
    // Both ends count, so x1 = 3 and x2 = 5 give 3 columns. Corners in reverse order pass the
    // range test above but give zero or less here, and are refused by the next test.
    const int xs = x2 - x1 + 1, zs = z2 - z1 + 1;
    if (xs <= 0 || zs <= 0)
        throw COurException(
            FormatText("Invalid terrain part size for clone. (tileXSize = %i, tileZSize = %i)", xs, zs));
    const int q = MeshQuality();
    const int side = q + 1;
    // Computed in 64 bits so that a large part cannot overflow before the comparison. With q = 4 a
    // field has 25 vertices: 51 by 51 fields give 65025 and pass, 52 by 52 give 67600 and throw.
    const std::int64_t count = static_cast<std::int64_t>(side) * side * xs * zs;
    if (count > kMaxDecalVertices)
        throw COurException(FormatText(
            "Terrain part of %i*%i fields has %lld vertices, more than 65535.", xs, zs, static_cast<long long>(count)));
    EnsureSubdivided();
    vertexCount = static_cast<int>(count);
    // Two triangles per sub-square, counted as if no quarter were hidden. For q = 4 and 2 by 3
    // fields that is 192.
    triangleCount = 2 * q * q * xs * zs;
    // Plain floats, eight per vertex: the caller frees them as a float array.
    auto* out = new float[static_cast<std::size_t>(vertexCount) * 8];
    auto* faces = new std::uint16_t[static_cast<std::size_t>(triangleCount) * 3];
    const float fq = static_cast<float>(q);
    std::size_t f = 0;
    for (int row = 0; row < zs; ++row)
        for (int c = 0; c < xs; ++c) {
            // Fields are stored row by row. With xs = 3 and side = 5, the field at row 1, column 2
            // starts at vertex 125.
            const int base = (row * xs + c) * side * side;
            // With q = 1 half is 0, so the single square would answer to bit 8 alone. The full
            // mask draws it whatever the flag says.
            const int mask = q == 1 ? 15 : (GetFlag(x1 + c, level, z1 + row) & 0x0F);
            for (int i = 0; i < q; ++i)
                for (int j = 0; j < q; ++j) {
                    const int half = q / 2;
                    // One bit per quarter of the field: 1 and 2 for the low z half, 4 and 8 for
                    // the high one, the lower bit of each pair on the low x side. With q = 4, i =
                    // 1 and j = 3 test bit 2.
                    const int bit = i < half ? (j < half ? 1 : 2) : (j < half ? 4 : 8);
                    if (!(mask & bit))
                        continue;
                    const int k = base + i * side + j;
                    // Two triangles share the diagonal from k + side to k + 1. With side = 5 and k
                    // = 0 they are 0, 5, 1 and 1, 5, 6.
                    for (int index : {k, k + side, k + 1, k + 1, k + side, k + side + 1})
                        faces[f++] = static_cast<std::uint16_t>(index);
                }
            for (int i = 0; i <= q; ++i)
                for (int j = 0; j <= q; ++j) {
                    float* v = out + static_cast<std::size_t>(base + i * side + j) * 8;
                    // Sub-points are addressed across the whole terrain: x1 = 10, c = 1, q = 4 and
                    // j = 2 read column 46.
                    const plat::math::Vector3 s = GetSubPoint(q * (x1 + c) + j, level, q * (z1 + row) + i);
                    // x and z count from the part's first corner, while the height is kept as
                    // stored.
                    v[0] = static_cast<float>(c) + static_cast<float>(j) / fq;
                    v[1] = s.y;
                    v[2] = static_cast<float>(row) + static_cast<float>(i) / fq;
                    v[3] = 0;
                    v[4] = 1;
                    v[5] = 0;
                    // The first texture coordinate follows z and the second x, each running from 0
                    // to 1 over the whole part and not per field.
                    v[6] = static_cast<float>(row * q + i) / (fq * static_cast<float>(zs));
                    v[7] = static_cast<float>(c * q + j) / (fq * static_cast<float>(xs));
                }
        }
    // The rest draws nothing.
    for (; f < static_cast<std::size_t>(triangleCount) * 3; f += 3) {
        // Two equal corners make a triangle without area. Filling up keeps triangleCount true and
        // leaves no unset index in the array.
        faces[f] = 0;
        faces[f + 1] = 1;
        faces[f + 2] = 0;
    }
    vertices = out;
    indices = faces;
}

void CTerrain::GetGridSize(float& x, float& levelCount, float& z) {
    const abstractModel::CModel* grid = abstractModel::g_model;
    x = grid ? static_cast<float>(grid->X) : 0.0f;
    levelCount = grid ? static_cast<float>(grid->levels) : 0.0f;
    z = grid ? static_cast<float>(grid->Z) : 0.0f;
}

// Turns the part into a renderer object. The geometry is built first, so bad coordinates throw
// even when there is no renderer, in which case the result is null.
graphic::CGrObjectTriangles* CTerrain::CreatePartObject(int level, int x1, int z1, int x2, int z2) {
    float* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    int vertexCount = 0, triangleCount = 0;
    GetGeometry(level, x1, z1, x2, z2, vertices, indices, vertexCount, triangleCount);
    // Ownership is taken straight after the call, so that the early return and any later exception
    // free both arrays.
    std::unique_ptr<float[]> ownedVertices(vertices);
    std::unique_ptr<std::uint16_t[]> ownedIndices(indices);
    if (!graphic::g_graphic)
        return nullptr;
    std::vector<graphic::MeshVertex> meshVertices(static_cast<std::size_t>(vertexCount));
    for (std::size_t i = 0; i < meshVertices.size(); ++i) {
        const float* v = vertices + i * 8;
        meshVertices[i] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
    return graphic::g_graphic->CreateTrianglesObject(graphic::GROUP_DECALS, meshVertices.data(), vertexCount,
                                                     ownedIndices.get(), triangleCount, {}, false);
}

} // namespace game
