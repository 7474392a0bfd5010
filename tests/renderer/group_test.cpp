/*
 * Tests the render groups that CSceneMembership holds: filing, sorting, culling, drawing order and
 * the deletion of objects, along with its list of lights. TestObject stands in for scene objects
 * and writes each draw to a shared DrawLog, while RecordingVolumes adds the shadow step to the
 * same log. Each GroupTest builds a new scene on the shared renderer. Results are read from the
 * log, the back buffer, the groups' members and the console's lines. Objects filed in a group go
 * with the scene, except X-file frames, which the fixture keeps.
 */
#include "group_objects.h"
#include "renderer_fixture.h"
#include "support/log_lines.h"

#include "renderer/fog_of_war.h"
#include "renderer/group_tree.h"
#include "renderer/light.h"
#include "renderer/render_group_kinds.h"
#include "renderer/scene_membership.h"

#include <algorithm>

using qaxtest::CountLogged;
using qaxtest::Logged;

namespace gfx = plat::gfx;
using namespace graphic;
using plat::math::Vector3;

namespace {

// Logs captured from the console.
struct ConsoleCapture {
    ConsoleCapture() {
        // An existing console is used as it is. Only one made here is deleted, and g_console is
        // cleared before that.
        if (!g_console)
            g_console = owned = new CConsole();
    }
    ~ConsoleCapture() {
        if (owned) {
            g_console = nullptr;
            delete owned;
        }
    }
    CConsole* owned = nullptr;
};

} // namespace

class GroupTest : public RendererSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        TestObject::log = &drawLog;
        // The renderer's own manager comes back after the test.
        rendererVolumes = graphic::g_volumeManager;
        // The shadow step now writes to the log instead of drawing, which shows its place among
        // the groups.
        graphic::g_volumeManager = &volumes;
        scene = std::make_unique<CSceneMembership>();
        scene->SetDevice(graphic->GetDevice());
        // The renderer outlives the test, so a sort direction set by an earlier one is cleared
        // here.
        graphic->SetSortDirection({0, 0, 0});
        // Puts the point (5, 0, 5) in view for the culling tests. UpdateFrustum has to follow so
        // that the new target takes effect.
        graphic->SetCameraTarget(5, 0, 5);
        graphic->UpdateFrustum();
    }
    void TearDown() override {
        // The scene goes first because its groups still point to the objects in frames.
        scene.reset();
        frames.clear();
        // The recording manager and the log are members of the fixture, so the global pointers
        // must let go of them before it is destroyed.
        graphic::g_volumeManager = rendererVolumes;
        TestObject::log = nullptr;
    }

    TestObject* Make(const char* name, Vector3 p, int type = 1) { return new TestObject(name, p, type); }

    // Draws the scene on a black back buffer.
    void DrawScene() {
        gfx::Device* d = graphic->GetDevice();
        d->BeginScene();
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        d->SetRenderState(gfx::RS_LIGHTING, 0);
        // With the depth test off, a later rectangle covers an earlier one. TestObject draws at
        // the same depth of 0.5 throughout, so only the order of drawing decides the pixel.
        d->SetRenderState(gfx::RS_ZENABLE, 0);
        scene->RenderScene(true, graphic->GetCameraEye(), graphic->GetCameraLookAt());
        d->EndScene();
    }

    // Declared before volumes, which keeps a reference to it, so it is created first and destroyed
    // last.
    DrawLog drawLog;
    RecordingVolumes volumes{drawLog};
    graphic::CVolumeManager* rendererVolumes = nullptr;
    std::unique_ptr<CSceneMembership> scene;
    // X-file frames belong to their X-file objects, not to the groups.
    std::vector<std::unique_ptr<TestObject>> frames;
    // Created with the fixture, before SetUp runs, so a console exists by the time the scene is
    // built.
    ConsoleCapture console;
};

TEST(GroupIds, ValidateMapsUnknownNumbersToNone) {
    // Pairs of input and expected result. 5 and 7 stay, while the gap at 6 and the numbers just
    // outside the range, 0 and 11, give 0.
    const std::pair<int, int> cases[] = {{1, 1}, {5, 5}, {6, 0}, {7, 7}, {10, 10}, {11, 0}, {0, 0}, {-3, 0}};
    for (auto [in, out] : cases)
        EXPECT_EQ(ValidateGroupId(in), out) << in;
}

