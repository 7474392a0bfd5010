#include "scene/groupable_object.h"

#include "core/console.h"
#include "renderer/geometry.h"
#include "renderer/render_group.h"

#include <algorithm>

namespace graphic {

using plat::math::Plane;
using plat::math::Vector3;

void ComputeBoxPlanes(const Vector3 corners[8], Plane planes[6]) {
    for (int i = 0; i < 6; ++i) {
        const int* p = kBoxFacePlanes[i];
        planes[i] = plat::math::PlaneFromPoints(corners[p[0]], corners[p[1]], corners[p[2]]);
    }
}

void CGroupableObject::RemoveGroup(CGroupBase* group) {
    auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it != m_groups.end())
        m_groups.erase(it);
}

int CGroupableObject::RemoveObjectFromGroups() {
    int result = 0;
    while (!m_groups.empty()) {
        CGroupBase* group = m_groups.front();
        const std::size_t before = m_groups.size();
        if (group->RemoveObject(this) == 0) {
            // The group took itself out of the list; one that answered 0 without doing so must
            // not keep this loop going.
            if (m_groups.size() == before && m_groups.front() == group)
                m_groups.erase(m_groups.begin());
            continue;
        }
        if (g_console)
            g_console->Print("CGroupableObject::RemoveObjectFromGroups - object was not found in group where "
                             "it should be!",
                             true, true);
        m_groups.erase(m_groups.begin());
        result = kNotInGroup;
    }
    return result;
}

void CGroupableObject::RenderWithShader(plat::gfx::Device* device) {
    if (m_shown && m_inView)
        Render(device);
}

void CGroupableObject::SetBox(const Vector3& boxMin, const Vector3& boxMax) {
    m_boxMin = boxMin;
    m_boxMax = boxMax;
    for (int i = 0; i < 8; ++i)
        m_corners[i] = {(i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y,
                        (i & 4) ? boxMax.z : boxMin.z};
}

void CGroupableObject::UpdateVisibility(const Frustum* frustum) {
    m_changed = false;
    if (!frustum)
        return;
    // Outside codes of the corners: bit i for the corners behind frustum plane i.
    unsigned all = 0x3f;
    for (const Vector3& corner : m_corners) {
        unsigned code = 0;
        for (int i = 0; i < 6; ++i)
            if (plat::math::PlaneDotCoord(frustum->planes[i], corner) < 0)
                code |= 1u << i;
        if (code == 0) {
            m_inView = true;
            return;
        }
        all &= code;
    }
    if (all != 0) {
        m_inView = false;
        return;
    }
    // Neither inside nor wholly behind one plane: the frustum's edges through the box's faces,
    // then the box's edges through the frustum's faces.
    auto quad = [](const Vector3* corners, int face, Vector3 out[4]) {
        for (int k = 0; k < 4; ++k)
            out[k] = corners[kBoxFaceQuads[face][k]];
    };
    Vector3 q[4];
    for (const auto& edge : kBoxEdges)
        for (int face = 0; face < 6; ++face) {
            quad(m_corners, face, q);
            if (SegmentIntersectsQuad(frustum->corners[edge[0]], frustum->corners[edge[1]], q,
                                      m_planes[face])) {
                m_inView = true;
                return;
            }
        }
    for (const auto& edge : kBoxEdges)
        for (int face = 0; face < 6; ++face) {
            quad(frustum->corners, face, q);
            if (SegmentIntersectsQuad(m_corners[edge[0]], m_corners[edge[1]], q, frustum->planes[face])) {
                m_inView = true;
                return;
            }
        }
    // No crossing at all: either the frustum lies inside the box or the two are apart.
    for (const Plane& plane : m_planes)
        if (plat::math::PlaneDotCoord(plane, frustum->corners[0]) < 0) {
            m_inView = false;
            return;
        }
    m_inView = true;
}

} // namespace graphic
