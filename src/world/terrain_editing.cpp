// Editing the terrain: flat terrains, the raise and lower brushes, floors, textures and
// orientations, border strips, and the terrain passed on to the grid's links.
#include "renderer/graphic.h"
#include "world/abstract_object_triangles.h"
#include "world/model.h"
#include "world/rect_builder.h"
#include "world/terrain.h"

#include <algorithm>
#include <numbers>

namespace game {

namespace {

// The most a brush can raise a point to. It stays below 2.0, the base height of level 1, and the
// lower brush stops at 0.
constexpr float kHighest = 1.8f;
// Fields covered by one border mesh, which at six vertices per field has at most 90 vertices and
// 60 triangles.
constexpr int kStripSegments = 15;

[[noreturn]] void BadCoordinates(int x, int level, int z) {
    throw COurException(FormatText("Invalid flag coordinates. (%d,%d,%d)", x, level, z));
}

} // namespace

// Replaces the terrain by a flat one. The size check runs before the old terrain is freed. Only
// level 0 gets points and a texture here; the levels above stay as Resize leaves them.
void CTerrain::Generate(int sizeX, int levelCount, int sizeZ, const std::string& texture) {
    CheckFitsGrid(sizeX, levelCount, sizeZ);
    if (HasPoints())
        FreeAll();
    Resize(sizeX, levelCount, sizeZ);
    if (levels == 0)
        return;
    // Points lie on the field corners, so both loops include the upper limit: 4 by 3 fields need 5
    // by 4 points. The texture loops below count fields and stop one earlier.
    for (int z = 0; z <= Z; ++z)
        for (int x = 0; x <= X; ++x)
            SetPoint(points, x, 0, z, {static_cast<float>(x), 0.0f, static_cast<float>(z)});
    for (int z = 0; z < Z; ++z)
        for (int x = 0; x < X; ++x)
            SetTextureCell(x, 0, z, texture, 1);
}

void CTerrain::Raise(int x, int z, float amount) {
    RaiseOrLower(x, z, amount, true);
}

void CTerrain::Lower(int x, int z, float amount) {
    RaiseOrLower(x, z, amount, false);
}

// Moves the four corners of field (x, z) towards a common height, and lets Brush pull the
// surroundings along. Fields with x or z of 0 are refused, and Brush declines points on the outer
// edge, so the rim of the terrain keeps its height.
void CTerrain::RaiseOrLower(int x, int z, float amount, bool raise) {
    if (!HasPoints() || x <= 0 || x >= X || z <= 0 || z >= Z)
        return;
    EnsureSubdivided();
    static constexpr int kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    float heights[4];
    // All four heights are read before any change, because Brush on one corner may move the
    // others.
    for (int c = 0; c < 4; ++c)
        heights[c] = GetPoint(points, x + kCorners[c][0], 0, z + kCorners[c][1]).y;
    // Raising aims one step above the lowest corner, lowering one step below the highest. Corners
    // at 0, 0, 0.5 and 0.5 raised by 0.5 give a target of 0.5, so only the two low ones move and
    // the field becomes level before it rises as a whole.
    const float target = raise ? std::min(*std::min_element(heights, heights + 4) + amount, kHighest)
                               : std::max(*std::max_element(heights, heights + 4) - amount, 0.0f);
    for (int c = 0; c < 4; ++c)
        if (raise ? heights[c] < target : heights[c] > target)
            Brush(x + kCorners[c][0], z + kCorners[c][1], amount, raise);
    smoothGround = 1;
    // The subdivided points derive from the corner points, so they are dropped and made again
    // before the meshes are built from them. With quality 0 nothing is rebuilt here, as Brush has
    // already called UpdateCornerVertices for each point it moved.
    if (Quality() != 0) {
        FreeSubdivision();
        Subdivide();
        BuildMeshes(-1, -1, -1);
    }
}

// The brush of RaisePoint and LowerPoint, with its own stack of calls in place of the recursion,
// so that a large map cannot exhaust the stack. Each call tests its neighbours one at a time,
// as it reaches them, after the changes made before; a call ends with the step to z + 1.
void CTerrain::Brush(int startX, int startZ, float amount, bool raise) {
    struct Call {
        int x, z;
        // The height before this call changed the point. All its neighbour tests compare with this
        // value, not with the new height.
        float old;
        // The neighbour to test next; 7: the step along z.
        int next;
    };
    struct Neighbour {
        int dx, dz;
    };
    // The order matters: the first four entries are the diagonals, which get a different limit
    // below, and the rest are straight neighbours. The missing one, (0, 1), is the closing step of
    // a call.
    static constexpr Neighbour kNext[7] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}};
    auto height = [&](int px, int pz) { return GetPoint(points, px, 0, pz).y; };
    auto beyond = [&](float h, float limit) { return raise ? h < limit : h > limit; };
    std::vector<Call> calls;
    // Changes one point and queues the tests of its neighbours. Points on the rim or outside are
    // ignored, so a queued point lies at least one inside the edge and the neighbours it reads
    // exist.
    auto enter = [&](int x, int z) {
        if (x <= 0 || x >= X || z <= 0 || z >= Z)
            return;
        const float old = height(x, z);
        const float changed = raise ? std::min(old + amount, kHighest) : std::max(old - amount, 0.0f);
        SetPoint(points, x, 0, z, {static_cast<float>(x), changed, static_cast<float>(z)});
        UpdateCornerVertices(x, z);
        calls.push_back({x, z, old, 0});
    };
    enter(startX, startZ);
    while (!calls.empty()) {
        // A copy, because enter may grow the vector and move its elements. The counter is advanced
        // in the vector itself, before anything is pushed on top.
        const Call call = calls.back();
        if (call.next < 7) {
            ++calls.back().next;
            const Neighbour n = kNext[call.next];
            // Diagonal neighbours may lag by one step, straight ones may not. Raising a point that
            // stood at 1.0 by 0.25 takes along a diagonal neighbour below 0.75 and a straight one
            // below 1.0.
            const float limit = call.next < 4 ? (raise ? call.old - amount : call.old + amount) : call.old;
            if (beyond(height(call.x + n.dx, call.z + n.dz), limit))
                enter(call.x + n.dx, call.z + n.dz);
            continue;
        }
        // The call leaves the stack before its last step, so a long run along z does not make the
        // stack deeper.
        calls.pop_back();
        if (beyond(height(call.x, call.z + 1), call.old))
            enter(call.x, call.z + 1);
    }
}

