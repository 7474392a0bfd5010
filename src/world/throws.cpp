// Throws of the sight engine: ballistic flights under gravity along the level axis, each piece
// between two samples traced through the rectangles like a line of sight.
#include "world/model.h"
#include "world/throw_interpolator.h"
#include "world/visibility_explorer.h"

#include <cmath>
#include <numbers>

namespace abstractModel {

namespace {

using plat::math::Vec3Length;
using plat::math::Vec3Normalize;

constexpr float kGravity = 9.81f;
constexpr float kTimeLimit = 200.0f;

// x(t), level(t), z(t) of a launch from `start` with direction D and speed v.
class FlightPath {
public:
    FlightPath(const GridPoint& start, const GridPoint& direction, float speed)
        : m_start(start), m_speed(speed), m_angle(std::asin(direction.y)), m_sin(std::sin(m_angle)),
          m_cos(std::cos(m_angle)) {
        float h = std::sqrt(direction.x * direction.x + direction.z * direction.z);
        if (h == 0.0f)
            h = 1.0f;
        m_ux = direction.x / h;
        m_uz = direction.z / h;
    }

    GridPoint At(float t) const {
        return {m_start.x + m_speed * t * m_cos * m_ux,
                m_start.y + m_speed * t * m_sin - kGravity * t * t * 0.5f,
                m_start.z + m_speed * t * m_cos * m_uz};
    }
    // The time step: consecutive samples lie about a quarter of a cell apart.
    float Step() const { return 0.25f / m_speed; }

private:
    GridPoint m_start;
    float m_speed;
    float m_angle;
    float m_sin;
    float m_cos;
    float m_ux = 0.0f;
    float m_uz = 0.0f;
};

bool SameField(const GridPoint& a, const GridPoint& b) {
    return std::trunc(a.x) == std::trunc(b.x) && std::trunc(a.y) == std::trunc(b.y) &&
           std::trunc(a.z) == std::trunc(b.z);
}

// The speed of an arc at launch angle A through a point at horizontal distance h and height
// difference dl; not a finite number when the arc cannot reach it.
float LaunchSpeed(float h, float angle, float u, float dl) {
    return h / std::cos(angle) * std::sqrt(kGravity / ((u - dl) * 2.0f));
}

} // namespace

bool CVisibilityExplorer::CheckThrowPath(const GridPoint& from, const GridPoint& to,
                                         const GridPoint& direction, float speed,
                                         const CAbstractObject* ignoredOwner) const {
    if (!GetModel())
        return false;
    const FlightPath path(from, direction, speed);
    const float dt = path.Step();
    GridPoint prev = from;
    for (float t = dt;;) {
        const GridPoint p = path.At(t);
        const std::optional<TraceHit> hit = TraceLine(prev, p, true, ignoredOwner);
        if (hit && Vec3Length(hit->point - prev) <= Vec3Length(p - prev))
            return SameField(hit->point, to);
        // Unstopped: out of the grid, out of time, or a step too small to move the clock on.
        if (!Inside(p) || t > kTimeLimit)
            return false;
        const float next = t + dt;
        if (!(next > t))
            return false;
        prev = p;
        t = next;
    }
}

bool CVisibilityExplorer::CheckThrow(const GridPoint& from, const GridPoint& to, GridPoint& outDirection,
                                     float& outSpeed, float maxSpeed,
                                     const CAbstractObject* ignoredOwner) const {
    GridPoint d = to - from;
    float h = std::sqrt(d.x * d.x + d.z * d.z);
    if (h < 0.001f && d.y < 0.0f) {
        // Straight below: let it fall.
        outDirection = {0.0f, -1.0f, 0.0f};
        outSpeed = 2.0f;
        return CheckThrowPath(from, to, outDirection, outSpeed, ignoredOwner);
    }
    constexpr float pi = std::numbers::pi_v<float>;
    for (const float angle : {pi / 4.0f, pi / 6.0f, 0.0f, pi / 3.0f}) {
        const float u = h * std::tan(angle);
        const float speed = LaunchSpeed(h, angle, u, d.y);
        outSpeed = speed;
        outDirection = Vec3Normalize({d.x, u, d.z});
        // A speed that is not a number fails the comparison.
        if (maxSpeed >= speed && CheckThrowPath(from, to, outDirection, speed, ignoredOwner))
            return true;
    }
    // Last, a little above the straight line, or just under it when aiming downwards.
    const float elevation = std::asin(Vec3Normalize(d).y);
    const float angle = elevation < 0.0f ? -0.03f : std::min(elevation * 1.2f, pi / 2.0f);
    if (h == 0.0f) {
        h = 0.01f;
        d.x = 0.01f;
    }
    const float u = h * std::tan(angle);
    outDirection = Vec3Normalize({d.x, u, d.z});
    const float speed = LaunchSpeed(h, angle, u, d.y);
    outSpeed = speed;
    return maxSpeed >= speed && CheckThrowPath(from, to, outDirection, speed, ignoredOwner);
}

std::unique_ptr<CThrowInterpolator>
CVisibilityExplorer::BuildThrowInterpolator(const GridPoint& from, const GridPoint& direction, float speed,
                                            const CAbstractObject* ignoredOwner) const {
    auto samples = std::make_unique<CThrowInterpolator>();
    samples->AddSample(0.0f, from);
    const FlightPath path(from, direction, speed);
    const float dt = path.Step();
    GridPoint prev = from;
    float t = dt;
    for (;;) {
        GridPoint p = path.At(t);
        bool stopped = false;
        const std::optional<TraceHit> hit = TraceLine(prev, p, true, ignoredOwner);
        if (hit && Vec3Length(hit->point - prev) <= Vec3Length(p - prev)) {
            p = hit->point;
            stopped = true;
        }
        samples->AddSample(t, p);
        if (p.y < 0.0f || stopped || t > kTimeLimit)
            break;
        const float next = t + dt;
        if (!(next > t))
            break;
        prev = p;
        t = next;
    }
    samples->SetLength(t);
    return samples;
}

} // namespace abstractModel
