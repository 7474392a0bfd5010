/*
 * Holds the placement of a scene object and keeps its world matrix, box corners and box planes in
 * step with it. The setters store the new value and go through PropagateBounds, which recomputes
 * all of these and then informs the groups the object belongs to, asking for a new sort order when
 * the position or orientation vectors changed. The box getters recompute first if the bounds are
 * marked dirty. Free functions beside the class draw an object through a named shader and set up
 * the texture stages for the fog of war.
 */
#include "scene/gr_object_base.h"

#include "renderer/fog_of_war.h"
#include "renderer/geometry.h"
#include "renderer/render_group.h"
#include "renderer/render_state_cache.h"
#include "renderer/shader_manager.h"
#include "scene/radiosity.h"
#include "scene/volume_manager.h"

#include <algorithm>
#include <cmath>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
using math::Vector3;

CGrObjectBase::~CGrObjectBase() {
    // An object without a volume is answered 51, which is no concern here.
    if (g_volumeManager)
        g_volumeManager->RemoveVolume(this);
    if (g_radiosity)
        g_radiosity->ForgetObject(this);
}

Vector3 CGrObjectBase::GetWorldBoxMin() {
    if (m_boundsDirty)
        UpdateBounds();
    // std::min, not std::fmin: the shadow rays ask this of every candidate, and fmin is a call
    // into libm; a corner that is not a number is skipped by both.
    Vector3 lo{1e20f, 1e20f, 1e20f};
    for (const Vector3& c : m_corners)
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    return lo;
}

Vector3 CGrObjectBase::GetWorldBoxMax() {
    if (m_boundsDirty)
        UpdateBounds();
    Vector3 hi{-1e20f, -1e20f, -1e20f};
    for (const Vector3& c : m_corners)
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
    return hi;
}

void CGrObjectBase::RenderWithShader(gfx::Device* device) {
    if (!m_shown || !m_inView)
        return;
    RenderThroughShader(*this, m_shaderName, device);
}

// An empty name, a missing manager or an unknown shader falls back to plain rendering. An effect
// draws the whole object once per pass, so Render must bear being called several times in a frame;
// other shader types draw once between activation and deactivation.
void RenderThroughShader(CGroupableObject& object, const std::string& shaderName, gfx::Device* device) {
    CBaseShader* shader =
        shaderName.empty() || !g_shaderManager ? nullptr : g_shaderManager->GetShader(shaderName);
    if (!shader) {
        object.Render(device);
        return;
    }
    g_shaderManager->ActivateShader(shader);
    if (shader->GetType() == SHADER_EFFECT) {
        auto* effect = static_cast<CEffectShader*>(shader);
        const unsigned passes = effect->GetPassCount();
        for (unsigned pass = 0; pass < passes; ++pass) {
            effect->BeginPass(pass);
            object.Render(device);
        }
    } else {
        object.Render(device);
    }
    g_shaderManager->DeactivateShader(shader);
}

void CGrObjectBase::SetPosition(const Vector3& position) {
    m_position = position;
    PropagateBounds(true);
    m_changed = true;
}

void CGrObjectBase::SetPosition(float x, float y, float z) {
    m_position = {x, y, z};
    m_boundsDirty = true;
    PropagateBounds(true);
    m_changed = true;
}

void CGrObjectBase::Move(float dx, float dy, float dz) {
    m_position = m_position + Vector3{dx, dy, dz};
    PropagateBounds(true);
    m_changed = true;
}

void CGrObjectBase::SetRotation(float x, float y, float z) {
    m_rotation = {x, y, z};
    PropagateBounds(false);
    m_changed = true;
}

void CGrObjectBase::SetScale(float x, float y, float z) {
    m_scale = {x, y, z};
    PropagateBounds(false);
    m_changed = true;
}

void CGrObjectBase::SetOrientation(const Vector3& right, const Vector3& up, const Vector3& forward) {
    const Vector3* rows[3] = {&right, &up, &forward};
    for (int r = 0; r < 3; ++r) {
        m_worldMatrix.m[r][0] = rows[r]->x;
        m_worldMatrix.m[r][1] = rows[r]->y;
        m_worldMatrix.m[r][2] = rows[r]->z;
    }
    // Set before the bounds are updated: otherwise UpdateWorldMatrix would rebuild the matrix from
    // the angles and lose the rows just written. The vectors may have any length, as the update
    // rescales them.
    m_keepOrientation = true;
    PropagateBounds(true);
    m_changed = true;
}

