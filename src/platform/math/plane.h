#pragma once
// Planes a*x + b*y + c*z + d = 0.
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace plat::math {

struct Plane {
    float a = 0, b = 0, c = 0, d = 0;
    constexpr Plane() = default;
    constexpr Plane(float a, float b, float c, float d) : a(a), b(b), c(c), d(d) {}
    constexpr Vector3 Normal() const { return {a, b, c}; }
    constexpr bool operator==(const Plane&) const = default;
};

// n = normalise((p2 - p1) x (p3 - p1)), d = -n . p1.
Plane PlaneFromPoints(const Vector3& p1, const Vector3& p2, const Vector3& p3);
// n as given (not normalised), d = -n . point.
Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal);
// Scales so that the normal has unit length; a zero normal gives a zero plane.
Plane PlaneNormalize(const Plane& p);
constexpr float PlaneDotCoord(const Plane& p, const Vector3& v) {
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d;
}
constexpr float PlaneDotNormal(const Plane& p, const Vector3& v) {
    return p.a * v.x + p.b * v.y + p.c * v.z;
}
constexpr float PlaneDot(const Plane& p, const Vector4& v) {
    return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w;
}
// The point where the line through p1 and p2 meets the plane; false when they are parallel.
bool PlaneIntersectLine(Vector3* out, const Plane& p, const Vector3& p1, const Vector3& p2);
// Transforms by a matrix that must be the inverse transpose of the point transform.
Plane PlaneTransform(const Plane& p, const Matrix& m);

} // namespace plat::math
