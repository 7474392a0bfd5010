// Collision maps of models built in memory: covered boxes, box, accurate and split maps, release.
#include "support/log_lines.h"
#include "world_fixture.h"

#include "renderer/graphic.h"
#include "scripts/script_runner.h"

#include <memory>

using namespace worldtest;
using graphic::MeshFace;
using graphic::MeshVertex;
using plat::math::Vector3;

namespace {

// The twelve triangles of a box.
void AddBox(std::vector<MeshVertex>& v, std::vector<MeshFace>& f, Vector3 a, Vector3 b) {
    // Indices start after the vertices already in the list, so several shapes can share one mesh.
    const auto base = static_cast<std::uint16_t>(v.size());
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is binary
    // 101, which gives (b.x, a.y, b.z).
    for (int i = 0; i < 8; ++i)
        v.push_back({i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z, 0, 0, 0, 0, 0});
    // Each row goes round one side of the box, in the order low z, high z, low y, high y, low x,
    // high x. The winding is the same on all six: the cross product of the first two edges points
    // inward.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    // Each quad is split along the diagonal from q[0] to q[2], which gives 6 * 2 = 12 faces.
    for (const auto& q : quads) {
        f.push_back({{std::uint16_t(base + q[0]), std::uint16_t(base + q[1]), std::uint16_t(base + q[2])}});
        f.push_back({{std::uint16_t(base + q[0]), std::uint16_t(base + q[2]), std::uint16_t(base + q[3])}});
    }
}

// One triangle whose centre is the point (a small one round it, in the xz plane).
void AddTriangleAt(std::vector<MeshVertex>& v, std::vector<MeshFace>& f, Vector3 c) {
    const auto base = static_cast<std::uint16_t>(v.size());
    // The offsets -0.03, +0.06 and -0.03 add up to zero on both axes, so the mean of the three
    // corners is exactly the wanted centre, give or take rounding.
    v.push_back({c.x - 0.03f, c.y, c.z - 0.03f, 0, 0, 0, 0, 0});
    v.push_back({c.x + 0.06f, c.y, c.z - 0.03f, 0, 0, 0, 0, 0});
    v.push_back({c.x - 0.03f, c.y, c.z + 0.06f, 0, 0, 0, 0, 0});
    f.push_back({{base, std::uint16_t(base + 1), std::uint16_t(base + 2)}});
}

plat::mesh::Mesh* MakeMesh(const std::vector<MeshVertex>& v, const std::vector<MeshFace>& f) {
    plat::mesh::Mesh* mesh = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(graphic::BuildMesh(&mesh, v, f), 0);
    return mesh;
}

// A model of frames with meshes of their own, its local box spanning every mesh.
class CModelBuilder {
public:
    CModelBuilder() : m_object(std::make_unique<graphic::CGrObjectXFile>()) {}

