/*
 * Checks the matrix, quaternion and plane functions against numbers worked by hand. The
 * conventions it holds them to are row vectors, left-handed axes and a depth range of 0 to 1.
 * Composite functions are compared with products of simpler matrices, so a fault in a basic
 * rotation also shows up in the tests that build on it. Rotations held as quaternions are compared
 * through their matrices or by the size of a dot product, because q and -q turn space the same
 * way.
 */
#include "platform/math/matrix.h"
#include "platform/math/plane.h"
#include "platform/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace plat::math;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute, so results that lose more precision, such as an unprojected point,
// need a larger eps.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const Matrix& a, const Matrix& b, float eps = 1e-5f) {
    // The message counts rows and columns from 1: "element 12" is m[0][1].
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i + 1 << j + 1;
}

} // namespace

TEST(MathMatrix, RowVectorsApplyTheLeftFactorFirst) {
    // Scale by 2, then move by (1, 0, 0): (1,1,1) -> (3, 2, 2).
    Matrix m = MatrixScaling(2, 2, 2) * MatrixTranslation(1, 0, 0);
    ExpectNear(Vec3TransformCoord({1, 1, 1}, m), {3, 2, 2});
    // A normal ignores the translation row, so only the scale shows.
    ExpectNear(Vec3TransformNormal({1, 1, 1}, m), {2, 2, 2});
    // The translation sits in the fourth row, so transposing brings its x to the end of the first
    // row.
    EXPECT_EQ(MatrixTranspose(MatrixTranslation(1, 2, 3)).m[0][3], 1.0f);
}

