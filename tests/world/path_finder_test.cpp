/*
 * Checks CPathFinder against paths and costs worked out by hand on small grids. A search leaves
 * its distances in the fields of the grid, and GetCostTo and GetPath then answer from the latest
 * search, so they come after Path or PreComputeCost. A path is a list of directions plus one, so
 * step 1 is direction 0 and step 9 is the way up.
 */
#include "world_fixture.h"

using namespace worldtest;
using abstractModel::CPathFinder;
using abstractModel::kUnreached;

namespace {

using Steps = std::vector<int>;
// Indexed by link type, except that entry 0 is the price of turning. Here turns are free, level 0
// costs 2 straight and 3 diagonally, and the way up or down (type 5) costs 5.
const std::vector<int> kCosts = {0, 2, 3, 2, 3, 5};

class PathTest : public GridTest {
protected:
    // Made on first use because it needs the grid, so Build has to come first. A test that builds
    // again must reset m_finder, since a finder does not move on to a new grid.
    CPathFinder& Finder() {
        if (!m_finder)
            m_finder = std::make_unique<CPathFinder>(g_model);
        return *m_finder;
    }
    Steps Path(int x, int l, int z, int tx, int tl, int tz, const std::vector<int>& costs = kCosts,
               bool air = false, bool wide = false, int facing = 0) {
        return Finder().FindPath(x, l, z, tx, tl, tz, facing, air, wide, &costs);
    }
    std::unique_ptr<CPathFinder> m_finder;
};

TEST_F(PathTest, CheapestPathsOnAnOpenGrid) {
    Build(4, 1, 4);
    EXPECT_EQ(Path(0, 0, 0, 3, 0, 3), (Steps{8, 8, 8}));
    EXPECT_EQ(Finder().GetCostTo(3, 0, 3), 9);
    EXPECT_EQ(Path(0, 0, 0, 3, 0, 0), (Steps{1, 1, 1}));
    EXPECT_EQ(Finder().GetCostTo(3, 0, 0), 6);
    // A path to the start is empty, just like one to a field out of reach; the cost, 0 or
    // kUnreached, tells them apart.
    EXPECT_EQ(Path(2, 0, 2, 2, 0, 2), Steps{});
    EXPECT_EQ(Finder().GetPath(2, 0, 2), Steps{});
}

TEST_F(PathTest, EqualWaysKeepTheOneFoundFirst) {
    Build(3, 1, 3);
    F(1, 0, 1)->SetFlags(0);
    // The blocked centre also forbids the diagonals that would cut its corners, which leaves two
    // ways round of four straight steps, 4 * 2 = 8 each.
    EXPECT_EQ(Path(0, 0, 0, 2, 0, 2), (Steps{7, 7, 1, 1}));
    EXPECT_EQ(Finder().GetCostTo(2, 0, 2), 8);
}

TEST_F(PathTest, TurningCostsAddedAlongThePath) {
    Build(11, 1, 11);
    const std::vector<int> costs = {2, 10, 14, 10, 14, 30};
    Finder().PreComputeCost(5, 0, 5, false, false, 0, &costs);
    // The unit faces direction 0 and must leave in direction 4: four eighths of a turn at 2 each
    // on top of 10. For direction 6 the shorter way round is two eighths, so 10 + 4 = 14.
    EXPECT_EQ(Finder().GetCostTo(4, 0, 5), 18);
    EXPECT_EQ(Finder().GetCostTo(5, 0, 6), 14);
    EXPECT_EQ(Finder().GetCostTo(6, 0, 5), 10);
    // The search results themselves do not change.
    EXPECT_EQ(F(4, 0, 5)->distance, 10);
    EXPECT_EQ(Finder().GetCostTo(4, 0, 5), 18);
}

TEST_F(PathTest, CostsAboveTwentyOutsideTheTableOrNegativeAreUnusable) {
    struct Case {
        std::vector<int> costs;
        Steps path;
        int cost;
    };
    const Case cases[] = {
        {{0, 20}, {1, 1}, 40}, // distances beyond the number of fields are searched too
        {{0, 21}, {}, kUnreached},
        {{0, -1}, {}, kUnreached},
        {{0}, {}, kUnreached},
    };
    for (const Case& c : cases) {
        Build(3, 1, 1);
        // The finder belongs to the grid of the previous case.
        m_finder.reset();
        EXPECT_EQ(Path(0, 0, 0, 2, 0, 0, c.costs), c.path) << c.costs.size();
        EXPECT_EQ(F(2, 0, 0)->distance, c.cost);
    }
}

TEST_F(PathTest, AStartWithoutUsableLinksReachesNothing) {
    Build(3, 1, 3);
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 3; ++z)
            if (x != 1 || z != 1)
                F(x, 0, z)->SetFlags(0);
    const std::vector<int> costs = {0, 2, 3};
    // All eight neighbours are blocked, so the search ends with the start alone at distance 0.
    Finder().PreComputeCost(1, 0, 1, false, false, 0, &costs);
    EXPECT_EQ(Finder().GetCostTo(1, 0, 1), 0);
    EXPECT_EQ(Finder().GetCostTo(0, 0, 0), kUnreached);
    EXPECT_EQ(Finder().GetPath(0, 0, 0), Steps{});
}