    graphic::CGrObjectXFileFrame* Frame(const std::string& name, const std::vector<MeshVertex>& v,
                                        const std::vector<MeshFace>& f,
                                        graphic::CGrObjectXFileFrame* parent = nullptr) {
        auto* frame = new graphic::CGrObjectXFileFrame(name, m_object.get(), parent);
        // The new frame is handed to its parent, or to the model when it has none; callers get a
        // plain pointer that they do not delete.
        if (parent)
            parent->AddChild(frame);
        else
            m_object->AddFrame(frame);
        // A frame without faces stays without a mesh, which is how a test gets a model that has
        // nothing to cut.
        if (!f.empty())
            frame->SetMesh(MakeMesh(v, f), {});
        // Vertices widen the box even when the frame got no mesh. The box is in raw vertex
        // coordinates and keeps growing over successive calls.
        for (const MeshVertex& p : v) {
            m_min = plat::math::Vec3Minimize(m_min, {p.x, p.y, p.z});
            m_max = plat::math::Vec3Maximize(m_max, {p.x, p.y, p.z});
        }
        m_object->SetBox(m_min, m_max);
        m_object->m_boundsDirty = true;
        return frame;
    }
    graphic::CGrObjectXFile* Get() { return m_object.get(); }

private:
    std::unique_ptr<graphic::CGrObjectXFile> m_object;
    // The limits start inside out, so the first vertex replaces both of them.
    Vector3 m_min{1e20f, 1e20f, 1e20f}, m_max{-1e20f, -1e20f, -1e20f};
};

class CollisionTest : public GridTest {
protected:
    void TearDown() override {
        // Maps are found by id through static functions, not through the fixture, so without this
        // they would outlast the test. They go before the base class takes the grid down.
        CCollision::ShutdownCollisionMaps();
        GridTest::TearDown();
    }
    static bool Walkable(int x, int level, int z) {
        return F(x, level, z)->GetFlags() & abstractModel::kFieldWalkable;
    }
    // The set cells of the map as text "x,level,z" in the map's order.
    static std::vector<std::string> SetCells(const CCollision::CCollisionMap* map) {
        // Both ends of the map's box are inclusive. x runs fastest, then z, then the level, and
        // expected lists have to be written in that order.
        std::vector<std::string> cells;
        for (int l = map->level0; l <= map->level1; ++l)
            for (int z = map->z0; z <= map->z1; ++z)
                for (int x = map->x0; x <= map->x1; ++x)
                    if (map->isSet(x, l, z))
                        cells.push_back(std::to_string(x) + "," + std::to_string(l) + "," +
                                        std::to_string(z));
        return cells;
    }
    // Counts over the whole grid and not just the map's box, so a field blocked by mistake
    // elsewhere is noticed too.
    static int UnwalkableCount() {
        int n = 0;
        for (int l = 0; l < g_model->levels; ++l)
            for (int x = 0; x < g_model->X; ++x)
                for (int z = 0; z < g_model->Z; ++z)
                    n += !Walkable(x, l, z);
        return n;
    }
};

TEST_F(CollisionTest, FieldBoundsTrimGrazedCells) {
    Build(10, 4, 10);
    struct Case {
        Vector3 low, high;
        int flags;
        int first[3], last[3];
    };
    // A level is 2 units high and a column 1 wide. In the first case x runs from 3.97 to 6.02 and
    // only grazes columns 3 and 6, so 4 to 5 remain; flag 0x1000 keeps them, giving 3 to 6. From
    // 4.96 to 5.02 trimming both ends would cross over to first 5 and last 4, and the result is
    // the single column 5. Heights 3.85 to 4.15 end at level 2 in the same way, and a box below
    // the ground is clamped to level 0.
    const Case cases[] = {
        {{3.97f, 0.2f, 1.2f}, {6.02f, 1, 1.8f}, 0, {4, 0, 1}, {5, 0, 1}},
        {{3.97f, 0.2f, 1.2f}, {6.02f, 1, 1.8f}, 0x1000, {3, 0, 1}, {6, 0, 1}},
        {{4.96f, 0.2f, 1.2f}, {5.02f, 1, 1.8f}, 0, {5, 0, 1}, {5, 0, 1}},
        {{1.2f, 3.85f, 1.2f}, {1.8f, 4.15f, 1.8f}, 0, {1, 2, 1}, {1, 2, 1}},
        {{1.2f, -3, 1.2f}, {1.8f, -1, 1.8f}, 0, {1, 0, 1}, {1, 0, 1}},
        // Beyond the last column and level: clamped to the grid.
        {{8.5f, 5, 1.2f}, {12.5f, 9.5f, 1.8f}, 0, {8, 2, 1}, {9, 3, 1}},
    };
    for (const Case& c : cases) {
        std::vector<MeshVertex> v;
        std::vector<MeshFace> f;
        AddBox(v, f, c.low, c.high);
        CModelBuilder model;
        model.Frame("body", v, f);
        float first[3], last[3];
        CCollision::calculateFieldBounds(first, last, model.Get(), c.flags);
        for (int i = 0; i < 3; ++i) {
            // The bounds are floats that hold whole cell numbers, so an exact comparison is fine.
            EXPECT_EQ(first[i], static_cast<float>(c.first[i])) << c.low.x << " " << c.low.y << " axis " << i;
            EXPECT_EQ(last[i], static_cast<float>(c.last[i])) << c.low.x << " " << c.low.y << " axis " << i;
        }
    }
}

TEST_F(CollisionTest, BoxMapBlocksItsFootprintAndReleaseRestoresIt) {
    Build(10, 1, 10);
    // Id 0 makes no map and returns null.
    EXPECT_EQ(CCollision::calculateBoxCollisionMap(0, 5.5f, 0, 3.5f, 0, 2, 1, 1, nullptr, 0), nullptr);
    auto* object = new CRecorder(&log, "tank");
    object->addRef();
    // A width of 2 round x = 5.5 spans 4.5 to 6.5 and touches columns 4, 5 and 6. A depth of 1
    // round z = 3.5 spans 3 to 4, and the upper edge does not count, so row 3 is the only one.
    CCollision::CCollisionMap* map =
        CCollision::calculateBoxCollisionMap(7, 5.5f, 0, 3.5f, 0, 2, 1, 1, object, 0x8);
    ASSERT_EQ(map, CCollision::findCollisionMap(7));
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"4,0,3", "5,0,3", "6,0,3"}));
    EXPECT_EQ(UnwalkableCount(), 3);
    // The field in front of the footprint is not part of the map, yet its link towards the blocked
    // field (4, 0, 3) is closed as well.
    EXPECT_FALSE(F(4, 0, 2)->links[6]->GetFlags() & abstractModel::kLinkPassable); // no way in
    EXPECT_TRUE(F(6, 0, 3)->HasObject(object));
    // One reference is the test's own and three come from the fields the object stands on.
    EXPECT_EQ(object->getRefCount(), 4);

    CCollision::releaseCollisionMap(7, object);
    EXPECT_EQ(UnwalkableCount(), 0);
    EXPECT_FALSE(F(6, 0, 3)->HasObject(object));
    EXPECT_EQ(object->getRefCount(), 1);
    // A released map is still found by its id, so a null cell array is what tells it from a live
    // one.
    EXPECT_EQ(map->cells, nullptr);
    EXPECT_EQ(map->x1, 6);                      // the record and its box stay
    CCollision::releaseCollisionMap(7, object); // twice is harmless
    CCollision::releaseCollisionMap(99, object);

    // Flag 0x4 writes zeros: nothing is set, blocked or released.
    F(5, 0, 3)->SetFlags(F(5, 0, 3)->GetFlags() & ~abstractModel::kFieldWalkable);
    map = CCollision::calculateBoxCollisionMap(7, 5.5f, 0, 3.5f, 0, 2, 1, 1, object, 0x4);
    EXPECT_TRUE(SetCells(map).empty());
    EXPECT_NE(map->cells, nullptr);
    // The one blocked field is the one changed by hand above.
    EXPECT_EQ(UnwalkableCount(), 1);
    CCollision::releaseCollisionMap(7, object);
    EXPECT_FALSE(Walkable(5, 0, 3));

    // A footprint leaving the grid keeps the cells inside it only; a level outside it marks none.
    map = CCollision::calculateBoxCollisionMap(7, 9.5f, 0, 0.2f, 0, 3, 1, 1, object, 0);
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"8,0,0", "9,0,0"}));
    // The grid has one level, so level 3 lies outside it.
    map = CCollision::calculateBoxCollisionMap(8, 5.5f, 3, 3.5f, 0, 2, 1, 1, object, 0);
    EXPECT_TRUE(SetCells(map).empty());
    object->release();
    delete object;
}

