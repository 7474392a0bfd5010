/*
 * Keeps a list of planes and applies one response, dying, sticking or bouncing, to particles whose
 * next position reaches them. The response is read when a plane is met, so changing it also
 * affects particles already in flight.
 */
#include "scene/gr_object_particle_system_int.h"

namespace graphic {

namespace math = plat::math;
using math::Vector3;

// The normal points from the point towards the emitter's present position. With the emitter at
// (0,5,0) and the point at (0,1,0), the plane becomes (0,1,0,-1), and a particle at height 3 is 2
// in front.
void CGrObjectParticleSystemInt::AddPlane(const Vector3& point) {
    const Vector3 n = m_position - point;
    m_planes.push_back(math::PlaneNormalize({n.x, n.y, n.z, -math::Vec3Dot(n, point)}));
}

void CGrObjectParticleSystemInt::SetBounceConstants(const Vector3& first, const Vector3& second) {
    m_response = RESPONSE_BOUNCING;
    m_bounceConstantsSet = true;
    m_firstBounce = first;
    m_secondBounce = second;
}

// The cast holds because CreateParticle makes CParticleInt here.
void CGrObjectParticleSystemInt::HandlePlanes(CParticleBase* particle) {
    auto* p = static_cast<CParticleInt*>(particle);
    for (const math::Plane& plane : m_planes) {
        const float distance = math::PlaneDotCoord(plane, p->m_nextPosition);
        // A distance that is not a number counts as reached.
        if (distance > 0)
            continue;
        switch (m_response) {
        case RESPONSE_DYING:
            p->Kill();
            break;
        case RESPONSE_STICKING:
            p->Stick();
            break;
        case RESPONSE_BOUNCING:
            if (m_bounceConstantsSet)
                p->BounceScattered(plane, m_firstBounce, m_secondBounce);
            else
                p->Bounce(plane);
            break;
        default:
            break;
        }
    }
}

} // namespace graphic
