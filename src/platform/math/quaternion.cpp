/*
 * Builds rotation quaternions from an axis and angle, from three angles or from a matrix, and
 * composes, inverts and interpolates them. The yaw-pitch-roll builder chains three axis rotations
 * through QuaternionMultiply, whose left operand acts first.
 */
#include "platform/math/quaternion.h"

#include "platform/math/matrix.h"

#include <cmath>

namespace plat::math {

float QuaternionLength(const Quaternion& q) {
    return std::sqrt(QuaternionDot(q, q));
}

Quaternion QuaternionNormalize(const Quaternion& q) {
    float len = QuaternionLength(q);
    if (len == 0.0f)
        return {0, 0, 0, 0};
    float s = 1.0f / len;
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

Quaternion QuaternionInverse(const Quaternion& q) {
    float n = QuaternionDot(q, q);
    if (n == 0.0f)
        return {0, 0, 0, 0};
    float s = 1.0f / n;
    // For a unit quaternion n is 1 and this equals the conjugate.
    return {-q.x * s, -q.y * s, -q.z * s, q.w * s};
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
    // Hamilton product b * a.
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y, b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w, b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quaternion QuaternionRotationAxis(const Vector3& axis, float angle) {
    Vector3 n = Vec3Normalize(axis);
    // The half angle is used because a rotation applies the quaternion twice. 90 degrees about z
    // gives about (0, 0, 0.707, 0.707).
    float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

Quaternion QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll) {
    Quaternion qz = QuaternionRotationAxis({0, 0, 1}, roll);
    Quaternion qx = QuaternionRotationAxis({1, 0, 0}, pitch);
    Quaternion qy = QuaternionRotationAxis({0, 1, 0}, yaw);
    // The operand order is the rotation order, so swapping operands gives a different rotation.
    return QuaternionMultiply(QuaternionMultiply(qz, qx), qy);
}

Quaternion QuaternionRotationMatrix(const Matrix& mat) {
    auto m = [&](int r, int c) { return mat.m[r - 1][c - 1]; };
    float trace = m(1, 1) + m(2, 2) + m(3, 3);
    Quaternion q;
    if (trace > 0.0f) {
        // For a rotation the trace is 4w² - 1, so s is 4w. The identity has trace 3, giving s = 4
        // and w = 1.
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m(2, 3) - m(3, 2)) / s, (m(3, 1) - m(1, 3)) / s, (m(1, 2) - m(2, 1)) / s, 0.25f * s};
    } else if (m(1, 1) > m(2, 2) && m(1, 1) > m(3, 3)) {
        // Here w may be near zero, so the component with the largest diagonal entry supplies the
        // divisor instead. A half turn about x has the diagonal 1, -1, -1, so s = 4 and x = 1.
        float s = std::sqrt(1.0f + m(1, 1) - m(2, 2) - m(3, 3)) * 2.0f;
        q = {0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(1, 3) + m(3, 1)) / s, (m(2, 3) - m(3, 2)) / s};
    } else if (m(2, 2) > m(3, 3)) {
        float s = std::sqrt(1.0f + m(2, 2) - m(1, 1) - m(3, 3)) * 2.0f;
        q = {(m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(2, 3) + m(3, 2)) / s, (m(3, 1) - m(1, 3)) / s};
    } else {
        float s = std::sqrt(1.0f + m(3, 3) - m(1, 1) - m(2, 2)) * 2.0f;
        q = {(m(1, 3) + m(3, 1)) / s, (m(2, 3) + m(3, 2)) / s, 0.25f * s, (m(1, 2) - m(2, 1)) / s};
    }
    return q;
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b0, float t) {
    Quaternion b = b0;
    float cosom = QuaternionDot(a, b);
    // q and -q are the same rotation; flipping one end picks the shorter arc.
    if (cosom < 0.0f) {
        cosom = -cosom;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    float k0, k1;
    if (cosom > 0.9999f) {
        // Nearly equal: linear interpolation avoids dividing by a vanishing sine.
        k0 = 1.0f - t;
        k1 = t;
    } else {
        float omega = std::acos(cosom);
        float sinom = std::sin(omega);
        k0 = std::sin((1.0f - t) * omega) / sinom;
        k1 = std::sin(t * omega) / sinom;
    }
    return {k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w};
}

void QuaternionToAxisAngle(const Quaternion& q, Vector3* axis, float* angle) {
    // This is the raw vector part, with length sin(angle / 2) for a unit quaternion.
    if (axis)
        *axis = Vector3(q.x, q.y, q.z);
    // The clamp keeps acos defined when rounding pushes w just past 1.
    if (angle)
        *angle = 2.0f * std::acos(std::fmax(-1.0f, std::fmin(1.0f, q.w)));
}

} // namespace plat::math