TEST_F(GroupTest, GroupsDrawInTheirOrderAndTheLastOneCoversTheRest) {
    // One object per group, all on the same screen rectangle; the game cursor is drawn last.
    const std::pair<int, const char*> filed[] = {{GROUP_GAME_CURSORS, "cursor"},
                                                 {GROUP_AFTER_FOG_A, "afterFogA"},
                                                 {GROUP_AFTER_FOG, "afterFog"},
                                                 {GROUP_PARTICLES, "particles"},
                                                 {GROUP_ALPHA_XFILE_PARTS, "xparts"},
                                                 {GROUP_ALPHA, "alpha"},
                                                 {GROUP_DECALS, "decal"},
                                                 {GROUP_TREE, "tree"}};
    // Each object gets its own colour: the cursor 0x100000, the next 0x201010 and so on, so the
    // pixel tells which one was drawn last.
    std::uint32_t color = 0xff100000u;
    for (auto [id, name] : filed) {
        // The alpha parts group expects objects of the X-file frame type.
        TestObject* o = Make(name, {5, 0, 5}, id == GROUP_ALPHA_XFILE_PARTS ? OBJECT_XFILE_FRAME : 1);
        o->color = color;
        color += 0x00101010u;
        std::copy_n(std::begin({10, 10, 40, 40}), 4, o->rect);
        if (id == GROUP_ALPHA_XFILE_PARTS)
            frames.emplace_back(o);
        if (id == GROUP_GAME_CURSORS)
            o->m_inView = true; // never culled: nothing updates it
        ASSERT_EQ(scene->AddObjectToGroup(id, o), 0);
    }
    DrawScene();
    // The objects were filed in another order, so this sequence comes from the groups themselves.
    // The shadows entry is written by RecordingVolumes, between the tree and the decals.
    const std::vector<std::string> expected = {"tree",      "shadows",  "decal",     "alpha", "xparts",
                                               "particles", "afterFog", "afterFogA", "cursor"};
    EXPECT_EQ(drawLog.drawn, expected);
    EXPECT_EQ(Pixel(20, 20) & 0xffffffu, 0x100000u);
    // The rectangles span 10 to 50, so this pixel keeps the black of the clear.
    EXPECT_EQ(Pixel(100, 100) & 0xffffffu, 0u);
    // The after-fog groups suspended the fog for the rest of the frame.
    ASSERT_TRUE(g_fogOfWar == nullptr || !g_fogOfWar->GetFogOfWarFlag());
}

TEST_F(GroupTest, AlphaObjectsAreDrawnBackToFront) {
    // Sorted along the view direction: the far blue one first, then the near red one over it.
    TestObject* nearRed = Make("near", graphic->GetCameraEye() + graphic->GetViewDirection() * 2.0f);
    TestObject* farBlue = Make("far", graphic->GetCameraEye() + graphic->GetViewDirection() * 8.0f);
    // An alpha of 0x80 is 128 / 255, about one half, so both objects leave a trace in the pixel.
    nearRed->color = 0x80ff0000u;
    farBlue->color = 0x800000ffu;
    // The near object is filed first, so the expected order can't come from filing alone.
    for (TestObject* o : {nearRed, farBlue}) {
        std::copy_n(std::begin({0, 0, 50, 50}), 4, o->rect);
        ASSERT_EQ(scene->AddObjectToGroup(GROUP_ALPHA, o), 0);
    }
    DrawScene();
    const std::vector<std::string> order = {"far", "near"};
    std::vector<std::string> drawn(drawLog.drawn);
    // Drops the shadows entry, which is logged in each scene.
    drawn.erase(std::remove_if(drawn.begin(), drawn.end(), [](auto& n) { return n != "far" && n != "near"; }),
                drawn.end());
    EXPECT_EQ(drawn, order);
    const std::uint32_t p = Pixel(25, 25);
    const int red = (p >> 16) & 0xff, blue = p & 0xff;
    // Blue over black gives 255 * 0.5 = 128. Red drawn over it adds 128 and halves the blue to 64.
    // The opposite order would swap the two values.
    EXPECT_NEAR(red, 128, 3);
    EXPECT_NEAR(blue, 64, 3);
}

