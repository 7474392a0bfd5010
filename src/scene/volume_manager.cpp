/*
 * Keeps one shadow volume per object and turns the volumes into darkened ground each frame. Render
 * brings moved volumes up to date, RenderVolumes leaves a count per pixel in the stencil buffer,
 * and DrawShadowQuad reads that count, so the two must run in this order with no stencil clear
 * between them. Neither clears the buffer, so counting starts from what it already holds. Init has
 * to supply the device first, or the drawing steps return at once. Both steps end by setting fixed
 * render states, not the ones they found.
 */
#include "scene/volume_manager.h"

#include "platform/gfx/device.h"
#include "platform/os/clock.h"
#include "renderer/fog_of_war.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "renderer/render_state_cache.h"
#include "scene/gr_object_base.h"

#include <algorithm>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;

CVolumeManager* g_volumeManager = nullptr;

CVolumeManager::~CVolumeManager() {
    // The deque holds raw pointers to volumes made in AddVolume, so clearing it alone would free
    // none of them.
    for (CShadowVolume* volume : m_volumes)
        delete volume;
    m_volumes.clear();
}

void CVolumeManager::Init(gfx::Device* device) {
    m_device = device;
    for (ShadowQuadVertex& v : m_quad)
        v.color = kShadowQuadColor;
    // A null device or a failed query leaves the flag false, which selects the two-pass way of
    // counting in RenderVolumes.
    gfx::Caps caps{};
    m_twoSidedStencil = device && gfx::Succeeded(device->GetDeviceCaps(&caps)) &&
                        (caps.stencilCaps & gfx::STENCILCAPS_TWOSIDED) != 0;
}

int CVolumeManager::AddVolume(CGrObjectBase* object, bool realTime) {
    // A repeated call keeps the existing volume together with its first realTime setting; the new
    // argument is ignored, and the result is 0 as for a new volume.
    if (FindVolume(object))
        return 0;
    auto* volume = new CShadowVolume();
    volume->Init(object, realTime);
    m_volumes.push_back(volume);
    return 0;
}

int CVolumeManager::RemoveVolume(CGrObjectBase* object) {
    auto it = std::find_if(m_volumes.begin(), m_volumes.end(),
                           [object](CShadowVolume* v) { return v->GetObject() == object; });
    if (it == m_volumes.end())
        return kNoShadowVolume;
    // The volume goes before its entry, because erase drops only the pointer and invalidates the
    // iterator.
    delete *it;
    m_volumes.erase(it);
    return 0;
}

CShadowVolume* CVolumeManager::FindVolume(CGrObjectBase* object) const {
    for (CShadowVolume* volume : m_volumes)
        if (volume->GetObject() == object)
            return volume;
    return nullptr;
}

int CVolumeManager::UpdateVolumes(bool forced) {
    for (CShadowVolume* volume : m_volumes) {
        CGrObjectBase* object = volume->GetObject();
        // A forced update skips all of these tests, so it also reaches volumes that are not
        // real-time and objects that are hidden or out of view.
        if (!forced && (!volume->m_realTime || !object || !object->m_shown || !object->m_inView))
            continue;
        // Also a forced update leaves a volume whose object has not moved.
        if (!volume->HasMoved())
            continue;
        if (!g_graphic)
            continue;
        // Rebuild runs once for each light that qualifies, so two such lights cost a moved volume
        // two rebuilds. Only the light's direction is passed on, not its position.
        for (unsigned i = 0; i < g_graphic->GetLightCount(); ++i) {
            CLight* light = g_graphic->GetLight(i);
            if (light && light->IsEnabled() && light->m_realtimeShadow)
                volume->Rebuild(light->GetLight().direction);
        }
    }
    return 0;
}

void CVolumeManager::Render() {
    if (m_volumes.empty() || !m_device)
        return;
    const std::uint32_t tick = plat::os::TickCount();
    // A second Render at the same tick, say 5000 after 5000, goes straight to drawing with the
    // volumes as they stand.
    if (tick > m_lastRebuildTick) {
        m_lastRebuildTick = tick;
        UpdateVolumes(false);
    }
    RenderVolumes();
    DrawShadowQuad();
}

void CVolumeManager::DrawVolumes() {
    for (CShadowVolume* volume : m_volumes)
        volume->Draw(m_device);
}

