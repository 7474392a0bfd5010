#pragma once
// The base of everything render groups hold: a box in world space with its corners, the view
// flags the groups keep, and the list of groups holding the object. The least the renderer
// needs until the scene objects and render groups are built.
#include "platform/math/plane.h"
#include "platform/math/vector.h"

#include <vector>

namespace graphic {

class CGroupableObject {
public:
    virtual ~CGroupableObject() = default;
    // 100 for the base; groups answer codes above 100, scene objects their object type.
    virtual int GetType() { return 100; }
    virtual plat::math::Vector3 GetPosition() { return {}; }
    virtual void AddGroup(CGroupableObject* group) { m_groups.push_back(group); }
    // Erases the first entry equal to the group; nothing when absent.
    virtual void RemoveGroup(CGroupableObject* group);
    // Forgets the groups without telling them.
    virtual void ClearGroups() { m_groups.clear(); }
    // Tests the eight box corners against the six frustum planes (normals pointing inwards).
    virtual void UpdateVisibility(const plat::math::Plane* frustum);
    virtual plat::math::Vector3 GetLocalBoxMin() { return m_boxMin; }
    virtual plat::math::Vector3 GetLocalBoxMax() { return m_boxMax; }
    virtual plat::math::Vector3 GetWorldBoxMin() { return m_boxMin; }
    virtual plat::math::Vector3 GetWorldBoxMax() { return m_boxMax; }

    // Sets the stored box and its corners (corner i takes x from the maximum when bit 0 is set,
    // y by bit 1, z by bit 2).
    void SetBox(const plat::math::Vector3& boxMin, const plat::math::Vector3& boxMax);
    const std::vector<CGroupableObject*>& GetGroups() const { return m_groups; }

    bool m_changed = true;
    bool m_inView = false;
    bool m_shown = true;
    plat::math::Vector3 m_boxMin, m_boxMax;
    plat::math::Vector3 m_corners[8];
    plat::math::Plane m_planes[6];

protected:
    std::vector<CGroupableObject*> m_groups;
};

} // namespace graphic
