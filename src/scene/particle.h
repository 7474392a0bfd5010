#pragma once
// One particle of a particle system: a point on a trajectory of constant acceleration from its
// start position, fading from its start colour and size to its end ones over its lifetime. The
// interacting kind also knows where it will be one frame later, which the collision planes test,
// and can die, stick or bounce there.
#include "platform/gfx/types.h"
#include "platform/math/plane.h"
#include "platform/math/vector.h"

namespace graphic {

class CParticleBase {
public:
    CParticleBase() = default;
    virtual ~CParticleBase() = default;

    void Init(const plat::math::Vector3& startPosition, const plat::math::Vector3& velocity,
              const plat::math::Vector3& acceleration, float lifetime,
              const plat::gfx::ColorValue& startColor, const plat::gfx::ColorValue& endColor, float startSize,
              float endSize);
    // Ages the particle by dt and moves it along its trajectory: whether it is still alive.
    virtual bool Update(float dt);
    virtual bool IsAlive() { return m_lifetime > m_age; }

    plat::math::Vector3 m_position;
    plat::gfx::ColorValue m_color;
    float m_size = 0;
    // The velocity at the start of the current trajectory.
    plat::math::Vector3 m_velocity;
    plat::math::Vector3 m_startPosition;
    plat::math::Vector3 m_acceleration;
    // Seconds the current trajectory may last, and seconds since it started.
    float m_lifetime = 0;
    float m_age = 0;
    plat::gfx::ColorValue m_startColor, m_endColor;
    float m_startSize = 0;
    // End size minus start size.
    float m_sizeChange = 0;
};

class CParticleInt : public CParticleBase {
public:
    // Also works out the next position, one more dt along the trajectory.
    bool Update(float dt) override;

    // The particle is removed at its next check.
    void Kill() { m_age = m_lifetime; }
    // From now on it moves on a straight line.
    void Stick() { m_acceleration = {}; }
    // Mirrors the current velocity and the acceleration in the plane, keeping their lengths.
    void Bounce(const plat::math::Plane& plane);
    // The same with each mirror's normal perturbed by a random multiple of a vector.
    void BounceScattered(const plat::math::Plane& plane, const plat::math::Vector3& first,
                         const plat::math::Vector3& second);
    // A new trajectory from where the particle is, with what is left of its lifetime.
    void Restart(const plat::math::Vector3& velocity);

    plat::math::Vector3 m_nextPosition;
};

// The signed random number (rand() - 16383) / 16383, in -1 to 16384/16383, and the unit one
// rand() / 32767, from the process's 15-bit generator.
float SignedRandom();
float UnitRandom();

} // namespace graphic
