#pragma once
// Motion on the strategic globe, a sphere about the world origin: a ship's step towards a target
// with a limited turn, a projectile's step onto its target, and the point where a pursuer can
// meet a moving ship. Speeds are distances per hour, times seconds, angles radians; every step
// rotates about axes through the origin, so that motion follows great circles.
#include "platform/math/vector.h"
#include "scripts/script_object.h"

namespace game {

struct ShipStep {
    plat::math::Vector3 position;
    plat::math::Vector3 flightVector; // tangent at the position, of length 1000
    bool arrived = false;
};

// One step of `ship` ("x", "y", "z", "speed", "flightVector") towards `target` over `dt`
// seconds, turning by at most `maximumTurn`, on a globe of `radius`. The ship is not changed.
ShipStep ShipStepOnGlobe(const scripts::CScriptObject& ship, const plat::math::Vector3& target, float dt,
                         float maximumTurn, float radius);

// The distance along the globe between the directions of a and b.
float ArcLength(const plat::math::Vector3& a, const plat::math::Vector3& b, float radius);

// One step of a projectile ("x", "y", "z", "targetShip" or "targetPoint", "angleToTarget",
// "angleSpeed") closing on its target over `dt` seconds: writes "angleToTarget", "x", "y", "z"
// and "flightVector" and answers the angle that remains; false when it has no target, and then
// nothing is changed.
bool ProjectileStepOnGlobe(scripts::CScriptObject& projectile, float dt, float& remainingAngle);

struct MeetingSearch {
    float startTime = 0, endTime = 0, timeStep = 0, stepGrowth = 0;
    float radius = 0, turnRate = 0, tolerance = 0;
};

// Where `pursuer` ("x", "y", "z", "speed") can meet `targetShip` flying towards `destination`,
// searched at growing time steps from the start time to the end time.
plat::math::Vector3 PredictMeetingPoint(const scripts::CScriptObject& pursuer,
                                        const scripts::CScriptObject& targetShip,
                                        const plat::math::Vector3& destination, const MeetingSearch& search);

} // namespace game
