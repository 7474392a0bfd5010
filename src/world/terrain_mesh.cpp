// Subdivision of the heights and the per-field meshes built from it.
#include "renderer/graphic.h"
#include "world/abstract_object_triangles.h"
#include "world/b_spline.h"
#include "world/model.h"
#include "world/terrain.h"

#include <cmath>
#include <map>
#include <numbers>

namespace game {

namespace {

// The mesh's texture matrix for an orientation other than 1: a turn by (o - 1) quarter turns
// about z, shifted back into 0 to 1.
plat::math::Matrix OrientationMatrix(int orientation) {
    // Orientation 1 gives no turn, 2 a quarter, 3 a half and 4 three quarters.
    plat::math::Matrix turn =
        plat::math::MatrixRotationZ(static_cast<float>(orientation - 1) * std::numbers::pi_v<float> / 2.0f);
    plat::math::Matrix shift;
    // The third row moves two-dimensional texture coordinates. A quarter turn takes (u, v) to (-v,
    // u), so orientation 2 needs 1 added to u; a half turn gives (-u, -v) and needs both, and
    // orientation 4 only v.
    shift.m[2][0] = (orientation == 2 || orientation == 3) ? 1.0f : 0.0f;
    shift.m[2][1] = (orientation == 3 || orientation == 4) ? 1.0f : 0.0f;
    return turn * shift;
}

// The quarter bit of sub-cell (i along z, j along x) of a field cut into q by q sub-cells.
int QuarterBit(int i, int j, int q) {
    // An odd q makes the upper half larger: with q = 3, half is 1 and bit 8 covers two by two
    // sub-cells. With q = 1, half is 0 and the single cell falls under bit 8.
    const int half = q / 2;
    if (i < half)
        return j < half ? 1 : 2;
    return j < half ? 4 : 8;
}

} // namespace

// Sets subPoints to the heights the meshes are made from: the terrain's own points when quality is
// 0 or less, otherwise a separate grid with q sub-cells per field side. It has to run again after
// heights or quality change.
void CTerrain::Subdivide() {
    const int q = Quality();
    if (q <= 0) {
        // When subPoints already refers to the plain points there is no separate grid to release.
        if (subPoints && subPoints != &points)
            FreeSubdivision();
        subX = X;
        subZ = Z;
        subPoints = &points;
        return;
    }
    builtQuality = q;
    subX = q * X;
    subZ = q * Z;
    if (subPoints)
        FreeSubdivision();
    // Each block grows by q along a side, so the finer grid manages with the same number of
    // blocks. Clearing before resizing makes every block new, with no heights left from the last
    // run.
    m_subdivided.n = kTerrainBlock * q;
    m_subdivided.blocks.clear();
    m_subdivided.blocks.resize(static_cast<std::size_t>(blockCount));
    subPoints = &m_subdivided;
    int firstLevel = 0;
    // Smooth ground applies to level 0 only, as a spline surface made in two passes.
    if (smoothGround && levels > 0) {
        // Rows along x first, then the columns of those rows along z.
        std::vector<std::vector<plat::math::Vector3>> rows(static_cast<std::size_t>(Z + 1));
        // Both passes share this buffer, so it is sized for the longer side.
        std::vector<plat::math::Vector3> control(static_cast<std::size_t>(std::max(X, Z) + 1));
        for (int z = 0; z <= Z; ++z) {
            for (int x = 0; x <= X; ++x)
                control[static_cast<std::size_t>(x)] = GetPoint(points, x, 0, z);
            CBSpline spline;
            // X + 1 heights go in and q * X + 1 samples come out, one per sub-point with both
            // ends: X = 10 and q = 4 give 41. Order 4 makes the spline cubic.
            spline.lastIndex = X;
            spline.sampleCount = q * X + 1;
            spline.order = 4;
            auto& row = rows[static_cast<std::size_t>(z)];
            row.resize(static_cast<std::size_t>(q * X + 1));
            spline.Sample(control.data(), row.data());
            // Samples are stored by index and MakeFieldMesh takes only their height, assuming
            // sample k lies at k / q. Even spacing is therefore needed, along x here (0) and along
            // z in the second pass (1).
            spline.ResampleUniform(row.data(), 0);
        }
        std::vector<plat::math::Vector3> column(static_cast<std::size_t>(q * Z + 1));
        for (int k = 0; k <= q * X; ++k) {
            // The control points of column k are the k-th samples of all rows, so the rows must be
            // complete before this pass begins.
            for (int z = 0; z <= Z; ++z)
                control[static_cast<std::size_t>(z)] = rows[static_cast<std::size_t>(z)][static_cast<std::size_t>(k)];
            CBSpline spline;
            spline.lastIndex = Z;
            spline.sampleCount = q * Z + 1;
            spline.order = 4;
            spline.Sample(control.data(), column.data());
            spline.ResampleUniform(column.data(), 1);
            for (int l = 0; l <= q * Z; ++l)
                SetPoint(m_subdivided, k, 0, l, column[static_cast<std::size_t>(l)]);
        }
        // Level 0 is finished, and the flat copying below must not overwrite it.
        firstLevel = 1;
    }
    const float fq = static_cast<float>(q);
    for (int level = firstLevel; level < levels; ++level)
        for (int x = 0; x <= X; ++x)
            for (int z = 0; z <= Z; ++z) {
                const plat::math::Vector3 p = GetPoint(points, x, level, z);
                if (p.y == kMissing)
                    continue;
                // The height is repeated over the q by q sub-points that start at the grid point,
                // without blending: with q = 4, x = 2 fills k = 8 to 11.
                for (int k = q * x; k < q * x + q; ++k)
                    for (int l = q * z; l < q * z + q; ++l)
                        SetPoint(m_subdivided, k, level, l,
                                 {static_cast<float>(k) / fq, p.y, static_cast<float>(l) / fq});
            }
}

// Notices only a lacking subdivision, not an outdated one, so code that changes heights or quality
// calls Subdivide itself.
void CTerrain::EnsureSubdivided() {
    if (!subPoints)
        Subdivide();
}

// One colour serves as diffuse and ambient; the emissive part takes three separate values and
// keeps its alpha. The mesh is told last, once the material is complete.
void CTerrain::SetMaterial(graphic::CGrObjectTriangles* mesh) const {
    plat::gfx::Material& m = mesh->m_material;
    const plat::gfx::ColorValue color{r->toFloat(), g->toFloat(), b->toFloat(), a->toFloat()};
    m.diffuse = color;
    m.ambient = color;
    m.emissive.r = emissiveR->toFloat();
    m.emissive.g = emissiveG->toFloat();
    m.emissive.b = emissiveB->toFloat();
    mesh->UpdateMaterial();
}

void CTerrain::MakeFieldMesh(int x, int level, int z, std::vector<graphic::MeshVertex>& vertices,
                             std::vector<std::uint16_t>& indices) const {
    // Used as a divisor below, so it must be at least 1. Indices have 16 bits, which limits (q +
    // 1) squared to 65536 and q to 255.
    const int q = MeshQuality();
    const float fq = static_cast<float>(q);
    const int side = q + 1;
    vertices.assign(static_cast<std::size_t>(side * side), {});
    for (int i = 0; i <= q; ++i)
        for (int j = 0; j <= q; ++j) {
            const plat::math::Vector3 s = GetSubPoint(q * x + j, level, q * z + i);
            graphic::MeshVertex& v = vertices[static_cast<std::size_t>(i * side + j)];
            v.x = static_cast<float>(j) / fq;
            // Heights are stored relative to the level's base, two units per level: 2.5 on level 1
            // becomes 0.5. BuildFieldMesh adds the base again through the position.
            v.y = s.y - 2.0f * static_cast<float>(level);
            v.z = static_cast<float>(i) / fq;
            // u follows z and v follows x, both reversed, so the vertex at local (0, 0) gets (1,
            // 1) and the opposite corner (0, 0).
            v.u = static_cast<float>(q - i) / fq;
            v.v = static_cast<float>(q - j) / fq;
        }
    // A field of one cell has no quarters, so it is drawn whatever its flag says. Otherwise the
    // low four flag bits choose the quarters, and none set leaves the index list empty.
    const int mask = q == 1 ? 15 : (GetFlag(x, level, z) & 0x0F);
    indices.clear();
    indices.reserve(static_cast<std::size_t>(6 * q * q));
    for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j) {
            if (!(mask & QuarterBit(i, j, q)))
                continue;
            const int k = i * side + j;
            // Two triangles with the same winding: for q = 2 the first cell gives 0, 3, 1 and 1,
            // 3, 4.
            for (int index : {k, k + side, k + 1, k + 1, k + side, k + side + 1})
                indices.push_back(static_cast<std::uint16_t>(index));
        }
}

