/*
 * Stateless helpers: power-of-two and angle arithmetic, material colours, and intersection tests
 * on edges, segments, rays and boxes. Results come back through the return value or a reference
 * argument, so calls need no set order. Both plane routines first find where a line meets the
 * plane, then either interpolate texture coordinates there or test the point against a quad in two
 * dimensions.
 */
#include "renderer/geometry.h"

#include <cmath>

namespace graphic {

using plat::math::Plane;
using plat::math::Vector3;

int NextPowerOfTwo(int value) {
    if (value <= 0)
        return 0;
    // Starts from the lowest set bit, so a power of two is returned without looping. For 12 this
    // is 4, which doubles to 8 and then 16.
    int power = value & -value;
    while (power < value)
        power <<= 1;
    return power;
}

void WrapAngle(float& angle) {
    constexpr float kTurn = 6.2831855f;
    // The quotient counts turns, and truncating it toward zero is what preserves the sign: -7.0
    // gives about -1.11, so one turn is added back and about -0.72 remains.
    float q = angle / kTurn;
    if (q > 1.0f || q < -1.0f)
        angle = angle - std::trunc(q) * kTurn;
}

void InitMaterial(plat::gfx::Material& material, float r, float g, float b, float a) {
    // The reset drops whatever the caller's material held, so only the two colours set below
    // differ from the defaults.
    material = plat::gfx::Material{};
    material.diffuse = {r, g, b, a};
    material.ambient = {r, g, b, a};
}

static plat::gfx::ColorValue Tint(const plat::gfx::ColorValue& c, const plat::gfx::ColorValue& k) {
    return {c.r * k.r, c.g * k.g, c.b * k.b, c.a * k.a};
}

const plat::gfx::Material& MultiplyMaterialColor(plat::gfx::Material& out, const plat::gfx::Material& in,
                                                 const plat::gfx::ColorValue& color) {
    // Tint returns a new value before each assignment, so out and in may be the same material.
    out.diffuse = Tint(in.diffuse, color);
    out.ambient = Tint(in.ambient, color);
    out.emissive = Tint(in.emissive, color);
    return in;
}

int IntersectEdgeWithPlane(MeshVertex& out, const MeshVertex& p1, const MeshVertex& p2, const Plane& plane) {
    Vector3 a{p1.x, p1.y, p1.z}, b{p2.x, p2.y, p2.z}, hit;
    if (!plat::math::PlaneIntersectLine(&hit, plane, a, b))
        return kLineMissesPlane;
    // For a hit between the ends, the two distances add up to the edge length and t is the
    // fraction travelled from p1. With distances 1 and 3, t is 0.25, so u running from 0 to 8
    // becomes 2.
    float toStart = plat::math::Vec3Length(hit - a);
    float toEnd = plat::math::Vec3Length(b - hit);
    float sum = toEnd + toStart;
    // A degenerate edge (both ends in one point) keeps the first end's coordinates.
    float t = sum > 0.0f ? toStart / sum : 0.0f;
    out.x = hit.x;
    out.y = hit.y;
    out.z = hit.z;
    out.u = p1.u + t * (p2.u - p1.u);
    out.v = p1.v + t * (p2.v - p1.v);
    return 0;
}

namespace {
struct Point2 {
    float a, b;
};
float Cross(const Point2& u, const Point2& v) {
    return u.a * v.b - u.b * v.a;
}
Point2 Sub(const Point2& u, const Point2& v) {
    return {u.a - v.a, u.b - v.b};
}
} // namespace

bool SegmentIntersectsQuad(const Vector3& s, const Vector3& e, const Vector3 corners[4], const Plane& plane) {
    // Signed distances: two ends strictly on the same side cannot cross. An end lying on the plane
    // gives 0 and goes on to the full test.
    float vs = plat::math::PlaneDotCoord(plane, s);
    float ve = plat::math::PlaneDotCoord(plane, e);
    if ((vs > 0 && ve > 0) || (vs < 0 && ve < 0))
        return false;
    Vector3 h;
    if (!plat::math::PlaneIntersectLine(&h, plane, s, e))
        return false;
    // The coordinate along the dominant normal component is dropped, since that view flattens the
    // quad least. Corners and hit point must share the projection to stay comparable.
    float na = std::fabs(plane.a), nb = std::fabs(plane.b), nc = std::fabs(plane.c);
    auto project = [&](const Vector3& p) -> Point2 {
        if (na > nb && na > nc)
            return {p.y, p.z};
        if (nb > na && nb > nc)
            return {p.x, p.z};
        return {p.x, p.y};
    };
    Point2 q[4] = {project(corners[0]), project(corners[1]), project(corners[2]), project(corners[3])};
    Point2 hp = project(h);
    // The first three corners give the winding after projection, which decides the sign that means
    // inside. The edge loop relies on the quad being convex.
    bool clockwise = Cross(Sub(q[1], q[0]), Sub(q[2], q[0])) < 0;
    for (int i = 0; i < 4; ++i) {
        const Point2& pi = q[i];
        const Point2& pn = q[(i + 1) % 4];
        float w = Cross(Sub(pn, pi), Sub(hp, pi));
        if (clockwise ? w > 0 : w <= 0)
            return false;
    }
    return true;
}

bool RayIntersectsBox(const Vector3& origin, const Vector3& direction, const Vector3& boxMin,
                      const Vector3& boxMax) {
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    enum { Left, Right, Middle };
    int quadrant[3];
    float candidate[3] = {0, 0, 0};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (o[i] < lo[i]) {
            quadrant[i] = Left;
            candidate[i] = lo[i];
            inside = false;
        } else if (o[i] > hi[i]) {
            quadrant[i] = Right;
            candidate[i] = hi[i];
            inside = false;
        } else {
            quadrant[i] = Middle;
        }
    }
    if (inside)
        return true;
    float maxT[3];
    // -1 marks an axis without a candidate plane: the origin is already between its two faces, or
    // the ray runs parallel to them.
    for (int i = 0; i < 3; ++i)
        maxT[i] = (quadrant[i] != Middle && d[i] != 0.0f) ? (candidate[i] - o[i]) / d[i] : -1.0f;
    // The box is entered only once the farthest candidate plane is reached, hence the largest t.
    // From (-2, 0.5, 0.5) along (1, 0, 0) to a unit box at zero, the values are 2, -1, -1, so x is
    // chosen and the hit has y = z = 0.5.
    int plane = 0;
    for (int i = 1; i < 3; ++i)
        if (maxT[plane] < maxT[i])
            plane = i;
    if (maxT[plane] < 0.0f)
        return false;
    for (int i = 0; i < 3; ++i) {
        // The chosen axis lies on its face by construction; testing it could reject a hit through
        // rounding.
        if (i == plane)
            continue;
        float c = o[i] + maxT[plane] * d[i];
        if (c < lo[i] || c > hi[i])
            return false;
    }
    return true;
}

float TriangleArea(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    Vector3 c = plat::math::Vec3Cross(p1 - p0, p2 - p0);
    return std::fabs(c.x + c.y + c.z) / 2.0f;
}

} // namespace graphic
