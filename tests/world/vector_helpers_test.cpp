// The vector helpers against values worked out by hand.
#include "world/world.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using plat::math::Vector3;

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute, not relative. Near 8 one float step is already about 0.00000095, so
// expected values much larger than those used here would need a wider one.
void ExpectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-6f);
    EXPECT_NEAR(got.y, want.y, 1e-6f);
    EXPECT_NEAR(got.z, want.z, 1e-6f);
}

// The expected quarter turns equal cross(axis, v) for a unit axis: (0, 1, 0) x (1, 0, 0) = (0, 0,
// -1).
TEST(VectorHelpers, RotationIsLeftHandedAboutANormalisedAxis) {
    const struct {
        Vector3 v, axis;
        float angle;
        Vector3 want;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, kPi / 2, {0, 0, -1}},
        {{1, 0, 0}, {0, 5, 0}, kPi / 2, {0, 0, -1}}, // the axis's length does not matter
        {{0, 0, 1}, {0, 1, 0}, kPi / 2, {1, 0, 0}},
        {{0, 1, 0}, {1, 0, 0}, kPi / 2, {0, 0, 1}},
        {{2, 3, 4}, {0, 0, 1}, 0, {2, 3, 4}},
        {{0, 2, 0}, {0, 1, 0}, 1.3f, {0, 2, 0}}, // along the axis nothing moves
    };
    for (const auto& c : cases) {
        // Filled with nines so that a component the helper failed to write would show.
        Vector3 out{9, 9, 9};
        Vector3& result = RotateVectorAroundAxis(out, c.v, c.axis, c.angle);
        EXPECT_EQ(&result, &out);
        ExpectNear(out, c.want);
    }
}

TEST(VectorHelpers, AnglesAreClampedAndZeroWithoutDirection) {
    EXPECT_FLOAT_EQ(GetAngleBetweenVectors({1, 0, 0}, {0, 2, 0}), kPi / 2);
    EXPECT_FLOAT_EQ(GetAngleBetweenVectors({1, 0, 0}, {-3, 0, 0}), kPi);
    // Rounding can put the cosine of parallel vectors above 1: clamped, never NaN.
    for (const Vector3 v : {Vector3{0.1f, 0.7f, 0.3f}, Vector3{1e-3f, 3.3f, 7.1f}, Vector3{0.3f, 0.3f, 0.3f}})
        for (float scale : {1.0f, 3.0f, 0.1f}) {
            // The arc cosine is steep near 1: a cosine short by 0.00000006 already gives an angle
            // of about 0.00035, hence the wide tolerance below.
            const float angle = GetAngleBetweenVectors(v * scale, v);
            EXPECT_FALSE(std::isnan(angle));
            EXPECT_NEAR(angle, 0.0f, 1e-3f);
        }
    // Exact zero, because a vector without length would otherwise lead to 0 / 0.
    EXPECT_EQ(GetAngleBetweenVectors({0, 0, 0}, {1, 2, 3}), 0.0f);
}

TEST(VectorHelpers, LengthAndDistance) {
    Vector3 v{3, 0, 4};
    SetVectorLength(v, 10);
    ExpectNear(v, {6, 0, 8});
    // Continues from (6, 0, 8): a negative length reverses the vector, here by the factor -5 / 10.
    SetVectorLength(v, -5);
    ExpectNear(v, {-3, 0, -4});
    Vector3 zero;
    SetVectorLength(zero, 10);
    EXPECT_EQ(zero, Vector3{});
    EXPECT_FLOAT_EQ(GetVectorDistance({1, 2, 3}, {4, 6, 3}), 5.0f);
    EXPECT_EQ(GetVectorDistance({1, 2, 3}, {1, 2, 3}), 0.0f);
}

} // namespace