TEST_F(CollisionTest, TwoMapsOnOneFieldAndDeletingAll) {
    Build(6, 1, 6);
    // Map 1 covers field (3, 3). Map 2 is 2 deep round z = 4, from 3 to 5, so it covers (3, 3) and
    // (3, 4).
    CCollision::calculateBoxCollisionMap(1, 3.5f, 0, 3.5f, 0, 1, 1, 1, nullptr, 0);
    CCollision::calculateBoxCollisionMap(2, 3.5f, 0, 4.0f, 0, 1, 1, 2, nullptr, 0);
    EXPECT_FALSE(Walkable(3, 0, 3));
    // Fields do not count the maps: releasing either one frees the shared field.
    CCollision::releaseCollisionMap(1, nullptr);
    EXPECT_TRUE(Walkable(3, 0, 3));
    EXPECT_FALSE(Walkable(3, 0, 4));
    // Deleting drops the records without giving the fields back, unlike a release.
    CCollision::deleteAllCollisionMaps();
    EXPECT_EQ(CCollision::findCollisionMap(2), nullptr);
    EXPECT_FALSE(Walkable(3, 0, 4)); // left as it was
}

TEST_F(CollisionTest, AccurateMapMarksCellsOfFaceCentres) {
    Build(10, 2, 10);
    struct Case {
        const char* what;
        std::vector<Vector3> centres;
        const char* frameName;
        int flags;
        std::vector<std::string> cells;
        int unwalkable;
    };
    // A face counts when its centre is well inside a cell: 2.4 and 3.6 do, while 2.1, 3.9 and 3.95
    // are too near a border unless flag 0x1000 is set. In height, 1 counts on level 0, while 0.3
    // and 1.9 do not. The cell marked just for being the box's first is not blocked, so "near
    // borders" has one set cell and no unwalkable field. Flag 0x1 does the blocking, as the case
    // without it shows. A frame is skipped when its name contains "nocollision" in lower case;
    // "NoCollision" is not recognised.
    const std::vector<Case> cases = {
        {"inside cells",
         {{2.5f, 1, 2.5f}, {3.5f, 1, 2.4f}, {3.5f, 1, 3.6f}},
         "body",
         0x1,
         {"2,0,2", "3,0,2", "3,0,3"},
         3},
        {"near borders", {{2.1f, 1, 2.5f}, {3.9f, 1, 2.5f}, {3.5f, 1, 3.95f}}, "body", 0x1, {"2,0,2"}, 0},
        {"whole cells", {{2.1f, 1, 2.5f}, {3.9f, 1, 3.5f}}, "body", 0x1001, {"2,0,2", "3,0,3"}, 2},
        // Without flag 0x8 the box's first cell is always marked as well.
        {"too low", {{2.5f, 0.3f, 2.5f}, {3.5f, 1, 2.5f}}, "body", 0x1, {"2,0,2", "3,0,2"}, 1},
        {"low without 0x1", {{2.5f, 0.3f, 2.5f}, {3.5f, 1, 2.5f}}, "body", 0, {"2,0,2", "3,0,2"}, 0},
        {"too high", {{2.5f, 1.9f, 2.5f}, {3.5f, 1, 2.5f}}, "body", 0x1, {"2,0,2", "3,0,2"}, 1},
        {"nocollision", {{2.5f, 1, 2.5f}, {3.5f, 1, 2.5f}}, "door_nocollision_part", 0x1, {"2,0,2"}, 0},
        {"other case", {{2.5f, 1, 2.5f}, {3.5f, 1, 2.5f}}, "NoCollision", 0x1, {"2,0,2", "3,0,2"}, 2},
    };
    for (const Case& c : cases) {
        std::vector<MeshVertex> v;
        std::vector<MeshFace> f;
        for (const Vector3& centre : c.centres)
            AddTriangleAt(v, f, centre);
        CModelBuilder model;
        model.Frame(c.frameName, v, f);
        // With zeros for the placement, the model's own coordinates are grid coordinates, so a
        // centre at (2.5, 1, 2.5) falls into cell 2,0,2.
        CCollision::CCollisionMap* map =
            CCollision::calculateAccCollisionMap(3, 0, 0, 0, 0, 0, 0, 0, model.Get(), nullptr, c.flags);
        EXPECT_EQ(SetCells(map), c.cells) << c.what;
        EXPECT_EQ(UnwalkableCount(), c.unwalkable) << c.what;
        // The cases reuse id 3 and the same grid, so each has to give its fields back before the
        // next one counts.
        CCollision::releaseCollisionMap(3, nullptr);
        EXPECT_EQ(UnwalkableCount(), 0) << c.what;
    }
}

