#pragma once
// The renderer's scene: the root group with the nine typed groups below it in drawing order,
// filing objects by group number, deleting them, and the light list.
#include "platform/gfx/device.h"
#include "renderer/render_group.h"

namespace graphic {

class CGroupTree;
class CGroupAlpha;
class CGroupAlphaXFileParts;
class CGroupParticles;
class CLight;

constexpr int kObjectInNoGroup = 7;
constexpr int kLightNotListed = 14;
constexpr unsigned kMaxLights = 100;

class CSceneMembership {
public:
    CSceneMembership();
    // Destroys the groups with the objects still filed in them, then the lights.
    ~CSceneMembership();
    CSceneMembership(const CSceneMembership&) = delete;
    CSceneMembership& operator=(const CSceneMembership&) = delete;

    void SetDevice(plat::gfx::Device* device) { m_device = device; }

    // Draws the whole scene.
    void RenderScene(bool cameraChanged, const plat::math::Vector3& eye, const plat::math::Vector3& target);

    int AddObjectToGroup(int id, CGroupableObject* object);
    int DeleteGrObject(CGroupableObject* object);
    int RemoveObjectFromGroups(CGroupableObject* object);
    void SetAlphaGroupZBuffer(bool on);
    void SetAfterFogAGroupZBuffer(bool on);
    // Batches the frames standing in the tree group.
    void GenerateBatches();

    CLight* CreateLight();
    int RemoveLight(CLight* light);
    unsigned GetLightCount() const;
    CLight* GetLight(unsigned index) const;

    CGroupBase* GetRoot() const { return m_root; }
    // The group of a number, null for 0, 6 and numbers above 10.
    CGroupBase* GetGroup(int id) const;
    CGroupTree* GetTree() const { return m_tree; }
    CGroupParticles* GetParticles() const { return m_particles; }

private:
    plat::gfx::Device* m_device = nullptr;
    CGroupBase* m_root = nullptr;
    CGroupTree* m_tree = nullptr;
    CGroupAlphaXFileParts* m_alphaXFileParts = nullptr;
    CGroupAlpha* m_alpha = nullptr;
    CGroupBase* m_shadows = nullptr;
    CGroupParticles* m_particles = nullptr;
    CGroupBase* m_afterFog = nullptr;
    CGroupAlpha* m_afterFogA = nullptr;
    CGroupBase* m_gameCursors = nullptr;
    CGroupBase* m_decals = nullptr;
};

} // namespace graphic
