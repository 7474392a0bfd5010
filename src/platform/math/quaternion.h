#pragma once
// Rotation quaternions (x, y, z imaginary, w real), composed in the row-vector order:
// QuaternionMultiply(a, b) rotates by a, then by b.
#include "platform/math/vector.h"

namespace plat::math {

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    constexpr bool operator==(const Quaternion&) const = default;
};

struct Matrix;

constexpr Quaternion QuaternionIdentity() {
    return {0, 0, 0, 1};
}
constexpr float QuaternionDot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
float QuaternionLength(const Quaternion& q);
// A zero quaternion stays zero.
Quaternion QuaternionNormalize(const Quaternion& q);
// Conjugate divided by the squared length.
Quaternion QuaternionInverse(const Quaternion& q);
constexpr Quaternion QuaternionConjugate(const Quaternion& q) {
    return {-q.x, -q.y, -q.z, q.w};
}
// The rotation a followed by the rotation b (= b * a in the Hamilton product).
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
// Rotation by angle (radians) about axis; the axis is normalised first.
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle);
Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
// The rotation part of a matrix (rows assumed orthonormal).
Quaternion QuaternionRotationMatrix(const Matrix& m);
// Spherical interpolation along the shorter arc.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
void QuaternionToAxisAngle(const Quaternion& q, Vector3* axis, float* angle);

} // namespace plat::math