TEST_F(CollisionTest, AccurateMapPutsTheObjectOnTheFirstLevel) {
    Build(10, 2, 10);
    std::vector<MeshVertex> v;
    std::vector<MeshFace> f;
    AddTriangleAt(v, f, {2.5f, 1, 2.5f});
    AddTriangleAt(v, f, {2.5f, 3, 3.5f}); // level 1
    CModelBuilder model;
    model.Frame("body", v, f);
    auto* object = new CRecorder(&log, "house");
    object->addRef();
    CCollision::CCollisionMap* map =
        CCollision::calculateAccCollisionMap(4, 0, 0, 0, 0, 0, 0, 0, model.Get(), object, 0x8);
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"2,0,2", "2,1,3"}));
    // The cell on level 1 is set in the map, but the object is registered on the field below it,
    // at level 0 of the same column and row.
    EXPECT_TRUE(F(2, 0, 2)->HasObject(object));
    EXPECT_TRUE(F(2, 0, 3)->HasObject(object));
    EXPECT_FALSE(F(2, 1, 3)->HasObject(object));
    // Takes a single cell out of the map and leaves the others set.
    CCollision::clearCollisionCell(4, F(2, 1, 3));
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"2,0,2"}));

    // Nothing collides: the box's first cell stands for the object.
    std::vector<MeshVertex> v2;
    std::vector<MeshFace> f2;
    AddTriangleAt(v2, f2, {5.1f, 1, 5.5f});
    AddTriangleAt(v2, f2, {6.5f, 1, 5.95f});
    CModelBuilder skipped;
    skipped.Frame("wall_nocollision", v2, f2);
    // Takes the object off the fields of the first map before the id is used again; otherwise
    // their references would still be counted at the end.
    object->Unregister();
    map = CCollision::calculateAccCollisionMap(4, 0, 0, 0, 0, 0, 0, 0, skipped.Get(), object, 0x9);
    // The box starts at about x 5.07 and z 5.47, so its first cell is 5,0,5. It is set to give the
    // object a place, but it is not blocked although flag 0x1 is on.
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"5,0,5"}));
    EXPECT_TRUE(F(5, 0, 5)->HasObject(object));
    EXPECT_EQ(UnwalkableCount(), 0);
    CCollision::releaseCollisionMap(4, object);
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
    delete object;
}

