/*
 * Checks how a placed object turns its scale, angles or orientation, and position into a world
 * matrix, and how the world box, its planes and the groups follow from that. The setters are
 * called in sequence on one object and the stored results are read back after them, so later
 * expectations build on earlier calls. Fog levels by height and the conditions for drawing are
 * checked apart from that.
 */
#include "placed_object.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace graphic;
using plat::math::Vector3;
namespace math = plat::math;

namespace {
constexpr float kTurn = 6.2831855f;

void ExpectRow(const math::Matrix& m, int row, float a, float b, float c, float d) {
    EXPECT_NEAR(m.m[row][0], a, 1e-5) << "row " << row;
    EXPECT_NEAR(m.m[row][1], b, 1e-5) << "row " << row;
    EXPECT_NEAR(m.m[row][2], c, 1e-5) << "row " << row;
    EXPECT_NEAR(m.m[row][3], d, 1e-5) << "row " << row;
}
} // namespace

TEST(SceneObjectBase, AnglesLoseWholeTurnsOnly) {
    // Whole turns come off and the sign stays: 20 loses three turns and becomes about 1.15, while
    // 6 remains 6 although it is more than half a turn.
    const struct {
        float angle, wrapped;
    } cases[] = {{7.0f, 7.0f - kTurn}, {-7.0f, -7.0f + kTurn}, {6.0f, 6.0f},
                 {-6.0f, -6.0f},       {0.0f, 0.0f},           {20.0f, 20.0f - 3 * kTurn}};
    for (const auto& c : cases) {
        PlacedObject object;
        object.SetRotation(c.angle, c.angle, c.angle);
        EXPECT_FLOAT_EQ(object.GetRotation().x, c.wrapped) << c.angle;
        EXPECT_FLOAT_EQ(object.GetRotation().y, c.wrapped) << c.angle;
        EXPECT_FLOAT_EQ(object.GetRotation().z, c.wrapped) << c.angle;
    }
}

TEST(SceneObjectBase, WorldMatrixFromScaleAnglesAndOrientation) {
    PlacedObject object;
    object.SetScale(2, 1, 1);
    object.SetPosition(3, 4, 5);
    ExpectRow(object.m_worldMatrix, 0, 2, 0, 0, 0);
    ExpectRow(object.m_worldMatrix, 3, 3, 4, 5, 1);

    // A yaw of a quarter turn takes the object's x axis to -z.
    object.SetRotation(0, std::numbers::pi_v<float> / 2, 0);
    // The scale applies before the turn, so the unit x axis comes out with length 2.
    EXPECT_NEAR(math::Vec3TransformNormal({1, 0, 0}, object.m_worldMatrix).z, -2, 1e-5);

    PlacedObject turned;
    turned.SetScale(2, 2, 2);
    turned.SetPosition(1, 2, 3);
    turned.SetOrientation({0, 0, 1}, {0, 1, 0}, {-1, 0, 0});
    // The three vectors become rows 0 to 2, each multiplied by its own axis scale; the position
    // goes into row 3.
    ExpectRow(turned.m_worldMatrix, 0, 0, 0, 2, 0);
    ExpectRow(turned.m_worldMatrix, 1, 0, 2, 0, 0);
    ExpectRow(turned.m_worldMatrix, 2, -2, 0, 0, 0);
    ExpectRow(turned.m_worldMatrix, 3, 1, 2, 3, 1);
    // The angles no longer turn it; the scale and the position still apply.
    turned.SetRotation(1, 2, 3);
    turned.SetScale(3, 1, 1);
    turned.Move(1, 0, 0);
    ExpectRow(turned.m_worldMatrix, 0, 0, 0, 3, 0);
    ExpectRow(turned.m_worldMatrix, 1, 0, 1, 0, 0);
    ExpectRow(turned.m_worldMatrix, 2, -1, 0, 0, 0);
    ExpectRow(turned.m_worldMatrix, 3, 2, 2, 3, 1);
}

TEST(SceneObjectBase, WorldBoxAndFacePlanesFollowThePlacement) {
    PlacedObject object;
    object.SetBox({-1, 0, -1}, {1, 2, 1});
    EXPECT_TRUE(object.m_boundsDirty);
    object.SetScale(2, 1, 1);
    object.SetPosition(10, 0, 0);
    EXPECT_FALSE(object.m_boundsDirty);
    // Along x the box runs from -1 * 2 + 10 = 8 to 1 * 2 + 10 = 12.
    EXPECT_EQ(object.GetWorldBoxMin(), (Vector3{8, 0, -1}));
    EXPECT_EQ(object.GetWorldBoxMax(), (Vector3{12, 2, 1}));
    // Corner 7 is the maximum; every face plane has the box on its positive side.
    EXPECT_EQ(object.m_corners[7], (Vector3{12, 2, 1}));
    for (const math::Plane& p : object.m_planes)
        EXPECT_GT(math::PlaneDotCoord(p, {10, 1, 0}), 0);
    // Plane 0 is the face z = -1, as z + 1 is zero there; plane 4 is the face y = 2.
    EXPECT_EQ(object.m_planes[0], (math::Plane{0, 0, 1, 1}));
    EXPECT_EQ(object.m_planes[4], (math::Plane{0, -1, 0, 2}));
}

TEST(SceneObjectBase, SettersGrowTheGroupsAndOnlyMovesResort) {
    CGroupBase group;
    auto* object = new PlacedObject();
    object->SetBox({0, 0, 0}, {1, 1, 1});
    group.AddObject(object, nullptr, nullptr);
    object->m_changed = false;

    object->SetScale(3, 1, 1);
    EXPECT_TRUE(object->m_changed);
    EXPECT_FALSE(group.NeedsResort());
    EXPECT_EQ(group.m_boxMax.x, 3);
    object->SetRotation(0, 0.5f, 0);
    EXPECT_FALSE(group.NeedsResort());
    object->SetPosition(5, 0, 0);
    EXPECT_TRUE(group.NeedsResort());
    // Turned by 0.5, the box reaches 3 * cos 0.5 + sin 0.5, about 3.11, along x; moved by 5 it
    // ends near 8.11.
    EXPECT_GE(group.m_boxMax.x, 8);
}

TEST(SceneObjectBase, FogLevelsByHeight) {
    // The table fits half the height, cut towards zero and held to levels - 1: 3.9 gives 1, and
    // 100 gives 2 of 3 levels. Below zero, -1 still gives 0, but -2 lands on the highest level.
    const struct {
        float y;
        unsigned levels, level;
    } cases[] = {{3.9f, 3, 1}, {-1.0f, 3, 0},  {-2.0f, 3, 2}, {0.0f, 3, 0}, {5.99f, 3, 2},
                 {6.0f, 3, 2}, {100.0f, 3, 2}, {1.99f, 1, 0}, {4.0f, 4, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FogLevelOfHeight(c.y, c.levels), c.level) << c.y;
}

TEST(SceneObjectBase, HiddenOrOutOfViewObjectsAreNotDrawn) {
    PlacedObject object;
    object.RenderWithShader(nullptr);
    EXPECT_EQ(object.renders, 1);
    object.m_shown = false;
    object.RenderWithShader(nullptr);
    object.m_shown = true;
    object.m_inView = false;
    object.RenderWithShader(nullptr);
    EXPECT_EQ(object.renders, 1);
    // A shader name that names no shader draws once without one.
    object.m_inView = true;
    object.SetShaderName("nothing.fxs");
    object.RenderWithShader(nullptr);
    EXPECT_EQ(object.renders, 2);
}
