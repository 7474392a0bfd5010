/*
 * Moves particles along paths computed from a start state and an age, and turns them to new paths
 * when they bounce. Init sets the start state, and Update adds to the age and derives position,
 * colour and size from it afresh, so rounding errors in position do not build up from frame to
 * frame. A bounce works out a new velocity and acceleration and ends in Restart, which makes the
 * present state the new start state.
 */
#include "scene/particle.h"

#include "platform/os/random.h"

namespace graphic {

namespace math = plat::math;
using math::Vector3;
using plat::gfx::ColorValue;

float SignedRandom() {
    return static_cast<float>(plat::os::Rand() - 16383) / 16383.0f;
}

float UnitRandom() {
    return static_cast<float>(plat::os::Rand()) / 32767.0f;
}

namespace {
// Computes start + velocity * age + acceleration * age² / 2 per axis. With start 0, velocity 10,
// acceleration -10 and age 1 this gives 1 * (10 - 5) = 5.
Vector3 TrajectoryPoint(const Vector3& start, const Vector3& velocity, const Vector3& acceleration,
                        float age) {
    return {start.x + age * (velocity.x + age * acceleration.x * 0.5f),
            start.y + age * (velocity.y + age * acceleration.y * 0.5f),
            start.z + age * (velocity.z + age * acceleration.z * 0.5f)};
}

// v mirrored in the plane of the unit normal n: normalised, reflected, normalised again.
Vector3 Mirror(const Vector3& v, const Vector3& n) {
    // The length of v is lost here, so callers multiply it back in. With n = (0, 1, 0), the vector
    // (1, -1, 0) becomes about (0.707, 0.707, 0).
    Vector3 w = math::Vec3Normalize(v);
    w = w - n * (2.0f * math::Vec3Dot(w, n));
    return math::Vec3Normalize(w);
}

// The plane's normal moved by a random multiple of the vector per axis; the numbers are drawn
// z first.
Vector3 ScatteredNormal(const math::Plane& plane, const Vector3& spread) {
    const float rz = SignedRandom();
    const float ry = SignedRandom();
    const float rx = SignedRandom();
    return math::Vec3Normalize({spread.x * rx + plane.a, spread.y * ry + plane.b, spread.z * rz + plane.c});
}
} // namespace

void CParticleBase::Init(const Vector3& startPosition, const Vector3& velocity, const Vector3& acceleration,
                         float lifetime, const ColorValue& startColor, const ColorValue& endColor,
                         float startSize, float endSize) {
    m_position = m_startPosition = startPosition;
    m_velocity = velocity;
    m_acceleration = acceleration;
    m_lifetime = lifetime;
    m_age = 0;
    m_color = m_startColor = startColor;
    m_endColor = endColor;
    m_size = m_startSize = startSize;
    m_sizeChange = endSize - startSize;
}

bool CParticleBase::Update(float dt) {
    m_age += dt;
    m_position = TrajectoryPoint(m_startPosition, m_velocity, m_acceleration, m_age);
    const float t = m_age / m_lifetime;
    m_color = {m_startColor.r + t * (m_endColor.r - m_startColor.r),
               m_startColor.g + t * (m_endColor.g - m_startColor.g),
               m_startColor.b + t * (m_endColor.b - m_startColor.b),
               m_startColor.a + t * (m_endColor.a - m_startColor.a)};
    m_size = m_startSize + t * m_sizeChange;
    return m_age < m_lifetime;
}

bool CParticleInt::Update(float dt) {
    const bool alive = CParticleBase::Update(dt);
    m_nextPosition = TrajectoryPoint(m_startPosition, m_velocity, m_acceleration, m_age + dt);
    return alive;
}

void CParticleInt::Bounce(const math::Plane& plane) {
    const Vector3 n{plane.a, plane.b, plane.c};
    // m_velocity is the speed at the start of the path, so the speed at this moment needs the
    // acceleration added. It must be computed before the acceleration is mirrored and before
    // Restart zeroes the age.
    const Vector3 current = m_velocity + m_acceleration * m_age;
    const Vector3 velocity = Mirror(current, n) * math::Vec3Length(current);
    m_acceleration = Mirror(m_acceleration, n) * math::Vec3Length(m_acceleration);
    Restart(velocity);
}

void CParticleInt::BounceScattered(const math::Plane& plane, const Vector3& first, const Vector3& second) {
    const Vector3 current = m_velocity + m_acceleration * m_age;
    const Vector3 velocity = Mirror(current, ScatteredNormal(plane, first)) * math::Vec3Length(current);
    const float k = math::Vec3Length(m_acceleration);
    m_acceleration = Mirror(m_acceleration, ScatteredNormal(plane, second)) * k;
    Restart(velocity);
}

void CParticleInt::Restart(const Vector3& velocity) {
    m_startPosition = m_position;
    m_startColor = m_color;
    m_velocity = velocity;
    // The old end size is worked out before m_startSize is overwritten, so the particle still
    // heads for it. Going from 2 to 10 and now at 6, the change left is 4.
    m_sizeChange = (m_startSize + m_sizeChange) - m_size;
    m_startSize = m_size;
    m_lifetime -= m_age;
    m_age = 0;
}

} // namespace graphic