TEST_F(CollisionTest, ReleasingTheLastReferenceDeletesTheObjectOnce) {
    Build(10, 1, 10);
    auto* object = new CRecorder(&log, "crate");
    // A 2 by 2 box round (5, 5) spans 4 to 6 on both axes and covers columns and rows 4 and 5,
    // four fields in all.
    CCollision::calculateBoxCollisionMap(5, 5.0f, 0, 5.0f, 0, 2, 1, 2, object, 0x8);
    ASSERT_EQ(object->getRefCount(), 4); // only the four fields hold it
    // The test holds no reference of its own, so the object dies when the fourth field lets go. It
    // must not be touched or deleted after this line.
    CCollision::releaseCollisionMap(5, object);
    // The deletion has to come once and after the last field is left, not in the middle of the
    // loop over the fields.
    EXPECT_EQ(log, (std::vector<std::string>{"crate leaves", "crate leaves", "crate leaves", "crate leaves",
                                             "crate deleted"}));
    EXPECT_EQ(UnwalkableCount(), 0);
}

// A box 3 columns by 2 rows (x 2.2 to 4.8, z 1.2 to 2.8) on level 0.
struct CSplitModel {
    CSplitModel() {
        std::vector<MeshVertex> v;
        std::vector<MeshFace> f;
        AddBox(v, f, {2.2f, 0.1f, 1.2f}, {4.8f, 1.5f, 2.8f});
        body = model.Frame("body", v, f);
        plat::gfx::Material red{};
        red.diffuse = {1, 0, 0, 1};
        // Material slots are numbered from 1 and have to be allocated before they are filled.
        body->AllocateMaterials(1);
        body->SetMaterial(1, red);
        body->SetTexture(1, "units\\tank.dds");
    }
    CModelBuilder model;
    // Belongs to the model; kept here so that tests can look at its mesh and materials after a
    // cut.
    graphic::CGrObjectXFileFrame* body;
};

