#pragma once
// A uniform B-spline sampler over 3-D control points, with a resampler that spaces a sampled
// curve evenly along x or z. The terrain smooths its ground with it; the globe navigation and the
// script curve object sample their curves with it.
#include "platform/math/vector.h"

#include <cstdint>
#include <vector>

class CBSpline {
public:
    // The curve through `sampleCount` points over control points 0 to `lastIndex`, as one call.
    static void Sample(int lastIndex, int sampleCount, int order, const plat::math::Vector3* controlPoints,
                       plat::math::Vector3* out);

    // Writes `sampleCount` points of the curve into `out`. An order above `lastIndex` is lowered
    // to it first, and the record keeps the lowered value.
    void Sample(const plat::math::Vector3* controlPoints, plat::math::Vector3* out);
    // Spaces the `sampleCount` points evenly along x (axis 0) or z (axis 1), y interpolated
    // linearly on the curve as it was; the running coordinate must increase along the points.
    void ResampleUniform(plat::math::Vector3* points, int axis) const;

    // The clamped, uniform knot vector of lastIndex + order + 1 knots.
    void ComputeKnots(std::vector<int>& knots) const;
    // The Cox-de Boor basis function i of order k at u.
    static float Basis(int i, int k, const std::vector<int>& knots, float u);
    void Point(const std::vector<int>& knots, float u, const plat::math::Vector3* controlPoints,
               plat::math::Vector3& out) const;

    std::int32_t lastIndex = 0;
    std::int32_t sampleCount = 0;
    std::int32_t order = 0;
};
