/*
 * Gives the kinds of render group their own way of drawing, mostly by setting device states,
 * walking the members and setting the states back. They are set back to fixed values, not to what
 * was found, so callers cannot keep other settings across a group. The particle group and
 * CGroupAfterFogA add their part around CGroupAlpha, while the alpha parts group also changes
 * sorting and ownership.
 */
#include "renderer/render_group_kinds.h"

#include "core/console.h"
#include "renderer/decal_manager.h"
#include "renderer/fog_of_war.h"
#include "scene/volume_manager.h"

#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
using plat::math::Vector3;

namespace {
void Log(const char* text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// The flag is not set again after drawing by any of the groups that call this.
void SuspendFog() {
    if (g_fogOfWar)
        g_fogOfWar->ClearFogOfWarFlag();
}

std::uint32_t FloatBits(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
} // namespace

void CGroupAlpha::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                              const Vector3& target, bool forceSort) {
    if (m_depthTestOff)
        device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_ALWAYS);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    RenderMembers(device, refreshVisibility, eye, target, forceSort);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    if (m_depthTestOff)
        device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
}

// Unlike other groups, this one does not delete its members. The list must be empty before the
// base destructor runs, since that deletes whatever it still finds.
CGroupAlphaXFileParts::~CGroupAlphaXFileParts() {
    for (CGroupableObject* member : m_members)
        member->RemoveGroup(this);
    m_members.clear();
}

// Frames are sorted by their centre instead of GetPosition; the base sort and the search in
// RemoveObject both pick this up through the virtual call.
Vector3 CGroupAlphaXFileParts::GetObjectPosition(CGroupableObject* object) {
    if (object->GetType() == OBJECT_XFILE_FRAME) {
        Vector3 center;
        object->GetCenter(&center);
        return center;
    }
    Log("CGroupAlphaXFileParts::GetObjectPosition - invalid object type found, expected CGrObjectXFileFrame");
    return {};
}

// A moved frame changes the order although the direction is the same, which the base sort would
// not notice, so it forces one. The loop does not stop at the first hit because every frame's flag
// has to be cleared.
void CGroupAlphaXFileParts::SortMembers(bool force, const Vector3& direction) {
    for (CGroupableObject* member : m_members) {
        if (member->GetType() != OBJECT_XFILE_FRAME)
            continue;
        if (member->GetMovedFlag())
            force = true;
        member->ClearMovedFlag();
    }
    CGroupBase::SortMembers(force, direction);
}

void CGroupAlphaXFileParts::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                                        const Vector3& target, bool forceSort) {
    PrepareSort(forceSort);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // With depth writes off, a translucent part does not block parts drawn after it; the depth
    // test against the solid scene still applies.
    device->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        CGroupableObject* member = m_members[i];
        if (member->GetType() > 100)
            static_cast<CGroupBase*>(member)->RenderGroup(device, refreshVisibility, eye, target, forceSort);
        else if (member->GetType() == OBJECT_XFILE_FRAME)
            member->RenderByGroup(device);
        else
            Log("CGroupAlphaXFileParts::RenderGroup - in CGroupAlphaXFileParts is some object that has "
                "nothing "
                "to do there");
    }
    device->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}

// The volume manager does all the drawing; members of this group are not walked.
void CGroupShadows::RenderGroup(gfx::Device*, bool, const Vector3&, const Vector3&, bool) {
    if (g_volumeManager)
        g_volumeManager->Render();
}

void CGroupAfterFog::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                                 const Vector3& target, bool forceSort) {
    SuspendFog();
    RenderMembers(device, refreshVisibility, eye, target, forceSort);
}

void CGroupDecals::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                               const Vector3& target, bool forceSort) {
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // The strict test rejects a pixel at equal depth, so a decal has to lie in front of its
    // surface to show. The decal manager draws under the same states.
    device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_LESS);
    RenderMembers(device, refreshVisibility, eye, target, forceSort);
    if (g_decalManager)
        g_decalManager->RenderDecals();
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_LESSEQUAL);
}

void CGroupParticles::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                                  const Vector3& target, bool forceSort) {
    device->SetRenderState(gfx::RS_POINTSPRITEENABLE, 1);
    device->SetRenderState(gfx::RS_POINTSCALEENABLE, 1);
    device->SetRenderState(gfx::RS_POINTSIZE_MIN, FloatBits(0.0f));
    device->SetRenderState(gfx::RS_POINTSCALE_A, FloatBits(0.0f));
    device->SetRenderState(gfx::RS_POINTSCALE_B, FloatBits(0.0f));
    // With A and B at 0 and C at 1, point size falls in proportion to distance: a particle twice
    // as far away appears half as large.
    device->SetRenderState(gfx::RS_POINTSCALE_C, FloatBits(1.0f));
    device->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
    CGroupAlpha::RenderGroup(device, refreshVisibility, eye, target, forceSort);
    device->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    device->SetRenderState(gfx::RS_POINTSCALEENABLE, 0);
    device->SetRenderState(gfx::RS_POINTSPRITEENABLE, 0);
}

// Only direct members are visited, here and in CreateParticleBuffers; particle systems inside
// nested groups are not reached.
void CGroupParticles::ReleaseParticleBuffers() {
    for (CGroupableObject* member : m_members) {
        const int type = member->GetType();
        if (type == OBJECT_PARTICLE_SYSTEM || type == OBJECT_PARTICLE_SYSTEM_INT)
            member->ReleaseBuffer();
    }
}

void CGroupParticles::CreateParticleBuffers(gfx::Device* device) {
    for (CGroupableObject* member : m_members) {
        const int type = member->GetType();
        if (type == OBJECT_PARTICLE_SYSTEM || type == OBJECT_PARTICLE_SYSTEM_INT)
            member->CreateBuffer(device);
    }
}

void CGroupAfterFogA::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                                  const Vector3& target, bool forceSort) {
    SuspendFog();
    CGroupAlpha::RenderGroup(device, refreshVisibility, eye, target, forceSort);
}

// Walks the members itself instead of using RenderMembers, which would run the frustum test
// through PrepareObject. Nested groups are therefore not descended into.
void CGroupGameCursors::RenderGroup(gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                                    const Vector3& target, bool forceSort) {
    SuspendFog();
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    PrepareSort(forceSort);
    // Never culled: no visibility update, only the billboards turned to the camera.
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        CGroupableObject* member = m_members[i];
        const int type = member->GetType();
        if ((type == OBJECT_BILLBOARD || type == OBJECT_MULTI_BILLBOARD) &&
            (member->m_changed || refreshVisibility))
            member->FaceCamera(eye, target);
        member->RenderWithShader(device);
    }
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
}

} // namespace graphic
