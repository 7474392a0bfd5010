/*
 * Fills a managed vertex buffer with line segments and draws it unlit and untextured. CreateLines
 * must succeed before Render draws anything: it sets the buffer, the segment count and the local
 * box together, and marks the bounds dirty so that the next Render updates them before passing on
 * the world matrix. Render works on shared device state, so it switches lighting back on and
 * restores a changed depth test before it returns.
 */
#include "scene/gr_object_wireframe.h"

#include "platform/gfx/device.h"
#include "renderer/graphic.h"
#include "renderer/render_state_cache.h"
#include "scene/gr_object_triangles.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
using plat::math::Vector3;

CGrObjectWireframe::~CGrObjectWireframe() {
    ReleaseResources();
}

void CGrObjectWireframe::ReleaseResources() {
    gfx::SafeRelease(m_vertexBuffer);
}

int CGrObjectWireframe::CreateLines(gfx::Device* device, const LineVertex* vertices, int vertexCount) {
    if (!vertices || vertexCount <= 0 || vertexCount % 2 != 0)
        return kBadLineVertexCount;
    // Starting from the first vertex instead of zero keeps the origin out of the box: x values 5
    // and 8 give 5 to 8, not 0 to 8.
    Vector3 lo{vertices[0].x, vertices[0].y, vertices[0].z}, hi = lo;
    for (int i = 1; i < vertexCount; ++i) {
        const LineVertex& v = vertices[i];
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    // The old buffer goes only after the input has passed, so a bad vertex count leaves the
    // earlier lines drawable. A failure from here on leaves no buffer and a count of zero, which
    // Render skips.
    ReleaseResources();
    m_lineCount = 0;
    const auto bytes = static_cast<unsigned>(vertexCount) * sizeof(LineVertex);
    if (!device || gfx::Failed(device->CreateVertexBuffer(bytes, gfx::USAGE_WRITEONLY, kLineVertexFvf,
                                                          gfx::POOL_MANAGED, &m_vertexBuffer)))
        return kMeshCreationFailed;
    void* data = nullptr;
    if (gfx::Failed(m_vertexBuffer->Lock(0, 0, &data, 0))) {
        ReleaseResources();
        return kVertexLockFailed;
    }
    std::memcpy(data, vertices, bytes);
    if (gfx::Failed(m_vertexBuffer->Unlock())) {
        ReleaseResources();
        return kVertexUnlockFailed;
    }
    m_lineCount = vertexCount / 2;
    m_boxMin = lo;
    m_boxMax = hi;
    m_boundsDirty = true;
    return 0;
}

int CGrObjectWireframe::CreateLine(gfx::Device* device, float x0, float y0, float z0, float x1, float y1,
                                   float z1, std::uint32_t color) {
    // A line from (2, 0, 0) to (5, 0, 4) is stored as (0, 0, 0) and (3, 0, 4); the position (2, 0,
    // 0) then moves it into place.
    const LineVertex line[2] = {{0, 0, 0, color}, {x1 - x0, y1 - y0, z1 - z0, color}};
    const int result = CreateLines(device, line, 2);
    SetPosition(x0, y0, z0);
    return result;
}

void CGrObjectWireframe::Render(gfx::Device* device) {
    if (!device || !m_vertexBuffer)
        return;
    if (m_boundsDirty)
        UpdateBounds();
    if (g_graphic)
        g_graphic->SetShaderTransforms(m_worldMatrix);
    device->SetRenderState(gfx::RS_LIGHTING, 0);
    CRenderStateCache* cache = g_renderStateCache;
    cache->SetTexture(device, 0, nullptr);
    // Untextured: a stage another object left after stage 0 (a lightmap, the fog) must not
    // tint the line.
    cache->SetTextureStageState(device, 1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(LineVertex));
    device->SetFVF(kLineVertexFvf);
    std::uint32_t depthTest = gfx::CMP_LESSEQUAL;
    if (m_ignoreZBuffer) {
        // The current function is read first so that it can be put back after the draw.
        device->GetRenderState(gfx::RS_ZFUNC, &depthTest);
        device->SetRenderState(gfx::RS_ZFUNC, gfx::CMP_ALWAYS);
    }
    device->DrawPrimitive(gfx::PT_LINELIST, 0, static_cast<unsigned>(m_lineCount));
    if (m_ignoreZBuffer)
        device->SetRenderState(gfx::RS_ZFUNC, depthTest);
    device->SetRenderState(gfx::RS_LIGHTING, 1);
}

} // namespace graphic
