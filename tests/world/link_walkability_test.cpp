/*
 * Checks how the flags of the links between fields are worked out from the fields around them. The
 * table sets up a small grid, changes a few fields, updates one field and compares one link. The
 * later tests cover what the table can't: results that depend on the order of updates, bits an
 * update must keep, and how far a neighbour update reaches. In the link flags 1 means passable, 2
 * marks an air link and 4 is kLinkWide.
 */
#include "world_fixture.h"

using namespace worldtest;
using abstractModel::kLinkDown;
using abstractModel::kLinkUp;
using abstractModel::UpdateFieldLinks;

namespace {

struct FieldFlags {
    int x, level, z, flags;
};

struct LinkCase {
    const char* what;
    int sizeX, levels, sizeZ;
    std::vector<FieldFlags> fields;
    int x, level, z, direction;
    int expectedFlags;
};

// One field's link after one update, on grids that are open but for the fields listed.
TEST_F(GridTest, LinkBitsFollowTheFieldsAround) {
    // Wide means a 2 by 2 square with the field at its low x and z corner. Going +x from (1, 0, 1)
    // it enters (3, 0, 1) and (3, 0, 2), so blocking (3, 0, 2) leaves 1 instead of 5. A field with
    // 0x80 on an upper level can still be entered by the plain step if the field below is
    // walkable, but the wide step refuses it. The 2 in the upper rows was there before the update.
    const LinkCase cases[] = {
        {"ground floor ignores the floor bit", 3, 1, 3, {{2, 0, 1, 0x81}}, 1, 0, 1, 0, 1},
        {"into an unwalkable field", 3, 1, 3, {{2, 0, 1, 0}}, 1, 0, 1, 0, 0},
        {"upper floor without floor, walkable below", 3, 2, 3, {{2, 1, 1, 0x81}}, 1, 1, 1, 0, 3},
        {"upper floor without floor, blocked below", 3, 2, 3, {{2, 1, 1, 0x81}, {2, 0, 1, 0}}, 1, 1, 1, 0, 2},
        {"diagonal needs both corners", 3, 1, 3, {{2, 0, 1, 0}}, 1, 0, 1, 7, 0},
        {"diagonal with both corners", 4, 1, 4, {}, 1, 0, 1, 7, 5},
        {"corner floor bit is not looked at", 3, 2, 3, {{2, 1, 1, 0x81}, {2, 0, 1, 0}}, 1, 1, 1, 7, 3},
        {"wide step would leave the grid", 4, 1, 4, {}, 2, 0, 1, 0, 1},
        {"wide diagonal would leave the grid", 4, 1, 4, {}, 2, 0, 1, 1, 1},
        {"wide diagonal +x+z would leave the grid", 4, 1, 4, {}, 2, 0, 1, 7, 1},
        {"wide step -z inside", 4, 1, 4, {}, 2, 0, 1, 2, 5},
        {"wide step -x inside", 4, 1, 4, {}, 2, 0, 1, 4, 5},
        {"wide step +z inside", 4, 1, 4, {}, 2, 0, 1, 6, 5},
        {"wide step into a cell without floor", 4, 2, 4, {{3, 1, 1, 0x81}}, 1, 1, 1, 0, 3},
        {"wide step into a blocked cell", 4, 1, 4, {{3, 0, 2, 0}}, 1, 0, 1, 0, 1},
        {"wide ignores the link's own passability", 4, 1, 4, {{1, 0, 1, 0}}, 0, 0, 1, 0, 4},
        {"up into a walkable field", 3, 2, 3, {}, 1, 0, 1, kLinkUp, 7},
        {"up into a blocked field", 3, 2, 3, {{1, 1, 1, 0}}, 1, 0, 1, kLinkUp, 2},
        {"wide up needs the four fields above", 3, 2, 3, {{2, 1, 2, 0}}, 1, 0, 1, kLinkUp, 3},
        {"down into a walkable field", 3, 2, 3, {}, 1, 1, 1, kLinkDown, 7},
        {"down into a blocked field", 3, 2, 3, {{1, 0, 1, 0}}, 1, 1, 1, kLinkDown, 2},
        {"vertical wide never in the last column", 3, 2, 3, {}, 2, 0, 1, kLinkUp, 3},
        {"vertical wide never in the last row", 3, 2, 3, {}, 1, 1, 2, kLinkDown, 3},
        {"the field's own flags are not read", 3, 1, 3, {{1, 0, 1, 0}}, 1, 0, 1, 0, 1},
    };
    for (const LinkCase& c : cases) {
        Build(c.sizeX, c.levels, c.sizeZ);
        for (const FieldFlags& f : c.fields)
            F(f.x, f.level, f.z)->SetFlags(f.flags);
        // Bit 2 set beforehand shows that the update clears it where it does not hold.
        abstractModel::CLink* link = F(c.x, c.level, c.z)->links[c.direction];
        // This has to come after Build, which makes new links, and before the update under test.
        link->SetFlags(link->GetFlags() | abstractModel::kLinkWide);
        UpdateFieldLinks(c.x, c.level, c.z);
        EXPECT_EQ(LinkFlags(c.x, c.level, c.z, c.direction), c.expectedFlags) << c.what;
    }
}

TEST_F(GridTest, VerticalWideReadsTheOtherUpLinksAsTheyStand) {
    Build(3, 2, 3);
    // (2, 0, 1) has the square's up link that is not passable until it is updated itself.
    F(2, 0, 1)->links[kLinkUp]->SetFlags(2);
    // The wide bit also needs the up links of the square's other fields to be passable, and these
    // are read, not recomputed. The result is 3 until (2, 0, 1) has been updated, then 7.
    UpdateFieldLinks(1, 0, 1);
    EXPECT_EQ(LinkFlags(1, 0, 1, kLinkUp), 3);
    UpdateFieldLinks(2, 0, 1);
    UpdateFieldLinks(1, 0, 1);
    EXPECT_EQ(LinkFlags(1, 0, 1, kLinkUp), 7);
}

TEST_F(GridTest, AirAndHigherLinkBitsSurviveAnUpdate) {
    Build(3, 2, 3);
    F(1, 1, 1)->links[0]->SetFlags(0x7ffffff8 | 2);
    F(1, 0, 1)->links[0]->SetFlags(0x100);
    // In a grid three fields wide the step +x from x = 1 has no room for the square, so bit 4
    // stays off and the update adds only bit 1.
    UpdateFieldLinks(1, 1, 1);
    UpdateFieldLinks(1, 0, 1);
    EXPECT_EQ(LinkFlags(1, 1, 1, 0), 0x7ffffff8 | 2 | 1);
    EXPECT_EQ(LinkFlags(1, 0, 1, 0), 0x100 | 1);
}

TEST_F(GridTest, NeighbourUpdateReachesTheTargetsOfTheFieldsLinks) {
    Build(5, 1, 5);
    abstractModel::UpdateAllFieldLinks();
    F(2, 0, 2)->SetFlags(0);
    UpdateFieldLinks(2, 0, 2);
    EXPECT_EQ(LinkFlags(1, 0, 2, 0), 5); // the neighbour's link into it is unchanged
    abstractModel::UpdateFieldAndNeighbourLinks(2, 0, 2);
    EXPECT_EQ(LinkFlags(1, 0, 2, 0), 4); // the wide step over it enters other cells
    // Direction 5 leads to -x and +z, so this link enters the blocked (2, 0, 2) both as its target
    // and as part of the wide square; both bits go.
    EXPECT_EQ(LinkFlags(3, 0, 1, 5), 0);
    // Two steps away, the wide step of (0, 0, 2) into (2, 0, 2) is not recomputed.
    EXPECT_EQ(LinkFlags(0, 0, 2, 0), 5);
    // The square enters (2, 0, 2) and (2, 0, 3), so bit 4 falls once the field is updated itself,
    // while the target (1, 0, 2) stays open. After a change, wide bits two steps away need their
    // own update.
    UpdateFieldLinks(0, 0, 2);
    EXPECT_EQ(LinkFlags(0, 0, 2, 0), 1);
}

} // namespace