TEST_F(GroupTest, TreeCullsCellsOutsideTheView) {
    TestObject* seen = Make("seen", {5, 0, 5});
    // Far from the camera target at (5, 0, 5), in a cell outside the view. Both objects use the
    // same screen rectangle, so position in the world is what tells them apart.
    TestObject* hidden = Make("hidden", {80, 0, 80});
    std::copy_n(std::begin({0, 0, 20, 20}), 4, seen->rect);
    seen->color = 0xff00ff00u;
    hidden->color = 0xffff0000u;
    std::copy_n(std::begin({0, 0, 20, 20}), 4, hidden->rect);
    ASSERT_EQ(scene->AddObjectToGroup(GROUP_TREE, seen), 0);
    ASSERT_EQ(scene->AddObjectToGroup(GROUP_TREE, hidden), 0);
    DrawScene();
    EXPECT_EQ(std::count(drawLog.drawn.begin(), drawLog.drawn.end(), "seen"), 1);
    EXPECT_EQ(std::count(drawLog.drawn.begin(), drawLog.drawn.end(), "hidden"), 0);
    EXPECT_EQ(Pixel(10, 10) & 0xffffffu, 0x00ff00u);
    CGroupTree* tree = scene->GetTree();
    CGroupBase* far = tree->GetCell(tree->GetCellIndex({80, 0, 80}));
    ASSERT_NE(far, nullptr);
    // The cell itself is marked as out of view, not just the object in it.
    EXPECT_FALSE(far->m_inView);
}

TEST_F(GroupTest, TreeFilesByCellAndHandsMovedObjectsOn) {
    CGroupTree* tree = scene->GetTree();
    // A grid of 6 by 6 cells makes 36, and cell 0 is one more. An x of 90 lies outside the grid
    // and maps to cell 0, while the origin is in cell 1.
    EXPECT_EQ(tree->GetCellCount(), 37);
    EXPECT_EQ(tree->GetCellIndex({90, 0, 0}), 0);
    EXPECT_EQ(tree->GetCellIndex({0, 0, 0}), 1);
    // Works out to 1 * 6 + 2 + 1 = 9. The last 1 steps over cell 0.
    EXPECT_EQ(tree->GetCellIndex({16, 0, 31}), (1 * 1 + 0) * 6 + 2 + 1);

    TestObject* o = Make("o", {1, 1, 1});
    ASSERT_EQ(scene->AddObjectToGroup(GROUP_TREE, o), 0);
    CGroupBase* first = tree->GetCell(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetMembers().size(), 1u);
    // Moving into another cell: the cell hands it back to the tree, which files it anew.
    o->MoveTo({20, 1, 1});
    // True reports that the object was handed on. Afterwards the old cell is empty and the object
    // lists one group, the new cell.
    EXPECT_TRUE(first->UpdateObjectBounds(o));
    const std::uint16_t next = tree->GetCellIndex({20, 1, 1});
    ASSERT_NE(tree->GetCell(next), nullptr);
    EXPECT_TRUE(first->GetMembers().empty());
    ASSERT_EQ(o->GetGroups().size(), 1u);
    EXPECT_EQ(o->GetGroups()[0], tree->GetCell(next));

    // A position in a cell without a group holds nothing.
    TestObject stray("stray", {50, 1, 50});
    // The object was not filed anywhere, so the tree reports kGroupNotMember.
    EXPECT_EQ(tree->RemoveObject(&stray), kGroupNotMember);
}

