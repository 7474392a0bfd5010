#include "world_fixture.h"

using namespace worldtest;
using abstractModel::kRectAcrossX;
using abstractModel::kRectAcrossZ;
using abstractModel::kRectFloor;
using plat::math::Vector3;

namespace {

TEST(RectBuilderRules, SnapToStep) {
    struct Case {
        float value, step, snapped;
    };
    const Case cases[] = {
        {0.74f, 0.5f, 0.5f},  {0.75f, 0.5f, 0.5f},   {0.76f, 0.5f, 1.0f}, {2.0f, 0.25f, 2.0f},
        {1.3f, 0.25f, 1.25f}, {-0.76f, 0.5f, -0.5f}, {-0.2f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(abstractModel::SnapToStep(c.value, c.step), c.snapped) << c.value << " " << c.step;
}

TEST(RectBuilderRules, CellRangesSkipCellsTheBoxOnlyGrazes) {
    struct Case {
        float minimum, maximum;
        int size, first, last;
    };
    const Case cases[] = {
        {2.97f, 3.03f, 10, 3, 2},  // starts at cell 3, does not reach cell 3
        {2.94f, 3.06f, 10, 2, 3},  // reaches into both
        {-1.5f, 0.5f, 10, 0, 0},   // below 0 starts at 0
        {-3.0f, -1.0f, 10, 0, -1}, // wholly below: no cell
        {0.0f, 12.5f, 10, 0, 9},   // at most the grid's last cell
        {0.5f, 10.0f, 10, 0, 9},   {NAN, NAN, 10, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(abstractModel::FirstCellOfRange(c.minimum), c.first) << c.minimum;
        EXPECT_EQ(abstractModel::LastCellOfRange(c.maximum, c.size), c.last) << c.maximum;
    }
}

TEST(RectBuilderRules, OddHitListsAreTidiedIntoPairs) {
    const Vector3 a{1, 0, 0}, b{2, 0, 0}, c{3, 0, 0}, d{4, 0, 0};
    struct Case {
        const char* what;
        std::vector<Vector3> hits, tidied;
    };
    const Case cases[] = {
        {"one hit", {a}, {}},
        {"three hits fill from the first to the last", {a, b, c}, {a, c}},
        {"a double hit at an edge", {a, b, b}, {a, b}},
        {"only the first double goes", {a, a, b, b, c}, {a, b, b, c}},
        {"even counts stay", {a, a, b, c}, {a, a, b, c}},
        {"five without doubles", {a, b, c, d, a}, {a, c, d, a}},
        {"none", {}, {}},
    };
    for (const Case& k : cases) {
        std::vector<Vector3> hits = k.hits;
        abstractModel::TidyHits(hits);
        EXPECT_EQ(hits, k.tidied) << k.what;
    }
}

class RectBuilderTest : public GridTest {};

TEST_F(RectBuilderTest, GridBoundaryClosesAllSixSides) {
    Build(3, 2, 2);
    abstractModel::CRectBuilder builder(g_model);
    builder.AddGridBoundaryRects(0);
    auto count = [](int x, int l, int z, int kind) { return F(x, l, z)->visibilityRects->Set(kind).size(); };
    // A corner field on the ground: its floor, two outer walls.
    EXPECT_EQ(count(0, 0, 0, kRectFloor), 1u);
    EXPECT_EQ(count(0, 0, 0, kRectAcrossX), 1u);
    EXPECT_EQ(count(0, 0, 0, kRectAcrossZ), 1u);
    EXPECT_EQ((*F(0, 0, 0)->visibilityRects->xWalls.begin())->flags, 15 << 8 | 0x10 | 0x20 | 0x1000);
    EXPECT_EQ((*F(0, 0, 0)->visibilityRects->floors.begin())->flags, 1 | 15 << 8 | 0x10 | 0x20);
    // The middle field of the top: the ceiling and the wall at high z.
    EXPECT_EQ(count(1, 1, 1, kRectFloor), 1u);
    EXPECT_EQ((*F(1, 1, 1)->visibilityRects->floors.begin())->z, 1.0f);
    EXPECT_EQ((*F(1, 1, 1)->visibilityRects->zWalls.begin())->z, 1.0f);
    EXPECT_EQ(count(1, 1, 1, kRectAcrossX), 0u);
    // Nothing counts: the openness stays.
    EXPECT_EQ(F(1, 1, 1)->visibilityRects->openFloor, 1.0f);
    // With a level given, the ceiling lies over the level below it.
    Build(1, 3, 1);
    abstractModel::CRectBuilder(g_model).AddGridBoundaryRects(2);
    EXPECT_EQ(count(0, 1, 0, kRectFloor), 1u);
    EXPECT_EQ(count(0, 2, 0, kRectFloor), 0u);
}

TEST_F(RectBuilderTest, TerrainFieldsGetSidesAndACountedFloor) {
    Build(2, 2, 2);
    auto* ground = new CRecorder(&log, "ground");
    ground->addRef();
    abstractModel::CRectBuilder builder(g_model);
    // Heights 2.0, 2.0, 3.0, 3.0 at the corners (levels 1.0 and 1.5), surface 2.0 to 3.0.
    const Vector3 corners[4] = {{0, 2, 0}, {0, 2, 1}, {1, 3, 0}, {1, 3, 1}};
    builder.AddTerrainFieldRects(0, 1, 0, ground, corners, 2.0f, 3.0f);
    const abstractModel::CVisibilityRects& r = *F(0, 1, 0)->visibilityRects;
    ASSERT_EQ(r.xWalls.size(), 2u); // low x spans 1.0 to 1.25, high x 1.25 to 1.5
    ASSERT_EQ(r.zWalls.size(), 2u);
    ASSERT_EQ(r.floors.size(), 1u);
    const auto& lowX = *r.xWalls.begin();
    EXPECT_FLOAT_EQ(lowX->y1, 0.0f);
    EXPECT_FLOAT_EQ(lowX->y2, 0.25f);
    EXPECT_EQ(lowX->owner, ground);
    EXPECT_EQ(lowX->flags & 0x80, 0);
    const auto& floor = *r.floors.begin();
    EXPECT_FLOAT_EQ(floor->z, 0.25f);
    EXPECT_EQ(floor->flags, 1 | 15 << 8 | 0x10 | 0x20 | 0x80);
    EXPECT_EQ(r.openFloor, 0.0f);
    EXPECT_EQ(F(0, 0, 0)->visibilityRects->openTop, 0.0f);
    // A flat field has a floor and no sides.
    const Vector3 flat[4] = {{1, 2, 1}, {1, 2, 2}, {2, 2, 1}, {2, 2, 2}};
    builder.AddTerrainFieldRects(1, 1, 1, ground, flat, 2.0f, 2.0f);
    EXPECT_TRUE(F(1, 1, 1)->visibilityRects->xWalls.empty());
    EXPECT_EQ(F(1, 1, 1)->visibilityRects->floors.size(), 1u);
    abstractModel::DeleteModel();
    ground->release();
    delete ground;
}

TEST_F(RectBuilderTest, CollisionCellsOnlyWhereTheOwnerStandsInsideTheGrid) {
    Build(2, 1, 1);
    auto* model = new CRecorder(&log, "model");
    F(1, 0, 0)->AddObject(model);
    abstractModel::CRectBuilder builder(g_model);
    builder.AddCollisionCellRect(0, 0, 0, model, true);
    builder.AddCollisionCellRect(2, 0, 0, model, true);
    builder.AddCollisionCellRect(1, -1, 0, model, true);
    builder.AddCollisionCellRect(1, 0, 0, model, false);
    EXPECT_EQ(F(0, 0, 0)->visibilityRects, nullptr);
    ASSERT_EQ(F(1, 0, 0)->visibilityRects->floors.size(), 1u);
    EXPECT_EQ((*F(1, 0, 0)->visibilityRects->floors.begin())->flags, 1 | 15 << 8 | 0x10 | 0x20);
    EXPECT_EQ(F(1, 0, 0)->visibilityRects->openFloor, 1.0f);
}

} // namespace

namespace {

// An axis-aligned box as a mesh: a ray along +x or +z enters and leaves it once; `extra` adds
// hits to make odd lists.
class CBoxSolid : public abstractModel::CSolidMesh {
public:
    CBoxSolid(Vector3 low, Vector3 high, int extra = 0) : m_low(low), m_high(high), m_extra(extra) {}
    void GetWorldBoxCorners(Vector3& first, Vector3& second) override {
        first = m_high;
        second = m_low;
    }
    std::vector<Vector3> Intersect(const Vector3& origin, const Vector3& direction) override {
        ++rays;
        const bool alongX = direction.x != 0.0f;
        const float a = alongX ? origin.z : origin.x;
        const float aLow = alongX ? m_low.z : m_low.x, aHigh = alongX ? m_high.z : m_high.x;
        if (origin.y < m_low.y || origin.y > m_high.y || a < aLow || a > aHigh)
            return {};
        Vector3 entry = origin, exit = origin;
        (alongX ? entry.x : entry.z) = alongX ? m_low.x : m_low.z;
        (alongX ? exit.x : exit.z) = alongX ? m_high.x : m_high.z;
        std::vector<Vector3> hits = {entry, exit};
        if (m_extra == 1)
            hits = {entry};
        else if (m_extra == 2)
            hits = {entry, exit, exit}; // a double hit at an edge
        return hits;
    }
    int rays = 0;

private:
    Vector3 m_low, m_high;
    int m_extra;
};

TEST_F(RectBuilderTest, MeshRaysFillTheSolidSpansOfTheOwnersFields) {
    Build(4, 1, 2);
    auto* owner = new CRecorder(&log, "crate");
    F(1, 0, 0)->AddObject(owner);
    F(2, 0, 0)->AddObject(owner);
    // Two samples per cell over world x 1 to 3, z 0 to 1, height 0 to 2 (level 0).
    CBoxSolid box({1, 0, 0}, {3, 2, 1});
    abstractModel::CRectBuilder(g_model).BuildRectsFromMesh(box, 2, owner, true);
    // Heights 0.25 to 1.75 and across 0.25, 0.75 (x rays) or 1.25 to 2.75 (z rays).
    EXPECT_EQ(box.rays, 4 * 2 + 4 * 4);
    const abstractModel::CVisibilityRects& r = *F(1, 0, 0)->visibilityRects;
    EXPECT_EQ(r.xWalls.size(), 16u); // planes 0 and 0.5 of the cell, on 8 rays
    EXPECT_EQ(r.zWalls.size(), 16u); // planes 0 and 0.5, on 2 x 4 rays
    EXPECT_TRUE(r.floors.empty());
    const auto& first = *r.xWalls.begin();
    EXPECT_FLOAT_EQ(first->x1, 0.0f);
    EXPECT_FLOAT_EQ(first->x2, 0.5f);
    EXPECT_FLOAT_EQ(first->y1, 0.0f);
    EXPECT_FLOAT_EQ(first->y2, 0.25f);
    EXPECT_EQ(first->flags, 15 << 8 | 0x10 | 0x20 | 0x80);
    EXPECT_EQ(r.openX, 0.0f);
    EXPECT_EQ(F(2, 0, 0)->visibilityRects->xWalls.size(), 16u);
    // Where the crate does not stand nothing is added: the span's end at x = 3, and z = 1.
    EXPECT_EQ(F(3, 0, 0)->visibilityRects, nullptr);
    EXPECT_EQ(F(1, 0, 1)->visibilityRects, nullptr);
    // A single hit fills nothing; a double hit at an edge is one span.
    Build(4, 1, 2);
    owner = new CRecorder(&log, "crate");
    F(1, 0, 0)->AddObject(owner);
    CBoxSolid single({1, 0, 0}, {3, 2, 1}, 1);
    abstractModel::CRectBuilder(g_model).BuildRectsFromMesh(single, 2, owner, true);
    EXPECT_EQ(F(1, 0, 0)->visibilityRects, nullptr);
    CBoxSolid doubled({1, 0, 0}, {3, 2, 1}, 2);
    abstractModel::CRectBuilder(g_model).BuildRectsFromMesh(doubled, 2, owner, true);
    EXPECT_EQ(F(1, 0, 0)->visibilityRects->xWalls.size(), 16u);
    // No samples, no rays.
    CBoxSolid none({1, 0, 0}, {3, 2, 1});
    abstractModel::CRectBuilder(g_model).BuildRectsFromMesh(none, 0, owner, true);
    EXPECT_EQ(none.rays, 0);
}

} // namespace
