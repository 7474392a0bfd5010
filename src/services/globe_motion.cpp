#include "services/globe_motion.h"

#include "platform/math/plane.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector_3d.h"
#include "services/vector_properties.h"
#include "world/world.h"

#include <algorithm>
#include <cmath>

namespace game {

using plat::math::Vector3;
using scripts::ValueHolder;

namespace {

constexpr float kFlightVectorLength = 1000.0f;
constexpr float kSecondsPerHour = 3600.0f;
// The float nearest pi, which a heading exactly away from the target gives.
constexpr float kPi = 3.1415927f;
// Arrival: closer than the float nearest pi / 200, compared in double.
constexpr double kArrivalAngle = 0.015707963705062868;
// The margin the meeting point adds to the pursuer's time (the double of the float 0.1).
constexpr float kMeetingMargin = 0.1f;

constexpr const char* kFlightVectorError = "FlightVector in getPredictedShipPositionOnGlobe";

// v without its component along p: where the line through v along p meets the plane through the
// origin perpendicular to p. A zero p leaves no such point: the zero vector.
Vector3 TangentProjection(const Vector3& v, const Vector3& p) {
    Vector3 hit;
    if (!plat::math::PlaneIntersectLine(&hit, plat::math::PlaneFromPointNormal(Vector3{}, p), v, v + p))
        return {};
    return hit;
}

Vector3 Rotated(const Vector3& v, const Vector3& axis, float angle) {
    Vector3 out;
    return RotateVectorAroundAxis(out, v, axis, angle);
}

float FloatProperty(const scripts::CScriptObject& object, const char* name) {
    ValueHolder value(object.getProperty(name));
    return value->toFloat();
}

Vector3 Position(const scripts::CScriptObject& object) {
    return {FloatProperty(object, "x"), FloatProperty(object, "y"), FloatProperty(object, "z")};
}

void SetFloatProperty(scripts::CScriptObject& object, const char* name, float value) {
    object.setProperty(name, scripts::g_valuePool->newFloat(value));
}

} // namespace

ShipStep ShipStepOnGlobe(const scripts::CScriptObject& ship, const Vector3& target, float dt,
                         float maximumTurn, float radius) {
    // All five are read before any is used.
    ValueHolder x(ship.getProperty("x"));
    ValueHolder y(ship.getProperty("y"));
    ValueHolder z(ship.getProperty("z"));
    ValueHolder speedValue(ship.getProperty("speed"));
    ValueHolder flightValue(ship.getProperty("flightVector"));
    const Vector3 p{x->toFloat(), y->toFloat(), z->toFloat()};
    const std::int32_t speed = speedValue->toInt();
    Vector3 f = ReadVectorArgument(flightValue->toObject(), kFlightVectorError);

    float stepAngle = static_cast<float>(speed) * dt / (radius * kSecondsPerHour);

    // The heading wanted: towards the target along the globe.
    Vector3 wanted = TangentProjection(target, p);
    SetVectorLength(wanted, kFlightVectorLength);
    const float offCourse = GetAngleBetweenVectors(f, wanted);
    if (offCourse != 0.0f && wanted != Vector3{}) {
        if (offCourse < maximumTurn) {
            f = wanted;
        } else if (offCourse != kPi) {
            Vector3 turned = Rotated(f, p, maximumTurn);
            if (GetAngleBetweenVectors(turned, wanted) > offCourse)
                turned = Rotated(f, p, -maximumTurn);
            f = turned;
        } else {
            f = Rotated(f, p, maximumTurn);
        }
    }

    // Never past the target.
    stepAngle = std::min(stepAngle, GetAngleBetweenVectors(p, target));

    // Along the great circle of the position and the heading, on the side the heading points to.
    const Vector3 axis = plat::math::PlaneFromPoints(p, f, Vector3{}).Normal() * 1000.0f;
    Vector3 g = Rotated(p, axis, stepAngle);
    if (GetVectorDistance(p + f, p) < GetVectorDistance(p + f, g))
        g = Rotated(p, axis, -stepAngle);

    ShipStep step;
    step.flightVector = TangentProjection(f, g);
    SetVectorLength(step.flightVector, kFlightVectorLength);
    SetVectorLength(g, radius);

    // A step that brings the ship no closer keeps its old position.
    const float newDistance = GetAngleBetweenVectors(g, target);
    const float oldDistance = GetAngleBetweenVectors(p, target);
    float distance = oldDistance;
    step.position = p;
    if (oldDistance > newDistance) {
        step.position = g;
        distance = newDistance;
    }
    step.arrived = static_cast<double>(distance) < kArrivalAngle;
    return step;
}

float ArcLength(const Vector3& a, const Vector3& b, float radius) {
    return GetAngleBetweenVectors(a, b) * radius;
}

bool ProjectileStepOnGlobe(scripts::CScriptObject& projectile, float dt, float& remainingAngle) {
    Vector3 e;
    bool hasTarget = false;
    if (projectile.hasProperty("targetShip")) {
        ValueHolder ship(projectile.getProperty("targetShip"));
        if (const scripts::CScriptObject* target = ship->toObject()) {
            e = Position(*target);
            hasTarget = true;
        }
    }
    if (!hasTarget && projectile.hasProperty("targetPoint")) {
        // A point without an object is no target, like a target ship without one.
        ValueHolder point(projectile.getProperty("targetPoint"));
        if (const scripts::CScriptObject* target = point->toObject()) {
            e = Position(*target);
            hasTarget = true;
        }
    }
    if (!hasTarget)
        return false;

    const Vector3 p = Position(projectile);
    // The part of the way to the target that is perpendicular to the position.
    const Vector3 way = e - p;
    const float pp = plat::math::Vec3Dot(p, p);
    Vector3 heading = pp != 0.0f ? way - p * (plat::math::Vec3Dot(p, way) / pp) : way;
    SetVectorLength(heading, kFlightVectorLength);

    float r = FloatProperty(projectile, "angleToTarget") - FloatProperty(projectile, "angleSpeed") * dt;
    if (r < 0.0f)
        r = 0.0f;
    // On the great circle from the target towards the old position, r away from the target.
    const Vector3 position = Rotated(e, plat::math::Vec3Cross(e, p), r);

    SetFloatProperty(projectile, "angleToTarget", r);
    SetFloatProperty(projectile, "x", position.x);
    SetFloatProperty(projectile, "y", position.y);
    SetFloatProperty(projectile, "z", position.z);
    projectile.setProperty("flightVector", scripts::g_valuePool->newObject(
                                               new scripts::C3DVector(heading.x, heading.y, heading.z)));
    remainingAngle = r;
    return true;
}

Vector3 PredictMeetingPoint(const scripts::CScriptObject& pursuer, const scripts::CScriptObject& targetShip,
                            const Vector3& destination, const MeetingSearch& search) {
    const Vector3 start = Position(pursuer);
    const float speed = FloatProperty(pursuer, "speed");
    Vector3 best = Position(targetShip);
    float bestTime = search.startTime;
    float t = search.startTime;
    float step = search.timeStep;
    if (search.endTime >= search.startTime) {
        while (true) {
            if (t > search.endTime)
                t = search.endTime;
            const Vector3 candidate =
                ShipStepOnGlobe(targetShip, destination, t, t * search.turnRate, search.radius).position;
            const float way = ArcLength(start, candidate, search.radius);
            const float miss = std::abs(way - t * speed / kSecondsPerHour);
            const float bestMiss = std::abs(way - bestTime * speed / kSecondsPerHour);
            if (miss < bestMiss && miss >= search.tolerance) {
                best = candidate;
                bestTime = t;
            }
            step *= search.stepGrowth;
            const float next = t + step;
            // A step that no longer moves the time on would search forever.
            if (!(next > t) || !(search.endTime >= next))
                break;
            t = next;
        }
    }
    if (search.tolerance != 0.0f) {
        Vector3 chord = best - start;
        SetVectorLength(chord, speed * (bestTime + kMeetingMargin) / kSecondsPerHour);
        best = start + chord;
    }
    return best;
}

} // namespace game
