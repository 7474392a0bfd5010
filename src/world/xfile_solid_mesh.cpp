/*
 * Answers for one model where its box lies in the world and where a ray meets it; the box call
 * also updates the animation, so it belongs before the rays.
 */
#include "world/xfile_solid_mesh.h"

namespace abstractModel {

void CXFileSolidMesh::GetWorldBoxCorners(plat::math::Vector3& first, plat::math::Vector3& second) {
    if (m_model.m_boundsDirty)
        m_model.UpdateBounds();
    // After a rotation these need not be minimum and maximum: a half turn about y makes x -1 and 1
    // into 1 and -1.
    first = plat::math::Vec3TransformCoord(m_model.GetLocalBoxMin(), m_model.m_worldMatrix);
    second = plat::math::Vec3TransformCoord(m_model.GetLocalBoxMax(), m_model.m_worldMatrix);
    // The rays meet the meshes in the pose the model shows now.
    if (graphic::CGrObjectXFileAnimator* animator = m_model.GetAnimator())
        animator->Update();
}

std::vector<plat::math::Vector3> CXFileSolidMesh::Intersect(const plat::math::Vector3& origin,
                                                            const plat::math::Vector3& direction) {
    std::vector<plat::math::Vector3> hits;
    m_model.Intersect(origin, direction, &hits, nullptr, nullptr);
    return hits;
}

} // namespace abstractModel
