/*
 * Moves one ship a time step over a globe centred on the origin, steering for a target and away
 * from nearby ships. UpdateShipPositionAvoid reads the ship's script object and either goes
 * straight along a great circle or blends the target heading with the side step from
 * ComputeAvoidance. That function predicts each encounter on straight lines with
 * ClosestApproachTime and SeparationAfter. The new position, FlightVector and SmoothHeading are
 * written back to the script object, where the next call finds them.
 */
#include "services/ship_avoidance.h"

#include "platform/math/plane.h"
#include "services/scene_object_classes.h"
#include "services/vector_properties.h"
#include "world/world.h"

#include <algorithm>
#include <vector>

namespace game {

using plat::math::Vector3;
using scripts::ValueHolder;

namespace {

constexpr const char* kInvalidType = "Invalid type of input object";
constexpr float kSecondsPerHour = 3600.0f;
constexpr float kFlightVectorLength = 1000.0f;
constexpr float kTurnLimitSharp = 1.9634954631328583f;
constexpr float kTurnLimit = 1.5707963705062866f;
// Compared with a dot product in ComputeAvoidance, not with an angle like the two limits above.
constexpr float kSideLimit = 0.7853981852531433f;
constexpr float kLookAheadCap = 999.0f;

// The result is an angle in radians at the globe's centre between ship and target: about 4 degrees
// for classes 0 and 1, 2 for class 2 and 1.2 for the rest.
float ArrivalAngle(int arrivalClass) {
    if (arrivalClass == 0 || arrivalClass == 1)
        return 0.06981317f;
    if (arrivalClass == 2)
        return 0.034906585f;
    return 0.02094395f;
}

// Sets the length of a copy instead of multiplying it, so Scaled(f, 1.0f) makes a unit vector of a
// flight vector 1000 long.
Vector3 Scaled(Vector3 v, float length) {
    SetVectorLength(v, length);
    return v;
}

Vector3 Rotated(const Vector3& v, const Vector3& axis, float angle) {
    Vector3 out;
    return RotateVectorAroundAxis(out, v, axis, angle);
}

// Where the line through `through` along `along` meets the plane through `at` perpendicular to
// it; the zero vector when they do not meet.
Vector3 TangentPoint(const Vector3& through, const Vector3& along, const Vector3& at) {
    Vector3 hit;
    const plat::math::Plane plane = plat::math::PlaneFromPointNormal(at, plat::math::Vec3Normalize(at));
    if (!plat::math::PlaneIntersectLine(&hit, plane, through, through + along))
        return {};
    return hit;
}

// The normal of the plane through a, b and the origin.
Vector3 AxisThrough(const Vector3& a, const Vector3& b) {
    // The plane contains the origin, so its normal alone serves as the axis that turns a towards b
    // on a great circle. Swapping a and b reverses the axis.
    const plat::math::Plane plane = plat::math::PlaneFromPoints(a, b, Vector3{});
    return {plane.a, plane.b, plane.c};
}

float FloatOf(const scripts::CScriptObject& object, const char* name) {
    ValueHolder value(object.getProperty(name));
    return value->toFloat();
}

int IntOf(const scripts::CScriptObject& object, const char* name) {
    ValueHolder value(object.getProperty(name));
    return value->toInt();
}

Vector3 PositionOf(const scripts::CScriptObject& object) {
    return {FloatOf(object, "x"), FloatOf(object, "y"), FloatOf(object, "z")};
}

// A property holding a vector object, or "Invalid type of input object".
Vector3 VectorOf(const scripts::CScriptObject& object, const char* name) {
    ValueHolder value(object.getProperty(name));
    float v[3];
    if (value->getType() != scripts::VT_OBJECT || !ReadVectorProperties(value->toObject(), v))
        throw scripts::CScriptException(kInvalidType);
    return {v[0], v[1], v[2]};
}

// An object argument, or null for anything else.
scripts::CScriptObject* ObjectIn(const scripts::CValue* value) {
    return value->getType() == scripts::VT_OBJECT ? value->toObject() : nullptr;
}

// Serves as a check as well as a reader: it throws for null and for an object that has no ship
// size.
float ShipSize(const scripts::CScriptObject* object) {
    float size = 0;
    if (!object || !SceneObjectClasses().ShipSizeOf(object, size))
        throw scripts::CScriptException(kInvalidType);
    return size;
}

void SetPosition(scripts::CScriptObject& ship, const Vector3& p) {
    ship.setProperty("x", scripts::g_valuePool->newFloat(p.x));
    ship.setProperty("y", scripts::g_valuePool->newFloat(p.y));
    ship.setProperty("z", scripts::g_valuePool->newFloat(p.z));
}

} // namespace

// Minimises the distance under constant velocities: (p1 - p2) . w / |w|^2, with w the velocity of
// 2 relative to 1. Ships 10 apart closing at speed 1 each give 20 / 2 / 2 = 5. A negative result
// means the closest point is past; nearly equal velocities give 0, so the present distance counts.
float ClosestApproachTime(const Vector3& p1, const Vector3& f1, float u1, const Vector3& p2,
                          const Vector3& f2, float u2) {
    const Vector3 w = Scaled(f2, u2) - Scaled(f1, u1);
    const float length = plat::math::Vec3Length(w);
    if (length <= 0.0001f)
        return 0.0f;
    return (plat::math::Vec3Dot(p1 - p2, w) / length) / length;
}

Separation SeparationAfter(float k, const Vector3& p1, const Vector3& f1, float u1, const Vector3& p2,
                           const Vector3& f2, float u2) {
    Separation s;
    s.q1 = p1 + Scaled(f1, k * u1);
    s.q2 = p2 + Scaled(f2, k * u2);
    s.distance = GetVectorDistance(s.q1, s.q2);
    return s;
}

// Returns a sideways direction away from the most pressing threat, or the zero vector without one.
// The ship itself must not be among the others: its relative velocity is zero, so it would meet
// itself at time 0 and distance 0.
Vector3 ComputeAvoidance(const ShipMotion& ship, std::span<const ShipMotion> others, int dt) {
    const Vector3& p = ship.position;
    const Vector3& f = ship.flightVector;
    float horizon = static_cast<float>(dt) * 20.0f;
    const Vector3 side = plat::math::Vec3Cross(plat::math::Vec3Normalize(p), plat::math::Vec3Normalize(f));
    const ShipMotion* threat = nullptr;
    Vector3 threatLater;
    for (const ShipMotion& other : others) {
        // Sizes 2 and 3 need a distance of 4 between ships of one type and 6.4 between different
        // types.
        float safe = (other.size + ship.size) * 0.8f;
        if (other.type != ship.type)
            safe *= 1.6f;
        const float k =
            ClosestApproachTime(p, f, ship.speed, other.position, other.flightVector, other.speed);
        if (k >= 0.0f && k < horizon) {
            const Separation s =
                SeparationAfter(k, p, f, ship.speed, other.position, other.flightVector, other.speed);
            if (s.distance < safe) {
                threat = &other;
                threatLater = s.q2;
                // Narrowing the horizon means a later entry replaces the threat only if it comes
                // sooner. After a ship of another type at 40 the horizon is 20, so one at 30 is
                // passed over and one at 15 wins; list order therefore matters.
                horizon = other.type != ship.type ? k * 0.5f : k;
            }
        }
    }
    if (!threat)
        return {};
    // The sign of e tells on which side the danger lies. Opposed courses use the threat's
    // predicted position, similar courses its present one. On crossing courses a ship at least as
    // fast turns against the threat's sideways motion, and a slower one takes -side.
    const float c = plat::math::Vec3Dot(f, threat->flightVector);
    float e;
    if (c < -kSideLimit)
        e = plat::math::Vec3Dot(side, threatLater - p);
    else if (c > kSideLimit)
        e = plat::math::Vec3Dot(side, threat->position - p);
    else if (ship.speed >= threat->speed)
        e = plat::math::Vec3Dot(side, Scaled(threat->flightVector, threat->speed));
    else
        e = threat->speed;
    return e > 0.0f ? -side : side;
}

scripts::CValue* UpdateShipPositionAvoid(scripts::ValueList* args) {
    const scripts::ValueList& a = *args;
    // The ship, the list and every ship in it are checked before anything is read or changed.
    scripts::CScriptObject* shipObject = ObjectIn(a[0]);
    // The cast of a null object is null too, so one test covers both a non-object and an object
    // that is no vector.
    auto* nearby = dynamic_cast<scripts::CVector*>(ObjectIn(a[1]));
    if (!nearby)
        throw scripts::CScriptException(kInvalidType);
    ShipMotion ship;
    ship.size = ShipSize(shipObject);
    for (std::size_t i = 0; i < nearby->size(); ++i) {
        ValueHolder element(nearby->get(static_cast<int>(i)));
        ShipSize(ObjectIn(element.get()));
    }
    scripts::CScriptObject& s = *shipObject;

    const int dt = a[3]->toInt();
    const float radius = a[4]->toFloat();
    const int mode = a[5]->toInt();
    const int arrivalClass = a[6]->toInt();
    const int order = a[7]->toInt();
    const scripts::CScriptObject* leader = ObjectIn(a[8]);
    const bool hold = a[9]->toBool();

    ship.type = IntOf(s, "Type");
    ship.speed = FloatOf(s, "Speed") / kSecondsPerHour;
    const float arrival = ArrivalAngle(arrivalClass);
    // The distance covered becomes an angle at the globe's centre: Speed 36 is 0.01 per second,
    // and with dt 10 and radius 100 the step is 0.001 radians.
    float step = static_cast<float>(dt) * ship.speed / radius;
    float target[3];
    if (!ReadVectorProperties(ObjectIn(a[2]), target))
        throw scripts::CScriptException(kInvalidType);
    Vector3 t{target[0], target[1], target[2]};
    const Vector3 p = PositionOf(s);
    ship.position = p;
    // Projects the target along the ship's vertical onto its tangent plane, so b0 - p is the level
    // heading. For p (0,0,1) and t (0.6,0,0.8), b0 is (0.6,0,1) and the heading (0.6,0,0).
    Vector3 b0 = TangentPoint(t, p, p);

    // The direct path ignores other ships and leaves the list as it was. The step is capped so as
    // not to pass the target, and arrival is judged by the angle before the move.
    if (mode == 4 || (ship.type == 3 && !hold)) {
        const Vector3 fv = Scaled(b0 - p, kFlightVectorLength);
        s.setProperty("FlightVector", NewVectorValue(fv));
        s.setProperty("SmoothHeading", NewVectorValue(plat::math::Vec3Normalize(fv)));
        const float remaining = GetAngleBetweenVectors(p, t);
        step = std::min(step, remaining);
        SetPosition(s, Rotated(p, AxisThrough(p, fv), step));
        return scripts::g_valuePool->newBool(remaining < arrival);
    }

    float lookAhead = static_cast<float>(dt) * (ship.type == 3 ? 20.0f : 6.0f);
    if (mode == 1)
        lookAhead *= 5.0f;
    // Read only here because the direct path sets both properties without needing their old
    // values.
    const Vector3 f = VectorOf(s, "FlightVector");
    Vector3 smooth = VectorOf(s, "SmoothHeading");
    ship.flightVector = f;

    const bool following = GetAngleBetweenVectors(p, t) < arrival && leader &&
                           (arrivalClass == 6 || arrivalClass == 3) && order != 9;
    // Near the target the ship stays in place, with step 0, and only turns towards the leader.
    // Arrival is then measured to the leader as well.
    if (following) {
        t = PositionOf(*leader);
        b0 = TangentPoint(t, p, p);
        step = 0.0f;
    }
    const float alpha = GetAngleBetweenVectors(b0 - p, f);
    if (ship.type == 2) {
        // The larger limit is tested first, since an angle of 2.0 exceeds both. The ship slows
        // down while its course bends more strongly.
        if (alpha > kTurnLimitSharp) {
            step *= 0.3f;
            lookAhead *= 1.6f;
        } else if (alpha > kTurnLimit) {
            step *= 0.6f;
            lookAhead *= 1.3f;
        }
    }
    Vector3 steer = Scaled(b0 - p, 5.0f) - Scaled(f, 1.0f);
    Vector3 avoid{};
    if (!following) {
        std::vector<ShipMotion> others;
        for (std::size_t i = 0; i < nearby->size(); ++i) {
            ValueHolder element(nearby->get(static_cast<int>(i)));
            // Needs no null check, because the loop at the top has already put each element
            // through ShipSize.
            const scripts::CScriptObject* o = element->toObject();
            ShipMotion m;
            m.speed = FloatOf(*o, "Speed") / kSecondsPerHour;
            m.size = ShipSize(o);
            m.position = PositionOf(*o);
            m.flightVector = VectorOf(*o, "FlightVector");
            m.type = IntOf(*o, "Type");
            others.push_back(m);
        }
        avoid = ComputeAvoidance(ship, others, dt);
    }
    nearby->clear();
    // The slightly longer steer keeps the sum from vanishing when avoidance points exactly the
    // other way: 0.05 towards the target remains.
    steer = Scaled(steer, 1.05f);
    avoid = Scaled(avoid, 1.0f);
    // Below the 1000 of a stored flight vector, so that even a full reversal cannot cancel f in
    // the sum below.
    if (lookAhead >= kLookAheadCap)
        lookAhead = kLookAheadCap;
    const Vector3 d = Scaled(avoid + steer, lookAhead) + f;
    smooth = smooth * 0.8f + plat::math::Vec3Normalize(d) * 0.2f;
    s.setProperty("SmoothHeading", NewVectorValue(smooth));
    const Vector3 g = Rotated(p, AxisThrough(p, p + d), step);
    SetPosition(s, g);
    // d was built at the old position, so it is projected onto the tangent plane at g to be level
    // there before it is stored.
    s.setProperty("FlightVector", NewVectorValue(Scaled(TangentPoint(g + d, g, g) - g, kFlightVectorLength)));
    const float newDistance = GetAngleBetweenVectors(g, t);
    const float oldDistance = GetAngleBetweenVectors(p, t);
    // Uses the smaller of the two angles, so a ship that has just passed its target still arrives:
    // 0.06 before and 0.075 after count with a limit of 0.0698.
    const bool arrived = oldDistance > newDistance ? newDistance < arrival : oldDistance < arrival;
    return scripts::g_valuePool->newBool(arrived);
}

} // namespace game
