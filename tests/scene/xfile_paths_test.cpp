/*
 * Builds small frame trees in memory and checks how an object finds, changes, picks and copies its
 * frames. Add places a frame under a parent or at the top level and gives it materials; QuadMesh
 * supplies geometry where a ray or a shadow needs it. The tests then call the object's path
 * functions and check the outcome on the frame pointers kept from building. Answers are checked
 * too: 0 for done and 26 for a path that reaches no frame, while Intersect answers 1 for a hit and
 * 0 for none.
 */
#include "scene_fixture.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;
using plat::math::Vector3;
namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;

namespace {

// The quad of the scene tests at depth z, as a mesh of its own.
mesh::Mesh* QuadMesh(float z) {
    mesh::Mesh* quad = nullptr;
    EXPECT_EQ(mesh::Mesh::CreateFVF(2, 4, mesh::MESH_MANAGED, kMeshVertexFvf, &quad), 0);
    const std::vector<MeshVertex> v = QuadVertices(1, z);
    void* data = nullptr;
    quad->LockVertexBuffer(0, &data);
    std::memcpy(data, v.data(), v.size() * sizeof(MeshVertex));
    quad->UnlockVertexBuffer();
    quad->LockIndexBuffer(0, &data);
    // Indices are two bytes each, so the byte count is twice the index count.
    std::memcpy(data, kQuadIndices.data(), kQuadIndices.size() * 2);
    quad->UnlockIndexBuffer();
    return quad;
}

// Links the frame in both directions: the constructor gets the object and the parent, then the
// parent's children or the object's top-level list get the frame. Materials are numbered from 1,
// so a count of 3 gives records 1 to 3.
CGrObjectXFileFrame* Add(CGrObjectXFile& model, CGrObjectXFileFrame* parent, const char* name,
                         unsigned materials = 0) {
    auto* frame = new CGrObjectXFileFrame(name, &model, parent);
    if (parent)
        parent->AddChild(frame);
    else
        model.AddFrame(frame);
    frame->AllocateMaterials(materials);
    return frame;
}

} // namespace

class XFilePathsTest : public SceneSuite {};

TEST_F(XFilePathsTest, PathsReachFramesAndTheirOperations) {
    CGrObjectXFile model;
    CGrObjectXFileFrame* body = Add(model, nullptr, "body", 3);
    CGrObjectXFileFrame* turret = Add(model, body, "turret", 2);
    CGrObjectXFileFrame* gun = Add(model, body, "gun");
    Add(model, body, "gun");
    Add(model, nullptr, "wheel");
    CGrObjectXFileFrame* secondWheel = Add(model, nullptr, "wheel", 3);

    // Paths start at the top level, so a bare "turret" finds nothing, while letter case and extra
    // slashes make no difference. Among namesakes the top level yields the one added last, but a
    // child list the one added first.
    const struct {
        const char* path;
        CGrObjectXFileFrame* frame;
    } paths[] = {{"", nullptr},
                 {"/", nullptr},
                 {"body/turret", turret},
                 {"/body/turret/", turret},
                 {"BODY//Turret", turret},
                 {"wheel", secondWheel},
                 {"body/gun", gun},
                 {"body/none", nullptr},
                 {"turret", nullptr}};
    for (const auto& p : paths)
        EXPECT_EQ(model.FindFrameByPath(p.path), p.frame) << p.path;
    // Unlike a path, a search by name alone also looks below the top level.
    EXPECT_EQ(model.FindFrame("TURRET"), turret);

    EXPECT_EQ(model.MoveFrame("nothing", 1, 0, 0), 26);
    EXPECT_EQ(model.MoveFrame("body/turret", 1, 0, 0), 0);
    EXPECT_EQ(turret->GetPosition(), (Vector3{1, 0, 0}));
    EXPECT_EQ(model.EnableFrame("body", false), 0);
    EXPECT_FALSE(body->m_enabled);
    // The turret has two materials, so 9 is refused here, whereas SetFrameMaterialColor below
    // answers 0 for the same number.
    EXPECT_EQ(model.SetFrameMaterial("body/turret", 9, gfx::Material{}), kBadMaterial);
    EXPECT_EQ(model.SetFrameTexture("none", 1, "a.dds"), 26);
    unsigned count = 0;
    EXPECT_EQ(model.GetFrameMaterialCount("body/turret", &count), 0);
    EXPECT_EQ(count, 2u);
    // The count pointer may be null.
    EXPECT_EQ(model.GetFrameMaterialCount("body/turret", nullptr), 0);

    // "*" tints material 3 of every frame that has one; a real path with a missing material
    // answers 0 and changes nothing.
    EXPECT_EQ(model.SetFrameMaterialColor("*", 3, 0.5f, 0.5f, 0.5f, 1), 0);
    EXPECT_EQ(body->GetMaterialRecord(3)->color.r, 0.5f);
    EXPECT_EQ(secondWheel->GetMaterialRecord(3)->color.r, 0.5f);
    // With only two materials the turret is passed over by "*", and its last record keeps the
    // initial 1.
    EXPECT_EQ(turret->GetMaterialRecord(2)->color.r, 1.0f);
    EXPECT_EQ(model.SetFrameMaterialColor("body/turret", 9, 0, 0, 0, 1), 0);
    EXPECT_EQ(model.SetFrameMaterialColor("tower", 1, 0, 0, 0, 1), 26);
}

