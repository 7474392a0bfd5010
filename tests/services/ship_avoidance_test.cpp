// The closest approach of two ships and the side the avoidance steers to.
#include "services/ship_avoidance.h"

#include <gtest/gtest.h>

namespace {

using game::ShipMotion;
using plat::math::Vector3;

TEST(ShipAvoidance, ClosestApproachAndSeparation) {
    const Vector3 p1{0, 0, 0}, f1{1000, 0, 0}, p2{100, 0, 0}, f2{-1000, 0, 0};
    EXPECT_FLOAT_EQ(game::ClosestApproachTime(p1, f1, 1, p2, f2, 1), 50.0f);
    // Moving alike: no approach.
    EXPECT_FLOAT_EQ(game::ClosestApproachTime(p1, f1, 1, p2, f1, 1), 0.0f);
    // Already past each other: negative.
    EXPECT_LT(game::ClosestApproachTime(p2, f1, 1, p1, f2, 1), 0.0f);
    const game::Separation s = game::SeparationAfter(50, p1, f1, 1, {100, 3, 4}, f2, 1);
    EXPECT_EQ(s.q1, (Vector3{50, 0, 0}));
    EXPECT_EQ(s.q2, (Vector3{50, 3, 4}));
    EXPECT_FLOAT_EQ(s.distance, 5.0f);
}

TEST(ShipAvoidance, AThreatIsAShipThatComesTooCloseWithinTheHorizon) {
    // Over the globe's top, heading along +x; S = (0, 0, -1).
    const ShipMotion ship{{0, 100, 0}, {1000, 0, 0}, 1.0f, 1, 10.0f};
    const auto other = [](float x, float z, int type) {
        return ShipMotion{{x, 100, z}, {-1000, 0, 0}, 1.0f, type, 10.0f};
    };
    struct Case {
        const char* what;
        ShipMotion other;
        Vector3 side;
    };
    const Case cases[] = {
        {"15.9 apart, same type", other(100, 15.9f, 1), {0, 0, -1}},
        {"16.1 apart, same type", other(100, 16.1f, 1), {0, 0, 0}},
        {"25.5 apart, other type", other(100, 25.5f, 2), {0, 0, -1}},
        {"25.7 apart, other type", other(100, 25.7f, 2), {0, 0, 0}},
        {"on the other side", other(100, -10.0f, 1), {0, 0, 1}},
        {"approach in the past", other(-100, 5.0f, 1), {0, 0, 0}},
        {"approach beyond dt x 20", other(500, 5.0f, 1), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const ShipMotion others[] = {c.other};
        EXPECT_EQ(game::ComputeAvoidance(ship, others, 10), c.side) << c.what;
    }
    EXPECT_EQ(game::ComputeAvoidance(ship, {}, 10), (Vector3{}));
    // A later ship replaces the threat only by coming sooner.
    const ShipMotion two[] = {other(100, 5.0f, 1), other(150, -5.0f, 1)};
    EXPECT_EQ(game::ComputeAvoidance(ship, two, 10), (Vector3{0, 0, -1}));
    const ShipMotion sooner[] = {other(150, -5.0f, 1), other(100, 5.0f, 1)};
    EXPECT_EQ(game::ComputeAvoidance(ship, sooner, 10), (Vector3{0, 0, -1}));
    const ShipMotion later[] = {other(100, -5.0f, 1), other(150, 5.0f, 1)};
    EXPECT_EQ(game::ComputeAvoidance(ship, later, 10), (Vector3{0, 0, 1}));
}

TEST(ShipAvoidance, CrossingShipsChooseTheSideBySpeed) {
    // The threat crosses at right angles (c = 0): a ship at least as fast turns to the side the
    // threat comes from (S . V decides), so that it passes behind it.
    const ShipMotion ship{{0, 100, 0}, {1000, 0, 0}, 1.0f, 1, 10.0f};
    const ShipMotion fromMinusZ[] = {{{50, 100, -50}, {0, 0, 1000}, 1.0f, 1, 10.0f}};
    EXPECT_EQ(game::ComputeAvoidance(ship, fromMinusZ, 10), (Vector3{0, 0, -1}));
    const ShipMotion fromPlusZ[] = {{{50, 100, 50}, {0, 0, -1000}, 1.0f, 1, 10.0f}};
    EXPECT_EQ(game::ComputeAvoidance(ship, fromPlusZ, 10), (Vector3{0, 0, 1}));
    // A slower ship takes e = the threat's speed, which is positive.
    const ShipMotion faster[] = {{{50, 100, 50 * 2}, {0, 0, -1000}, 2.0f, 1, 10.0f}};
    EXPECT_EQ(game::ComputeAvoidance(ship, faster, 10), (Vector3{0, 0, 1}));
}

} // namespace