TEST(MathMatrix, RotationsTurnTheAxesAsExpected) {
    // The axis (0, 0, 2) checks that a length other than 1 does not affect the rotation. A third
    // of a turn about (1, 1, 1) cycles the axes, taking x to y.
    struct Case {
        Matrix m;
        Vector3 in, out;
    } cases[] = {
        {MatrixRotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
        {MatrixRotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
        {MatrixRotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {MatrixRotationAxis({0, 0, 2}, kPi / 2), {1, 0, 0}, {0, 1, 0}},
        {MatrixRotationAxis({1, 1, 1}, 2 * kPi / 3), {1, 0, 0}, {0, 1, 0}},
        {MatrixRotationQuaternion(QuaternionRotationAxis({0, 1, 0}, kPi / 2)), {0, 0, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases)
        ExpectNear(Vec3TransformCoord(c.in, c.m), c.out);
    // The arguments come as yaw, pitch, roll, but they are applied the other way round: roll about
    // z, then pitch about x, then yaw about y.
    ExpectNear(MatrixRotationYawPitchRoll(0.3f, 0.5f, 0.7f),
               MatrixRotationZ(0.7f) * MatrixRotationX(0.5f) * MatrixRotationY(0.3f));
    // The row form of the quaternion rotation: row 1 = (1-2(y²+z²), 2(xy+zw), 2(xz-yw)).
    Quaternion q = QuaternionNormalize({0.1f, 0.2f, 0.3f, 0.9f});
    Matrix r = MatrixRotationQuaternion(q);
    // The signs of the w terms tell this matrix from its transpose, where both would be flipped.
    EXPECT_NEAR(r.m[0][1], 2 * (q.x * q.y + q.z * q.w), 1e-6f);
    EXPECT_NEAR(r.m[0][2], 2 * (q.x * q.z - q.y * q.w), 1e-6f);
}

TEST(MathMatrix, InverseUndoesAndSingularFails) {
    Matrix m = MatrixScaling(2, 3, 4) * MatrixRotationAxis({1, 2, 3}, 0.8f) * MatrixTranslation(5, -6, 7);
    Matrix inv;
    float det = 0;
    ASSERT_TRUE(MatrixInverse(&inv, &det, m));
    // The determinant is the product of the scales, 2 * 3 * 4 = 24; rotation and translation
    // contribute a factor of 1.
    EXPECT_NEAR(det, 24.0f, 1e-3f);
    ExpectNear(m * inv, MatrixIdentity(), 1e-5f);

    // A failed inversion must leave the output matrix as it was, and the determinant pointer may
    // be null.
    Matrix untouched = MatrixTranslation(9, 9, 9);
    EXPECT_FALSE(MatrixInverse(&untouched, nullptr, MatrixScaling(1, 0, 1)));
    EXPECT_EQ(untouched, MatrixTranslation(9, 9, 9));
}

TEST(MathMatrix, LookAtAndProjectionsAreLeftHandedWithDepthZeroToOne) {
    Matrix view = MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    // The eye stands at z = -10 and looks along +z, so the origin lies 10 in front of it, with
    // positive depth.
    ExpectNear(Vec3TransformCoord({0, 0, 0}, view), {0, 0, 10});
    ExpectNear(Vec3TransformCoord({1, 0, 0}, view), {1, 0, 10});

    Matrix proj = MatrixPerspectiveFovLH(kPi / 2, 2.0f, 1.0f, 100.0f);
    ExpectNear(Vec3TransformCoord({0, 0, 1}, proj), {0, 0, 0});
    ExpectNear(Vec3TransformCoord({0, 0, 100}, proj), {0, 0, 1}, 1e-5f);
    ExpectNear(Vec3TransformCoord({2, 1, 1}, proj), {1, 1, 0}); // 90° vertical field, aspect 2

    // The volume is 8 wide and 4 high, so x = 4 and y = -2 reach its edges. The near plane may lie
    // behind the eye, here at -5.
    Matrix ortho = MatrixOrthoLH(8, 4, -5, 15);
    ExpectNear(Vec3TransformCoord({4, -2, -5}, ortho), {1, -1, 0});
    ExpectNear(Vec3TransformCoord({0, 0, 15}, ortho), {0, 0, 1});
    // With bottom 480 and top 0, y runs downwards as in pixels: (0, 0) is the upper left corner.
    Matrix off = MatrixOrthoOffCenterLH(0, 640, 480, 0, 0, 1);
    ExpectNear(Vec3TransformCoord({0, 0, 0}, off), {-1, 1, 0});
    ExpectNear(Vec3TransformCoord({640, 480, 1}, off), {1, -1, 1});
}

TEST(MathMatrix, ProjectAndUnprojectAreInverse) {
    Viewport vp{10, 20, 640, 480, 0, 1};
    Matrix view = MatrixLookAtLH({3, 4, -10}, {0, 0, 0}, {0, 1, 0});
    Matrix proj = MatrixPerspectiveFovLH(kPi / 4, 640.0f / 480, 1, 100);
    // The look-at point lands in the middle of the viewport.
    Vector3 s = Vec3Project({0, 0, 0}, vp, &proj, &view, nullptr);
    // The centre includes the viewport's origin: 10 + 640 / 2 = 330 and 20 + 480 / 2 = 260.
    EXPECT_NEAR(s.x, 330, 1e-3f);
    EXPECT_NEAR(s.y, 260, 1e-3f);
    Vector3 p(1.5f, -2, 3);
    Vector3 back = Vec3Unproject(Vec3Project(p, vp, &proj, &view, nullptr), vp, &proj, &view, nullptr);
    ExpectNear(back, p, 1e-3f);
}

TEST(MathMatrix, TransformationAndDecomposeRoundTrip) {
    Vector3 scale(2, 3, 4), move(1, 2, 3);
    Quaternion rot = QuaternionRotationAxis({1, 1, 0}, 0.6f);
    Matrix m = MatrixTransformation(&scale, &rot, &move);
    ExpectNear(m, MatrixScaling(2, 3, 4) * MatrixRotationQuaternion(rot) * MatrixTranslation(1, 2, 3));
    Vector3 s, t;
    Quaternion q;
    ASSERT_TRUE(MatrixDecompose(&s, &q, &t, m));
    ExpectNear(s, scale);
    ExpectNear(t, move);
    // Decomposing may return either q or -q, so only the size of the dot product counts.
    EXPECT_NEAR(std::fabs(QuaternionDot(q, rot)), 1.0f, 1e-5f);

    Vector2 s2(2, -1), t2(10, 20);
    Matrix m2 = MatrixTransformation2D(&s2, kPi / 2, &t2);
    Vector2 p = Vec2TransformCoord({1, 1}, m2); // (2,-1) turned a quarter -> (1, 2), then moved
    EXPECT_NEAR(p.x, 11, 1e-5f);
    EXPECT_NEAR(p.y, 22, 1e-5f);
}

TEST(MathQuaternion, MultiplyComposesInRowOrderAndSlerpTakesTheShortArc) {
    Quaternion a = QuaternionRotationAxis({0, 0, 1}, kPi / 2);
    Quaternion b = QuaternionRotationAxis({1, 0, 0}, kPi / 2);
    // The left factor turns first, in the same order as the matrix product.
    ExpectNear(MatrixRotationQuaternion(QuaternionMultiply(a, b)),
               MatrixRotationQuaternion(a) * MatrixRotationQuaternion(b));
    ExpectNear(MatrixRotationQuaternion(QuaternionRotationYawPitchRoll(0.3f, 0.5f, 0.7f)),
               MatrixRotationYawPitchRoll(0.3f, 0.5f, 0.7f));

    Quaternion from = QuaternionIdentity();
    Quaternion to = QuaternionRotationAxis({0, 1, 0}, kPi / 2);
    Quaternion negTo{-to.x, -to.y, -to.z, -to.w}; // the same rotation, far side of the sphere
    // The dot product of the two ends is negative here, so slerp must flip one of them. Without
    // that, the halfway point would be a turn of -135 degrees instead of 45.
    Quaternion half = QuaternionSlerp(from, negTo, 0.5f);
    ExpectNear(MatrixRotationQuaternion(half), MatrixRotationY(kPi / 4));
    EXPECT_NEAR(QuaternionLength(half), 1.0f, 1e-5f);

    // The inverse is the conjugate over the squared length: -2 / 4 = -0.5. A plain conjugate would
    // give -2.
    Quaternion inv = QuaternionInverse(Quaternion(0, 0, 2, 0));
    EXPECT_FLOAT_EQ(inv.z, -0.5f);
    // A zero quaternion has no direction; it comes back as zero instead of being divided by its
    // length.
    EXPECT_EQ(QuaternionNormalize({0, 0, 0, 0}), Quaternion(0, 0, 0, 0));
    // At 2.5 radians w is only about 0.32 and z is the largest component, so the conversion is
    // tested away from the easy case of a large w.
    ExpectNear(MatrixRotationQuaternion(QuaternionRotationMatrix(MatrixRotationAxis({1, -2, 3}, 2.5f))),
               MatrixRotationAxis({1, -2, 3}, 2.5f));
}

TEST(MathPlane, FromPointsFollowsTheWindingAndIntersectsLines) {
    // n = (p2 - p1) x (p3 - p1) = z x x = +y.
    Plane p = PlaneFromPoints({0, 1, 0}, {0, 1, 1}, {1, 1, 0});
    EXPECT_FLOAT_EQ(p.b, 1.0f);
    EXPECT_FLOAT_EQ(p.d, -1.0f);
    // The point form adds d, 3 - 1 = 2, while the normal form leaves it out.
    EXPECT_FLOAT_EQ(PlaneDotCoord(p, {5, 3, 5}), 2.0f);
    EXPECT_FLOAT_EQ(PlaneDotNormal(p, {5, 3, 5}), 3.0f);

    Vector3 hit;
    // The two points define an endless line, not a segment: the hit at y = 1 lies beyond both y =
    // 5 and y = 3.
    ASSERT_TRUE(PlaneIntersectLine(&hit, p, {2, 5, 2}, {2, 3, 2}));
    ExpectNear(hit, {2, 1, 2});
    EXPECT_FALSE(PlaneIntersectLine(&hit, p, {0, 5, 0}, {1, 5, 0}));

    // Normalizing divides d by the normal's length too: 4 / 2 = 2.
    Plane n = PlaneNormalize({0, 0, 2, 4});
    EXPECT_EQ(n, Plane(0, 0, 1, 2));
    // The normal keeps its length of 2, so d = -(3 * 2) = -6.
    Plane fromNormal = PlaneFromPointNormal({0, 0, 3}, {0, 0, 2});
    EXPECT_EQ(fromNormal, Plane(0, 0, 2, -6));
    EXPECT_EQ(Vec3Normalize({0, 0, 0}), Vector3(0, 0, 0));
}