// Lays the field's sub-points flat at the level's base height, or marks them missing. This covers
// the points on its edges, which neighbouring fields use too. With quality 0 the corner points
// themselves are the table.
void CTerrain::SetSubPointsOfField(int x, int level, int z, bool missing) {
    const int q = MeshQuality();
    const float fq = static_cast<float>(q);
    TerrainPointTable& table = Quality() == 0 ? points : m_subdivided;
    // The sub-points in use are not the terrain's own table, so there is nothing here to keep in
    // step.
    if (Quality() != 0 && subPoints != &m_subdivided)
        return;
    for (int i = 0; i <= q; ++i)
        for (int k = 0; k <= q; ++k) {
            const plat::math::Vector3 p =
                missing ? plat::math::Vector3{kMissing, kMissing, kMissing}
                        : plat::math::Vector3{static_cast<float>(x) + static_cast<float>(i) / fq,
                                              2.0f * static_cast<float>(level),
                                              static_cast<float>(z) + static_cast<float>(k) / fq};
            // With q = 4, x = 2 and i = 3 the column is 11 and the x coordinate 2.75.
            SetPoint(table, q * x + i, level, q * z + k, p);
        }
}

// Makes a flat, textured floor on one field. The mesh is built last, once the corner points,
// sub-points and texture cell are all in place.
void CTerrain::CreateFloor(int x, int level, int z, const std::string& texture) {
    if (!Contains(x, level, z))
        BadCoordinates(x, level, z);
    EnsureSubdivided();
    // Levels are 2 units apart, so a floor on level 2 lies at height 4.
    const float base = 2.0f * static_cast<float>(level);
    for (int dx = 0; dx <= 1; ++dx)
        for (int dz = 0; dz <= 1; ++dz)
            SetPoint(points, x + dx, level, z + dz,
                     {static_cast<float>(x + dx), base, static_cast<float>(z + dz)});
    SetSubPointsOfField(x, level, z, false);
    SetTextureCell(x, level, z, texture, 1);
    BuildMeshes(x, level, z);
}

