/*
 * Tests billboards, flat grid planes that turn to the camera in one of four facing modes.
 * FaceCamera is given the eye and look-at points and changes either a yaw or a full set of right,
 * up and forward vectors, which then shape the world matrix. Further tests look at the shared grid
 * meshes, which are cached by name and counted by reference, and at the pixels of rendered frames.
 * Several tables reuse one billboard on purpose, so their rows depend on the order in which they
 * run.
 */
#include "scene_fixture.h"

#include <cmath>
#include <numbers>

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;
namespace math = plat::math;

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// The vectors come from normalising and square roots, so they are compared within 1e-5, with the
// name of the vector in the message.
void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}
} // namespace

class BillboardTest : public SceneSuite {
protected:
    // Passes the object to the fixture's Keep and returns it. The defaults give a centred plane of
    // one cell, scaled to 2 x 2.
    CGrObjectBillBoard* Make(int mode, std::uint16_t columns = 1, std::uint16_t rows = 1, bool centred = true,
                             float sx = 2, float sy = 2) {
        return Keep(graphic->CreateBillBoard(GROUP_TREE, sx, sy, "green.dds", columns, rows, centred, mode));
    }
};

TEST_F(BillboardTest, YawsAndVectorsOfTheFacingModes) {
    CGrObjectBillBoard* b = Make(0);
    ASSERT_NE(b, nullptr);
    // The yaw is the angle of the horizontal direction measured from +z towards +x: (1, 1) gives
    // pi / 4 and (1, 0) gives pi / 2, whatever the height. In mode 1 the direction runs from the
    // eye to the billboard, so (5, -3, 5) also gives pi / 4. The rows that keep the last yaw rely
    // on the row before them.
    const struct {
        int mode;
        Vector3 position, eye, lookAt;
        float yaw;
    } yaws[] = {
        {0, {0, 0, 0}, {0, 0, 0}, {1, -1, 1}, kPi / 4},
        {0, {0, 0, 0}, {0, 0, 0}, {-1, 0, 1}, -kPi / 4},
        {0, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, kPi / 2},
        {0, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, 0},
        {0, {0, 0, 0}, {0, 0, 0}, {0, 0, -1}, kPi},
        // Towards the camera: the billboard's position counts, the look-at point does not.
        {1, {5, 0, 5}, {0, 3, 0}, {0, 0, 100}, kPi / 4},
        // Straight down, or no direction at all: the last yaw stays.
        {0, {0, 0, 0}, {0, 5, 0}, {0, 0, 0}, kPi / 4},
        {1, {5, 0, 5}, {5, 3, 5}, {0, 0, 0}, kPi / 4},
    };
    for (const auto& c : yaws) {
        b->SetFacingMode(c.mode);
        b->SetPosition(c.position);
        // Cleared after SetPosition, so that a flag seen below could only come from FaceCamera.
        b->m_changed = false;
        b->FaceCamera(c.eye, c.lookAt);
        // The turn takes effect at the next bounds update; the groups are not told.
        EXPECT_FALSE(b->m_changed);
        // The remainder folds the difference into one turn, so a yaw of -pi is accepted where pi
        // is expected.
        EXPECT_NEAR(std::remainder(b->GetRotation().y - c.yaw, 2 * kPi), 0, 1e-5) << c.mode << " " << c.yaw;
        // A direction of zero length must not be normalised, or NaN would spread into the bounds.
        EXPECT_FALSE(std::isnan(b->GetWorldBoxMin().x));
    }

    // Mode 2 uses the viewing direction and mode 3 the line from the eye to the billboard: (0, 0,
    // 4) - (0, 4, 0) = (0, -4, 4), which normalises to (0, -0.707, 0.707). Right is up x forward,
    // so looking along +x gives (0, 0, -1). The last row repeats the vectors of the one before.
    const struct {
        int mode;
        Vector3 position, eye, lookAt;
        Vector3 right, up, forward;
    } full[] = {
        {2, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {2, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {3,
         {0, 0, 4},
         {0, 4, 0},
         {0, 0, 0},
         {1, 0, 0},
         {0, 0.70710677f, 0.70710677f},
         {0, -0.70710677f, 0.70710677f}},
        // Looking straight down: the last vectors stay.
        {2,
         {0, 0, 0},
         {0, 5, 0},
         {0, 0, 0},
         {1, 0, 0},
         {0, 0.70710677f, 0.70710677f},
         {0, -0.70710677f, 0.70710677f}},
    };
    for (const auto& c : full) {
        b->SetFacingMode(c.mode);
        b->SetPosition(c.position);
        b->FaceCamera(c.eye, c.lookAt);
        ExpectNear(b->GetFacing().right, c.right, "right");
        ExpectNear(b->GetFacing().up, c.up, "up");
        ExpectNear(b->GetFacing().forward, c.forward, "forward");
    }
    // The full-facing world matrix: scale, the three rows, then the position.
    b->SetScale(3, 2, 1);
    // FaceCamera is not called again, so the matrix still uses the tilted vectors. Row 1 is up
    // times the y scale, 0.7071 x 2, and row 3 is the position.
    b->SetPosition(0, 0, 4);
    EXPECT_NEAR(b->m_worldMatrix.m[1][1], 2 * 0.70710677f, 1e-5);
    EXPECT_NEAR(b->m_worldMatrix.m[0][0], 3, 1e-5);
    EXPECT_EQ(b->m_worldMatrix.m[3][2], 4);
}

TEST_F(BillboardTest, GridPlanesAndTheirSize) {
    CGrObjectBillBoard* centred = Make(0, 2, 1, true);
    ASSERT_NE(centred, nullptr);
    EXPECT_EQ(centred->GetType(), OBJECT_BILLBOARD);
    EXPECT_EQ(centred->GetMeshName(), "cPlain2,1");
    // Two columns and one row need 3 x 2 = 6 vertices, and each of the two cells is split into 2
    // triangles.
    EXPECT_EQ(centred->GetNumVertices(), 6u);
    EXPECT_EQ(centred->GetMesh()->GetNumFaces(), 4u);
    EXPECT_EQ(centred->GetLocalBoxMin(), (Vector3{-0.5f, -0.5f, 0}));
    EXPECT_EQ(centred->GetLocalBoxMax(), (Vector3{0.5f, 0.5f, 0}));

    CGrObjectBillBoard* standing = Make(0, 1, 1, false, 3, 2);
    ASSERT_NE(standing, nullptr);
    EXPECT_EQ(standing->GetMeshName(), "plain1,1");
    // The mesh itself stays one unit wide and high, and the wanted size is kept as the scale.
    // Standing means that y runs from 0 to 1, so the world box goes from 0 to 2 and not from -1 to
    // 1.
    EXPECT_EQ(standing->GetScale(), (Vector3{3, 2, 1}));
    EXPECT_EQ(standing->GetWorldBoxMin(), (Vector3{-1.5f, 0, 0}));
    EXPECT_EQ(standing->GetWorldBoxMax(), (Vector3{1.5f, 2, 0}));
    // Its texture's top is at the top of the plane: v 0 at y 1.
    const auto* vertices = reinterpret_cast<const MeshVertex*>(standing->GetMesh()->VertexData().data());
    EXPECT_EQ(vertices[2].y, 1);
    EXPECT_EQ(vertices[2].v, 0);
    EXPECT_EQ(vertices[0].v, 1);
    // The plane's normal points to -z, towards a viewer who looks along +z, which fits a yaw of 0.
    EXPECT_EQ(vertices[0].nz, -1);
}

TEST_F(BillboardTest, LastBillboardOfAGridReleasesIt) {
    CGrObjectBillBoard* first = Make(0, 1, 1, false);
    CGrObjectBillBoard* second = Make(0, 1, 1, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetMesh(), second->GetMesh());
    EXPECT_EQ(g_meshCache->GetReferenceCount("plain1,1"), 2);
    // The test deletes both objects itself, so they are taken out of the fixture's list first.
    made.clear();
    EXPECT_EQ(graphic->DeleteGrObject(first), 0);
    EXPECT_EQ(g_meshCache->GetReferenceCount("plain1,1"), 1);
    EXPECT_EQ(graphic->DeleteGrObject(second), 0);
    // The mesh leaves the cache with its last user, not merely when its count has dropped.
    EXPECT_EQ(g_meshCache->FindMesh("plain1,1"), nullptr);

    // Zero columns make no plane, and 300 x 300 cells would need 301 x 301 = 90601 vertices, more
    // than a 16-bit index can reach. A refused call must leave neither a mesh nor a texture
    // reference behind.
    const std::size_t meshes = g_meshCache->GetMeshCount();
    EXPECT_EQ(graphic->CreateBillBoard(GROUP_TREE, 1, 1, "green.dds", 0, 1, false, 0), nullptr);
    EXPECT_EQ(graphic->CreateBillBoard(GROUP_TREE, 1, 1, "green.dds", 300, 300, false, 0), nullptr);
    EXPECT_EQ(g_meshCache->GetMeshCount(), meshes);
    EXPECT_EQ(ReferencesOf("green.dds"), 0);
}

TEST_F(BillboardTest, DrawnFacingTheCameraInEachMode) {
    for (int mode = 0; mode < 4; ++mode) {
        // Set again for each mode, because the previous round left the camera behind the
        // billboard.
        graphic->SetCameraLookAt({0, 0, -10}, {0, 0, 0});
        CGrObjectBillBoard* b = Make(mode);
        ASSERT_NE(b, nullptr);
        b->SetPosition(3, 0, 0);
        ASSERT_EQ(Frame(), 0);
        EXPECT_TRUE(Near(At({3, 0, 0}), 0x00ff00)) << "mode " << mode;
        // From behind, it turns round as the camera changes, or the culling would hide it.
        graphic->SetCameraLookAt({0, 4, 10}, {0, 0, 0});
        ASSERT_EQ(Frame(), 0);
        EXPECT_TRUE(Near(At({3, 0, 0}), 0x00ff00)) << "mode " << mode << " from behind";
        // Removed before the next round, so that the green pixel there can only come from the new
        // billboard.
        graphic->DeleteGrObject(b);
        made.clear();
    }
}
