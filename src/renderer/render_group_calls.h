#pragma once
// What the render groups ask of the scene objects they hold beyond the groupable base: drawing,
// turning billboards, the X-file frames of the alpha parts group, particle buffers and the shadow
// volumes. The scene objects plug their implementation in when they are created; until then the
// defaults draw nothing, so the groups still sort, file and cull.
#include "platform/gfx/device.h"
#include "platform/math/vector.h"

namespace graphic {

class CGroupableObject;

class CSceneObjectCalls {
public:
    virtual ~CSceneObjectCalls() = default;
    // Draws the object (skipped by the object itself when not in view or not shown).
    virtual void RenderWithShader(CGroupableObject*, plat::gfx::Device*) {}
    // Billboards and multi-billboards.
    virtual void FaceCamera(CGroupableObject*, const plat::math::Vector3&, const plat::math::Vector3&) {}
    virtual int GetFacingMode(CGroupableObject*) { return 0; }
    virtual void SetFacingMode(CGroupableObject*, int) {}
    // X-file frames: the alpha draw, the moved flag and the centre of the local box in world space.
    virtual bool IsXFileFrame(CGroupableObject*) { return false; }
    virtual void RenderByGroup(CGroupableObject*, plat::gfx::Device*) {}
    virtual bool GetMovedFlag(CGroupableObject*) { return false; }
    virtual void ClearMovedFlag(CGroupableObject*) {}
    virtual plat::math::Vector3 GetFrameSortPosition(CGroupableObject*) { return {}; }
    // Particle systems.
    virtual void ReleaseParticleBuffer(CGroupableObject*) {}
    virtual int CreateParticleBuffer(CGroupableObject*, plat::gfx::Device*) { return 0; }
    // The stencil shadow volumes of the shadows group.
    virtual void RenderShadowVolumes() {}
};

// Never null: the defaults stand until the scene objects install theirs.
CSceneObjectCalls& SceneObjectCalls();
void SetSceneObjectCalls(CSceneObjectCalls* calls);

} // namespace graphic