// Undoes a floor: the texture cell loses its name, the mesh object leaves the field, and existing
// sub-points are marked missing. No mesh is rebuilt.
void CTerrain::RemoveFloor(int x, int level, int z) {
    if (!Contains(x, level, z))
        BadCoordinates(x, level, z);
    SetTextureCell(x, level, z, {}, 1);
    RemoveFieldObject(x, level, z, abstractModel::kTerrainMeshType);
    if (subPoints)
        SetSubPointsOfField(x, level, z, true);
}

// Stores the new name with the orientation the cell already had. An existing mesh is changed in
// place; without one only the cell changes.
void CTerrain::SetTexture(int x, int level, int z, const std::string& name) {
    if (!Contains(x, level, z))
        BadCoordinates(x, level, z);
    SetTextureCell(x, level, z, name, GetTextureCell(x, level, z).orientation);
    if (graphic::CGrObjectTriangles* mesh = FieldMesh(x, level, z))
        mesh->SetTexture(name, 1);
}

void CTerrain::SetOrientation(int x, int level, int z, int orientation) {
    if (!Contains(x, level, z))
        BadCoordinates(x, level, z);
    SetTextureCell(x, level, z, GetTextureCell(x, level, z).name, orientation);
    graphic::CGrObjectTriangles* mesh = FieldMesh(x, level, z);
    if (!mesh)
        return;
    // Orientation 1 is the unturned texture and needs no matrix, so any earlier turn is taken off
    // again.
    if (orientation == 1) {
        mesh->SetTextureMatrix(plat::math::MatrixIdentity(), 1);
        mesh->ClearTextureMatrix(1);
    } else {
        // Orientations 2, 3 and 4 are quarter turns of 90, 180 and 270 degrees about the texture's
        // origin. A turn throws coordinates out of 0..1 and the shift brings them back: for 3,
        // (0.25, 0) becomes (-0.25, 0) and then (0.75, 1).
        plat::math::Matrix turn = plat::math::MatrixRotationZ(static_cast<float>(orientation - 1) *
                                                              std::numbers::pi_v<float> / 2.0f);
        plat::math::Matrix shift;
        shift.m[2][0] = (orientation == 2 || orientation == 3) ? 1.0f : 0.0f;
        shift.m[2][1] = (orientation == 3 || orientation == 4) ? 1.0f : 0.0f;
        mesh->SetTextureMatrix(turn * shift, 1);
    }
}

int CTerrain::GetOrientation(int x, int level, int z) const {
    if (!Contains(x, level, z))
        BadCoordinates(x, level, z);
    return GetTextureCell(x, level, z).orientation;
}

// Replaces the whole flag byte, whose low four bits say which quarters are drawn. The old mesh
// object is taken off the field before the rebuild, since its triangles were chosen by the old
// bits.
void CTerrain::SetFieldFlag(int x, int level, int z, std::uint8_t value) {
    SetFlag(x, level, z, value);
    if (abstractModel::CField* field = GridField(x, level, z))
        if (auto* carrier = dynamic_cast<abstractModel::CAbstractObjectTriangles*>(
                field->FindObjectByType(abstractModel::kTerrainMeshType)))
            field->RemoveObject(carrier);
    BuildMeshes(x, level, z);
}