TEST_F(GroupTest, AddAndRemoveResultsAndLines) {
    CGroupBase* alpha = scene->GetGroup(GROUP_ALPHA);
    TestObject* a = Make("a", {0, 0, 1});
    TestObject* b = Make("b", {0, 0, 2});
    EXPECT_EQ(alpha->AddObject(nullptr, nullptr, nullptr), kGroupBadMember);
    EXPECT_TRUE(Logged("CGroupBase::AddObject - trying to add non existing object"));
    ASSERT_EQ(alpha->AddObject(a, nullptr, nullptr), 0);
    // The second argument names the member to insert after, the third the one to insert before.
    // Giving both is refused even when they are the same object.
    EXPECT_EQ(alpha->AddObject(b, a, a), kGroupBothNeighbours);
    EXPECT_TRUE(Logged("graphic::CGroupBase::AddObject - trying to add object before and after something"));
    TestObject unknown("u", {});
    // A neighbour that is not in the group is an error, and b stays out of it.
    EXPECT_EQ(alpha->AddObject(b, &unknown, nullptr), kGroupBadMember);
    EXPECT_TRUE(Logged("CGroupBase::AddObject - trying to ad after unknown object"));
    EXPECT_EQ(alpha->AddObject(b, nullptr, &unknown), kGroupBadMember);
    EXPECT_TRUE(Logged("CGroupBase::AddObject - trying to add before unknown object"));
    ASSERT_EQ(alpha->AddObject(b, nullptr, a), 0);
    // Insertion before a puts b at the front, although b was added later.
    EXPECT_EQ(alpha->GetMembers()[0], b);

    // Moved since the last sort: the binary search misses, the warning is logged, removal works.
    graphic->SetSortDirection({0, 0, 1});
    // Along z the keys are 2 for b and 1 for a, so a comes last. The move below raises its key to
    // 50, and a search by that key looks near the front and misses it.
    alpha->PrepareSort(true);
    a->MoveTo({0, 0, 50});
    EXPECT_EQ(alpha->RemoveObject(a), 0);
    EXPECT_TRUE(Logged("WARNIG: Can't delete object from sorted group."));
    // The first removal took a out of the group, so the test now has to delete it. The object b is
    // still filed and goes with the scene.
    EXPECT_EQ(alpha->RemoveObject(a), kGroupNotMember);
    delete a;
}

TEST_F(GroupTest, SortOrdersByFallingKeyThenRisingAddress) {
    CGroupBase* alpha = scene->GetGroup(GROUP_ALPHA);
    graphic->SetSortDirection({1, 0, 0});
    // Counted before and compared at the end, because the lines of earlier tests may still be in
    // the log.
    const int warnings = CountLogged("WARNIG");
    std::vector<TestObject*> objects;
    // With the direction (1, 0, 0) the key is x. The three objects at 3 have equal keys and test
    // the order by address.
    const float xs[] = {1, 3, 3, 2, 3, 0};
    for (float x : xs) {
        objects.push_back(Make("o", {x, 0, 0}));
        alpha->AddObject(objects.back(), nullptr, nullptr);
    }
    alpha->PrepareSort(false);
    const auto& m = alpha->GetMembers();
    for (std::size_t i = 0; i + 1 < m.size(); ++i) {
        const float k0 = m[i]->GetPosition().x, k1 = m[i + 1]->GetPosition().x;
        // The address settles ties, so each member has one definite place and the binary search
        // can find that very object among equal keys.
        EXPECT_TRUE(k0 > k1 || (k0 == k1 && m[i] < m[i + 1])) << i;
    }
    // Every member is found by the binary search after sorting.
    for (TestObject* o : objects) {
        EXPECT_EQ(alpha->RemoveObject(o), 0);
        delete o;
    }
    // An unchanged count shows that no removal had to fall back from the binary search.
    EXPECT_EQ(CountLogged("WARNIG"), warnings);
}

