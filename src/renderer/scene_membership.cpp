/*
 * Builds a root group with nine typed groups under it, and files, removes and deletes scene
 * objects through them. The root owns the groups; the typed pointers kept beside it are borrowed
 * shortcuts for lookup by number. An object is filed with AddObjectToGroup, and DeleteGrObject
 * destroys it only while it is still filed. Lights stand apart from the groups in the global
 * g_lightList, which shrinks as lights are deleted.
 */
#include "renderer/scene_membership.h"

#include "core/console.h"
#include "renderer/group_tree.h"
#include "renderer/instancing.h"
#include "renderer/light.h"
#include "renderer/render_group_kinds.h"

#include <algorithm>

namespace graphic {

namespace {
// Messages are dropped while no console exists.
void Log(const char* text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}
} // namespace

CSceneMembership::CSceneMembership() {
    m_root = new CGroupBase();
    m_tree = new CGroupTree({0, 0, 0}, {90, 20, 90}, 6, 1, 6);
    m_shadows = new CGroupShadows();
    m_alpha = new CGroupAlpha();
    m_alphaXFileParts = new CGroupAlphaXFileParts();
    m_particles = new CGroupParticles();
    m_afterFog = new CGroupAfterFog();
    m_afterFogA = new CGroupAfterFogA();
    m_gameCursors = new CGroupGameCursors();
    m_decals = new CGroupDecals();
    // The order of this list decides the drawing order, not the order of creation above. The casts
    // give the elements one common type, which a braced list in a range loop needs.
    for (CGroupBase* group :
         {static_cast<CGroupBase*>(m_tree), m_shadows, m_decals, static_cast<CGroupBase*>(m_alpha),
          static_cast<CGroupBase*>(m_alphaXFileParts), static_cast<CGroupBase*>(m_particles), m_afterFog,
          static_cast<CGroupBase*>(m_afterFogA), m_gameCursors})
        m_root->AddObject(group, nullptr, nullptr);
}

CSceneMembership::~CSceneMembership() {
    // Objects deleted with their groups must not find the alpha X-file parts group half gone.
    m_tree = nullptr;
    // With this pointer null, RemoveObjectFromGroups and DeleteGrObject take their short path for
    // X-file frames and leave the groups alone.
    m_alphaXFileParts = nullptr;
    m_alpha = m_afterFogA = nullptr;
    m_shadows = m_afterFog = m_gameCursors = m_decals = nullptr;
    m_particles = nullptr;
    delete m_root;
    m_root = nullptr;
    // Each delete shortens the list, which is what ends the loop. Taking the last light first
    // means no other light has to move up.
    while (!g_lightList.empty())
        delete g_lightList.back();
}

CGroupBase* CSceneMembership::GetGroup(int id) const {
    switch (id) {
    case GROUP_TREE:
        return m_tree;
    case GROUP_ALPHA_XFILE_PARTS:
        return m_alphaXFileParts;
    case GROUP_ALPHA:
        return m_alpha;
    case GROUP_SHADOWS:
        return m_shadows;
    case GROUP_PARTICLES:
        return m_particles;
    case GROUP_AFTER_FOG:
        return m_afterFog;
    case GROUP_AFTER_FOG_A:
        return m_afterFogA;
    case GROUP_GAME_CURSORS:
        return m_gameCursors;
    case GROUP_DECALS:
        return m_decals;
    default:
        return nullptr;
    }
}

void CSceneMembership::RenderScene(bool cameraChanged, const plat::math::Vector3& eye,
                                   const plat::math::Vector3& target) {
    // Nothing is drawn until SetDevice has supplied a device. The camera flag becomes the groups'
    // refreshVisibility argument, and the final false means no sort is forced from here.
    if (m_root && m_device)
        m_root->RenderGroup(m_device, cameraChanged, eye, target, false);
}

int CSceneMembership::AddObjectToGroup(int id, CGroupableObject* object) {
    // Asking for no group is a valid request, so it returns before the lookup and leaves no log
    // line.
    if (id == GROUP_NONE)
        return 0;
    CGroupBase* group = GetGroup(id);
    if (!group) {
        Log("CGraphic::AddObjectToGroup - program should not get to this place - you are trying to add "
            "object to "
            "group that is not handeled - someone forgot to write some lines here!");
        return 0;
    }
    return group->AddObject(object, nullptr, nullptr);
}

int CSceneMembership::RemoveObjectFromGroups(CGroupableObject* object) {
    if (!object)
        return kNotInGroup;
    // This holds once the destructor has nulled the pointer: the frame then only forgets its
    // groups, since calling into them could reach one that is being destroyed.
    if (object->GetType() == OBJECT_XFILE_FRAME && !m_alphaXFileParts) {
        object->ClearGroups();
        return 0;
    }
    return RemoveFromAllGroups(object);
}

int CSceneMembership::DeleteGrObject(CGroupableObject* object) {
    if (!object)
        return 0;
    if (object->GetType() == OBJECT_XFILE_FRAME && !m_alphaXFileParts) {
        object->ClearGroups();
        delete object;
        return 0;
    }
    // The object is deleted only if it was filed somewhere and could be taken out of its groups.
    // Otherwise it stays alive, still the caller's concern, and kObjectInNoGroup is returned.
    if (object->GetGroups().empty() || RemoveFromAllGroups(object) != 0) {
        Log("CGraphic::DeleteGrObject - object was not found in groups, so it was not deleted - need "
            "attention - "
            "someone is making mess in objects!, lakes may ocure");
        return kObjectInNoGroup;
    }
    delete object;
    return 0;
}

void CSceneMembership::SetAlphaGroupZBuffer(bool on) {
    // The sense is inverted: passing false stores true in m_depthTestOff. Only this one group
    // changes, not the particle or cursor groups that share its base class.
    if (m_alpha)
        m_alpha->SetDepthTestOff(!on);
}

void CSceneMembership::SetAfterFogAGroupZBuffer(bool on) {
    if (m_afterFogA)
        m_afterFogA->SetDepthTestOff(!on);
}

void CSceneMembership::GenerateBatches() {
    if (g_instancingManager && m_tree)
        g_instancingManager->GenerateBatches(m_tree);
}

CLight* CSceneMembership::CreateLight() {
    // With 99 lights listed a new one may be made; with 100 the caller gets null.
    if (g_lightList.size() >= kMaxLights)
        return nullptr;
    auto* light = new CLight();
    // A light that cannot take the device is destroyed here, so callers receive either a light
    // with its device set or null.
    if (light->SetDevice(m_device) != 0) {
        delete light;
        return nullptr;
    }
    return light;
}

int CSceneMembership::RemoveLight(CLight* light) {
    // The address is only compared until it is found in the list, so a null or unlisted pointer is
    // never dereferenced.
    if (!light || std::find(g_lightList.begin(), g_lightList.end(), light) == g_lightList.end())
        return kLightNotListed;
    // The light leaves the list in its destructor, and the lights behind it move up one slot.
    delete light;
    return 0;
}

unsigned CSceneMembership::GetLightCount() const {
    return static_cast<unsigned>(g_lightList.size());
}

CLight* CSceneMembership::GetLight(unsigned index) const {
    // An index is not a lasting handle: after the light at 1 of three is removed, the one that was
    // at 2 answers to 1.
    return index < g_lightList.size() ? g_lightList[index] : nullptr;
}

} // namespace graphic
