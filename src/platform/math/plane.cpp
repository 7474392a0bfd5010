/*
 * Builds, normalises, intersects and transforms planes held as the four coefficients of a*x + b*y
 * + c*z + d = 0.
 */
#include "platform/math/plane.h"

namespace plat::math {

Plane PlaneFromPoints(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    // When the cross product is exactly zero, as for coincident points, the normal stays zero and
    // so does the plane.
    Vector3 n = Vec3Normalize(Vec3Cross(p2 - p1, p3 - p1));
    return {n.x, n.y, n.z, -Vec3Dot(n, p1)};
}

Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal) {
    return {normal.x, normal.y, normal.z, -Vec3Dot(normal, point)};
}

Plane PlaneNormalize(const Plane& p) {
    float len = Vec3Length(p.Normal());
    if (len == 0.0f)
        return {};
    float s = 1.0f / len;
    return {p.a * s, p.b * s, p.c * s, p.d * s};
}

bool PlaneIntersectLine(Vector3* out, const Plane& p, const Vector3& p1, const Vector3& p2) {
    Vector3 dir = p2 - p1;
    float dot = PlaneDotNormal(p, dir);
    if (dot == 0.0f)
        return false;
    // t is the negated line parameter. For the plane (0, 0, 1, -2), p1 = (0, 0, 0) and p2 = (0, 0,
    // 1), t is -2 and the point is (0, 0, 2).
    float t = PlaneDotCoord(p, p1) / dot;
    *out = p1 - dir * t;
    return true;
}

Plane PlaneTransform(const Plane& p, const Matrix& m) {
    Vector4 r = Vec4Transform(Vector4(p.a, p.b, p.c, p.d), m);
    return {r.x, r.y, r.z, r.w};
}

} // namespace plat::math