// Hangs a skirt below the two edges x = 0 and z = 0. One template of 15 segments is built, and
// each run of fields uses as much of its beginning as it needs. Without a renderer nothing
// happens.
void CTerrain::SetBorder(float height, float fade, const std::string& texture) {
    if (!graphic::g_graphic)
        return;
    // The texture row where the fade begins: height 3 and fade 1 give 0.75. The test avoids
    // dividing by zero when both cancel out.
    const float t = height + fade == 0 ? 0.0f : height / (height + fade);
    std::vector<graphic::ColoredMeshVertex> vertices(6 * kStripSegments);
    std::vector<std::uint16_t> indices;
    for (int s = 0; s < kStripSegments; ++s) {
        const float x0 = static_cast<float>(s), x1 = static_cast<float>(s + 1);
        // Three rows of two points: just above the ground, the end of the opaque part, and the end
        // of the fade, where colour and alpha are 0. Segments share no vertices, so u can start
        // again at 0 in each.
        const struct {
            float x, y;
            std::uint32_t color;
            float u, v;
        } rows[6] = {{x0, 0.03f, 0xFFFFFFFFu, 0, 0},    {x1, 0.03f, 0xFFFFFFFFu, 1, 0},
                     {x0, -height, 0xFFFFFFFFu, 0, t}, {x1, -height, 0xFFFFFFFFu, 1, t},
                     {x0, -height - fade, 0, 0, 1},    {x1, -height - fade, 0, 1, 1}};
        for (int i = 0; i < 6; ++i) {
            graphic::ColoredMeshVertex& v = vertices[static_cast<std::size_t>(6 * s + i)];
            v.x = rows[i].x;
            v.y = rows[i].y;
            v.z = 0;
            v.color = rows[i].color;
            v.u = rows[i].u;
            v.v = rows[i].v;
        }
        const int d = 6 * s;
        // Four triangles, two for the opaque part and two for the fade. A segment refers only to
        // its own six vertices, which is what lets a shorter run use the first part of both
        // arrays.
        for (int index : {d, d + 1, d + 2, d + 1, d + 3, d + 2, d + 2, d + 3, d + 4, d + 3, d + 5, d + 4})
            indices.push_back(static_cast<std::uint16_t>(index));
    }
    // One strip per run of up to 15 edge fields, along x on z = 0 and along z on x = 0.
    auto strip = [&](int start, int size, bool alongX) {
        // A side of 32 fields gives runs of 15, 15 and 2; the last one draws 12 vertices and 8
        // triangles.
        for (int c = start; c < size; c += kStripSegments) {
            const int count = std::min(kStripSegments, size - c);
            graphic::CGrObjectTriangles* mesh = graphic::g_graphic->CreateColoredTrianglesObject(
                graphic::GROUP_TREE, vertices.data(), 6 * count, indices.data(), 4 * count, texture, true);
            if (!mesh)
                continue;
            if (alongX) {
                mesh->SetPosition(static_cast<float>(c), 0.0f, 0.0f);
            } else {
                // The quarter turn points the strip towards lower z, so it is placed at the far
                // end of its run: fields 15 to 29 start from z = 30.
                mesh->SetPosition(0.0f, 0.0f, static_cast<float>(c + count));
                mesh->SetRotation(0.0f, 1.5707964f, 0.0f);
            }
            auto* carrier = new abstractModel::CAbstractObjectTriangles(abstractModel::kTerrainBorderType, 0, mesh);
            carrier->addRef(); // held while it is handed to its fields
            for (int k = 0; k < count; ++k) {
                const int fx = alongX ? c + k : 0, fz = alongX ? 0 : c + k;
                // A border left by an earlier call goes first, so that calling again replaces it
                // instead of adding a second one.
                RemoveFieldObject(fx, 0, fz, abstractModel::kTerrainBorderType);
                if (abstractModel::CField* field = GridField(fx, 0, fz))
                    field->AddObject(carrier);
            }
            carrier->release();
            // If none of the fields exist, no one else holds the carrier and it is deleted here.
            if (!carrier->isReferenced())
                delete carrier;
        }
    };
    strip(0, X, true);
    strip(0, Z, false);
}

