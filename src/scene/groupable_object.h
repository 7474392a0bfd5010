#pragma once
// The base of everything render groups hold: a box in world space with its corners, the view
// flags the groups keep, the list of groups holding the object, and what the groups ask of the
// objects they hold (drawing, turning to the camera, the alpha frames' drawing and sorting, the
// particle buffers). The base answers each of those by doing nothing, so a group still sorts,
// files and culls an object of a kind that draws nothing; each scene object answers for itself.
#include "platform/math/plane.h"
#include "platform/math/vector.h"

#include <vector>

namespace plat::gfx {
class Device;
}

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

    // Drawing, called by the render groups for every object member each frame. Render draws the
    // object once with the current device state; RenderWithShader draws nothing while the object
    // is not shown or not in view, and otherwise draws it through its shader (here: Render once).
    virtual void Render(plat::gfx::Device*) {}
    virtual void RenderWithShader(plat::gfx::Device* device);

    // Billboards and multi-billboards: the facing mode (0 yaw only along the view direction,
    // 1 yaw only towards the camera, 2 and 3 full facing the same two ways) and the turn by it.
    virtual int GetFacingMode() { return 0; }
    virtual void SetFacingMode(int) {}
    virtual void FaceCamera(const plat::math::Vector3& /*eye*/, const plat::math::Vector3& /*lookAt*/) {}

    // X-file frames in the alpha X-file parts group: the alpha draw, the moved flag that asks the
    // group to re-sort, and the world-space centre of the local box the group sorts by.
    virtual void RenderByGroup(plat::gfx::Device*) {}
    virtual bool GetMovedFlag() { return false; }
    virtual void ClearMovedFlag() {}
    virtual void GetCenter(plat::math::Vector3* center) {
        if (center)
            *center = {};
    }

    // Particle systems: the point vertex buffer, released before a device reset and made again
    // after it; CreateBuffer answers 0 or the error of the failed creation.
    virtual void ReleaseBuffer() {}
    virtual int CreateBuffer(plat::gfx::Device*) { return 0; }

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