TEST_F(XFilePathsTest, NamesInPreOrderAndInformationLines) {
    CGrObjectXFile model;
    CGrObjectXFileFrame* a = Add(model, nullptr, "a");
    CGrObjectXFileFrame* b = Add(model, a, "b");
    Add(model, b, "c");
    Add(model, nullptr, "d");
    EXPECT_EQ(model.GetFrameNames(), (std::vector<std::string>{"a", "a/b", "a/b/c", "d"}));

    CGrObjectXFile one;
    CGrObjectXFileFrame* body = Add(one, nullptr, "body");
    body->m_boxMin = {-1, 1, -1};
    body->m_boxMax = {1, 2, 1};
    body->m_worldMatrix = math::MatrixIdentity();
    std::string text = "x\n";
    one.GetInfo(text);
    // GetInfo appends to the text it is given. The centre lies halfway between the box corners: y
    // is (1 + 2) / 2 = 1.5.
    EXPECT_EQ(text, "x\n    body center (0.000000,1.500000,0.000000)\n");
}

TEST_F(XFilePathsTest, PickingSortsHitsAndFollowsTheNamingRules) {
    CGrObjectXFile model;
    CGrObjectXFileFrame* back = Add(model, nullptr, "back");
    back->SetMesh(QuadMesh(2), "");
    CGrObjectXFileFrame* front = Add(model, nullptr, "front");
    front->SetMesh(QuadMesh(0), "");
    front->m_localMatrix = math::MatrixTranslation(0, 0, -1);
    model.SetPosition(10, 0, 0);

    std::vector<Vector3> points{{9, 9, 9}};
    std::vector<Vector2> uv;
    int count = 7;
    // The points and the count start with stale values, so this miss with a zero direction shows
    // that they are reset.
    EXPECT_EQ(model.Intersect({10.5f, 0.25f, -5}, {0, 0, 0}, &points, &uv, &count), 0);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(count, 0);
    // The local matrix brings the front quad from depth 0 to -1, so from z -5 the hits lie 4 and 7
    // away. Points come back in world space, with x still 10.5 although the model stands at 10.
    ASSERT_EQ(model.Intersect({10.5f, 0.25f, -5}, {0, 0, 1}, &points, &uv, &count), 1);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(uv.size(), 2u);
    EXPECT_EQ(count, 2);
    // The front frame's hit comes first although the back frame was tested first.
    EXPECT_NEAR(points[0].z, -1, 1e-5);
    EXPECT_NEAR(points[1].z, 2, 1e-5);
    EXPECT_NEAR(points[0].x, 10.5f, 1e-5);
    // Both quads are hit at local (0.5, 0.25). Across -1 to 1 that gives u = (0.5 + 1) / 2 = 0.75,
    // and v, counted from the top, (1 - 0.25) / 2 = 0.375.
    for (const Vector2& t : uv) {
        EXPECT_NEAR(t.x, 0.75f, 1e-5);
        EXPECT_NEAR(t.y, 0.375f, 1e-5);
    }

    // Alpha frames are skipped unless the name ends in "_intersect"; "_nointersect" takes a solid
    // frame out as well.
    const struct {
        const char* name;
        bool alpha;
        int answer;
    } rules[] = {
        {"glass", true, 0}, {"glass_intersect", true, 1}, {"wall_nointersect", false, 0}, {"wall", false, 1}};
    for (const auto& r : rules) {
        CGrObjectXFile single;
        CGrObjectXFileFrame* frame = Add(single, nullptr, r.name);
        frame->SetMesh(QuadMesh(0), "");
        frame->m_alpha = r.alpha;
        // All three outputs may be null when only the answer matters.
        EXPECT_EQ(single.Intersect({0, 0, -5}, {0, 0, 1}, nullptr, nullptr, nullptr), r.answer) << r.name;
    }
    // A disabled frame is not hit.
    front->m_enabled = false;
    // Both frames must be off, since either one alone would still make the answer 1.
    back->m_enabled = false;
    EXPECT_EQ(model.Intersect({10.5f, 0.25f, -5}, {0, 0, 1}, &points, &uv, &count), 0);
}

TEST_F(XFilePathsTest, VolumeFramesPlaceTheShadowsOfCopies) {
    CGrObjectXFile model;
    model.m_volumeFlag = true;
    model.m_shadowFlag = true;
    CGrObjectXFileFrame* tank = Add(model, nullptr, "tank");
    CGrObjectXFileFrame* hull = Add(model, tank, "hull");
    hull->SetMesh(QuadMesh(0), "");
    CGrObjectXFileFrame* volume = Add(model, tank, "hullsvolume");
    volume->SetMesh(QuadMesh(1), "");
    // Only the tank is at the top level, so the call must work down to its children, where
    // "hullsvolume" is matched to "hull" by name.
    for (CGrObjectXFileFrame* frame : model.GetFrames())
        frame->AttachShadowVolumes(&model);
    EXPECT_FALSE(volume->m_enabled);
    EXPECT_EQ(hull->GetShadowMesh(), volume->GetMesh());
    EXPECT_EQ(hull->GetShadowSource(), volume);

    CGrObjectXFile copy;
    model.CopyTo(&copy);
    CGrObjectXFileFrame* hullCopy = copy.FindFrameByPath("tank/hull");
    CGrObjectXFileFrame* volumeCopy = copy.FindFrameByPath("tank/hullsvolume");
    ASSERT_NE(hullCopy, nullptr);
    ASSERT_NE(volumeCopy, nullptr);
    EXPECT_FALSE(volumeCopy->m_enabled);
    // The copied hull must refer to the volume frame of its own tree, not to the original's, while
    // the mesh itself is shared between the two objects.
    EXPECT_EQ(hullCopy->GetShadowSource(), volumeCopy);
    EXPECT_EQ(hullCopy->GetShadowMesh(), volume->GetMesh());
}