TEST_F(GroupTest, BillboardProjectionModes) {
    CGroupBase* alpha = scene->GetGroup(GROUP_ALPHA);
    // Each case gives the object's type, its facing mode before, the mode passed in and the facing
    // mode expected. With mode 0 the result depends on the old value: 1 becomes 0 for both types,
    // and 3 becomes 2 for a multi-billboard but stays 3 for a plain one. With another mode the old
    // value is replaced: a plain billboard gets 2 for mode 2 and 1 for modes 1 and 3, and a
    // multi-billboard gets 3.
    struct Case {
        int type, facing, mode, expected;
    } cases[] = {{OBJECT_BILLBOARD, 1, 0, 0},       {OBJECT_BILLBOARD, 2, 0, 2},
                 {OBJECT_BILLBOARD, 3, 0, 3},       {OBJECT_BILLBOARD, 0, 1, 1},
                 {OBJECT_BILLBOARD, 3, 2, 2},       {OBJECT_BILLBOARD, 0, 3, 1},
                 {OBJECT_MULTI_BILLBOARD, 3, 0, 2}, {OBJECT_MULTI_BILLBOARD, 1, 0, 0},
                 {OBJECT_MULTI_BILLBOARD, 2, 1, 3}, {OBJECT_MULTI_BILLBOARD, 3, 7, 3}};
    for (const Case& c : cases) {
        TestObject* o = Make("b", {}, c.type);
        o->facing = c.facing;
        alpha->AddObject(o, nullptr, nullptr);
        const int facedBefore = drawLog.faced;
        // Called on the root, while the object is filed in the alpha group, so the call has to
        // travel down to the members.
        scene->GetRoot()->SetBillboardProjection(c.mode, {}, {0, 0, 1});
        EXPECT_EQ(o->facing, c.expected) << c.type << " " << c.facing << " " << c.mode;
        // The object is turned to the camera once in each case, even when its facing mode stays
        // the same.
        EXPECT_EQ(drawLog.faced, facedBefore + 1);
        // Taken out again so that the next case finds only its own object.
        alpha->RemoveObject(o);
        delete o;
    }
}

TEST_F(GroupTest, MembershipDispatchAndDeletion) {
    TestObject* loose = Make("loose", {});
    // Group 0 stands for no group: the call succeeds, files nothing and logs nothing.
    EXPECT_EQ(scene->AddObjectToGroup(0, loose), 0);
    EXPECT_FALSE(Logged("program should not get to this place"));
    // The unknown number 6 also returns 0 without filing the object, but it logs a line. The check
    // that the line is absent therefore has to come before this call.
    EXPECT_EQ(scene->AddObjectToGroup(6, loose), 0);
    EXPECT_TRUE(
        Logged("CGraphic::AddObjectToGroup - program should not get to this place - you are trying to "
               "add object to group that is not handeled - someone forgot to write some lines here!"));
    EXPECT_TRUE(loose->GetGroups().empty());
    const int destroyed = TestObject::destroyed;
    EXPECT_EQ(scene->DeleteGrObject(loose), kObjectInNoGroup);
    EXPECT_TRUE(Logged("CGraphic::DeleteGrObject - object was not found in groups, so it was not deleted"));
    // An object in no group is not destroyed by DeleteGrObject, so the test still owns it and
    // deletes it below.
    EXPECT_EQ(TestObject::destroyed, destroyed);
    delete loose;

    TestObject* filed = Make("filed", {2, 0, 2});
    ASSERT_EQ(scene->AddObjectToGroup(GROUP_TREE, filed), 0);
    EXPECT_EQ(scene->DeleteGrObject(filed), 0);
    // One was deleted by the test and one by the scene, since DeleteGrObject destroys an object it
    // finds in a group.
    EXPECT_EQ(TestObject::destroyed, destroyed + 2);

    // Depth-test switches set the negated flag.
    scene->SetAlphaGroupZBuffer(false);
    // SetAlphaGroupZBuffer takes whether the depth test is on, while the group stores whether it
    // is off, so false here reads back as true.
    EXPECT_TRUE(static_cast<CGroupAlpha*>(scene->GetGroup(GROUP_ALPHA))->IsDepthTestOff());
    scene->SetAfterFogAGroupZBuffer(true);
    EXPECT_FALSE(static_cast<CGroupAlpha*>(scene->GetGroup(GROUP_AFTER_FOG_A))->IsDepthTestOff());

    // Objects still filed at teardown go with their groups.
    scene->AddObjectToGroup(GROUP_DECALS, Make("left", {}));
    scene.reset();
    EXPECT_EQ(TestObject::destroyed, destroyed + 3);
}

