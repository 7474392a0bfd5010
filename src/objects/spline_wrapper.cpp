/*
 * Samples a curve once in Init, measures the distance along the samples, and answers later queries
 * by finding the distance that belongs to a parameter. Points and velocities share one arc-length
 * table and one lookup, so the sample, velocity and length vectors must always have the same size.
 * Before a successful Init the vectors are empty and both queries give the zero vector. Script
 * calls arrive through invoke, which converts the script vectors and returns new ones.
 */
#include "objects/spline_wrapper.h"

#include <algorithm>
#include <cmath>

namespace game {

using plat::math::Vector3;

namespace {

float Distance(const Vector3& a, const Vector3& b) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The chord from a to b over the parameter it spans: the distance per unit of the parameter.
Vector3 Velocity(const Vector3& a, const Vector3& b, float span) {
    // Samples that coincide span nothing; the zero vector avoids a division by 0.
    if (span == 0.0f)
        return {};
    return {(b.x - a.x) / span, (b.y - a.y) / span, (b.z - a.z) / span};
}

scripts::CValue* NewVector(const Vector3& v) {
    return scripts::g_valuePool->newObject(new scripts::C3DVector(v.x, v.y, v.z));
}

} // namespace

// Everything is built in local vectors and moved into the members at the end, so an exception on
// the way leaves the old curve whole. Two samples are the least that make one segment, which the
// divisions and end indices below rely on.
void CSplineWrapper::Init(const Vector3* points, int pointCount, int sampleCount, int degree) {
    if (pointCount < 2 || sampleCount < 2)
        throw scripts::CScriptException(
            "CSpline::init::At least two control points and two samples are needed.");
    const auto n = static_cast<std::size_t>(sampleCount);
    std::vector<Vector3> samples(n);
    if (pointCount == 2) {
        for (std::size_t i = 0; i < n; ++i) {
            // Dividing by n - 1 puts the first sample on the first control point and the last on
            // the second.
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            samples[i] = {points[0].x + (points[1].x - points[0].x) * t,
                          points[0].y + (points[1].y - points[0].y) * t,
                          points[0].z + (points[1].z - points[0].z) * t};
        }
    } else {
        CBSpline::Sample(pointCount - 1, sampleCount, std::max(degree, 0) + 1, points, samples.data());
    }
    // The distance from the start to each sample along the chords. It never decreases, which the
    // search in Lookup depends on.
    std::vector<float> length(n, 0.0f);
    for (std::size_t i = 0; i + 1 < n; ++i)
        length[i + 1] = length[i] + Distance(samples[i], samples[i + 1]);
    const float total = length[n - 1];
    // The parameter range. A distance turns into parameter units by h / total: with 3 control
    // points, a length of 10 and samples 2.5 apart, one segment spans 2 * 2.5 / 10 = 0.5, and the
    // speed is 2.5 / 0.5 = 5.
    const float h = static_cast<float>(pointCount - 1);
    // A curve of length 0 stands still: every velocity is 0.
    auto span = [&](std::size_t a, std::size_t b) {
        return total == 0.0f ? 0.0f : h * (length[b] - length[a]) / total;
    };
    std::vector<Vector3> velocities(n);
    velocities[0] = Velocity(samples[0], samples[1], span(0, 1));
    // Inner samples use the chord between both neighbours; the two ends have one neighbour only
    // and use a single segment.
    for (std::size_t j = 1; j + 1 < n; ++j)
        velocities[j] = Velocity(samples[j - 1], samples[j + 1], span(j - 1, j + 1));
    velocities[n - 1] = Velocity(samples[n - 2], samples[n - 1], span(n - 2, n - 1));

    m_samples = std::move(samples);
    m_velocities = std::move(velocities);
    m_arcLength = std::move(length);
    m_totalLength = total;
    m_pointCount = pointCount;
    m_sampleCount = sampleCount;
}

// Walks the table to the first segment that ends at or beyond the distance, then interpolates
// within it. With lengths 0, 4, 8 and a distance of 6, the second segment is taken and f is (6 -
// 4) / 4 = 0.5. Callers must rule out an empty curve first, since h is only valid after Init.
bool CSplineWrapper::Lookup(float parameter, const std::vector<Vector3>& values, Vector3& out) const {
    const float h = static_cast<float>(m_pointCount - 1);
    // The cap keeps rounding from pushing the distance past the last table entry, where no segment
    // would match.
    const float d = std::min(parameter * m_totalLength / h, m_totalLength);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        if (d > m_arcLength[i + 1])
            continue;
        const float e = m_arcLength[i];
        // A segment of length 0 yields its start value.
        const float f = m_arcLength[i + 1] - e == 0.0f ? 0.0f : (d - e) / (m_arcLength[i + 1] - e);
        const Vector3& a = values[i];
        const Vector3& b = values[i + 1];
        out = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
        return true;
    }
    return false;
}

// A parameter outside the range is held at the nearer end of the curve.
Vector3 CSplineWrapper::GetPoint(float parameter) const {
    if (m_samples.empty())
        return {};
    if (parameter < 0.0f)
        return m_samples.front();
    if (parameter > static_cast<float>(m_pointCount - 1))
        return m_samples.back();
    Vector3 point;
    return Lookup(parameter, m_samples, point) ? point : Vector3{};
}

// Unlike GetPoint, a parameter outside the range gives zero: beyond the ends there is no movement.
Vector3 CSplineWrapper::GetVelocity(float parameter) const {
    if (m_samples.empty() || parameter < 0.0f || parameter > static_cast<float>(m_pointCount - 1))
        return {};
    Vector3 velocity;
    return Lookup(parameter, m_velocities, velocity) ? velocity : Vector3{};
}

scripts::CValue* CSplineWrapper::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    // All points are converted before Init is called, so a wrong element throws with the old curve
    // intact. An empty list is turned away by Init before it reads the pointer.
    case M_INIT: {
        checkParamCount(3, args, id);
        auto* list = dynamic_cast<scripts::CVector*>((*args)[0]->toObject());
        if (!list)
            throw scripts::CScriptException("Invalid source points object class, expecting CVector");
        std::vector<Vector3> points;
        for (std::size_t i = 0; i < list->size(); ++i) {
            // The holder keeps the element for this round of the loop, during which its
            // coordinates are copied out.
            scripts::ValueHolder element(list->get(static_cast<int>(i)));
            auto* point = dynamic_cast<scripts::C3DVector*>(element->toObject());
            if (!point)
                throw scripts::CScriptException("Invalid source object type, expecting C3DVector");
            const auto xyz = point->get();
            points.push_back({xyz[0], xyz[1], xyz[2]});
        }
        Init(points.data(), static_cast<int>(points.size()), (*args)[1]->toInt(), (*args)[2]->toInt());
        return scripts::g_valuePool->newNull();
    }
    case M_GETPOINT:
        checkParamCount(1, args, id);
        return NewVector(GetPoint((*args)[0]->toFloat()));
    case M_GETVELOCITY:
        checkParamCount(1, args, id);
        return NewVector(GetVelocity((*args)[0]->toFloat()));
    default:
        return CScriptObject::invoke(id, args);
    }
}

void CSplineWrapper::registerMethods() {
    registerMethod("init", M_INIT);
    registerMethod("getpoint", M_GETPOINT);
    registerMethod("getvelocity", M_GETVELOCITY);
    CScriptObject::registerMethods();
}

} // namespace game