TEST_F(CollisionTest, SplitMapCutsAPiecePerFieldWithItsOwnMaterial) {
    Build(8, 1, 8);
    CSplitModel split;
    auto* object = new CRecorder(&log, "tank");
    object->addRef();
    CCollision::CCollisionMap* map =
        CCollision::calculateSplitCollisionMap(9, 0, 0, 0, 0, 0, 0, 0, split.model.Get(), object, 0x8);
    // The box spans columns 2 to 4 and rows 1 to 2, so it gives 3 * 2 = 6 cells and as many
    // pieces.
    EXPECT_EQ(SetCells(map),
              (std::vector<std::string>{"2,0,1", "3,0,1", "4,0,1", "2,0,2", "3,0,2", "4,0,2"}));
    EXPECT_EQ(UnwalkableCount(), 6);
    EXPECT_TRUE(F(4, 0, 2)->HasObject(object));
    // The build logs the map as a picture with a star for a set cell; the last row shows three of
    // them.
    EXPECT_TRUE(qaxtest::LoggedLast("***"));

    plat::mesh::Mesh* merged = split.body->GetMesh();
    std::uint32_t entries = 0;
    // The first call passes no array and asks for the number of entries; the second one fills a
    // table of that size.
    merged->GetAttributeTable(nullptr, &entries);
    ASSERT_EQ(entries, 6u);
    std::vector<plat::mesh::AttributeRange> table(entries);
    merged->GetAttributeTable(table.data(), &entries);
    ASSERT_EQ(split.body->GetMaterialCount(), 6u);
    // Attribute ids count from 0 and material slots from 1, so piece k uses slot k + 1. The single
    // red material and its texture must have been copied to each of the six.
    for (unsigned k = 0; k < 6; ++k) {
        EXPECT_EQ(table[k].AttribId, k);
        EXPECT_TRUE(split.body->GetMaterialRecord(k + 1)->enabled);
        std::string texture;
        split.body->GetTextureName(k + 1, texture);
        EXPECT_EQ(texture, "units\\tank.dds");
        plat::gfx::Material m;
        split.body->GetMaterial(k + 1, m);
        EXPECT_EQ(m.diffuse.r, 1.0f);
    }
    // Slot 5 holds the piece of column x0 + 2, row z0 + 1: every vertex lies in field (4, 2).
    const void* data = nullptr;
    ASSERT_EQ(merged->LockVertexBuffer(plat::mesh::LOCK_READONLY, const_cast<void**>(&data)), 0);
    const auto* vertices = static_cast<const MeshVertex*>(data);
    // With three columns per row, the piece at column offset 2 and row offset 1 is 1 * 3 + 2 = 5.
    // The small tolerance allows for rounding on the cut edges at x = 4 and z = 2.
    for (std::uint32_t i = table[5].VertexStart; i < table[5].VertexStart + table[5].VertexCount; ++i) {
        EXPECT_GE(vertices[i].x, 4.0f - 1e-5f);
        EXPECT_GE(vertices[i].z, 2.0f - 1e-5f);
    }
    merged->UnlockVertexBuffer();

    // A rebuild gives the frame's own merged mesh back once; the object goes round again.
    object->Unregister();
    map = CCollision::calculateSplitCollisionMap(9, 0, 0, 0, 0, 0, 0, 0, split.model.Get(), object, 0x8);
    // A second build under the same id must not pile up on the first: six cells and six materials
    // again, not more.
    EXPECT_EQ(SetCells(map).size(), 6u);
    EXPECT_EQ(split.body->GetMaterialCount(), 6u);
    CCollision::releaseCollisionMap(9, object);
    EXPECT_EQ(UnwalkableCount(), 0);
    object->release();
    delete object;
}

TEST_F(CollisionTest, SplitMapOfOneFieldAndOfTwoLevels) {
    Build(8, 4, 8);
    std::vector<MeshVertex> v;
    std::vector<MeshFace> f;
    // The box reaches from level 0 to level 1, and the map's box says so, but a single slab is
    // marked at level 0 only.
    AddBox(v, f, {5.2f, 0.2f, 5.2f}, {5.8f, 3.0f, 5.8f}); // levels 0 and 1: one slab
    CModelBuilder model;
    graphic::CGrObjectXFileFrame* frame = model.Frame("post", v, f);
    CCollision::CCollisionMap* map =
        CCollision::calculateSplitCollisionMap(2, 0, 0, 0, 0, 0, 0, 0, model.Get(), nullptr, 0);
    EXPECT_EQ(map->level1, 1);
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"5,0,5"}));
    // One field and one slab mean one piece, so the mesh keeps the 12 triangles of the box and its
    // single material.
    EXPECT_EQ(frame->GetMesh()->GetNumFaces(), 12u); // not cut
    EXPECT_EQ(frame->GetMaterialCount(), 1u);
    // A split map blocks its field with no flags given, whereas an accurate map needs flag 0x1 for
    // that.
    EXPECT_EQ(UnwalkableCount(), 1);

    // Three levels make two slabs: the part above height 2 goes to the slab marked at level 1.
    std::vector<MeshVertex> v3;
    std::vector<MeshFace> f3;
    // A height from 0.2 to 5.0 touches levels 0, 1 and 2. Two slabs over one field make two pieces
    // and so two materials.
    AddBox(v3, f3, {5.2f, 0.2f, 5.2f}, {5.8f, 5.0f, 5.8f});
    CModelBuilder tall;
    graphic::CGrObjectXFileFrame* tower = tall.Frame("tower", v3, f3);
    map = CCollision::calculateSplitCollisionMap(3, 0, 0, 0, 0, 0, 0, 0, tall.Get(), nullptr, 0);
    EXPECT_EQ(SetCells(map), (std::vector<std::string>{"5,0,5", "5,1,5"}));
    EXPECT_EQ(tower->GetMaterialCount(), 2u);

    // No frame mesh at all: every cell 0, nothing blocked, a picture of dots.
    CModelBuilder empty;
    empty.Frame("anchor", v, {});
    // Set after the frame was added, because adding it computed a box from the vertices. The new
    // box covers columns 1 and 2 in row 1, which is why the picture is two dots.
    empty.Get()->SetBox({1.2f, 0.1f, 1.2f}, {2.8f, 1, 1.8f});
    map = CCollision::calculateSplitCollisionMap(4, 0, 0, 0, 0, 0, 0, 0, empty.Get(), nullptr, 0);
    EXPECT_TRUE(SetCells(map).empty());
    EXPECT_TRUE(qaxtest::LoggedLast(".."));
}

