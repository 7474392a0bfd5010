#pragma once
// The interacting particle system: its particles meet a list of planes, where they die, stick
// (lose their acceleration) or bounce, optionally scattered by two random spreads.
#include "platform/math/plane.h"
#include "scene/gr_object_particle_system.h"

#include <cstdint>
#include <vector>

namespace graphic {

enum PlaneResponse : std::int32_t { RESPONSE_DYING = 0, RESPONSE_STICKING = 1, RESPONSE_BOUNCING = 2 };

class CGrObjectParticleSystemInt : public CGrObjectParticleSystem {
public:
    CGrObjectParticleSystemInt() = default;

    int GetType() override { return OBJECT_PARTICLE_SYSTEM_INT; }
    CParticleBase* CreateParticle() override { return new CParticleInt(); }
    // Every plane that the particle's next position is not in front of acts on it, in order.
    void HandlePlanes(CParticleBase* particle) override;

    // A plane through the point facing the emitter.
    void AddPlane(const plat::math::Vector3& point);
    void RemovePlanes() { m_planes.clear(); }
    const std::vector<plat::math::Plane>& GetPlanes() const { return m_planes; }
    // Bouncing from now on, scattered by the two vectors (velocity, acceleration).
    void SetBounceConstants(const plat::math::Vector3& first, const plat::math::Vector3& second);

    // Written directly by the factory and the script object.
    std::int32_t m_response = RESPONSE_DYING;

private:
    std::vector<plat::math::Plane> m_planes;
    plat::math::Vector3 m_firstBounce, m_secondBounce;
    bool m_bounceConstantsSet = false;
};

} // namespace graphic