void CTerrain::BuildFieldMesh(int x, int level, int z, const TerrainCell& cell) {
    std::vector<graphic::MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeFieldMesh(x, level, z, vertices, indices);
    // Removed before the tests below, so a field whose quarters are all switched off ends up
    // without a mesh.
    RemoveFieldObject(x, level, z, abstractModel::kTerrainMeshType);
    abstractModel::CField* field = GridField(x, level, z);
    if (indices.empty() || !field || !graphic::g_graphic)
        return;
    graphic::CGrObjectTriangles* mesh = graphic::g_graphic->CreateTrianglesObject(
        graphic::GROUP_TREE, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
        static_cast<int>(indices.size() / 3), cell.name, true);
    if (!mesh)
        return;
    mesh->SetPosition(static_cast<float>(x), 2.0f * static_cast<float>(level) + 0.03f, static_cast<float>(z));
    if (cell.orientation != 1)
        mesh->SetTextureMatrix(OrientationMatrix(cell.orientation), 1);
    // The smoothing reads sub-points of level 0 only.
    if (level == 0)
        SmoothBorderNormals(mesh, x, z);
    SetMaterial(mesh);
    // Stored under the type that RemoveFieldObject is given above, which is how the next build
    // finds and replaces it.
    field->AddObject(new abstractModel::CAbstractObjectTriangles(abstractModel::kTerrainMeshType, 0, mesh));
}