void CGrObjectBase::PropagateBounds(bool moved) {
    // Comes first so that the groups see the new box when they are told about the object.
    UpdateBounds();
    // A group that hands the object on to another changes the list: the walk starts over.
    for (std::size_t i = 0; i < m_groups.size();) {
        CGroupBase* group = m_groups[i];
        const bool handedOn = group->UpdateObjectBounds(this);
        if (moved)
            group->SetResort();
        i = handedOn ? 0 : i + 1;
    }
}

// Builds the matrix from scale, angles and position, or, with a kept orientation, reuses the
// directions of its own first three rows. In that case the rotation angles have no effect on the
// matrix.
void CGrObjectBase::UpdateWorldMatrix() {
    if (!m_keepOrientation) {
        m_worldMatrix = math::MatrixScaling(m_scale.x, m_scale.y, m_scale.z) *
                        math::MatrixRotationYawPitchRoll(m_rotation.y, m_rotation.x, m_rotation.z) *
                        math::MatrixTranslation(m_position.x, m_position.y, m_position.z);
        return;
    }
    const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
    for (int r = 0; r < 3; ++r) {
        float* row = m_worldMatrix.m[r];
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        // A zero row (a zero vector given) stays zero rather than turning into NaN.
        const float k = length > 0 ? scale[r] / length : 0.0f;
        row[0] *= k;
        row[1] *= k;
        row[2] *= k;
        row[3] = 0;
    }
    m_worldMatrix.m[3][0] = m_position.x;
    m_worldMatrix.m[3][1] = m_position.y;
    m_worldMatrix.m[3][2] = m_position.z;
    m_worldMatrix.m[3][3] = 1;
}

// The order matters: the matrix needs the wrapped angles, the corners need the matrix and the
// planes need the corners.
void CGrObjectBase::UpdateBounds() {
    WrapAngle(m_rotation.x);
    WrapAngle(m_rotation.y);
    WrapAngle(m_rotation.z);
    UpdateWorldMatrix();
    const Vector3 lo = GetLocalBoxMin(), hi = GetLocalBoxMax();
    // The bits of k choose the low or high side for x, y and z: corner 5 is (hi.x, lo.y, hi.z).
    // ComputeBoxPlanes receives the corners in this order.
    for (int k = 0; k < 8; ++k)
        m_corners[k] = math::Vec3TransformCoord(
            {(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z}, m_worldMatrix);
    ComputeBoxPlanes(m_corners, m_planes);
    m_boundsDirty = false;
}

// One level spans two units of height: y = 5 with bias 0.5 gives 3. Truncation is towards zero, so
// results just below zero still count as level 0.
unsigned FogLevelOfHeight(float y, unsigned levelCount, float bias) {
    const float level = std::trunc(y * 0.5f + bias);
    if (levelCount == 0)
        return 0;
    // Heights below the first level, above the last, or not a number all take the last level. The
    // test is written as a negation so that NaN is caught before the cast.
    if (!(level >= 0.0f) || level >= static_cast<float>(levelCount))
        return levelCount - 1;
    return static_cast<unsigned>(level);
}

void ApplyFogOfWarStage(gfx::Device* device, unsigned firstFree, float y, float bias) {
    CRenderStateCache* cache = g_renderStateCache;
    if (g_fogOfWar && g_fogOfWar->IsFogOfWarActive()) {
        // A disabled stage would end the chain before stage 3, where the fog texture goes. The
        // free stages in between therefore hand the current colour and alpha on unchanged.
        for (unsigned stage = firstFree; stage < 3; ++stage) {
            cache->SetTextureStageState(device, stage, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
            cache->SetTextureStageState(device, stage, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
            cache->SetTextureStageState(device, stage, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
            cache->SetTextureStageState(device, stage, gfx::TSS_ALPHAARG1, gfx::TA_CURRENT);
        }
        cache->SetTexture(
            device, 3, g_fogOfWar->GetLevelTexture(FogLevelOfHeight(y, g_fogOfWar->GetLevelCount(), bias)));
        return;
    }
    // Without fog the chain ends at the first free stage, which also switches off those after it.
    // If the object uses every stage there is nothing to disable.
    if (firstFree < CRenderStateCache::kStages)
        cache->SetTextureStageState(device, firstFree, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
}

} // namespace graphic
