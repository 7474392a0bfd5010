#include "scene/groupable_object.h"

#include <algorithm>

namespace graphic {

void CGroupableObject::RemoveGroup(CGroupableObject* group) {
    auto it = std::find(m_groups.begin(), m_groups.end(), group);
    if (it != m_groups.end())
        m_groups.erase(it);
}

void CGroupableObject::RenderWithShader(plat::gfx::Device* device) {
    if (m_shown && m_inView)
        Render(device);
}

void CGroupableObject::SetBox(const plat::math::Vector3& boxMin, const plat::math::Vector3& boxMax) {
    m_boxMin = boxMin;
    m_boxMax = boxMax;
    for (int i = 0; i < 8; ++i)
        m_corners[i] = {(i & 1) ? boxMax.x : boxMin.x, (i & 2) ? boxMax.y : boxMin.y,
                        (i & 4) ? boxMax.z : boxMin.z};
}

void CGroupableObject::UpdateVisibility(const plat::math::Plane* frustum) {
    plat::math::Vector3 lo = GetWorldBoxMin(), hi = GetWorldBoxMax();
    bool inside = true;
    for (int p = 0; p < 6 && inside; ++p) {
        bool anyIn = false;
        for (int i = 0; i < 8 && !anyIn; ++i) {
            plat::math::Vector3 c{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
            anyIn = plat::math::PlaneDotCoord(frustum[p], c) >= 0.0f;
        }
        inside = anyIn;
    }
    m_inView = inside;
    m_changed = false;
}

} // namespace graphic
