/*
 * Runs vision passes on small grids and checks both the fields a pass returns and the marks it
 * leaves per watcher. A test builds the grid, adds rects where it needs them, creates the explorer
 * and then calls Pass, which dereferences that explorer. Marks outlive the pass that set them, so
 * later expectations in a test often depend on earlier passes and on the watcher ids those used.
 * DirectionAngle, the plain function for angles, is checked first on its own.
 */
#include "world_fixture.h"

#include <numbers>

using namespace worldtest;
using abstractModel::CVisibilityExplorer;
using abstractModel::kRectAcrossX;
using abstractModel::kRectFloor;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Just above two pi (6.2832), so a pass with it looks all round whatever its direction.
constexpr float kFull = 6.3f;
constexpr int kSight = abstractModel::kRectBlocksSight;
constexpr int kCounts = abstractModel::kRectCounts;

// Results lie above 0 and go up to two pi: the positive first axis gives two pi, not 0. The pair
// (0, 0) has no direction and gives pi / 2.
TEST(DirectionAngle, EveryQuadrantAndAxis) {
    struct Case {
        float a, b, angle;
    };
    const Case cases[] = {
        {1, 1, kPi / 4}, {-1, 1, 3 * kPi / 4}, {-1, -1, 5 * kPi / 4}, {1, -1, 7 * kPi / 4},
        {1, 0, 2 * kPi}, {0, 1, kPi / 2},      {-1, 0, kPi},          {0, -1, 3 * kPi / 2},
        {0, 0, kPi / 2}, {2, 1, 0.4636476f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(abstractModel::DirectionAngle(c.a, c.b), c.angle) << c.a << ", " << c.b;
}

// Holds one explorer at a time over the shared g_model.
class VisionTest : public GridTest {
protected:
    // The fields a pass returns, as "x,level,z".
    static std::vector<std::string> Names(const std::vector<CField*>& fields) {
        // The order of the pass is kept, so comparing whole lists also checks the order of the
        // fields.
        std::vector<std::string> names;
        for (const CField* f : fields)
            names.push_back(std::to_string(f->x) + "," + std::to_string(f->level) + "," +
                            std::to_string(f->z));
        return names;
    }
    // The angle is measured to each side of the direction. With targets set, the pass marks the
    // separate target set instead of the watcher set.
    std::vector<std::string> Pass(int x, int level, int z, int direction, int radius, float halfAngle,
                                  int watcher = 0, bool targets = false) {
        return Names(m_sight->CheckVision(x, level, z, direction, radius, halfAngle, 0.0f, watcher, targets));
    }
    // The new explorer is constructed before the previous one is destroyed, so two briefly exist
    // over the same model.
    void MakeExplorer() { m_sight = std::make_unique<CVisibilityExplorer>(g_model); }

    // Empty until MakeExplorer has run.
    std::unique_ptr<CVisibilityExplorer> m_sight;
};

TEST_F(VisionTest, SmallRadiiMarkTheFieldsRoundTheCornersOfTheDisc) {
    Build(5, 2, 5);
    MakeExplorer();
    // Radius 1: the corners (0, 0) and (0, 1) of the disc make six fields seen on each level.
    EXPECT_EQ(Pass(2, 0, 2, 0, 1, kFull),
              (std::vector<std::string>{"1,0,1", "1,0,2", "1,0,3", "2,0,1", "2,0,2", "2,0,3", "1,1,1",
                                        "1,1,2", "1,1,3", "2,1,1", "2,1,2", "2,1,3"}));
    EXPECT_TRUE(m_sight->IsSeenBy(1, 1, 3, 0));
    // At the edge of the grid only the fields inside count.
    EXPECT_EQ(Pass(0, 0, 0, 0, 1, kFull, 1), (std::vector<std::string>{"0,0,0", "0,0,1", "0,1,0", "0,1,1"}));
    // Radius 0 clears the watcher's own column and sees nothing; a negative radius does nothing.
    EXPECT_TRUE(Pass(2, 0, 2, 0, 0, kFull).empty());
    // The pass ran on level 0, yet the mark on level 1 of the column is gone too.
    EXPECT_FALSE(m_sight->IsSeenBy(2, 1, 2, 0));
    // Left from the first pass: a pass clears only within its own radius, so older marks further
    // out stay.
    EXPECT_TRUE(m_sight->IsSeenBy(1, 1, 3, 0));
    EXPECT_TRUE(Pass(0, 0, 0, 0, -1, kFull, 1).empty());
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    EXPECT_TRUE(Pass(0, 0, 0, -2147483647 - 1, -2147483647 - 1, kFull, 1).empty());
    EXPECT_TRUE(m_sight->IsSeenBy(0, 0, 0, 1));
}

TEST_F(VisionTest, SectorsAndFullCircles) {
    Build(11, 1, 11);
    MakeExplorer();
    // Facing +x with a quarter circle each side: the sector spans the angle 0.
    const auto east = Pass(5, 0, 5, 0, 4, kPi / 4);
    EXPECT_NE(std::find(east.begin(), east.end(), "8,0,5"), east.end());
    // The offset (3, -1) has an angle just below two pi, on the other side of the wrap from small
    // positive angles.
    EXPECT_NE(std::find(east.begin(), east.end(), "8,0,4"), east.end());
    EXPECT_EQ(std::find(east.begin(), east.end(), "2,0,5"), east.end());
    EXPECT_EQ(std::find(east.begin(), east.end(), "5,0,8"), east.end());
    // IsInSector answers for the sector of the latest pass, so these checks must come before the
    // next one.
    EXPECT_TRUE(m_sight->IsInSector(1.0f, -0.5f));
    EXPECT_TRUE(m_sight->IsInSector(1.0f, 0.5f));
    EXPECT_FALSE(m_sight->IsInSector(-1.0f, 0.0f));
    // Direction 6 is +z.
    const auto north = Pass(5, 0, 5, 6, 4, kPi / 4);
    EXPECT_NE(std::find(north.begin(), north.end(), "5,0,8"), north.end());
    EXPECT_EQ(std::find(north.begin(), north.end(), "8,0,5"), north.end());
    // 6.28 is a full circle; 6.27 is a sector that leaves out a sliver round the angle 0.
    EXPECT_EQ(Pass(5, 0, 5, 0, 4, 6.28f).size(), Pass(5, 0, 5, 0, 4, kFull).size());
    // The sector runs from 6.2832 - 6.27 = 0.0132 up to 6.27. The offset (1000, -1) is 0.001 from
    // the angle 0 and falls in the gap; (1000, -20) is 0.02 away and falls inside.
    Pass(5, 0, 5, 0, 4, 6.27f);
    EXPECT_FALSE(m_sight->IsInSector(1000.0f, -1.0f));
    EXPECT_TRUE(m_sight->IsInSector(1000.0f, -20.0f));
}

// The wall stands at x = 1.5, inside field 1. That field stays visible from field 0 in both cases,
// field 3 is hidden only if the wall counts, and the view along z is unaffected.
TEST_F(VisionTest, CountedWallsHideWhatLiesBehindThem) {
    struct Case {
        const char* what;
        int extra;
        bool behindSeen;
    };
    const Case cases[] = {
        {"counted", kSight | kCounts, false},
        {"not counted", kSight, true},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case, so the wall of the previous one is gone.
        Build(8, 1, 8);
        AddRect(1, 0, 0, kRectAcrossX, 0.5f, 15, c.extra);
        MakeExplorer();
        Pass(0, 0, 0, 0, 5, kFull);
        EXPECT_TRUE(m_sight->IsSeenBy(1, 0, 0, 0)) << c.what;
        EXPECT_EQ(m_sight->IsSeenBy(3, 0, 0, 0), c.behindSeen) << c.what;
        EXPECT_TRUE(m_sight->IsSeenBy(0, 0, 3, 0)) << c.what;
    }
}

TEST_F(VisionTest, CountedFloorsHideTheLevelsAboveAndBelow) {
    for (const bool counted : {true, false}) {
        Build(5, 3, 5);
        // The floor covers the whole of level 1, leaving no gap through which a ray could pass
        // between levels 0 and 1.
        for (int x = 0; x < 5; ++x)
            for (int z = 0; z < 5; ++z)
                AddRect(x, 1, z, kRectFloor, 0.0f, 15, kSight | (counted ? kCounts : 0));
        MakeExplorer();
        const auto fromGround = Pass(2, 0, 2, 0, 3, kFull);
        // Only the level can match ",0,", since x has no comma before it and z none after it.
        // Uncounted floors leave 2 upper levels of 25 fields, which makes 50.
        EXPECT_EQ(std::count_if(fromGround.begin(), fromGround.end(),
                                [](const std::string& n) { return n.find(",0,") == std::string::npos; }),
                  counted ? 0 : 50);
        const auto fromAbove = Pass(2, 1, 2, 0, 3, kFull, 1);
        EXPECT_EQ(m_sight->IsSeenBy(2, 0, 2, 1), !counted);
        // No floor was added on level 2, so looking up from level 1 is open in both cases.
        EXPECT_TRUE(m_sight->IsSeenBy(2, 2, 2, 1));
        EXPECT_TRUE(m_sight->IsSeenBy(3, 1, 3, 1));
    }
}

// The ids 40 and 63 lie beyond 32 bits, so a set held in a single 32-bit word would fail here.
TEST_F(VisionTest, WatcherAndTargetSetsAreKeptApart) {
    Build(6, 1, 6);
    MakeExplorer();
    Pass(2, 0, 2, 0, 3, kFull, 3);
    Pass(3, 0, 3, 0, 3, kFull, 40);
    Pass(2, 0, 2, 0, 3, kFull, 63, true);
    EXPECT_EQ(m_sight->GetWatcherIds(2, 0, 2), (std::vector<int>{3, 40}));
    EXPECT_EQ(m_sight->GetTargetIds(2, 0, 2), (std::vector<int>{63}));
    EXPECT_TRUE(m_sight->IsShootTo(2, 0, 2, 63));
    EXPECT_FALSE(m_sight->IsSeenBy(2, 0, 2, 63));
    // Clearing works on one set, in the square of the radius only.
    m_sight->ClearVision(2, 0, 2, 1, 40, false);
    EXPECT_EQ(m_sight->GetWatcherIds(2, 0, 2), (std::vector<int>{3}));
    // Field (4, 4) is two away from the centre, outside the cleared square of radius 1, and keeps
    // both ids.
    EXPECT_EQ(m_sight->GetWatcherIds(4, 0, 4), (std::vector<int>{3, 40}));
    // The largest int as radius has to be limited to the grid; it reaches every field and still
    // removes only watcher 3.
    m_sight->ClearVision(0, 0, 0, 2147483647, 3, false);
    EXPECT_EQ(m_sight->GetWatcherIds(4, 0, 4), (std::vector<int>{40}));
    EXPECT_EQ(m_sight->GetTargetIds(2, 0, 2), (std::vector<int>{63}));
    // A new explorer forgets every watcher.
    MakeExplorer();
    EXPECT_TRUE(m_sight->GetWatcherIds(4, 0, 4).empty());
    EXPECT_TRUE(m_sight->GetTargetIds(2, 0, 2).empty());
}

TEST_F(VisionTest, AnAddedLevelJoinsTheNextPassAndWatchersAreKept) {
    Build(4, 1, 4);
    MakeExplorer();
    Pass(1, 0, 1, 0, 2, kFull, 5);
    abstractModel::AddModelLevel();
    // Adding a level must not disturb the marks already set through the existing explorer.
    EXPECT_TRUE(m_sight->IsSeenBy(1, 0, 1, 5));
    const auto seen = Pass(1, 0, 1, 0, 2, kFull, 6);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "1,1,1"), seen.end());
    EXPECT_EQ(m_sight->GetWatcherIds(1, 0, 1), (std::vector<int>{5, 6}));
    // Watcher 5 is absent from the new level because its pass ran before that level existed.
    EXPECT_EQ(m_sight->GetWatcherIds(1, 1, 1), (std::vector<int>{6}));
}

// The widest pass the tables allow, on the tallest grid, from each corner: every ray offset
// stays inside the table and the grid (the sanitizers watch).
TEST_F(VisionTest, TheLargestPassesStayInsideTheTables) {
    Build(40, 32, 40);
    MakeExplorer();
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 picks the x side and the level together, bit 1 the z side: corner 1 looks down
        // from (39, 31, 0), corner 2 up from (0, 0, 39).
        const int x = corner & 1 ? 39 : 0, z = corner & 2 ? 39 : 0, level = corner & 1 ? 31 : 0;
        EXPECT_FALSE(Pass(x, level, z, 0, 32, kFull, corner).empty());
    }
}

} // namespace
