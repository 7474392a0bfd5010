/*
 * Eight concrete group classes share one drawing interface: each returns its own GetType constant
 * and overrides RenderGroup, so the root can draw them all through a CGroupBase pointer. Three of
 * them derive from CGroupAlpha and inherit its sorted setting and its depth-test switch. The
 * X-file parts group sets m_sorted itself and also replaces how members are sorted and located.
 */
#pragma once
// The typed render groups below the root: each sets the device states its members need around
// the base drawing, and some add a step of their own.
#include "renderer/render_group.h"

namespace graphic {

class CGroupAlpha : public CGroupBase {
public:
    // Derived classes get this setting without a constructor of their own. The shadow, after-fog
    // and decal groups do not touch the flag and keep the base's value.
    CGroupAlpha() { m_sorted = true; }
    int GetType() override { return TYPE_GROUP_ALPHA; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
    void SetDepthTestOff(bool off) { m_depthTestOff = off; }
    bool IsDepthTestOff() const { return m_depthTestOff; }

private:
    // False at the start, so depth testing is not marked as off until a caller asks for it.
    bool m_depthTestOff = false;
};

class CGroupAlphaXFileParts : public CGroupBase {
public:
    CGroupAlphaXFileParts() { m_sorted = true; }
    // The frames belong to their X-file objects, not to this group.
    ~CGroupAlphaXFileParts() override;
    int GetType() override { return TYPE_GROUP_ALPHA_XFILE_PARTS; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
    // Overridden together with GetObjectPosition: a change to how the members of this group are
    // placed or ordered has to consider both.
    void SortMembers(bool force, const plat::math::Vector3& direction) override;
    plat::math::Vector3 GetObjectPosition(CGroupableObject* object) override;
};

class CGroupShadows : public CGroupBase {
public:
    int GetType() override { return TYPE_GROUP_SHADOWS; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
};

class CGroupAfterFog : public CGroupBase {
public:
    int GetType() override { return TYPE_GROUP_AFTER_FOG; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
};

class CGroupDecals : public CGroupBase {
public:
    int GetType() override { return TYPE_GROUP_DECALS; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
};

class CGroupParticles : public CGroupAlpha {
public:
    int GetType() override { return TYPE_GROUP_PARTICLES; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
    // Around a device reset.
    void ReleaseParticleBuffers();
    // Needs the device because the buffers are made on it. It is the second half of the pair:
    // release before the reset, create after it.
    void CreateParticleBuffers(plat::gfx::Device* device);
};

class CGroupAfterFogA : public CGroupAlpha {
public:
    int GetType() override { return TYPE_GROUP_AFTER_FOG_A; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
};

// CSceneMembership holds this group as a plain CGroupBase, so the inherited depth-test switch is
// not reachable through that pointer without a cast.
class CGroupGameCursors : public CGroupAlpha {
public:
    int GetType() override { return TYPE_GROUP_GAME_CURSORS; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
};

} // namespace graphic
