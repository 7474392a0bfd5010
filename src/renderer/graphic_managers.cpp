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
#include "scene/radiosity.h"
#include "scene/vertex_lighter.h"
#include "scene/volume_manager.h"
#include "scene/xfile_instancing_frames.h"

#include <memory>

namespace graphic {

namespace {
// Deletes a manager and clears its global pointer while it still names it.
template <typename T> void DeleteOwned(T*& owned, T*& global) {
    // The global is cleared before the delete, so code reached from the destructor finds null
    // there and not a half-destroyed manager. A global that names another object is left alone,
    // and a second call with a null owner does nothing harmful.
    if (global == owned)
        global = nullptr;
    delete owned;
    owned = nullptr;
}
} // namespace

// Makes the managers without a device; SetManagerDevices hands it over later. Besides the member
// that owns it, most have a global pointer through which the rest of the renderer reaches them,
// and both must name the same object for DeleteOwned to clear the global.
void CGraphicImpl::CreateManagers() {
    g_textureManager = new CTextureManager();
    g_textureSets = m_textureSets = new CTextureSets();
    g_fontManager = m_fontManager = new CFontManager();
    g_meshCache = m_meshCache = new CMeshCache();
    g_shaderManager = m_shaderManager = new CShaderManager();
    g_decalManager = m_decalManager = new CDecalManager();
    g_instancingManager = m_instancingManager = new CInstancingManager();
    // Registers an object by address, which DeleteManagers withdraws by passing null once the
    // instancing manager is gone.
    SetInstancingFrames(&XFileInstancingFrames());
    g_fogOfWar = m_fogOfWar = new CFogOfWar();
    g_volumeManager = m_volumeManager = new CVolumeManager();
    g_vertexLighter = m_vertexLighter = new CVertexLighter();
    g_radiosity = m_radiosity = new CRadiosity();
    m_dragManager = new CDragManager();
    // The groups come after the managers.
    m_scene = new CSceneMembership();
}

// First half of the teardown, and the order matters: the scene goes while the volume, lighting,
// fog, shader and mesh managers still exist, because destroying it destroys the objects filed in
// it. Afterwards m_scene is null, and the scene calls further down, which use it unchecked, may no
// longer be made.
void CGraphicImpl::DeleteManagers() {
    DeleteOwned(m_instancingManager, g_instancingManager);
    SetInstancingFrames(nullptr);
    DeleteOwned(m_decalManager, g_decalManager);
    // Fog is switched off while the scene is still there, but the manager itself is deleted last,
    // so g_fogOfWar stays valid during the destructors of the objects.
    if (m_fogOfWar)
        m_fogOfWar->DisableFogOfWar();
    // The groups with the objects still filed in them, and the lights.
    delete m_scene;
    m_scene = nullptr;
    // After the objects, whose destructors drop their volumes.
    DeleteOwned(m_volumeManager, g_volumeManager);
    DeleteOwned(m_vertexLighter, g_vertexLighter);
    DeleteOwned(m_radiosity, g_radiosity);
    DeleteOwned(m_fogOfWar, g_fogOfWar);
}

// Second half of the teardown. Run after DeleteManagers, it lets shaders, meshes, fonts and
// texture sets outlive the objects of the scene. The drag manager has no global set in
// CreateManagers, so a plain delete is enough for it.
void CGraphicImpl::DeleteLateManagers() {
    delete m_dragManager;
    m_dragManager = nullptr;
    DeleteOwned(m_shaderManager, g_shaderManager);
    DeleteOwned(m_meshCache, g_meshCache);
    // Dropped, not deleted, before the font manager goes, so DrawTexts, which tests it for null,
    // cannot reach a font through a stale pointer.
    m_defaultFont = nullptr;
    DeleteOwned(m_fontManager, g_fontManager);
    DeleteOwned(m_textureSets, g_textureSets);
}

// Needs CreateManagers to have run, because m_scene is used without a test; the managers are
// tested, so one that has been deleted is passed over. Volumes receive the device through Init,
// the others through SetDevice.
void CGraphicImpl::SetManagerDevices() {
    m_scene->SetDevice(m_device);
    if (g_fogOfWar)
        g_fogOfWar->SetDevice(m_device);
    if (g_decalManager)
        g_decalManager->SetDevice(m_device);
    if (g_shaderManager)
        g_shaderManager->SetDevice(m_device);
    if (g_volumeManager)
        g_volumeManager->Init(m_device);
}

// This and the next few calls pass straight to the scene and return its answer unchanged; they are
// valid between CreateManagers and DeleteManagers.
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

// The pattern of the Create calls below: the object is built under a unique_ptr, so a failed build
// frees it and answers null, and it enters a group once its mesh exists. The returned pointer is
// then shared with that group, and objects still filed when the scene is deleted go with it, so
// the caller must not hold on to it past that point.
CGrObjectTriangles* CGraphicImpl::CreateTrianglesObject(int group, const MeshVertex* vertices,
                                                        int vertexCount, const std::uint16_t* indices,
                                                        int triangleCount, const std::string& textureName,
                                                        bool computeNormals) {
    auto object = std::make_unique<CGrObjectTriangles>();
    if (object->CreateMesh(m_device, vertices, vertexCount, indices, triangleCount, textureName,
                           computeNormals) != 0)
        return nullptr;
    AddObjectToGroup(group, object.get());
    return object.release();
}

CGrObjectTriangles* CGraphicImpl::CreateColoredTrianglesObject(int group, const ColoredMeshVertex* vertices,
                                                               int vertexCount, const std::uint16_t* indices,
                                                               int triangleCount,
                                                               const std::string& textureName,
                                                               bool computeNormals) {
    // Differs from CreateTrianglesObject in the vertex type, which carries colours, and so in the
    // mesh call; failure and ownership work the same way.
    auto object = std::make_unique<CGrObjectTriangles>();
    if (object->CreateColoredMesh(m_device, vertices, vertexCount, indices, triangleCount, textureName,
                                  computeNormals) != 0)
        return nullptr;
    AddObjectToGroup(group, object.get());
    return object.release();
}

CGrObjectBillBoard* CGraphicImpl::CreateBillBoard(int group, float sizeX, float sizeY,
                                                  const std::string& textureName, std::uint16_t columns,
                                                  std::uint16_t rows, bool centred, int facingMode) {
    auto object = std::make_unique<CGrObjectBillBoard>();
    if (object->Init(m_device, sizeX, sizeY, textureName, columns, rows, centred) != 0)
        return nullptr;
    // The facing mode is set first because FaceCamera follows. Turning to the current eye and
    // look-at point here gives the billboard its orientation before the first frame draws it, even
    // if the camera does not move.
    object->SetFacingMode(facingMode);
    object->FaceCamera(m_eye, m_lookAt);
    AddObjectToGroup(group, object.get());
    return object.release();
}

CGrObjectMultiBillBoard* CGraphicImpl::CreateMultiBillBoard(int group, int pixelsPerUnitX, int pixelsPerUnitY,
                                                            int gridColumns, int gridRows, int facingMode) {
    auto object = std::make_unique<CGrObjectMultiBillBoard>();
    if (object->Init(m_device, pixelsPerUnitX, pixelsPerUnitY, gridColumns, gridRows) != 0)
        return nullptr;
    // Same order as in CreateBillBoard: mode, then facing, then the group.
    object->SetFacingMode(facingMode);
    object->FaceCamera(m_eye, m_lookAt);
    AddObjectToGroup(group, object.get());
    return object.release();
}

CGrObjectXFile* CGraphicImpl::CreateXFileObject(int group, const std::string& fileName, bool animatorWanted) {
    auto object = std::make_unique<CGrObjectXFile>();
    // The last argument is fixed to true here; callers can choose just the animator.
    if (object->Load(m_device, fileName, animatorWanted, true) != 0)
        return nullptr;
    AddObjectToGroup(group, object.get());
    return object.release();
}

// Takes no group, unlike the other meshes: the line goes into GROUP_AFTER_FOG_A.
CGrObjectWireframe* CGraphicImpl::CreateWireframe(float x0, float y0, float z0, float x1, float y1, float z1,
                                                  std::uint32_t color) {
    auto object = std::make_unique<CGrObjectWireframe>();
    if (object->CreateLine(m_device, x0, y0, z0, x1, y1, z1, color) != 0)
        return nullptr;
    // If the scene has no such group the line is still returned, but it is filed nowhere and the
    // caller alone holds it.
    if (CGroupBase* group = m_scene->GetGroup(GROUP_AFTER_FOG_A))
        group->AddObject(object.get(), nullptr, nullptr);
    return object.release();
}

namespace {
// Reads the definition, makes the buffer and files the system in the particle group.
template <typename System>
std::unique_ptr<System> MakeParticleSystem(const std::string& fileName, plat::gfx::Device* device) {
    // Reset must come before Init, which works from the definition it read. The concrete type is
    // returned so that a caller can set fields of its own before filing the system in
    // GROUP_PARTICLES.
    auto system = std::make_unique<System>();
    system->Reset(fileName);
    if (system->Init(device) != 0)
        return nullptr;
    return system;
}
} // namespace

CGrObjectParticleSystem* CGraphicImpl::CreateParticleSystem(const std::string& fileName) {
    std::unique_ptr<CGrObjectParticleSystem> system =
        MakeParticleSystem<CGrObjectParticleSystem>(fileName, m_device);
    if (!system)
        return nullptr;
    // As with the wireframe, a missing group leaves the system unfiled yet still returned.
    if (CGroupBase* group = m_scene->GetGroup(GROUP_PARTICLES))
        group->AddObject(system.get(), nullptr, nullptr);
    return system.release();
}

CGrObjectParticleSystemInt* CGraphicImpl::CreateParticleSystemInt(const std::string& fileName, int response) {
    std::unique_ptr<CGrObjectParticleSystemInt> system =
        MakeParticleSystem<CGrObjectParticleSystemInt>(fileName, m_device);
    if (!system)
        return nullptr;
    // Set before the system is filed, so it is complete by the time the group holds it.
    system->m_response = response;
    if (CGroupBase* group = m_scene->GetGroup(GROUP_PARTICLES))
        group->AddObject(system.get(), nullptr, nullptr);
    return system.release();
}

// Lights belong to the scene, which deletes those left when it is deleted itself; the four calls
// here forward to it.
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
