/*
 * Registers scale, rotation and translation keys in an animation set and samples them at chosen
 * times with GetSRT. Vectors must blend linearly, rotations along the arc, and a kind without keys
 * must give its identity value. SetRef holds the set for each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/mesh/keyframed_animation_set.h"

using namespace plat::mesh;
using plat::math::Quaternion;
using plat::math::Vector3;

namespace {

// Owns one reference to the set. Releasing it in the destructor also covers a failed ASSERT, which
// leaves the test early.
struct SetRef {
    KeyframedAnimationSet* set = nullptr;
    ~SetRef() {
        if (set)
            set->Release();
    }
};

TEST(KeyframedAnimationSet, InterpolatesLinearlyAndHoldsTheEnds) {
    SetRef s;
    ASSERT_EQ(KeyframedAnimationSet::Create("door", 1.0, PLAY_LOOP, 1, &s.set), kResultOk);
    // Given out of order on purpose: keys are used in time order.
    const KeyVector3 translation[] = {{30, {3, 0, -3}}, {10, {1, 0, 0}}, {20, {2, 4, 0}}};
    const KeyVector3 scale[] = {{0, {1, 1, 1}}, {10, {3, 1, 1}}};
    // Starts at a value other than 0, so the check below proves that the index was written.
    uint32_t index = 99;
    ASSERT_EQ(s.set->RegisterAnimationSRTKeys("door", 2, 0, 3, scale, nullptr, translation, &index),
              kResultOk);
    EXPECT_EQ(index, 0u);
    struct Case {
        double t;
        Vector3 scale, translation;
    };
    // At 15, halfway between the keys at 10 and 20, (1, 0, 0) and (2, 4, 0) give (1.5, 2, 0).
    // Times outside the keys hold the nearest end, even though the set was created with PLAY_LOOP.
    const Case cases[] = {
        {-5, {1, 1, 1}, {1, 0, 0}},    {0, {1, 1, 1}, {1, 0, 0}},     {5, {2, 1, 1}, {1, 0, 0}},
        {15, {3, 1, 1}, {1.5f, 2, 0}}, {20, {3, 1, 1}, {2, 4, 0}},    {25, {3, 1, 1}, {2.5f, 2, -1.5f}},
        {30, {3, 1, 1}, {3, 0, -3}},   {1000, {3, 1, 1}, {3, 0, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        Vector3 sc, tr;
        Quaternion q;
        ASSERT_EQ(s.set->GetSRT(c.t, 0, &sc, &q, &tr), kResultOk);
        EXPECT_EQ(sc, c.scale);
        EXPECT_EQ(tr, c.translation);
        EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    }
    EXPECT_EQ(s.set->RegisterAnimationSRTKeys("more", 0, 0, 0, nullptr, nullptr, nullptr, &index),
              kResultInvalidCall);
    Vector3 sc;
    EXPECT_EQ(s.set->GetSRT(0, 1, &sc, nullptr, nullptr), kResultInvalidCall);
}

TEST(KeyframedAnimationSet, MissingKindsAnswerTheIdentityAndRotationsSlerp) {
    SetRef s;
    ASSERT_EQ(KeyframedAnimationSet::Create("spin", 1.0, PLAY_LOOP, 1, &s.set), kResultOk);
    // A quarter turn about y has the half angle 45 degrees, whose sine and cosine are both
    // sqrt(0.5).
    const float h = std::sqrt(0.5f);
    const KeyQuaternion rotation[] = {{0, {0, 0, 0, 1}}, {10, {0, h, 0, h}}};
    ASSERT_EQ(s.set->RegisterAnimationSRTKeys("spin", 0, 2, 0, nullptr, rotation, nullptr, nullptr),
              kResultOk);
    Vector3 sc, tr;
    Quaternion q;
    ASSERT_EQ(s.set->GetSRT(5, 0, &sc, &q, &tr), kResultOk);
    EXPECT_EQ(sc, Vector3(1, 1, 1));
    EXPECT_EQ(tr, Vector3(0, 0, 0));
    // Averaging the components without renormalizing would give y of about 0.354, not the expected
    // 0.383.
    EXPECT_NEAR(q.y, std::sin(3.14159265f / 8), 1e-5f); // half of a quarter turn about y
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 8), 1e-5f);
}

} // namespace
