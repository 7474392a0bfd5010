/*
 * Keeps an owned list of scene objects and nested groups, and sorts, bounds, culls and draws it.
 * Drawing runs from RenderGroup to RenderMembers, which sorts first, then prepares and draws each
 * object or descends into a nested group. The order of the list is shared state: SortMembers
 * creates it, and RemoveObject searches by the same keys, so both must use one ordering rule.
 * UpdateObjectBounds widens the box and sets dirty flags, and UpdateVisibility later works them
 * off by rebuilding box and planes.
 */
#include "renderer/render_group.h"

#include "core/console.h"
#include "renderer/graphic.h"
#include "renderer/group_tree.h"

#include <algorithm>
#include <cstdint>

namespace graphic {

using plat::math::Vector3;

namespace {

void Log(const char* text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// Compared exactly on purpose of the search in RemoveObject: even a tiny turn changes the keys and
// can change the order.
bool SameDirection(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Type codes above 100 belong to groups. The casts to CGroupBase rest on this, so a plain object
// must not get such a code.
bool IsGroup(CGroupableObject* object) {
    return object->GetType() > 100;
}

} // namespace

GroupId ValidateGroupId(int id) {
    if ((id >= 1 && id <= 5) || (id >= 7 && id <= 10))
        return static_cast<GroupId>(id);
    return GROUP_NONE;
}

int RemoveFromAllGroups(CGroupableObject* object) {
    if (object->GetGroups().empty())
        return kNotInGroup;
    return object->RemoveObjectFromGroups();
}

Vector3 CurrentSortDirection() {
    return g_graphic ? g_graphic->GetSortDirection() : Vector3{};
}

// The box starts inside out, so the first member replaces every side: a lower x of -2 is below
// 1e20 and becomes the minimum.
CGroupBase::CGroupBase() {
    m_boxMin = {kGroupHuge, kGroupHuge, kGroupHuge};
    m_boxMax = {-kGroupHuge, -kGroupHuge, -kGroupHuge};
}

CGroupBase::~CGroupBase() {
    // Members are owned; each forgets this group first so it does not call back into it.
    std::vector<CGroupableObject*> members;
    // The list is emptied before anything is deleted, so code reached from a member's destructor
    // finds no half-deleted entries in this group.
    members.swap(m_members);
    for (CGroupableObject* member : members) {
        member->RemoveGroup(this);
        // A member also filed elsewhere must not stay listed there once deleted.
        if (!member->GetGroups().empty())
            member->RemoveObjectFromGroups();
        delete member;
    }
}

// The lower bound belongs to the cell, the upper one does not. Present members are not refiled
// here, only when UpdateObjectBounds next runs for them.
void CGroupBase::SetCellBox(const Vector3& lo, const Vector3& hi) {
    m_cellMin = lo;
    m_cellMax = hi;
}

// Appends unless a neighbour is named. In a sorted group the chosen place lasts only until the
// next sort. There is no test for an object already listed, so the caller has to rule that out.
int CGroupBase::AddObject(CGroupableObject* object, CGroupableObject* after, CGroupableObject* before) {
    if (!object) {
        Log("CGroupBase::AddObject - trying to add non existing object");
        return kGroupBadMember;
    }
    if (after && before) {
        Log("graphic::CGroupBase::AddObject - trying to add object before and after something");
        return kGroupBothNeighbours;
    }
    if (after) {
        auto it = std::find(m_members.begin(), m_members.end(), after);
        if (it == m_members.end()) {
            Log("CGroupBase::AddObject - trying to ad after unknown object");
            return kGroupBadMember;
        }
        m_members.insert(it + 1, object);
    } else if (before) {
        auto it = std::find(m_members.begin(), m_members.end(), before);
        if (it == m_members.end()) {
            Log("CGroupBase::AddObject - trying to add before unknown object");
            return kGroupBadMember;
        }
        m_members.insert(it, object);
    } else {
        m_members.push_back(object);
    }
    // The group link and the resort flag must be set before UpdateObjectBounds, which may at once
    // take the object out again through RemoveObject and pass it to the parent.
    object->AddGroup(this);
    if (m_sorted)
        m_resort = true;
    UpdateObjectBounds(object);
    return 0;
}

// Takes the object off the list without deleting it, so the caller becomes responsible for it. A
// sorted group is searched by halving, after a fresh sort if the order is stale. With keys 9, 5,
// 5, 1 and the second 5 wanted, the probe at 1 ties, the higher address sends it right, and the
// probe at 2 hits.
int CGroupBase::RemoveObject(CGroupableObject* object) {
    if (m_sorted && !m_members.empty()) {
        Vector3 direction = CurrentSortDirection();
        if (m_resort || !SameDirection(direction, m_lastSortDirection))
            SortMembers(true, direction);
        const float key = plat::math::Vec3Dot(GetObjectPosition(object), direction);
        const auto address = reinterpret_cast<std::uintptr_t>(object);
        // Signed, because hi becomes -1 when the search runs off the front of the list.
        long lo = 0, hi = static_cast<long>(m_members.size()) - 1;
        while (hi >= lo) {
            const long m = (lo + hi) / 2;
            CGroupableObject* member = m_members[static_cast<std::size_t>(m)];
            if (member == object) {
                m_members.erase(m_members.begin() + m);
                object->RemoveGroup(this);
                return 0;
            }
            // Members are ordered by falling key, then rising address.
            const float memberKey = plat::math::Vec3Dot(GetObjectPosition(member), direction);
            if (memberKey < key)
                hi = m - 1;
            else if (memberKey > key)
                lo = m + 1;
            else if (address < reinterpret_cast<std::uintptr_t>(member))
                hi = m - 1;
            else
                lo = m + 1;
        }
        Log("WARNIG: Can't delete object from sorted group.");
    }
    // Reached by unsorted groups, and by sorted ones when the search missed, for instance because
    // a member has moved since the last sort and its key no longer fits its place.
    auto it = std::find(m_members.begin(), m_members.end(), object);
    if (it == m_members.end())
        return kGroupNotMember;
    m_members.erase(it);
    object->RemoveGroup(this);
    return 0;
}

void CGroupBase::PrepareSort(bool force) {
    SortMembers(force, CurrentSortDirection());
}

Vector3 CGroupBase::GetObjectPosition(CGroupableObject* object) {
    return object->GetPosition();
}

// Orders by falling distance along the direction, so with a view direction far members are drawn
// before near ones, as blending needs. Movement of members alone does not trigger a sort; it takes
// force, the resort flag or a new direction.
void CGroupBase::SortMembers(bool force, const Vector3& direction) {
    if (m_members.empty() || !m_sorted)
        return;
    if (!m_resort && !force && SameDirection(direction, m_lastSortDirection))
        return;
    std::vector<float> keys(m_members.size());
    for (std::size_t i = 0; i < m_members.size(); ++i)
        keys[i] = plat::math::Vec3Dot(GetObjectPosition(m_members[i]), direction);
    m_lastSortDirection = direction;
    m_resort = false;
    // Bubble sort: from frame to frame the list is almost sorted, so one pass usually ends it.
    std::size_t bound = m_members.size() - 1;
    bool swapped = true;
    // Each pass sinks the smallest remaining key to the end, so the bound shrinks. Keys 2, 5, 1
    // become 5, 2, 1 in the first pass, and the second finds nothing to swap and ends the loop.
    while (swapped && bound > 0) {
        swapped = false;
        for (std::size_t j = 0; j < bound; ++j) {
            const bool inOrder =
                keys[j] > keys[j + 1] ||
                (keys[j] == keys[j + 1] && reinterpret_cast<std::uintptr_t>(m_members[j]) <=
                                               reinterpret_cast<std::uintptr_t>(m_members[j + 1]));
            if (!inOrder) {
                std::swap(keys[j], keys[j + 1]);
                std::swap(m_members[j], m_members[j + 1]);
                swapped = true;
            }
        }
        --bound;
    }
}

bool CGroupBase::UpdateObjectBounds(CGroupableObject* member) {
    bool handedOn = false;
    const Vector3 p = GetObjectPosition(member);
    const bool inside = m_cellMin.x <= p.x && p.x < m_cellMax.x && m_cellMin.y <= p.y && p.y < m_cellMax.y &&
                        m_cellMin.z <= p.z && p.z < m_cellMax.z;
    // Without a parent there is nowhere to pass the member, so it stays even outside the cell.
    if (!inside && m_parent) {
        RemoveObject(member);
        m_parent->AddObject(member, nullptr, nullptr);
        handedOn = true;
    }
    const Vector3 lo = member->GetWorldBoxMin(), hi = member->GetWorldBoxMax();
    auto grow = [this](float& mine, float theirs, bool smaller) {
        if (smaller ? theirs < mine : theirs > mine) {
            mine = theirs;
            m_changed = true;
            m_planesDirty = true;
        }
    };
    grow(m_boxMin.x, lo.x, true);
    grow(m_boxMin.y, lo.y, true);
    grow(m_boxMin.z, lo.z, true);
    grow(m_boxMax.x, hi.x, false);
    grow(m_boxMax.y, hi.y, false);
    grow(m_boxMax.z, hi.z, false);
    // A widened box is only provisional: this flag makes the next UpdateVisibility rebuild it from
    // the current members, which drops the share of a member handed on above.
    m_boundsDirty = m_boundsDirty || m_planesDirty;
    // The parent's box has to enclose this one, so growth is passed up level by level.
    if (m_planesDirty && m_parent)
        m_parent->UpdateObjectBounds(this);
    return handedOn;
}

// The order matters: the box is rebuilt first, then the planes derived from it, and only then is
// the group tested. A null frustum just brings the box up to date.
void CGroupBase::UpdateVisibility(const Frustum* frustum) {
    if (m_boundsDirty) {
        m_boxMin = {kGroupHuge, kGroupHuge, kGroupHuge};
        m_boxMax = {-kGroupHuge, -kGroupHuge, -kGroupHuge};
        for (CGroupableObject* member : m_members) {
            const Vector3 lo = member->GetWorldBoxMin(), hi = member->GetWorldBoxMax();
            m_boxMin = {std::min(m_boxMin.x, lo.x), std::min(m_boxMin.y, lo.y), std::min(m_boxMin.z, lo.z)};
            m_boxMax = {std::max(m_boxMax.x, hi.x), std::max(m_boxMax.y, hi.y), std::max(m_boxMax.z, hi.z)};
        }
        m_planesDirty = true;
        m_boundsDirty = false;
    }
    if (m_planesDirty) {
        SetBox(m_boxMin, m_boxMax);
        ComputeBoxPlanes(m_corners, m_planes);
        m_planesDirty = false;
    }
    if (frustum)
        CGroupableObject::UpdateVisibility(frustum);
}

void CGroupBase::PrepareObject(CGroupableObject* object, bool refreshVisibility, const Vector3& eye,
                               const Vector3& target) {
    if (object->m_changed || refreshVisibility) {
        if (g_graphic)
            object->UpdateVisibility(&g_graphic->GetFrustum());
        const int type = object->GetType();
        if (type == OBJECT_BILLBOARD || type == OBJECT_MULTI_BILLBOARD)
            object->FaceCamera(eye, target);
    }
}

void CGroupBase::RenderMembers(plat::gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                               const Vector3& target, bool forceSort) {
    PrepareSort(forceSort);
    // Index walk: a draw may not change the list, but a copy would hide a bug as well as cost.
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        CGroupableObject* member = m_members[i];
        if (IsGroup(member)) {
            static_cast<CGroupBase*>(member)->RenderGroup(device, refreshVisibility, eye, target, forceSort);
            continue;
        }
        PrepareObject(member, refreshVisibility, eye, target);
        member->RenderWithShader(device);
    }
}

// Adds nothing to RenderMembers; derived groups override this to set device states around the same
// walk.
void CGroupBase::RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                             const Vector3& target, bool forceSort) {
    RenderMembers(device, refreshVisibility, eye, target, forceSort);
}

void CGroupBase::SetBillboardProjection(int mode, const Vector3& eye, const Vector3& target) {
    for (CGroupableObject* member : m_members)
        if (IsGroup(member))
            static_cast<CGroupBase*>(member)->SetBillboardProjection(mode, eye, target);
    // Facing modes 0 and 1 form one pair, the others a second, and a change stays within its pair.
    // For a billboard in facing mode 3, mode 0 changes nothing, while a multi-billboard goes to 2.
    // An unknown mode keeps the facing but still turns the object to the camera.
    for (CGroupableObject* member : m_members) {
        const int type = member->GetType();
        if (type != OBJECT_BILLBOARD && type != OBJECT_MULTI_BILLBOARD)
            continue;
        const int f = member->GetFacingMode();
        const bool low = f == 0 || f == 1;
        int next = f;
        if (type == OBJECT_BILLBOARD) {
            switch (mode) {
            case 0:
                next = low ? 0 : f;
                break;
            case 1:
                next = low ? 1 : f;
                break;
            case 2:
                next = low ? 0 : 2;
                break;
            case 3:
                next = low ? 1 : 3;
                break;
            default:
                break;
            }
        } else if (mode >= 0 && mode <= 3) {
            const bool toCamera = mode == 1 || mode == 3;
            next = low ? (toCamera ? 1 : 0) : (toCamera ? 3 : 2);
        }
        if (next != f)
            member->SetFacingMode(next);
        member->FaceCamera(eye, target);
    }
}

} // namespace graphic
