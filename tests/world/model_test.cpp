/*
 * Checks the grid model on small grids: which links a field gets, with which types and flags, what
 * an added level changes, and how fields hold, notify and let go of the objects on them. GridTest
 * supplies the grid through Build, its fields through F, and the log that CRecorder objects write
 * to. The link tests compare a field's whole set of links through one helper. The object tests
 * compare the log as an ordered list, so a notification in the wrong place fails just as a missing
 * one does.
 */
#include "world_fixture.h"

using namespace worldtest;
using abstractModel::kLinkDown;
using abstractModel::kLinkUp;

namespace {

struct LinkExpectation {
    int direction;
    int type;
    int flags;
};

// Expected links must be listed in ascending direction, up before down, because the directions
// found are gathered in index order and compared as a list.
void ExpectLinks(const CField* field, const std::vector<LinkExpectation>& expected) {
    std::vector<int> present;
    for (int d = 0; d < abstractModel::kLinkCount; ++d)
        if (field->links[d])
            present.push_back(d);
    std::vector<int> wanted;
    for (const LinkExpectation& e : expected)
        wanted.push_back(e.direction);
    // A mismatch leaves the helper here, before a missing link could be dereferenced below; the
    // calling test itself goes on.
    ASSERT_EQ(present, wanted) << "field " << field->x << "," << field->level << "," << field->z;
    for (const LinkExpectation& e : expected) {
        const abstractModel::CLink* link = field->links[e.direction];
        EXPECT_EQ(link->GetType(), e.type) << "direction " << e.direction;
        EXPECT_EQ(link->GetFlags(), e.flags) << "direction " << e.direction;
        EXPECT_EQ(link->owner, field);
    }
}

TEST_F(GridTest, ASingleFieldHasNoLinks) {
    Build(1, 1, 1);
    ExpectLinks(F(0, 0, 0), {});
    EXPECT_EQ(F(0, 0, 0)->GetFlags(), 1);
    EXPECT_EQ(F(0, 0, 0)->distance, abstractModel::kUnreached);
    EXPECT_EQ(F(0, 0, 0)->seenBy, 0u);
}

TEST_F(GridTest, FreshLinksByLevelAndDirection) {
    Build(3, 2, 3);
    // The centre of level 0: all eight horizontal links and the way up, which is an air link.
    ExpectLinks(F(1, 0, 1), {{0, 1, 1},
                             {1, 2, 1},
                             {2, 1, 1},
                             {3, 2, 1},
                             {4, 1, 1},
                             {5, 2, 1},
                             {6, 1, 1},
                             {7, 2, 1},
                             {kLinkUp, 5, 3}});
    // Level 1 has types of its own, 3 for straight and 4 for diagonal links against 1 and 2 below.
    // Its links also carry the air bit: 3 is passable (1) plus air (2).
    ExpectLinks(F(1, 1, 1), {{0, 3, 3},
                             {1, 4, 3},
                             {2, 3, 3},
                             {3, 4, 3},
                             {4, 3, 3},
                             {5, 4, 3},
                             {6, 3, 3},
                             {7, 4, 3},
                             {kLinkDown, 5, 3}});
    // Corners lose the links that would leave the grid.
    ExpectLinks(F(0, 0, 0), {{0, 1, 1}, {6, 1, 1}, {7, 2, 1}, {kLinkUp, 5, 3}});
    ExpectLinks(F(2, 1, 2), {{2, 3, 3}, {3, 4, 3}, {4, 3, 3}, {kLinkDown, 5, 3}});
    EXPECT_EQ(F(1, 0, 1)->links[0]->target, F(2, 0, 1));
    EXPECT_EQ(F(1, 0, 1)->links[1]->target, F(2, 0, 0));
    EXPECT_EQ(F(1, 0, 1)->links[kLinkUp]->target, F(1, 1, 1));
    EXPECT_EQ(F(1, 1, 1)->links[kLinkDown]->target, F(1, 0, 1));
    EXPECT_EQ(F(2, 1, 0)->x, 2);
    EXPECT_EQ(F(2, 1, 0)->level, 1);
}

TEST_F(GridTest, AnAddedLevelRetypesTheLevelBelow) {
    Build(2, 1, 1);
    abstractModel::AddModelLevel();
    ASSERT_EQ(g_model->levels, 2);
    // The former top keeps its flags and gains its way up; the types are the added level's.
    ExpectLinks(F(0, 0, 0), {{0, 4, 1}, {kLinkUp, 8, 3}});
    ExpectLinks(F(0, 1, 0), {{0, 4, 3}, {kLinkDown, 8, 3}});
    EXPECT_EQ(F(0, 0, 0)->links[kLinkUp]->target, F(0, 1, 0));
    abstractModel::AddModelLevel();
    // With x at 1 in a grid two wide, the one horizontal link is direction 4, towards x = 0.
    ExpectLinks(F(1, 0, 0), {{4, 4, 1}, {kLinkUp, 8, 3}});
    ExpectLinks(F(1, 1, 0), {{4, 4, 3}, {kLinkUp, 8, 3}, {kLinkDown, 8, 3}});
    ExpectLinks(F(1, 2, 0), {{4, 4, 3}, {kLinkDown, 8, 3}});
}

TEST_F(GridTest, NothingWithoutAGrid) {
    abstractModel::AddModelLevel();
    abstractModel::DeleteModel();
    EXPECT_EQ(g_model, nullptr);
}

TEST_F(GridTest, FloorObjectsGoFirstAndEachEntryHoldsAReference) {
    Build(1, 1, 1);
    auto* a = new CRecorder(&log, "a");
    auto* b = new CRecorder(&log, "b");
    auto* floor1 = new CRecorder(&log, "floor1", abstractModel::kObjectFloor);
    auto* floor2 = new CRecorder(&log, "floor2", abstractModel::kObjectFloor);
    CField* f = F(0, 0, 0);
    // 0x81 is walkable (1) plus the no-floor bit 0x80. The first floor object clears the latter,
    // which leaves 1.
    f->SetFlags(0x81);
    EXPECT_EQ(f->GetObjects(), nullptr);
    EXPECT_EQ(f->FindObjectByType(0), nullptr);
    EXPECT_FALSE(f->HasObject(a));
    f->AddObject(a);
    f->AddObject(b);
    f->AddObject(floor1);
    EXPECT_EQ(f->GetFlags(), 1);
    f->AddObject(floor2);
    f->AddObject(a); // twice: two entries, two references
    // Floor objects go to the front and others to the back, so the later floor2 stands before
    // floor1. The fields of a number one although the list names it twice.
    EXPECT_EQ(*f->GetObjects(), (std::vector<abstractModel::CAbstractObject*>{floor2, floor1, a, b, a}));
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(a->GetFields().size(), 1u);
    b->type = 7;
    EXPECT_EQ(f->FindObjectByType(7), b);

    f->RemoveObject(floor1);
    // Takes away one entry and one reference. It is the earlier entry that goes, since the final
    // log has b leaving before the remaining a.
    f->RemoveObject(a);
    EXPECT_EQ(f->GetFlags(), 1); // the no-floor bit is not restored
    EXPECT_EQ(log, (std::vector<std::string>{"floor1 leaves", "floor1 deleted", "a leaves"}));
    EXPECT_EQ(a->getRefCount(), 1);
    log.clear();
    // Deleting the grid detaches the rest in list order; each goes with its last reference.
    abstractModel::DeleteModel();
    EXPECT_EQ(log, (std::vector<std::string>{"floor2 leaves", "floor2 deleted", "b leaves", "b deleted",
                                             "a leaves", "a deleted"}));
}

TEST_F(GridTest, AnObjectHeldElsewhereOutlivesItsField) {
    Build(2, 1, 1);
    auto* a = new CRecorder(&log, "a");
    // Raises the count from 0 to 1. The two fields bring it to 3 and Unregister back to 1, so the
    // object is still there to be asked.
    a->addRef(); // the test's own reference
    F(0, 0, 0)->AddObject(a);
    F(1, 0, 0)->AddObject(a);
    EXPECT_EQ(a->GetFields().size(), 2u);
    a->Unregister();
    EXPECT_TRUE(a->GetFields().empty());
    EXPECT_FALSE(F(0, 0, 0)->HasObject(a));
    EXPECT_FALSE(F(1, 0, 0)->HasObject(a));
    EXPECT_TRUE(F(0, 0, 0)->GetObjects()->empty());
    EXPECT_EQ(a->getRefCount(), 1);
    a->Unregister(); // on no field: nothing
    // The count reaches 0 here, but release does not delete the object, so the test does.
    a->release();
    delete a;
    EXPECT_EQ(log, (std::vector<std::string>{"a leaves", "a leaves", "a deleted"}));
}

TEST_F(GridTest, ObjectsHearOfVisibilityAlwaysAndOfEnablingOnChange) {
    Build(1, 1, 1);
    CField* f = F(0, 0, 0);
    f->AddObject(new CRecorder(&log, "a"));
    f->AddObject(new CRecorder(&log, "b"));
    f->SetVisibility(1.0f);
    f->SetVisibility(0.5f);
    // The field is enabled from the start, so this call logs nothing, and neither does the
    // repeated SetEnabled(false).
    f->SetEnabled(true);
    f->SetEnabled(false);
    f->SetEnabled(false);
    EXPECT_EQ(f->GetVisibility(), 0.5f);
    EXPECT_FALSE(f->IsEnabled());
    EXPECT_EQ(log, (std::vector<std::string>{"a sees 1.0", "b sees 1.0", "a sees 0.5", "b sees 0.5", "a off",
                                             "b off"}));
}

TEST_F(GridTest, AnObjectDestroyedOnAFieldLeavesItsList) {
    Build(1, 1, 1);
    auto* a = new CRecorder(&log, "a");
    F(0, 0, 0)->AddObject(a);
    // The field still holds its reference at this point. The destructor has to take the entry out,
    // or a later DeleteModel would reach a freed object.
    delete a;
    EXPECT_TRUE(F(0, 0, 0)->GetObjects()->empty());
}

} // namespace