TEST_F(GroupTest, LightListLimitAndRenumbering) {
    std::vector<CLight*> lights;
    for (unsigned i = 0; i < kMaxLights; ++i) {
        CLight* l = scene->CreateLight();
        ASSERT_NE(l, nullptr);
        lights.push_back(l);
    }
    // The list is full at kMaxLights, and a further request gets null instead of a light.
    EXPECT_EQ(scene->CreateLight(), nullptr);
    EXPECT_EQ(scene->GetLightCount(), kMaxLights);
    EXPECT_EQ(scene->RemoveLight(lights[0]), 0);
    // The lights behind a removed one move up, so an index kept from before the removal may name
    // another light.
    EXPECT_EQ(lights[1]->GetIndex(), 0u);
    EXPECT_EQ(scene->GetLight(0), lights[1]);
    EXPECT_EQ(scene->GetLight(kMaxLights), nullptr);
    CLight other;
    other.SetRegistered(false);
    EXPECT_EQ(scene->RemoveLight(&other), kLightNotListed);
    // The rest go with the scene.
}

TEST_F(GroupTest, GroupBoxFollowsItsMembersWithInwardPlanes) {
    CGroupBase* afterFog = scene->GetGroup(GROUP_AFTER_FOG);
    TestObject* a = Make("a", {1, 1, 1});
    TestObject* b = Make("b", {4, 2, 3});
    afterFog->AddObject(a, nullptr, nullptr);
    afterFog->AddObject(b, nullptr, nullptr);
    afterFog->UpdateVisibility(nullptr);
    // TestObject's box reaches 0.5 to each side of its position. The members at (1, 1, 1) and (4,
    // 2, 3) give a group box from (0.5, 0.5, 0.5) to (4.5, 2.5, 3.5), whose centre is tested
    // below.
    EXPECT_EQ(afterFog->m_boxMin.x, 0.5f);
    EXPECT_EQ(afterFog->m_boxMax.z, 3.5f);
    const Vector3 centre{2.5f, 1.5f, 2};
    // A positive distance from the centre to each plane means that the normals point into the box.
    for (const plat::math::Plane& p : afterFog->m_planes)
        EXPECT_GT(plat::math::PlaneDotCoord(p, centre), 0.0f);
    // A removal leaves the box as large as it was: culling stays conservative, never wrong.
    afterFog->RemoveObject(b);
    delete b;
    // The position stays the same, but MoveTo sets the changed flag, so the update has a change to
    // handle.
    a->MoveTo({1, 1, 1});
    afterFog->UpdateObjectBounds(a);
    afterFog->UpdateVisibility(nullptr);
    // The remaining member alone would need only 1.5, but the edge stays at 4.5 from the removed
    // one.
    EXPECT_EQ(afterFog->m_boxMax.x, 4.5f);
}

TEST_F(GroupTest, MovedFramesForceTheAlphaPartsSort) {
    CGroupBase* parts = scene->GetGroup(GROUP_ALPHA_XFILE_PARTS);
    graphic->SetSortDirection({1, 0, 0});
    TestObject* near = Make("near", {1, 0, 0}, OBJECT_XFILE_FRAME);
    TestObject* far = Make("far", {5, 0, 0}, OBJECT_XFILE_FRAME);
    frames.emplace_back(near);
    frames.emplace_back(far);
    parts->AddObject(near, nullptr, nullptr);
    parts->AddObject(far, nullptr, nullptr);
    parts->PrepareSort(false);
    // The keys along x are 5 and 1, so the object at 5 leads although it was added second.
    ASSERT_EQ(parts->GetMembers()[0], far);
    // Same direction, no re-sort flag: only the moved flag makes it sort again.
    near->position = {9, 0, 0};
    parts->PrepareSort(false);
    // The position was written directly, without MoveTo or the moved flag, so the old order stands
    // even though the key is now 9.
    EXPECT_EQ(parts->GetMembers()[0], far);
    near->moved = true;
    parts->PrepareSort(false);
    EXPECT_EQ(parts->GetMembers()[0], near);
    // The sort clears the flag, so one move causes one extra sort.
    EXPECT_FALSE(near->moved);
    // Anything but a frame logs and sorts at the origin.
    TestObject other("other", {3, 0, 0});
    // The object stands at x 3, so a result of 0 shows that its own position was not used.
    EXPECT_EQ(static_cast<CGroupAlphaXFileParts*>(parts)->GetObjectPosition(&other).x, 0.0f);
    EXPECT_TRUE(Logged("CGroupAlphaXFileParts::GetObjectPosition - invalid object type found, expected "
                       "CGrObjectXFileFrame"));
}