void CVolumeManager::RenderVolumes() {
    gfx::Device* d = m_device;
    if (!d)
        return;
    CRenderStateCache* cache = g_renderStateCache;
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // Depth writes stay off so that the invisible volumes do not hide each other's faces or
    // anything drawn later.
    d->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::RS_STENCILENABLE, 1);
    d->SetRenderState(gfx::RS_STENCILFUNC, gfx::CMP_ALWAYS);
    d->SetRenderState(gfx::RS_STENCILZFAIL, gfx::STENCILOP_KEEP);
    d->SetRenderState(gfx::RS_STENCILFAIL, gfx::STENCILOP_KEEP);
    d->SetRenderState(gfx::RS_STENCILREF, 1);
    d->SetRenderState(gfx::RS_STENCILMASK, 0xffffffffu);
    d->SetRenderState(gfx::RS_STENCILWRITEMASK, 0xffffffffu);
    // Only faces that pass the depth test count. For ground inside a volume the front face adds 1
    // and the back face, hidden behind the ground, is kept out: the count is 1. For a surface
    // wholly behind the volume both faces pass, and 1 - 1 gives 0.
    d->SetRenderState(gfx::RS_STENCILPASS, gfx::STENCILOP_INCR);
    cache->SetTextureStageState(d, 0, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    // No colour reaches the screen.
    d->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ZERO);
    // Source times zero plus destination times one gives back the pixel as it was, so only the
    // stencil changes. This works only with blending enabled above.
    d->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    if (g_graphic)
        g_graphic->SetShaderTransforms(math::MatrixIdentity());
    // With two-sided stencil one pass handles both windings: the plain states count clockwise
    // faces up and the CCW states count the others down. Culling must be off, or one of the two
    // groups would never be counted.
    if (m_twoSidedStencil) {
        d->SetRenderState(gfx::RS_TWOSIDEDSTENCILMODE, 1);
        d->SetRenderState(gfx::RS_CCW_STENCILFUNC, gfx::CMP_ALWAYS);
        d->SetRenderState(gfx::RS_CCW_STENCILZFAIL, gfx::STENCILOP_KEEP);
        d->SetRenderState(gfx::RS_CCW_STENCILFAIL, gfx::STENCILOP_KEEP);
        d->SetRenderState(gfx::RS_CCW_STENCILPASS, gfx::STENCILOP_DECR);
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        DrawVolumes();
        d->SetRenderState(gfx::RS_TWOSIDEDSTENCILMODE, 0);
    } else {
        // Front faces count up, then back faces down.
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
        DrawVolumes();
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CW);
        // Only the culling and the pass operation differ in the second pass; every other stencil
        // state set above still applies.
        d->SetRenderState(gfx::RS_STENCILPASS, gfx::STENCILOP_DECR);
        DrawVolumes();
    }
    // DrawShadowQuad enables blending without choosing factors, so it relies on this pair. Alpha
    // 64 of 255 keeps about three quarters of the pixel: a channel of 200 becomes about 150 under
    // black.
    d->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    d->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
    d->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    d->SetRenderState(gfx::RS_STENCILENABLE, 0);
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    cache->SetTextureStageState(d, 0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
}

void CVolumeManager::DrawShadowQuad() {
    gfx::Device* d = m_device;
    if (!d)
        return;
    float x = 0, z = 0;
    if (g_fogOfWar) {
        x = static_cast<float>(g_fogOfWar->GetXCount());
        z = static_cast<float>(g_fogOfWar->GetZCount());
    }
    // Each side falls back to 100 by itself: without fog of war the quad is 100 by 100, and with
    // counts of 64 and 0 it is 64 by 100.
    if (x == 0)
        x = 100;
    if (z == 0)
        z = 100;
    // Triangle strip order: corners 0, 1, 2 and then 1, 2, 3 share a diagonal. Swapping the middle
    // two would reverse the winding, which matters under the CULL_CCW that RenderVolumes leaves
    // set.
    const float corners[4][2] = {{0, 0}, {0, z}, {x, 0}, {x, z}};
    for (int i = 0; i < 4; ++i) {
        m_quad[i].x = corners[i][0];
        m_quad[i].y = 0;
        m_quad[i].z = corners[i][1];
    }
    const math::Matrix identity = math::MatrixIdentity();
    d->SetTransform(gfx::TS_WORLD, &identity);
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // With the depth test off, the stencil alone decides which pixels darken, even where the scene
    // lies in front of the flat quad.
    d->SetRenderState(gfx::RS_ZENABLE, 0);
    d->SetRenderState(gfx::RS_LIGHTING, 0);
    d->SetRenderState(gfx::RS_STENCILENABLE, 1);
    d->SetRenderState(gfx::RS_STENCILREF, 1);
    // The test is reference <= stencil value: a count of 0 fails, while 1 and 3 both pass.
    // Overlapping volumes therefore darken a pixel once, not once per volume.
    d->SetRenderState(gfx::RS_STENCILFUNC, gfx::CMP_LESSEQUAL);
    d->SetRenderState(gfx::RS_STENCILPASS, gfx::STENCILOP_KEEP);
    CRenderStateCache* cache = g_renderStateCache;
    if (g_fogOfWar && g_fogOfWar->IsFogOfWarActive()) {
        // Stages 1 and 2 hand the current colour and alpha through unchanged, so the cascade goes
        // on to stage 3, where the fog texture is bound.
        for (unsigned stage = 1; stage < 3; ++stage) {
            cache->SetTextureStageState(d, stage, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
            cache->SetTextureStageState(d, stage, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
            cache->SetTextureStageState(d, stage, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
            cache->SetTextureStageState(d, stage, gfx::TSS_ALPHAARG1, gfx::TA_CURRENT);
        }
        cache->SetTexture(d, 3, g_fogOfWar->GetLevelTexture(0));
    } else {
        // Disabling the colour operation of stage 0 ends the texture cascade there, leaving the
        // quad's vertex colour as the output.
        cache->SetTextureStageState(d, 0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    }
    // The format must match ShadowQuadVertex: three floats and a packed colour, 16 bytes, which is
    // also the stride. The 2 in the draw call counts triangles, not vertices.
    d->SetFVF(gfx::FVF_XYZ | gfx::FVF_DIFFUSE);
    d->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, m_quad, sizeof(ShadowQuadVertex));
    cache->SetTextureStageState(d, 0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    d->SetRenderState(gfx::RS_ZENABLE, 1);
    d->SetRenderState(gfx::RS_STENCILENABLE, 0);
    d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::RS_LIGHTING, 1);
}

} // namespace graphic
