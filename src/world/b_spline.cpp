/*
 * Evaluates a clamped B-spline by weighting the control points with recursive basis functions, and
 * can respace the result afterwards. Sampling settles the order first, because both the knots and
 * the parameter range 0 to n - k + 2 depend on it. Respacing works in place on points sampled
 * earlier and reads the same sampleCount.
 */
#include "world/b_spline.h"

void CBSpline::Sample(int last, int count, int splineOrder, const plat::math::Vector3* controlPoints,
                      plat::math::Vector3* out) {
    CBSpline spline;
    spline.lastIndex = last;
    spline.sampleCount = count;
    spline.order = splineOrder;
    spline.Sample(controlPoints, out);
}

// The first k knots are 0 and the last k are n - k + 2, which makes the curve start and end on its
// outer control points. With n = 4 and k = 3 the knots are 0 0 0 1 2 3 3 3.
void CBSpline::ComputeKnots(std::vector<int>& knots) const {
    const int n = lastIndex, k = order;
    knots.resize(static_cast<std::size_t>(n + k + 1));
    for (int i = 0; i <= n + k; ++i) {
        if (i < k)
            knots[static_cast<std::size_t>(i)] = 0;
        else if (i <= n)
            knots[static_cast<std::size_t>(i)] = i - k + 1;
        else
            knots[static_cast<std::size_t>(i)] = n - k + 2;
    }
}

float CBSpline::Basis(int i, int k, const std::vector<int>& knots, float u) {
    auto t = [&](int index) { return static_cast<float>(knots[static_cast<std::size_t>(index)]); };
    if (k == 1)
        return t(i) <= u && u < t(i + 1) ? 1.0f : 0.0f;
    float sum = 0.0f;
    // Repeated knots give a span of width 0; its term is dropped instead of dividing by zero.
    if (t(i + k - 1) != t(i))
        sum += (u - t(i)) / (t(i + k - 1) - t(i)) * Basis(i, k - 1, knots, u);
    if (t(i + k) != t(i + 1))
        sum += (t(i + k) - u) / (t(i + k) - t(i + 1)) * Basis(i + 1, k - 1, knots, u);
    return sum;
}

void CBSpline::Point(const std::vector<int>& knots, float u, const plat::math::Vector3* controlPoints,
                     plat::math::Vector3& out) const {
    out = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i <= lastIndex; ++i) {
        const float b = Basis(i, order, knots, u);
        out.x += b * controlPoints[i].x;
        out.y += b * controlPoints[i].y;
        out.z += b * controlPoints[i].z;
    }
}

void CBSpline::Sample(const plat::math::Vector3* controlPoints, plat::math::Vector3* out) {
    if (order > lastIndex)
        order = lastIndex;
    std::vector<int> knots;
    ComputeKnots(knots);
    const int n = lastIndex, k = order, count = sampleCount;
    // With n = 4, k = 3 and 7 samples the step is 3 / 6 = 0.5. With a count of 1 the loop is
    // skipped and the step goes unused.
    const float step = static_cast<float>(n - k + 2) / static_cast<float>(count - 1);
    float u = 0.0f;
    for (int i = 0; i + 1 < count; ++i) {
        Point(knots, u, controlPoints, out[i]);
        u += step;
    }
    // At the end of the parameter range every half-open basis function is 0.
    out[count - 1] = controlPoints[n];
}

void CBSpline::ResampleUniform(plat::math::Vector3* points, int axis) const {
    if (axis != 0 && axis != 1)
        return;
    const int count = sampleCount;
    if (count < 2)
        return;
    // The search needs the original coordinates while the points are being overwritten, hence the
    // copy.
    const std::vector<plat::math::Vector3> curve(points, points + count);
    auto along = [axis](const plat::math::Vector3& p) { return axis == 0 ? p.x : p.z; };
    const float first = along(curve.front());
    const float step = (along(curve.back()) - first) / static_cast<float>(count - 1);
    float u = first;
    int later = 0;
    for (int j = 0; j + 1 < count; ++j) {
        // Forward only; the last point ends the search even when rounding keeps u at its x.
        while (later < count - 1 && !(along(curve[static_cast<std::size_t>(later)]) > u))
            ++later;
        const plat::math::Vector3& b = curve[static_cast<std::size_t>(later)];
        const plat::math::Vector3& a = curve[static_cast<std::size_t>(later > 0 ? later - 1 : 0)];
        // Two neighbours at the same coordinate leave no slope to interpolate, so the point keeps
        // its sampled y.
        if (along(b) != along(a))
            points[j].y = a.y + (b.y - a.y) / (along(b) - along(a)) * (u - along(a));
        if (axis == 0)
            points[j].x = u;
        else
            points[j].z = u;
        u += step;
    }
}
