#pragma once
// A render group: a groupable scene element holding an ordered list of members (objects and
// other groups) that it owns, draws, optionally keeps sorted along a direction and culls by box.
#include "platform/gfx/device.h"
#include "platform/math/vector.h"
#include "scene/groupable_object.h"

#include <vector>

namespace graphic {

// The group numbers scripts and game objects use; 6 names no group.
enum GroupId : int {
    GROUP_NONE = 0,
    GROUP_TREE = 1,
    GROUP_ALPHA_XFILE_PARTS = 2,
    GROUP_ALPHA = 3,
    GROUP_SHADOWS = 4,
    GROUP_PARTICLES = 5,
    GROUP_AFTER_FOG = 7,
    GROUP_AFTER_FOG_A = 8,
    GROUP_GAME_CURSORS = 9,
    GROUP_DECALS = 10,
};
GroupId ValidateGroupId(int id);

// The kind codes (objects and groups) come with the groupable base.
using ObjectType = GrObjectType;
using GroupType = GrObjectType;

constexpr int kGroupBadMember = 59;
constexpr int kGroupNotMember = 60;
constexpr int kGroupBothNeighbours = 101;
constexpr float kGroupHuge = 1e20f;

class CGroupTree;

class CGroupBase : public CGroupableObject {
public:
    CGroupBase();
    ~CGroupBase() override;
    CGroupBase(const CGroupBase&) = delete;
    CGroupBase& operator=(const CGroupBase&) = delete;

    int GetType() override { return TYPE_GROUP_BASE; }
    plat::math::Vector3 GetPosition() override { return {}; }
    void UpdateVisibility(const Frustum* frustum) override;

    virtual void RenderGroup(plat::gfx::Device* device, bool refreshVisibility,
                             const plat::math::Vector3& eye, const plat::math::Vector3& target,
                             bool forceSort);
    virtual int AddObject(CGroupableObject* object, CGroupableObject* after, CGroupableObject* before);
    virtual int RemoveObject(CGroupableObject* object);
    virtual void PrepareSort(bool force);
    virtual void SortMembers(bool force, const plat::math::Vector3& direction);
    virtual plat::math::Vector3 GetObjectPosition(CGroupableObject* object);

    // Files the member by its position (handing it to the parent tree when it left the cell box)
    // and grows the box; answers whether the member was handed on.
    bool UpdateObjectBounds(CGroupableObject* member);
    void SetBillboardProjection(int mode, const plat::math::Vector3& eye, const plat::math::Vector3& target);

    const std::vector<CGroupableObject*>& GetMembers() const { return m_members; }
    bool IsSorted() const { return m_sorted; }
    void SetResort() { m_resort = true; }
    bool NeedsResort() const { return m_resort; }
    void SetCellBox(const plat::math::Vector3& lo, const plat::math::Vector3& hi);
    void SetParent(CGroupTree* parent) { m_parent = parent; }
    CGroupTree* GetParent() const { return m_parent; }

protected:
    // Visibility update and camera facing of an object member before it is drawn.
    void PrepareObject(CGroupableObject* object, bool refreshVisibility, const plat::math::Vector3& eye,
                       const plat::math::Vector3& target);
    void RenderMembers(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                       const plat::math::Vector3& target, bool forceSort);

    std::vector<CGroupableObject*> m_members;
    bool m_sorted = false;
    bool m_resort = false;
    plat::math::Vector3 m_lastSortDirection;
    bool m_planesDirty = true;
    bool m_boundsDirty = false;
    plat::math::Vector3 m_cellMin{-kGroupHuge, -kGroupHuge, -kGroupHuge};
    plat::math::Vector3 m_cellMax{kGroupHuge, kGroupHuge, kGroupHuge};
    CGroupTree* m_parent = nullptr;
};

// Takes the object out of every group listing it: 0, or 71 when it was listed in none or a
// listed group did not hold it.
int RemoveFromAllGroups(CGroupableObject* object);

// The renderer's sort direction: the one set, or the camera's view direction while that is zero.
plat::math::Vector3 CurrentSortDirection();

} // namespace graphic
