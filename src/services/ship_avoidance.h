#pragma once
// A ship's step on the strategic globe that steers round the ships near it: the heading towards
// the target blended with a sideways term from the closest approach of every nearby ship,
// smoothed over successive calls; or straight flight at the target, or holding position while
// turning towards a leader.
#include "platform/math/vector.h"
#include "scripts/scripts.h"

#include <span>

namespace game {

// What the avoidance reads of one ship: position, flight vector as stored, speed per second,
// Type and size (half its model's world box diagonal).
struct ShipMotion {
    plat::math::Vector3 position;
    plat::math::Vector3 flightVector;
    float speed = 0;
    int type = 0;
    float size = 0;
};

// When two points moving with f1 at speed u1 and f2 at speed u2 are closest (negative when that
// was in the past); 0 when they move alike.
float ClosestApproachTime(const plat::math::Vector3& p1, const plat::math::Vector3& f1, float u1,
                          const plat::math::Vector3& p2, const plat::math::Vector3& f2, float u2);

struct Separation {
    plat::math::Vector3 q1, q2;
    float distance = 0;
};
// Where both are after k seconds, and how far apart.
Separation SeparationAfter(float k, const plat::math::Vector3& p1, const plat::math::Vector3& f1, float u1,
                           const plat::math::Vector3& p2, const plat::math::Vector3& f2, float u2);

// The sideways direction that steers the ship clear of the first ship (in list order) that
// comes too close within the horizon; zero without a threat.
plat::math::Vector3 ComputeAvoidance(const ShipMotion& ship, std::span<const ShipMotion> others, int dt);

// The command "UpdateShipPositionAvoid" (ten arguments); answers the arrived flag.
scripts::CValue* UpdateShipPositionAvoid(scripts::ValueList* args);

} // namespace game
