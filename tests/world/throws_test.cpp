#include "scripts/script_runner.h"
#include "world_fixture.h"

#include <cmath>

using namespace worldtest;
using abstractModel::CVisibilityExplorer;
using abstractModel::GridPoint;
using abstractModel::kRectAcrossX;

namespace {

constexpr int kSight = abstractModel::kRectBlocksSight;

class ThrowTest : public GridTest {
protected:
    // A grid closed by its boundary.
    void Closed(int x, int levels, int z) {
        Build(x, levels, z);
        abstractModel::CRectBuilder(g_model).AddGridBoundaryRects(0);
    }
    struct Throw {
        bool found;
        float speed;
        GridPoint direction;
    };
    static Throw Try(const GridPoint& from, const GridPoint& to, float maxSpeed) {
        CVisibilityExplorer explorer(g_model);
        Throw t{false, 0.0f, {}};
        t.found = explorer.CheckThrow(from, to, t.direction, t.speed, maxSpeed, nullptr);
        return t;
    }

    // The interpreter in which interpolators are script objects.
    test::ScriptRunner m_runner;
};

TEST_F(ThrowTest, LaunchAnglesAreTriedInTheirOrder) {
    Closed(6, 3, 1);
    // A table top in the target field catches every arc that comes down on it.
    AddRect(4, 0, 0, abstractModel::kRectFloor, 0.5f, 15, kSight);
    const GridPoint from{0.5f, 0.5f, 0.5f}, to{4.5f, 0.5f, 0.5f};
    Throw t = Try(from, to, 100.0f);
    EXPECT_TRUE(t.found);
    EXPECT_NEAR(t.speed, std::sqrt(9.81f * 4.0f), 5e-4f); // 6.264 at 45 degrees
    EXPECT_NEAR(t.direction.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(t.direction.y, std::sqrt(0.5f), 1e-6f);
    // A lintel over the middle stops the high arc: the 30 degree one gets under it.
    AddRect(2, 1, 0, kRectAcrossX, 0.5f, 15, kSight, nullptr, 0, 0.3f, 1, 1);
    t = Try(from, to, 100.0f);
    EXPECT_TRUE(t.found);
    EXPECT_NEAR(t.direction.y, 0.5f, 1e-6f);
    EXPECT_NEAR(t.speed, 6.7317f, 5e-4f);
    // Too slow for every angle: the last attempt, along the straight line, has no finite speed.
    t = Try(from, to, 1.0f);
    EXPECT_FALSE(t.found);
    EXPECT_EQ(t.direction, (GridPoint{1.0f, 0.0f, 0.0f}));
}

TEST_F(ThrowTest, StraightDownTheSamePointAndOpenGrids) {
    Closed(1, 4, 1);
    Throw t = Try({0.5f, 3.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0.0f);
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.speed, 2.0f);
    EXPECT_EQ(t.direction, (GridPoint{0.0f, -1.0f, 0.0f}));
    t = Try({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 100.0f);
    EXPECT_FALSE(t.found);
    EXPECT_EQ(t.direction, (GridPoint{1.0f, 0.0f, 0.0f}));
    // Without rects every flight leaves the grid unstopped: no throw.
    Build(6, 3, 1);
    EXPECT_FALSE(Try({0.5f, 0.5f, 0.5f}, {4.5f, 0.5f, 0.5f}, 100.0f).found);
    // A flight that cannot move on ends too: a huge speed along no direction.
    CVisibilityExplorer explorer(g_model);
    EXPECT_FALSE(explorer.CheckThrowPath({0.5f, 2.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 1e9f, nullptr));
    EXPECT_FALSE(explorer.CheckThrowPath({0.5f, 2.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, NAN, nullptr));
}

TEST_F(ThrowTest, InterpolatorsSampleTheFlightUntilItIsStopped) {
    Closed(6, 1, 1);
    CVisibilityExplorer explorer(g_model);
    auto flight = explorer.BuildThrowInterpolator({0.5f, 0.5f, 0.5f}, {1, 0, 0}, 4.0f, nullptr);
    // Every 0.0625 s; the floor stops it between the samples at 0.3125 and 0.375.
    EXPECT_EQ(flight->SampleCount(), 7u);
    EXPECT_EQ(flight->GetLength(), 0.375f);
    EXPECT_EQ(flight->GetPosition(0.0f), (GridPoint{0.5f, 0.5f, 0.5f}));
    const GridPoint mid = flight->GetPosition(0.09375f);
    EXPECT_FLOAT_EQ(mid.x, 0.875f);
    EXPECT_NEAR(mid.y, 0.5f - 4.905f * (0.0625f * 0.0625f + 0.125f * 0.125f) / 2.0f, 1e-6f);
    const GridPoint end = flight->GetPosition(10.0f);
    EXPECT_EQ(end.y, 0.0f);
    EXPECT_NEAR(end.x, 0.5f + 4.0f * std::sqrt(0.5f / 4.905f), 0.01f);
    // A wall ends it at the wall, at the time of the sample that would have been taken.
    AddRect(1, 0, 0, kRectAcrossX, 0.4f, 15, kSight);
    flight = explorer.BuildThrowInterpolator({0.5f, 0.9f, 0.5f}, {1, 0, 0}, 10.0f, nullptr);
    EXPECT_FLOAT_EQ(flight->GetLength(), 0.1f);
    EXPECT_FLOAT_EQ(flight->GetPosition(1.0f).x, 1.4f);
    // One sample answers itself at any time.
    abstractModel::CThrowInterpolator single;
    single.AddSample(0.0f, {1, 2, 3});
    EXPECT_EQ(single.GetPosition(-5.0f), (GridPoint{1, 2, 3}));
    EXPECT_EQ(single.GetPosition(5.0f), (GridPoint{1, 2, 3}));
    EXPECT_EQ(abstractModel::CThrowInterpolator().GetPosition(1.0f), (GridPoint{}));
}

} // namespace
