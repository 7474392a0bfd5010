#pragma once
// The base of everything render groups hold (the groups themselves, the drawable scene objects
// and the frames of X-file objects): the changed, in-view and shown flags the groups read every
// frame, the groups holding the object, the local box with its world corners and face planes,
// and the exact test of that box against the view frustum.
//
// Corner k of a box takes its x from the maximum when bit 0 of k is set, its y by bit 1 and its
// z by bit 2; the frustum's corners are numbered the same way (x and y of clip space -1 or 1,
// z 0 at the near plane and 1 at the far one). Face planes have their normals pointing inwards.
//
// Beside the tests, the groups ask their members to draw, to turn to the camera and, for the
// alpha frames and particle systems, a few things more. The base answers each of those by doing
// nothing, so a group still files, sorts and culls a member of a kind that draws nothing.
#include "platform/math/plane.h"
#include "platform/math/vector.h"

#include <vector>

namespace plat::gfx {
class Device;
}

namespace graphic {

class CGroupBase;

// The kind codes GetType answers: up to 100 scene objects, above 100 render groups (the groups
// recurse into members of those). 8 and 105 are not used.
enum GrObjectType : int {
    OBJECT_BASE = 1,
    OBJECT_TRIANGLES = 2,
    OBJECT_BILLBOARD = 3,
    OBJECT_MULTI_BILLBOARD = 4,
    OBJECT_WIREFRAME = 5,
    OBJECT_XFILE = 6,
    OBJECT_XFILE_FRAME = 7,
    OBJECT_PARTICLE_SYSTEM = 9,
    OBJECT_PARTICLE_SYSTEM_INT = 10,
    OBJECT_GROUPABLE = 100,
    TYPE_GROUP_BASE = 101,
    TYPE_GROUP_ALPHA = 102,
    TYPE_GROUP_ALPHA_XFILE_PARTS = 103,
    TYPE_GROUP_SHADOWS = 104,
    TYPE_GROUP_PARTICLES = 106,
    TYPE_GROUP_GAME_CURSORS = 107,
    TYPE_GROUP_TREE = 108,
    TYPE_GROUP_AFTER_FOG = 109,
    TYPE_GROUP_AFTER_FOG_A = 110,
    TYPE_GROUP_DECALS = 111,
};

// An object's group did not hold it.
constexpr int kNotInGroup = 71;

// The view frustum as the renderer builds it: the eight corners, then the six face planes.
struct Frustum {
    plat::math::Vector3 corners[8];
    plat::math::Plane planes[6];
};

// The box's faces: four corners in order around each, and the three corners its plane is made
// through (normal (p2 - p1) x (p3 - p1), normalised): min z, max z, min x, max x, max y, min y.
inline constexpr int kBoxFaceQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                                            {1, 3, 7, 5}, {2, 6, 7, 3}, {0, 4, 5, 1}};
inline constexpr int kBoxFacePlanes[6][3] = {{0, 1, 2}, {6, 7, 5}, {2, 6, 4},
                                             {7, 3, 5}, {2, 3, 6}, {1, 0, 4}};
// The twelve edges, in the order they are tested.
inline constexpr int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                         {4, 6}, {5, 7}, {0, 4}, {2, 6}, {1, 5}, {3, 7}};

// The six face planes of a box (or frustum) from its eight corners.
void ComputeBoxPlanes(const plat::math::Vector3 corners[8], plat::math::Plane planes[6]);

class CGroupableObject {
public:
    CGroupableObject() = default;
    virtual ~CGroupableObject() = default;

    // 100 for the base; groups answer codes above 100, scene objects their kind.
    virtual int GetType() { return OBJECT_GROUPABLE; }
    virtual plat::math::Vector3 GetPosition() { return {}; }
    // Appends the group (no check for duplicates).
    virtual void AddGroup(CGroupBase* group) { m_groups.push_back(group); }
    // Erases the first entry equal to the group; nothing when absent.
    virtual void RemoveGroup(CGroupBase* group);
    // Asks every group holding the object to let it go: 0, or 71 when one of them did not hold
    // it (logged; the entry is dropped all the same). The list ends empty.
    virtual int RemoveObjectFromGroups();
    // Forgets the groups without telling them.
    virtual void ClearGroups() { m_groups.clear(); }
    // Sets the in-view flag from the exact test of the world corners and face planes against
    // the frustum, and clears the changed flag.
    virtual void UpdateVisibility(const Frustum* frustum);
    virtual plat::math::Vector3 GetLocalBoxMin() { return m_boxMin; }
    virtual plat::math::Vector3 GetLocalBoxMax() { return m_boxMax; }
    // A group's box is already in world coordinates.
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

    // Sets the local box and, as for a box already in world space, its corners.
    void SetBox(const plat::math::Vector3& boxMin, const plat::math::Vector3& boxMax);
    const std::vector<CGroupBase*>& GetGroups() const { return m_groups; }

    // Set by every change of placement or box; the groups re-test the object while it is set.
    bool m_changed = true;
    // Result of the last visibility test.
    bool m_inView = true;
    // Switched by the object's owner.
    bool m_shown = true;

protected:
    // The groups holding the object, in the order they took it; not owned.
    std::vector<CGroupBase*> m_groups;

public:
    plat::math::Vector3 m_boxMin, m_boxMax;
    plat::math::Vector3 m_corners[8];
    plat::math::Plane m_planes[6];
};

} // namespace graphic