// A -1 in any coordinate means the whole terrain; otherwise one field is built, and a position
// outside the terrain is ignored. Fields without a texture name are passed over.
void CTerrain::BuildMeshes(int x, int level, int z) {
    EnsureSubdivided();
    // Ordered by texture name, byte-wise; fields of one name in the order visited.
    std::multimap<std::string, std::array<int, 3>> fields;
    if (x == -1 || level == -1 || z == -1) {
        for (int l = 0; l < levels; ++l)
            for (int zz = 0; zz < Z; ++zz)
                for (int xx = 0; xx < X; ++xx) {
                    TerrainCell cell = GetTextureCell(xx, l, zz);
                    if (!cell.name.empty())
                        fields.emplace(cell.name, std::array<int, 3>{xx, l, zz});
                }
    } else if (Contains(x, level, z)) {
        TerrainCell cell = GetTextureCell(x, level, z);
        if (!cell.name.empty())
            fields.emplace(cell.name, std::array<int, 3>{x, level, z});
    }
    for (const auto& [name, at] : fields)
        BuildFieldMesh(at[0], at[1], at[2], GetTextureCell(at[0], at[1], at[2]));
}

void CTerrain::SmoothBorderNormals(graphic::CGrObjectTriangles* mesh, int x, int z) {
    if (Quality() == 0 || !mesh)
        return;
    void* data = nullptr;
    // A result other than 0 means the lock failed, and then there is nothing to unlock.
    if (mesh->LockVertexBuffer(&data) != 0 || !data)
        return;
    SmoothBorderNormals(static_cast<graphic::MeshVertex*>(data), mesh->GetNumVertices(), x, z);
    mesh->UnlockVertexBuffer();
}

