// The renderer's managers and scene: made with the renderer, deleted with it, and the scene
// operations it answers for the game code.
#include "forms/bitmap_font.h"
#include "forms/drag_manager.h"
#include "renderer/decal_manager.h"
#include "renderer/fog_of_war.h"
#include "renderer/font_manager.h"
#include "renderer/graphic_private.h"
#include "renderer/instancing.h"
#include "renderer/mesh_cache.h"
#include "renderer/scene_membership.h"
#include "renderer/shader_manager.h"
#include "renderer/texture_manager.h"
#include "renderer/texture_set.h"

namespace graphic {

namespace {
// Deletes a manager and clears its global pointer while it still names it.
template <typename T> void DeleteOwned(T*& owned, T*& global) {
    if (global == owned)
        global = nullptr;
    delete owned;
    owned = nullptr;
}
} // namespace

void CGraphicImpl::CreateManagers() {
    g_textureManager = new CTextureManager();
    g_textureSets = m_textureSets = new CTextureSets();
    g_fontManager = m_fontManager = new CFontManager();
    g_meshCache = m_meshCache = new CMeshCache();
    g_shaderManager = m_shaderManager = new CShaderManager();
    g_decalManager = m_decalManager = new CDecalManager();
    g_instancingManager = m_instancingManager = new CInstancingManager();
    g_fogOfWar = m_fogOfWar = new CFogOfWar();
    m_dragManager = new CDragManager();
    // The groups come after the managers.
    m_scene = new CSceneMembership();
}

void CGraphicImpl::DeleteManagers() {
    DeleteOwned(m_instancingManager, g_instancingManager);
    DeleteOwned(m_decalManager, g_decalManager);
    if (m_fogOfWar)
        m_fogOfWar->DisableFogOfWar();
    // The groups with the objects still filed in them, and the lights.
    delete m_scene;
    m_scene = nullptr;
    DeleteOwned(m_fogOfWar, g_fogOfWar);
}

void CGraphicImpl::DeleteLateManagers() {
    delete m_dragManager;
    m_dragManager = nullptr;
    DeleteOwned(m_shaderManager, g_shaderManager);
    DeleteOwned(m_meshCache, g_meshCache);
    m_defaultFont = nullptr;
    DeleteOwned(m_fontManager, g_fontManager);
    DeleteOwned(m_textureSets, g_textureSets);
}

void CGraphicImpl::SetManagerDevices() {
    m_scene->SetDevice(m_device);
    if (g_fogOfWar)
        g_fogOfWar->SetDevice(m_device);
    if (g_decalManager)
        g_decalManager->SetDevice(m_device);
    if (g_shaderManager)
        g_shaderManager->SetDevice(m_device);
}

int CGraphicImpl::AddObjectToGroup(int id, CGroupableObject* object) {
    return m_scene->AddObjectToGroup(id, object);
}

int CGraphicImpl::DeleteGrObject(CGroupableObject* object) {
    return m_scene->DeleteGrObject(object);
}

int CGraphicImpl::RemoveObjectFromGroups(CGroupableObject* object) {
    return m_scene->RemoveObjectFromGroups(object);
}

void CGraphicImpl::SetAlphaGroupZBuffer(bool on) {
    m_scene->SetAlphaGroupZBuffer(on);
}

void CGraphicImpl::SetAfterFogAGroupZBuffer(bool on) {
    m_scene->SetAfterFogAGroupZBuffer(on);
}

void CGraphicImpl::GenerateBatches() {
    m_scene->GenerateBatches();
}

CLight* CGraphicImpl::CreateLight() {
    return m_scene->CreateLight();
}

int CGraphicImpl::RemoveLight(CLight* light) {
    return m_scene->RemoveLight(light);
}

unsigned CGraphicImpl::GetLightCount() const {
    return m_scene->GetLightCount();
}

CLight* CGraphicImpl::GetLight(unsigned index) const {
    return m_scene->GetLight(index);
}

} // namespace graphic
