/*
 * Checks where a line traced through the cell grid stops, and in which cell. Trace turns a hit
 * into a short text, so a row of the first test needs just a function that places rects, two
 * points, two switches and the expected text. The loop builds a grid, lets the row place its rects
 * and then traces, in that order, because the rects go into the grid just built. The second test
 * puts the grid's own boundary rects in place of hand-made ones.
 */
#include "world_fixture.h"

using namespace worldtest;
using abstractModel::CVisibilityExplorer;
using abstractModel::GridPoint;
using abstractModel::kRectAcrossX;
using abstractModel::kRectAcrossZ;
using abstractModel::kRectFloor;

namespace {

// Rects marked kSight are met by traces with sight true, those marked kOther by traces with sight
// false.
constexpr int kSight = abstractModel::kRectBlocksSight;
constexpr int kOther = abstractModel::kRectBlocksOther;

class TraceTest : public GridTest {
protected:
    // "x,level,z" of the stopping point, with the field's coordinates, or "none".
    std::string Trace(const GridPoint& from, const GridPoint& through, bool sight = true,
                      const abstractModel::CAbstractObject* ignored = nullptr) {
        CVisibilityExplorer explorer(g_model);
        const auto hit = explorer.TraceLine(from, through, sight, ignored);
        if (!hit)
            return "none";
        char text[96];
        // Three significant digits hide float rounding, so the rows can state plain decimals such
        // as 1.25.
        std::snprintf(text, sizeof text, "%.3g,%.3g,%.3g in %d,%d,%d", hit->point.x, hit->point.y,
                      hit->point.z, hit->field->x, hit->field->level, hit->field->z);
        return text;
    }
};

TEST_F(TraceTest, StoppingPointsAndWhatCounts) {
    auto* owner = new CRecorder(&log, "owner");
    // The test holds its own reference while rects that name owner come and go with the grids.
    owner->addRef();
    const GridPoint start{0.5f, 0.5f, 0.5f};
    struct Case {
        const char* what;
        // The rows' lambdas capture nothing, which lets them convert to this pointer type; owner
        // therefore has to reach them as an argument.
        void (*rects)(abstractModel::CAbstractObject* owner);
        GridPoint from, through;
        bool sight;
        bool ignoreOwner;
        const char* stop;
    };
    // The second point gives a direction, not an end: with through at x = 1.5 the trace still
    // stops at the wall at x = 3.5. In the slanted row the direction is (1, 0, 4), so z = 3.5 is
    // reached after 0.75 of it, at x = 0.5 + 0.75 = 1.25. The row beside the rect misses because
    // the line crosses at 0.5, past the rect's edge at 0.4.
    const Case cases[] = {
        {"a wall on the way",
         [](auto*) { AddRect(3, 0, 0, kRectAcrossX, 0.5f, 15, kSight); },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         false,
         "3.5,0.5,0.5 in 3,0,0"},
        {"the wall beyond through",
         [](auto*) { AddRect(3, 0, 0, kRectAcrossX, 0.5f, 15, kSight); },
         start,
         {1.5f, 0.5f, 0.5f},
         true,
         false,
         "3.5,0.5,0.5 in 3,0,0"},
        {"a sight wall does not stop other traces",
         [](auto*) { AddRect(3, 0, 0, kRectAcrossX, 0.5f, 15, kSight); },
         start,
         {5.5f, 0.5f, 0.5f},
         false,
         false,
         "none"},
        {"other traces stop at their walls",
         [](auto*) { AddRect(2, 0, 0, kRectAcrossX, 0.25f, 15, kOther); },
         start,
         {5.5f, 0.5f, 0.5f},
         false,
         false,
         "2.25,0.5,0.5 in 2,0,0"},
        {"two halves in two cells",
         [](auto*) {
             AddRect(1, 0, 0, kRectAcrossX, 0.5f, 8, kSight);
             // Neither 8 stops the line alone, as the next row shows, but the two count together
             // along the way. The stop is therefore reported at the second rect, x = 2.5, not at
             // the first.
             AddRect(2, 0, 0, kRectAcrossX, 0.5f, 8, kSight);
         },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         false,
         "2.5,0.5,0.5 in 2,0,0"},
        {"one half alone",
         [](auto*) { AddRect(1, 0, 0, kRectAcrossX, 0.5f, 8, kSight); },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         false,
         "none"},
        {"behind the start",
         [](auto*) { AddRect(0, 0, 0, kRectAcrossX, 0.25f, 15, kSight); },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         false,
         "none"},
        {"going back it is in front",
         [](auto*) { AddRect(0, 0, 0, kRectAcrossX, 0.25f, 15, kSight); },
         {2.5f, 0.5f, 0.5f},
         {0.1f, 0.5f, 0.5f},
         true,
         false,
         "0.25,0.5,0.5 in 0,0,0"},
        {"the ignored owner's wall",
         [](auto* o) { AddRect(3, 0, 0, kRectAcrossX, 0.5f, 15, kSight, o); },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         true,
         "none"},
        {"another owner's wall",
         [](auto* o) { AddRect(3, 0, 0, kRectAcrossX, 0.5f, 15, kSight, o); },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         false,
         "3.5,0.5,0.5 in 3,0,0"},
        {"beside the rect",
         [](auto*) { AddRect(3, 0, 0, kRectAcrossX, 0.5f, 15, kSight, nullptr, 0, 0, 0.4f, 1); },
         start,
         {5.5f, 0.5f, 0.5f},
         true,
         false,
         "none"},
        {"a floor from above",
         [](auto*) { AddRect(0, 0, 0, kRectFloor, 0.5f, 15, kSight); },
         {0.5f, 1.5f, 0.5f},
         {0.5f, 1.2f, 0.5f},
         true,
         false,
         "0.5,0.5,0.5 in 0,0,0"},
        {"a z wall at a slant",
         [](auto*) { AddRect(1, 0, 3, kRectAcrossZ, 0.5f, 15, kSight); },
         start,
         {1.5f, 0.5f, 4.5f},
         true,
         false,
         "1.25,0.5,3.5 in 1,0,3"},
        // Through the corners both axes step at once: the walls beside the diagonal are not met.
        {"along a diagonal",
         [](auto*) {
             // The line runs along x = z and leaves cell (0, 0, 0) exactly at the corner (1, 1).
             // It enters (1, 0, 1) directly, so this rect's cell and the next one's are not
             // visited, and only the third rect stops it.
             AddRect(1, 0, 0, kRectAcrossZ, 1.0f, 15, kSight);
             AddRect(0, 0, 1, kRectAcrossX, 1.0f, 15, kSight);
             AddRect(2, 0, 2, kRectAcrossX, 0.5f, 15, kSight);
         },
         start,
         {3.5f, 0.5f, 3.5f},
         true,
         false,
         "2.5,0.5,2.5 in 2,0,2"},
        {"start equals through", [](auto*) { AddRect(0, 0, 0, kRectAcrossX, 0.75f, 15, kSight); }, start,
         start, true, false, "none"},
        {"a start outside the grid",
         [](auto*) { AddRect(0, 0, 0, kRectAcrossX, 0.75f, 15, kSight); },
         {-0.5f, 0.5f, 0.5f},
         start,
         true,
         false,
         "none"},
    };
    for (const Case& c : cases) {
        // A new grid for each row keeps earlier walls out; a leftover half would spoil the row
        // that expects one half to stop nothing.
        Build(6, 2, 6);
        c.rects(owner);
        EXPECT_EQ(Trace(c.from, c.through, c.sight, c.ignoreOwner ? owner : nullptr), c.stop) << c.what;
    }
    // The grid goes before owner, since rects in a grid can refer to it.
    abstractModel::DeleteModel();
    owner->release();
    delete owner;
}

// The grid's own boundary has no owner; a trace that ignores no owner still stops there.
TEST_F(TraceTest, TheGridBoundaryStopsEveryTrace) {
    // The far planes lie at x = 4, z = 3 and y = 2. A hit on one is reported in the last cell
    // inside, so x = 4 belongs to cell 3.
    Build(4, 2, 3);
    abstractModel::CRectBuilder(g_model).AddGridBoundaryRects(0);
    EXPECT_EQ(Trace({0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}), "4,0.5,0.5 in 3,0,0");
    EXPECT_EQ(Trace({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.0f}, false), "0.5,0.5,3 in 0,0,2");
    EXPECT_EQ(Trace({2.5f, 1.5f, 1.5f}, {2.5f, 1.7f, 1.5f}), "2.5,2,1.5 in 2,1,1");
    CVisibilityExplorer explorer(g_model);
    const auto hit = explorer.TraceLine({1.5f, 0.5f, 1.5f}, {1.5f, 0.0f, 1.5f}, true, nullptr);
    // Ends the test here if nothing was hit, before hit is dereferenced below.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->rect->flags, 1 | 15 << 8 | 0x10 | 0x20);
}

} // namespace
