// Drawing the frames of X-file models: through the object's tree, or, for alpha frames, by the
// alpha parts group back to front.
#include "core/console.h"
#include "renderer/fog_of_war.h"
#include "renderer/graphic.h"
#include "renderer/instancing.h"
#include "renderer/render_state_cache.h"
#include "renderer/shader_manager.h"
#include "scene/gr_object_base.h"
#include "scene/gr_object_xfile.h"
#include "scene/gr_object_xfile_frame_animator.h"

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;

namespace {
// Frames are drawn by a walk down the tree that stops at alpha or disabled frames, sets up the
// texture stages once per mesh and then draws one subset per material. Alpha frames come in
// through RenderByGroup instead, which lowers their alpha flag for the length of one draw so that
// the same walk accepts them. World matrices and animation are brought up to date on the way,
// before anything is drawn with them.
constexpr int kSubsetNotDrawable = 101;
} // namespace

void CGrObjectXFile::Render(gfx::Device* device) {
    if (m_boundsDirty)
        UpdateBounds();
    for (CGrObjectXFileFrame* frame : m_frames)
        frame->Render(device);
}

void CGrObjectXFileFrame::Render(gfx::Device* device) {
    if (m_alpha || !m_enabled)
        return;
    // The animator runs before the dirty test, so a change of pose that it flags still reaches the
    // matrix used in this draw.
    if (m_animator)
        m_animator->Update();
    if (m_worldDirty)
        UpdateWorldMatrix();
    // A batched frame is drawn by its batch: it only says that it would be drawn.
    if (m_instancingBatch) {
        // Only the frame's own mesh is left to the batch; the children are still visited, since
        // each has its own batch pointer and may have to draw itself.
        m_instancingBatch->MarkVisible(this);
        for (CGrObjectXFileFrame* child : m_children)
            child->Render(device);
        return;
    }
    if (m_mesh && device) {
        CRenderStateCache* cache = g_renderStateCache;
        if (g_graphic)
            g_graphic->SetShaderTransforms(m_worldMatrix);
        // The light stage needs the owner's switch and at least one of the two textures; when both
        // exist the lightmap texture is preferred.
        const bool lightStage = m_owner && m_owner->m_lightmapStage && (m_lightmapTexture || m_lightTexture);
        unsigned firstFree = 1;
        if (lightStage) {
            cache->SetTexture(device, 1, m_lightmapTexture ? m_lightmapTexture : m_lightTexture);
            // The light texel is multiplied in and doubled, so a value of 0.5 leaves the colour as
            // it was: 0.6 * 0.5 * 2 = 0.6. Brighter texels lighten and darker ones darken.
            cache->SetTextureStageState(device, 1, gfx::TSS_COLOROP, gfx::TOP_MODULATE2X);
            cache->SetTextureStageState(device, 1, gfx::TSS_COLORARG2, gfx::TA_TEXTURE);
            cache->SetTextureStageState(device, 1, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
            cache->SetTextureStageState(device, 1, gfx::TSS_TEXCOORDINDEX, 1);
            cache->SetTextureStageState(device, 2, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
            // Stage 1 is taken by the light texture, so the fog of war has to start at stage 2
            // here, and at stage 1 otherwise.
            firstFree = 2;
        } else {
            cache->SetTextureStageState(device, 1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        }
        // Only the height of this point is used, by the fog of war stage.
        math::Vector3 centre;
        if (m_owner && m_owner->m_floorFromPosition)
            centre = m_owner->GetPosition();
        else
            GetCenter(&centre);
        ApplyFogOfWarStage(device, firstFree, centre.y, 0.01f);
        cache->SetTextureStageState(device, 0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
        cache->SetTextureStageState(device, 0, gfx::TSS_TEXCOORDINDEX, 0);
        // DrawSubset below handles only vertex format 0x112, so meshes with tangents or another
        // format are drawn by the mesh itself.
        const bool ownDraw = m_tangent || m_mesh->GetFVF() != 0x112;
        // The material's index is also the subset number, so the order of the materials must match
        // the mesh's attribute ids.
        for (unsigned i = 0; i < m_materials.size(); ++i) {
            const Material& m = m_materials[i];
            if (!m.enabled)
                continue;
            if (m.textureMatrixOn) {
                cache->SetTextureStageState(device, 0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
                device->SetTransform(gfx::TS_TEXTURE0, &m.textureMatrix);
            }
            cache->SetMaterial(device, m.drawing);
            cache->SetTexture(device, 0, m.texture);
            if (ownDraw)
                m_mesh->DrawSubset(i);
            else
                DrawSubset(i, lightStage, device);
            // The transform is switched off again at once, or the next material without a matrix
            // would be drawn with this one's.
            if (m.textureMatrixOn)
                cache->SetTextureStageState(device, 0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
        }
    }
    for (CGrObjectXFileFrame* child : m_children)
        child->Render(device);
}

// Answers 0 after drawing and 101 when nothing was drawn.
int CGrObjectXFileFrame::DrawSubset(unsigned subset, bool lightmapCoordinates, gfx::Device* device) {
    if (!m_mesh || !device)
        return kSubsetNotDrawable;
    std::uint32_t entries = 0;
    // The first call, with no table, only asks for the number of entries; the second fills a table
    // of that size.
    m_mesh->GetAttributeTable(nullptr, &entries);
    std::vector<mesh::AttributeRange> table(entries);
    if (entries > 0)
        m_mesh->GetAttributeTable(table.data(), &entries);
    const mesh::AttributeRange* range = nullptr;
    // With two or more entries the subset must be found by its id. A single entry is used whatever
    // its id, and with none the range stays null, which means the whole mesh.
    if (entries >= 2) {
        for (const mesh::AttributeRange& r : table)
            if (r.AttribId == subset) {
                range = &r;
                break;
            }
        if (!range)
            return kSubsetNotDrawable;
    } else if (entries == 1) {
        range = &table[0];
    }
    // Both start as null, so that release also works when the first of the two calls fails and the
    // other buffer was never fetched.
    gfx::IndexBuffer* indices = nullptr;
    gfx::VertexBuffer* vertices = nullptr;
    // Every return gives back the references taken here.
    auto release = [&](int result) {
        gfx::SafeRelease(indices);
        gfx::SafeRelease(vertices);
        return result;
    };
    if (mesh::Failed(m_mesh->GetIndexBuffer(&indices)) || mesh::Failed(m_mesh->GetVertexBuffer(&vertices)))
        return release(kSubsetNotDrawable);
    device->SetIndices(indices);
    device->SetStreamSource(0, vertices, 0, m_mesh->GetNumBytesPerVertex());
    if (m_mesh->GetFVF() != 0x112)
        return release(kSubsetNotDrawable);
    // The light coordinates lie in a buffer of their own, 8 bytes per vertex, bound as stream 1.
    // The vertex declaration must match: 2 with that stream, 0 without it.
    const bool second = lightmapCoordinates && m_lightmapCoordinates;
    if (second)
        device->SetStreamSource(1, m_lightmapCoordinates, 0, 8);
    else
        device->SetStreamSource(1, nullptr, 0, 0);
    if (g_graphic)
        device->SetVertexDeclaration(g_graphic->GetVertexDeclaration(second ? 2 : 0));
    // Ranges count faces while the draw call wants an index position, three per triangle:
    // FaceStart 10 begins at index 30.
    if (range)
        device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, range->VertexStart, range->VertexCount,
                                     range->FaceStart * 3, range->FaceCount);
    else
        device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, m_mesh->GetNumVertices(), 0,
                                     m_mesh->GetNumFaces());
    // Stream 1 is unbound so that later draws do not keep the light coordinates attached.
    device->SetStreamSource(1, nullptr, 0, 0);
    return release(0);
}

void CGrObjectXFileFrame::RenderWithShader(gfx::Device* device) {
    if (!m_shown || !m_inView)
        return;
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the function; a frame without an owner gets an empty name.
    const std::string& shaderName = m_owner ? m_owner->GetShaderName() : std::string();
    RenderThroughShader(*this, shaderName, device);
}

// Tests the owner's shown and in-view flags here, while RenderWithShader tests the frame's own, so
// both must allow the draw.
void CGrObjectXFileFrame::RenderByGroup(gfx::Device* device) {
    if (!m_owner || !m_owner->m_shown || !m_owner->m_inView)
        return;
    if (!m_alpha) {
        if (g_console)
            g_console->PrintNoRefresh("CGrObjectXFileFrame::RenderByGroup - in CGroupAlphaXFileParts is some "
                                      "CGrObjectXFileFrame object that is not alpha object",
                                      true);
        return;
    }
    // Render returns at once for an alpha frame, so the flag is lowered around the call and must
    // be raised again afterwards, or the normal tree walk would draw this frame too. Alpha
    // children keep their own flags and are still skipped.
    m_alpha = false;
    RenderWithShader(device);
    m_alpha = true;
}

} // namespace graphic