TEST_F(CollisionTest, AFailedCutLeavesEveryFrameAsItWas) {
    Build(8, 1, 8);
    CSplitModel split;
    // Kept to check that the frame still has this very mesh afterwards, not merely an equal one.
    plat::mesh::Mesh* before = split.body->GetMesh();
    // A second frame whose mesh carries vertex colours: the cut refuses it (code 33).
    plat::mesh::Mesh* coloured = nullptr;
    ASSERT_EQ(before->CloneMeshFVF(plat::mesh::MESH_SYSTEMMEM, 0x152, &coloured), 0);
    auto* second = new graphic::CGrObjectXFileFrame("glass", split.model.Get(), nullptr);
    // The frame that fails is added after the good one, so the test can tell whether a failure on
    // one frame leaves changes on another.
    split.model.Get()->AddFrame(second);
    second->SetMesh(coloured, {});
    std::string message;
    try {
        CCollision::calculateSplitCollisionMap(6, 0, 0, 0, 0, 0, 0, 0, split.model.Get(), nullptr, 0);
    } catch (const scripts::CScriptException& e) {
        message = e.GetMessage();
    }
    // The message prints the code in hexadecimal: 33 is 2 * 16 + 1, hence "21". If nothing were
    // thrown the text would be empty and this would fail as well.
    EXPECT_EQ(message, "Can't perform SplitMesh, error code:21");
    EXPECT_EQ(split.body->GetMesh(), before);
    EXPECT_EQ(split.body->GetMaterialCount(), 1u);
    EXPECT_EQ(second->GetMesh(), coloured);
    // The record exists after the failure and has its box, x0 = 2 from the model's low edge at
    // 2.2, but it has no cells. Code that looks a map up by id must be ready for that.
    const CCollision::CCollisionMap* map = CCollision::findCollisionMap(6);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cells, nullptr);
    EXPECT_EQ(map->x0, 2);
    EXPECT_EQ(UnwalkableCount(), 0);
}

// The game objects as far as the grid's face asks them: one X-file object with its model and id.
class CXFileStandIn : public abstractModel::CGameObjectClasses {
public:
    CXFileStandIn(scripts::CScriptObject* object, graphic::CGrObjectXFile* model, int id)
        : m_object(object), m_model(model), m_id(id) {}
    // The questions the rectangle test does not need are answered with null or false.
    scripts::CScriptObject* NewRectWrapper(const abstractModel::CVisibilityRect&) override { return nullptr; }
    const abstractModel::CVisibilityRect* RectOf(const scripts::CScriptObject*) const override {
        return nullptr;
    }
    bool IsVehicle(const abstractModel::CAbstractObject*) const override { return false; }
    bool IsCharacter(const abstractModel::CAbstractObject*) const override { return false; }
    bool FloorYOf(const abstractModel::CAbstractObject*, float, int, float, float&) const override {
        return false;
    }
    CParser* TextReaderOf(scripts::CScriptObject*) const override { return nullptr; }
    bool IsOutputFile(const scripts::CScriptObject*) const override { return false; }
    void WriteText(scripts::CScriptObject*, const std::string&) const override {}
    scripts::CScriptObject* NewXFile() const override { return nullptr; }
    bool XFileOf(scripts::CScriptObject* object, graphic::CGrObjectXFile*& model,
                 std::int32_t& id) const override {
        // The object is recognised by its address. For any other object the output arguments stay
        // untouched and the answer is no.
        if (object != m_object)
            return false;
        model = m_model;
        id = m_id;
        return true;
    }

private:
    // Both pointers are borrowed, so the object and the model have to outlive this one.
    scripts::CScriptObject* m_object;
    graphic::CGrObjectXFile* m_model;
    int m_id;
};

