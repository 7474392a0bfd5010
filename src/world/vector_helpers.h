#pragma once
// Small helpers on 3-D vectors, in single precision: rotation about an axis through the origin,
// the angle between two directions, scaling to a length and the distance of two points.
#include "platform/math/vector.h"

// `out` receives v rotated by `angle` radians about `axis` (left-handed: (1, 0, 0) about
// (0, 1, 0) by +pi/2 becomes (0, 0, -1)); answers `out`.
plat::math::Vector3& RotateVectorAroundAxis(plat::math::Vector3& out, const plat::math::Vector3& v,
                                            const plat::math::Vector3& axis, float angle);
// The angle in radians, 0 to pi, with the cosine clamped to -1 .. 1. A vector of length 0 has
// no direction: the angle is then 0.
float GetAngleBetweenVectors(const plat::math::Vector3& a, const plat::math::Vector3& b);
// Scales v so that its length becomes `length` (a negative one reverses it); a zero vector stays.
void SetVectorLength(plat::math::Vector3& v, float length);
float GetVectorDistance(const plat::math::Vector3& a, const plat::math::Vector3& b);
