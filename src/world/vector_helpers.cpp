/*
 * Stateless vector arithmetic on top of the platform's math functions, with guards so that a zero
 * length never becomes a divisor.
 */
#include "world/vector_helpers.h"

#include "platform/math/matrix.h"

#include <algorithm>
#include <cmath>

using plat::math::Vector3;

Vector3& RotateVectorAroundAxis(Vector3& out, const Vector3& v, const Vector3& axis, float angle) {
    out = plat::math::Vec3TransformCoord(v, plat::math::MatrixRotationAxis(axis, angle));
    return out;
}

float GetAngleBetweenVectors(const Vector3& a, const Vector3& b) {
    const float lengths = plat::math::Vec3Length(a) * plat::math::Vec3Length(b);
    if (lengths == 0.0f)
        return 0.0f;
    // Rounding can push the quotient of nearly parallel vectors just past 1 or -1, where acos
    // would return NaN.
    return std::acos(std::clamp(plat::math::Vec3Dot(a, b) / lengths, -1.0f, 1.0f));
}

void SetVectorLength(Vector3& v, float length) {
    const float current = plat::math::Vec3Length(v);
    if (current != 0.0f)
        v *= length / current;
}

float GetVectorDistance(const Vector3& a, const Vector3& b) {
    return plat::math::Vec3Length(a - b);
}
