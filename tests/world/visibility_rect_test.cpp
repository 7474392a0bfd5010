/*
 * Checks how visibility rects pack their settings into flags, and how a field's rect container
 * turns the rects it holds into openness values from 1 (clear) down to 0 (closed). The first test
 * works on bare rects. The others build a small grid, put rects into its fields and read the
 * container's lists and open values back, both after adding and after an owner's rects are taken
 * away. The grid is global state, so each of them builds its own.
 */
#include "world_fixture.h"

using namespace worldtest;
using abstractModel::CVisibilityRect;
using abstractModel::CVisibilityRects;
using abstractModel::kRectAcrossX;
using abstractModel::kRectAcrossZ;
using abstractModel::kRectFloor;

namespace {

// The fixture's AddRect constructs its rects with the bool settings false and ORs these bits in
// afterwards, so a test has to pass them as extra to get a rect that closes anything.
constexpr int kSight = abstractModel::kRectBlocksSight;
constexpr int kCounts = abstractModel::kRectCounts;

TEST(VisibilityRect, FlagsAreComposedAndTheOpacityClamped) {
    struct Case {
        int kind, opacity;
        bool tag, sight, other, counts, boundary;
        int flags;
    };
    // Opacity sits in the bits from 8 up and is held to 0..15: 20 is stored as 15, and -3 as 0,
    // which leaves only the kind. The fourth and fifth rows isolate sight as 0x10 and other as
    // 0x20.
    const Case cases[] = {
        {0, 20, false, false, false, false, false, 15 << 8},
        {1, -3, false, false, false, false, false, 1},
        {2, 8, true, true, true, true, true, 2 | 8 << 8 | 0x40 | 0x10 | 0x20 | 0x80 | 0x1000},
        {3, 14, false, true, false, false, false, 3 | 14 << 8 | 0x10},
        {5, 15, false, false, true, false, false, 5 | 15 << 8 | 0x20}, // the kind is not masked
    };
    for (const Case& c : cases) {
        const CVisibilityRect r(0, 0, 1, 1, 0, nullptr, c.kind, c.opacity, c.tag, c.sight, c.other, c.counts,
                                c.boundary);
        EXPECT_EQ(r.flags, c.flags) << c.kind << " " << c.opacity;
    }
    CVisibilityRect copy;
    copy.CopyFrom(CVisibilityRect(0.25f, 0.5f, 0.75f, 1, 0.5f, nullptr, 1, 9, false, true, false, true));
    // (0.75 - 0.25) * (1 - 0.5) = 0.25, all exact in binary, so plain equality will do.
    EXPECT_EQ(copy.Area(), 0.25f);
    EXPECT_EQ(copy.Opacity(), 9);
    EXPECT_EQ(copy.Kind(), 1);
}

class RectSetTest : public GridTest {};

TEST_F(RectSetTest, OpennessSumsCountedRectsAndCapsAtOne) {
    struct Case {
        const char* what;
        int kind, opacity, extra, copies;
        float open;
    };
    // A counted rect takes area * opacity / 15 off the openness of its kind. The translucent floor
    // covers half the cell at opacity 6, so 0.5 * 6 / 15 = 0.2 is lost and 0.8 stays. Three half
    // walls add up to 1.5, which is capped and gives 0 rather than -0.5.
    const Case cases[] = {
        {"half a wall", kRectAcrossX, 15, kSight | kCounts, 1, 0.5f},
        {"two halves", kRectAcrossX, 15, kSight | kCounts, 2, 0.0f},
        {"three halves, capped", kRectAcrossX, 15, kSight | kCounts, 3, 0.0f},
        {"opacity 0", kRectAcrossX, 0, kSight | kCounts, 1, 1.0f},
        {"not blocking sight", kRectAcrossX, 15, kCounts, 1, 1.0f},
        {"not counted", kRectAcrossX, 15, kSight, 1, 1.0f},
        {"a translucent half floor", kRectFloor, 6, kSight | kCounts, 1, 0.8f},
        {"half a z wall", kRectAcrossZ, 15, kSight | kCounts, 1, 0.5f},
    };
    for (const Case& c : cases) {
        // A new grid per row keeps the rects of one case out of the sums of the next.
        Build(1, 1, 1);
        CVisibilityRects* rects = nullptr;
        for (int i = 0; i < c.copies; ++i)
            rects = AddRect(0, 0, 0, c.kind, 0.5f, c.opacity, c.extra, nullptr, 0, 0, 1, 0.5f);
        // Indexed by kind below, so the order here has to follow the values of the kind constants.
        const float open[3] = {rects->openX, rects->openFloor, rects->openZ};
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_FLOAT_EQ(open[kind], kind == c.kind ? c.open : 1.0f) << c.what << " kind " << kind;
        // Holds for the floor row too: a floor rect closes the top of the field below, not of its
        // own field.
        EXPECT_EQ(rects->openTop, 1.0f) << c.what;
    }
}

TEST_F(RectSetTest, TheFloorOfALevelIsTheTopOfTheFieldBelow) {
    Build(2, 3, 1);
    auto* owner = new CRecorder(&log, "wall");
    owner->addRef();
    AddRect(0, 2, 0, kRectFloor, 0, 15, kSight | kCounts, owner);
    // The field below gets a container only to hold its closed top.
    ASSERT_NE(F(0, 1, 0)->visibilityRects, nullptr);
    EXPECT_EQ(F(0, 1, 0)->visibilityRects->openTop, 0.0f);
    EXPECT_EQ(F(0, 0, 0)->visibilityRects, nullptr);
    // Only floors reach down a level: a wall leaves the field below without a container.
    AddRect(1, 1, 0, kRectAcrossX, 0, 15, kSight, owner);
    EXPECT_EQ(F(1, 0, 0)->visibilityRects, nullptr);
    // This floor spans x from 0 to 0.5 only, so half of the top below stays open.
    AddRect(1, 2, 0, kRectFloor, 0, 15, kSight | kCounts, owner, 0, 0, 0.5f, 1);
    EXPECT_EQ(F(1, 1, 0)->visibilityRects->openTop, 0.5f);
    // Taking the owner's rects away opens everything again.
    F(0, 2, 0)->visibilityRects->RemoveRectsOf(owner);
    F(1, 2, 0)->visibilityRects->RemoveRectsOf(owner);
    EXPECT_EQ(F(0, 1, 0)->visibilityRects->openTop, 1.0f);
    EXPECT_EQ(F(1, 1, 0)->visibilityRects->openTop, 1.0f);
    EXPECT_EQ(F(0, 2, 0)->visibilityRects->openFloor, 1.0f);
    owner->release();
    delete owner;
}

TEST_F(RectSetTest, SetsKeepPlaneOrderWithEqualPlanesInInsertionOrderAndDropKindThree) {
    Build(1, 1, 1);
    CVisibilityRects* rects = F(0, 0, 0)->GetVisibilityRects();
    // The index doubles as the opacity, which lets the final order be read back. NAN compares
    // false with everything, yet has to end up last, even behind planes inserted after it.
    const float planes[] = {0.5f, 0.25f, 0.5f, NAN, 0.0f, 0.5f};
    for (int i = 0; i < 6; ++i) {
        auto r = std::make_unique<CVisibilityRect>(0, 0, 1, 1, planes[i], nullptr, kRectFloor, i, false, true,
                                                   false, false);
        rects->AddRect(std::move(r));
    }
    // Freed at once: the leak checker sees it go.
    rects->AddRect(std::make_unique<CVisibilityRect>(0, 0, 1, 1, 0, nullptr, 3, 15, false, true, true, true));
    std::vector<int> order;
    for (const auto& r : rects->floors)
        order.push_back(r->Opacity());
    EXPECT_EQ(order, (std::vector<int>{4, 1, 0, 2, 5, 3}));
    EXPECT_TRUE(rects->xWalls.empty());
    EXPECT_TRUE(rects->zWalls.empty());
}

TEST_F(RectSetTest, LeavingFieldsTakesTheOwnersRectsAlong) {
    Build(2, 1, 1);
    auto* a = new CRecorder(&log, "a");
    auto* b = new CRecorder(&log, "b");
    // The test holds its own reference because it still reads a after Unregister has taken it out
    // of both fields.
    a->addRef();
    F(0, 0, 0)->AddObject(a);
    F(1, 0, 0)->AddObject(a);
    F(0, 0, 0)->AddObject(b);
    AddRect(0, 0, 0, kRectAcrossX, 0.5f, 15, kSight | kCounts, a);
    AddRect(0, 0, 0, kRectAcrossZ, 0.5f, 15, kSight | kCounts, b);
    AddRect(1, 0, 0, kRectAcrossX, 0.5f, 15, kSight | kCounts, a);
    // Drops a's rects in both fields but keeps its membership of them. The rect of b in the shared
    // field has to survive, so openZ stays 0 there.
    a->UnregisterRects();
    EXPECT_EQ(a->GetFields().size(), 2u);
    EXPECT_TRUE(F(1, 0, 0)->visibilityRects->IsEmpty());
    EXPECT_EQ(F(0, 0, 0)->visibilityRects->openX, 1.0f);
    EXPECT_EQ(F(0, 0, 0)->visibilityRects->openZ, 0.0f);
    AddRect(1, 0, 0, kRectAcrossX, 0.5f, 15, kSight | kCounts, a);
    // Leaves the fields as well, and the rect added just before goes along with them.
    a->Unregister();
    EXPECT_TRUE(a->GetFields().empty());
    EXPECT_TRUE(F(1, 0, 0)->visibilityRects->IsEmpty());
    EXPECT_EQ(F(0, 0, 0)->visibilityRects->zWalls.size(), 1u);
    a->release();
    delete a;
}

} // namespace