// Computes border normals from the shared sub-points instead of the single mesh, so two adjoining
// meshes get the same normal along their common edge and no seam shows in the lighting.
void CTerrain::SmoothBorderNormals(graphic::MeshVertex* vertices, std::uint32_t count, int x, int z) const {
    const int q = Quality();
    if (q == 0)
        return;
    const float fq = static_cast<float>(q);
    // Half a sub-cell: border vertices lie at 0 or 1 and the nearest inner ones a whole sub-cell
    // away, so rounding cannot confuse them.
    const float m = 0.5f / fq;
    auto index = [&](float local, int base) {
        const float scaled = fq * (local + static_cast<float>(base));
        int gi = static_cast<int>(scaled);
        // Catches products that rounding left just below a whole number: with q = 4, 10.9999 has a
        // fraction above 0.25 and becomes 11 instead of 10.
        if (scaled - static_cast<float>(gi) > 1.0f / fq)
            ++gi;
        return gi;
    };
    auto neighbour = [&](int gi, int gk, bool used) {
        const float px = static_cast<float>(gi) / fq, pz = static_cast<float>(gk) / fq;
        return plat::math::Vector3{px, used ? GetSubPoint(gi, 0, gk).y : 0.0f, pz};
    };
    for (std::uint32_t v = 0; v < count; ++v) {
        graphic::MeshVertex& vertex = vertices[v];
        if (!(vertex.x < m || vertex.z < m || std::fabs(vertex.x - 1) < m || std::fabs(vertex.z - 1) < m))
            continue;
        const int gi = index(vertex.x, x), gk = index(vertex.z, z);
        // The vertex height can be compared with sub-point heights directly because level 0 has a
        // base of 0.
        const plat::math::Vector3 c{static_cast<float>(gi) / fq, vertex.y, static_cast<float>(gk) / fq};
        const plat::math::Vector3 pa = neighbour(gi - 1, gk - 1, gi >= 1 && gk >= 1);
        const plat::math::Vector3 pb = neighbour(gi - 1, gk + 1, gi >= 1 && gk < q * Z - 1);
        const plat::math::Vector3 pd = neighbour(gi + 1, gk + 1, gi < q * X - 1 && gk < q * Z - 1);
        const plat::math::Vector3 pe = neighbour(gi + 1, gk - 1, gi < q * X - 1 && gk >= 1);
        // The four diagonal neighbours are taken in turn around the vertex, so each cross product
        // points upwards on flat ground and their mean is (0, 1, 0).
        const plat::math::Vector3 va = pa - c, vb = pb - c, vd = pd - c, ve = pe - c;
        const plat::math::Vector3 n =
            (plat::math::Vec3Normalize(plat::math::Vec3Cross(va, vb)) +
             plat::math::Vec3Normalize(plat::math::Vec3Cross(vb, vd)) +
             plat::math::Vec3Normalize(plat::math::Vec3Cross(vd, ve)) +
             plat::math::Vec3Normalize(plat::math::Vec3Cross(ve, va))) *
            0.25f;
        vertex.nx = n.x;
        vertex.ny = n.y;
        vertex.nz = n.z;
    }
}

void CTerrain::UpdateMaterials() {
    for (int x = 0; x < X; ++x)
        for (int z = 0; z < Z; ++z)
            if (graphic::CGrObjectTriangles* mesh = FieldMesh(x, 0, z))
                SetMaterial(mesh);
}

// Moves one grid corner in existing meshes without a rebuild. This works at quality 0 only, where
// mesh corners are the grid points themselves.
void CTerrain::UpdateCornerVertices(int x, int z) {
    if (Quality() != 0)
        return;
    const float y = GetPoint(points, x, 0, z).y;
    struct Corner {
        int dx, dz;
        float lx, lz;
    };
    // The corner belongs to up to four fields, each seeing it at another local place: point (5, 5)
    // is (1, 1) in field (4, 4) and (0, 0) in field (5, 5).
    static constexpr Corner kAround[4] = {{-1, -1, 1, 1}, {0, -1, 0, 1}, {-1, 0, 1, 0}, {0, 0, 0, 0}};
    for (const Corner& c : kAround)
        if (graphic::CGrObjectTriangles* mesh = FieldMesh(x + c.dx, 0, z + c.dz))
            SetMeshVertexHeight(mesh, c.lx, y, c.lz);
}

void CTerrain::SetMeshVertexHeight(graphic::CGrObjectTriangles* mesh, float localX, float y, float localZ) {
    void* data = nullptr;
    if (mesh->LockVertexBuffer(&data) != 0 || !data)
        return;
    auto* vertices = static_cast<graphic::MeshVertex*>(data);
    const std::uint32_t count = mesh->GetNumVertices();
    // Exact comparison works because corners are stored as exactly 0 or 1, and the search can stop
    // at the first match since no two vertices share x and z.
    for (std::uint32_t v = 0; v < count; ++v)
        if (vertices[v].x == localX && vertices[v].z == localZ) {
            vertices[v].y = y;
            break;
        }
    mesh->UnlockVertexBuffer();
    // The old normals belong to the slope before the move.
    mesh->ComputeNormals();
}

} // namespace game