TEST_F(CollisionTest, RectsFromAModelAndItsCollisionMap) {
    test::ScriptRunner runner;
    auto* grid = new game::CModel();
    // The value holders keep the grid and the recorders alive through the script calls and the
    // final Unregister, so the test does not delete them itself.
    scripts::ValueHolder gridValue(scripts::g_valuePool->newObject(grid));
    auto call = [](scripts::CScriptObject* target, const char* method, scripts::ValueList args) {
        // Releases the argument values when the lambda is left, also when the method throws, which
        // the first two calls below do.
        struct Release {
            scripts::ValueList& values;
            ~Release() { scripts::ReleaseValues(values); }
        } release{args};
        scripts::ValueHolder result(target->invokeByName(method, &args));
    };
    auto* object = new CRecorder(&log, "tank");
    scripts::ValueHolder objectValue(scripts::g_valuePool->newObject(object));
    auto* other = new CRecorder(&log, "billboard");
    scripts::ValueHolder otherValue(scripts::g_valuePool->newObject(other));
    std::string message;
    auto error = [&](scripts::CScriptObject* target) {
        try {
            call(grid, "createrectsfromobject",
                 {scripts::g_valuePool->newObject(target), scripts::g_valuePool->newInt(2),
                  scripts::g_valuePool->newBool(true)});
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return std::string("no error");
    };
    CSplitModel split;
    // Id 12 has to be the id the split map is built under further down, since that is how the
    // rectangles find their map.
    CXFileStandIn classes(object, split.model.Get(), 12);
    abstractModel::g_gameObjectClasses = &classes;
    // The object's type is checked before the grid: "billboard" fails on its type although no grid
    // exists yet, while "tank" gets past that check and fails on the missing grid.
    EXPECT_EQ(error(other), "Invalid type of input object.");
    EXPECT_EQ(error(object), "Can't build rects. Model isn't loaded.");

    call(grid, "create",
         {scripts::g_valuePool->newInt(8), scripts::g_valuePool->newInt(1), scripts::g_valuePool->newInt(8)});
    // Blocks the six fields and cuts the mesh, so the pieces are ready when the rectangles are
    // made from them.
    CCollision::calculateSplitCollisionMap(12, 0, 0, 0, 0, 0, 0, 0, split.model.Get(), object, 0x8);
    EXPECT_EQ(error(object), "no error");
    // Every covered field holds the map's full floor for the model, and walls cut from its mesh.
    for (int z = 1; z <= 2; ++z)
        for (int x = 2; x <= 4; ++x) {
            const abstractModel::CVisibilityRects* rects = F(x, 0, z)->GetVisibilityRects();
            int floors = 0, walls = 0;
            for (int kind :
                 {abstractModel::kRectAcrossX, abstractModel::kRectFloor, abstractModel::kRectAcrossZ})
                for (const auto& rect : rects->Set(kind))
                    if (rect->owner == object) {
                        // Only a floor spanning the whole field from 0 to 1 on both axes counts as
                        // a floor. Other rectangles of this owner, smaller floor pieces included,
                        // are counted as walls.
                        const bool full = kind == abstractModel::kRectFloor && rect->x1 == 0 &&
                                          rect->y1 == 0 && rect->x2 == 1 && rect->y2 == 1;
                        floors += full;
                        walls += !full;
                    }
            EXPECT_EQ(floors, 1) << x << " " << z;
            EXPECT_GT(walls, 0) << x << " " << z;
        }
    // Column 5 lies just beyond the box, which ends at x = 4.8, so nothing may spill into it.
    EXPECT_TRUE(F(5, 0, 2)->GetVisibilityRects()->IsEmpty());
    object->Unregister();
    // The global points at a local object and has to be cleared before that object goes out of
    // scope.
    abstractModel::g_gameObjectClasses = nullptr;
}

} // namespace
