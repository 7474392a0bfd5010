#include "placed_object.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace graphic;
using plat::math::Vector3;
namespace math = plat::math;

namespace {

// The frustum of an eye at the origin looking along +z, 90 degrees both ways, near 1, far 100,
// built as the renderer builds it.
Frustum ViewFrustum() {
    const math::Matrix view = math::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    const math::Matrix projection = math::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 2, 1, 1, 100);
    math::Matrix inverse;
    math::MatrixInverse(&inverse, nullptr, view * projection);
    Frustum f;
    for (int k = 0; k < 8; ++k)
        f.corners[k] = math::Vec3TransformCoord(
            {(k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : 0.0f}, inverse);
    ComputeBoxPlanes(f.corners, f.planes);
    return f;
}

} // namespace

TEST(FrustumTest, PlanesFaceInwardsInTheRenderersOrder) {
    const Frustum f = ViewFrustum();
    const Vector3 inside{0, 0, 50};
    for (const math::Plane& p : f.planes)
        EXPECT_GT(math::PlaneDotCoord(p, inside), 0);
    // Near, far, left, right, top, bottom.
    EXPECT_NEAR(f.planes[0].c, 1, 1e-5);
    EXPECT_NEAR(f.planes[1].c, -1, 1e-5);
    EXPECT_GT(f.planes[2].a, 0);
    EXPECT_LT(f.planes[3].a, 0);
    EXPECT_LT(f.planes[4].b, 0);
    EXPECT_GT(f.planes[5].b, 0);
}

TEST(FrustumTest, EachDecidingStepAgainstAPerspectiveFrustum) {
    const Frustum frustum = ViewFrustum();
    struct Case {
        const char* what;
        Vector3 boxMin, boxMax;
        float rollZ; // turns the box about the view axis
        Vector3 position;
        bool inView;
    } cases[] = {
        {"one corner inside, the rest far out", {-1, -1, 9}, {200, 200, 300}, 0, {}, true},
        {"small box in the middle", {-1, -1, 9}, {1, 1, 11}, 0, {}, true},
        {"all corners behind the near plane", {-50, -50, -5}, {50, 50, 0.5f}, 0, {}, false},
        {"all corners beyond the far plane", {-5, -5, 101}, {5, 5, 120}, 0, {}, false},
        {"all corners left of the left plane", {-40, -1, 9}, {-20, 1, 11}, 0, {}, false},
        // No corner inside, corners outside different planes: the frustum's side edges pass
        // through the slab's faces.
        {"slab across the frustum", {-20, -20, 9.9f}, {20, 20, 10.1f}, 0, {}, true},
        // A thin rod across the frustum: no frustum edge meets it, its long edges cross the
        // left and right faces.
        {"rod across the frustum", {-20, -0.1f, 9.9f}, {20, 0.1f, 10.1f}, 0, {}, true},
        {"box around the whole frustum", {-1000, -1000, -1000}, {1000, 1000, 1000}, 0, {}, true},
        // A box turned by 45 degrees beside the top-left edge: one corner is only outside the
        // left plane, another only outside the top plane, yet nothing crosses.
        {"turned box beside an edge",
         {-6.364f, -6.364f, -1},
         {6.364f, 6.364f, 1},
         std::numbers::pi_v<float> / 4,
         {-16, 16, 10},
         false},
    };
    for (const Case& c : cases) {
        PlacedObject object;
        object.SetBox(c.boxMin, c.boxMax);
        object.SetRotation(0, 0, c.rollZ);
        object.SetPosition(c.position);
        object.m_inView = !c.inView;
        object.m_changed = true;
        object.UpdateVisibility(&frustum);
        EXPECT_EQ(object.m_inView, c.inView) << c.what;
        EXPECT_FALSE(object.m_changed) << c.what;
    }
}

TEST(GroupableObjectTest, GroupListAndRemovalFromGroups) {
    CGroupBase first, second, lost;
    CGroupableObject object;
    EXPECT_EQ(object.GetType(), 100);

    // In no group: nothing to do, nothing logged.
    const int before = qaxtest::CountLogged("object was not found in group where it should be!");
    EXPECT_EQ(object.RemoveObjectFromGroups(), 0);

    first.AddObject(&object, nullptr, nullptr);
    object.AddGroup(&lost); // a group that never took it
    second.AddObject(&object, nullptr, nullptr);
    ASSERT_EQ(object.GetGroups().size(), 3u);
    EXPECT_EQ(object.GetGroups()[1], &lost);
    object.RemoveGroup(&lost);
    object.RemoveGroup(&lost); // absent: nothing
    EXPECT_EQ(object.GetGroups().size(), 2u);
    object.AddGroup(&lost);

    EXPECT_EQ(object.RemoveObjectFromGroups(), kNotInGroup);
    EXPECT_TRUE(object.GetGroups().empty());
    EXPECT_TRUE(first.GetMembers().empty());
    EXPECT_TRUE(second.GetMembers().empty());
    EXPECT_EQ(qaxtest::CountLogged("CGroupableObject::RemoveObjectFromGroups - object was not found in group "
                                   "where it should be!"),
              before + 1);
}