// Brings the grid's floor flags and links into line with the drawn terrain. Level 0 is left out,
// as the work concerns the passage between a field and the one below it.
void CTerrain::UpdateLinks() {
    abstractModel::CModel* grid = abstractModel::g_model;
    if (!grid)
        return;
    for (int level = 1; level < levels; ++level)
        for (int z = 0; z < Z; ++z)
            for (int x = 0; x < X; ++x) {
                abstractModel::CField* field = GridField(x, level, z);
                if (!field)
                    continue;
                if (GetFlag(x, level, z) & 0x0F) {
                    field->SetFlags(field->GetFlags() & ~abstractModel::kFieldNoFloor);
                    // The vertical passage is two links, one held by each field. Both go, as a
                    // drawn floor closes the way in both directions.
                    if (abstractModel::CField* below = GridField(x, level - 1, z))
                        below->RemoveLink(abstractModel::kLinkUp);
                    field->RemoveLink(abstractModel::kLinkDown);
                    for (int d = 0; d < 8; ++d)
                        if (abstractModel::CLink* link = field->links[d]) {
                            // The links within the level become passable; even directions get type
                            // 1 and odd ones type 2.
                            link->SetType(d % 2 == 0 ? 1 : 2);
                            link->SetFlags(abstractModel::kLinkPassable);
                        }
                } else {
                    // Without terrain, another object on the field can still serve as its floor.
                    // The field is marked as floorless only when no object has the floor flag.
                    bool floor = false;
                    if (const auto* objects = field->GetObjects())
                        for (const abstractModel::CAbstractObject* object : *objects)
                            floor = floor || (object->flags & abstractModel::kObjectFloor);
                    if (!floor)
                        field->SetFlags(field->GetFlags() | abstractModel::kFieldNoFloor);
                }
            }
}

// Feeds every level's drawn fields to the builder, whatever the argument is; level goes only to
// the boundary rectangles at the end. Fields without a terrain mesh object are passed over, since
// the rectangles need an owner.
void CTerrain::BuildRects(int level) {
    abstractModel::CModel* grid = abstractModel::g_model;
    if (!grid)
        return;
    EnsureSubdivided();
    abstractModel::CRectBuilder builder(grid);
    const int q = MeshQuality();
    for (int e = 0; e < levels; ++e)
        for (int z = 0; z < Z; ++z)
            for (int x = 0; x < X; ++x) {
                abstractModel::CField* field = GridField(x, e, z);
                if (!field || !(GetFlag(x, e, z) & 0x0F))
                    continue;
                abstractModel::CAbstractObject* owner = field->FindObjectByType(abstractModel::kTerrainMeshType);
                if (!owner)
                    continue;
                // All sub-points are searched, not only the corners, because a bump or hollow may
                // lie inside the field. The highest value starts at 0 and so never falls below it.
                float lowest = 1000000.0f, highest = 0.0f;
                for (int i = 0; i <= q; ++i)
                    for (int k = 0; k <= q; ++k) {
                        const float y = GetSubPoint(q * x + i, e, q * z + k).y;
                        lowest = std::min(lowest, y);
                        highest = std::max(highest, y);
                    }
                // The corners go in as (x, z), (x, z + 1), (x + 1, z) and (x + 1, z + 1), with z
                // changing fastest.
                const plat::math::Vector3 corners[4] = {
                    GetSubPoint(q * x, e, q * z), GetSubPoint(q * x, e, q * (z + 1)),
                    GetSubPoint(q * (x + 1), e, q * z), GetSubPoint(q * (x + 1), e, q * (z + 1))};
                builder.AddTerrainFieldRects(x, e, z, owner, corners, lowest, highest);
            }
    builder.AddGridBoundaryRects(level);
}

} // namespace game