TEST_F(PathTest, WideUnitsUseOnlyTheWideBit) {
    Build(4, 1, 4);
    EXPECT_EQ(Path(0, 0, 0, 2, 0, 0, kCosts, false, true), (Steps{1, 1}));
    // The square would leave the grid.
    EXPECT_EQ(Path(0, 0, 0, 3, 0, 0, kCosts, false, true), Steps{});
    // A blocked cell in the second row turns the square aside; a normal unit walks past it.
    F(2, 0, 3)->SetFlags(0);
    EXPECT_EQ(Path(0, 0, 2, 2, 0, 2, kCosts, false, false), (Steps{1, 1}));
    // A wide unit covers x to x + 1 and z to z + 1. Standing at (1, 2) it would already cover the
    // blocked (2, 3).
    EXPECT_EQ(Path(0, 0, 2, 2, 0, 2, kCosts, false, true), Steps{});
    F(2, 0, 3)->SetFlags(1);
    EXPECT_EQ(Path(0, 0, 2, 2, 0, 2, kCosts, false, true), (Steps{1, 1}));
}

TEST_F(PathTest, AirLinksAndLevels) {
    Build(2, 2, 1);
    // The way up from the ground is an air link.
    EXPECT_EQ(Path(0, 0, 0, 1, 1, 0), Steps{});
    // Along costs 2 and up costs 5. Going up first also costs 7, but that way is found later and
    // does not replace this one.
    EXPECT_EQ(Path(0, 0, 0, 1, 1, 0, kCosts, true), (Steps{1, 9}));
    EXPECT_EQ(Finder().GetCostTo(1, 1, 0), 7);
    abstractModel::CLink* down = F(0, 1, 0)->links[abstractModel::kLinkDown];
    down->SetFlags(down->GetFlags() & ~abstractModel::kLinkAir);
    EXPECT_EQ(Path(1, 1, 0, 0, 0, 0), Steps{}); // level 1 links are air links too
    abstractModel::CLink* west = F(1, 1, 0)->links[4];
    // The search recomputes whether links can be passed but leaves the air bit as set here, so the
    // ground unit may now go west (2) and down (5).
    west->SetFlags(west->GetFlags() & ~abstractModel::kLinkAir);
    EXPECT_EQ(Path(1, 1, 0, 0, 0, 0), (Steps{5, 10}));
}

TEST_F(PathTest, AnAddedLevelIsSearchedWithItsOwnTypes) {
    Build(2, 1, 1);
    CPathFinder& finder = Finder();
    abstractModel::AddModelLevel();
    const std::vector<int> costs = {0, 2, 3, 2, 3, 5, 4, 6, 1};
    EXPECT_EQ(Path(0, 0, 0, 1, 1, 0, kCosts, true), Steps{}); // types 6 and 8 are not in the table
    // Up costs 1 (type 8) and along costs 3 (type 4). The finder was made before the level was
    // added and must still reach it.
    EXPECT_EQ(Path(0, 0, 0, 1, 1, 0, costs, true), (Steps{9, 1}));
    EXPECT_EQ(finder.GetCostTo(1, 1, 0), 4);
}

TEST_F(PathTest, NoCostTableChangesNothing) {
    Build(2, 1, 1);
    Finder().PreComputeCost(0, 0, 0, false, false, 0, &kCosts);
    // Had this call searched from (1, 0, 0), the path there would be empty; the earlier result has
    // to stay.
    Finder().PreComputeCost(1, 0, 0, false, false, 0, nullptr);
    EXPECT_EQ(Finder().GetPath(1, 0, 0), Steps{1});
}

TEST_F(PathTest, BeforeAnySearchNothingIsReached) {
    Build(2, 1, 1);
    // Without a cost table the answer is 0, not kUnreached, so a cost of 0 does not prove that a
    // field was reached.
    EXPECT_EQ(Finder().GetCostTo(1, 0, 0), 0);
    EXPECT_EQ(Finder().GetPath(1, 0, 0), Steps{});
}

TEST_F(PathTest, TheFinderForgetsADeletedGrid) {
    Build(2, 1, 1);
    CPathFinder& finder = Finder();
    EXPECT_EQ(finder.GetModel(), g_model);
    abstractModel::DeleteModel();
    EXPECT_EQ(finder.GetModel(), nullptr);
    Build(2, 1, 1);
    // Building again does not attach the old finder; a new one is needed.
    EXPECT_EQ(finder.GetModel(), nullptr);
}

} // namespace
