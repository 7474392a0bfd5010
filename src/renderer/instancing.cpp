/*
 * Gathers mesh frames that can share one draw call into batches and renders each batch with one
 * matrix per instance. GenerateBatches collects the frames, groups them by mesh, splits the groups
 * by texture, lightmap, floor and size, and passes the survivors to BuildBatch, which copies the
 * mesh once per instance into shared buffers. While a scene is drawn, MarkVisible flags a member
 * and its batch, and RenderBatches draws the flagged batches and clears their flags. Frame data
 * comes through the object given to SetInstancingFrames. A device must be set before batches are
 * generated.
 */
#include "renderer/instancing.h"

#include "core/console.h"
#include "core/string_helpers.h"
#include "renderer/fog_of_war.h"
#include "renderer/graphic.h"
#include "renderer/group_tree.h"
#include "renderer/render_state_cache.h"
#include "renderer/shader_manager.h"

#include <cmath>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
using plat::math::Matrix;

CInstancingManager* g_instancingManager = nullptr;

namespace {
void Log(const char* text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// Stands in while no provider is set, so InstancingFrames has no null pointer to dereference.
CInstancingFrames g_noFrames;
CInstancingFrames* g_frames = &g_noFrames;

// Bytes per vertex: 3 position, 3 normal, 2 texture and 1 instance floats make 9 * 4 = 36, and two
// lightmap floats bring it to 44. Both must match the declarations in SetDevice and the writes in
// BuildBatch.
constexpr unsigned kPlainStride = 36, kLightmapStride = 44;
} // namespace

CInstancingFrames& InstancingFrames() {
    return *g_frames;
}
void SetInstancingFrames(CInstancingFrames* frames) {
    // The pointer is borrowed, so the object must outlive its use here. Null goes back to the
    // default.
    g_frames = frames ? frames : &g_noFrames;
}

CInstancingBatch::~CInstancingBatch() {
    gfx::SafeRelease(m_vertices);
    gfx::SafeRelease(m_indices);
}

bool CInstancingBatch::MarkVisible(CGroupableObject* frame) {
    auto it = m_members.find(frame);
    if (it == m_members.end())
        return false;
    m_drawnThisFrame = true;
    it->second.visible = true;
    return true;
}

CInstancingManager::~CInstancingManager() {
    ClearBatches();
    gfx::SafeRelease(m_plain);
    gfx::SafeRelease(m_lightmapped);
}

void CInstancingManager::SetDevice(gfx::Device* device) {
    m_device = device;
    // A null device stops building and drawing, but the old declarations stay until the next
    // device or the destructor.
    if (!device)
        return;
    gfx::SafeRelease(m_plain);
    gfx::SafeRelease(m_lightmapped);
    const gfx::VertexElement plain[] = {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
                                        {0, 12, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_NORMAL, 0},
                                        {0, 24, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0},
                                        {0, 32, gfx::DECLTYPE_FLOAT1, 0, gfx::DECLUSAGE_TEXCOORD, 1},
                                        gfx::kDeclEnd};
    const gfx::VertexElement lightmapped[] = {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
                                              {0, 12, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_NORMAL, 0},
                                              {0, 24, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0},
                                              {0, 32, gfx::DECLTYPE_FLOAT1, 0, gfx::DECLUSAGE_TEXCOORD, 1},
                                              {0, 36, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 2},
                                              gfx::kDeclEnd};
    device->CreateVertexDeclaration(plain, &m_plain);
    device->CreateVertexDeclaration(lightmapped, &m_lightmapped);
}

void CInstancingManager::ClearBatches() {
    for (CInstancingBatch* batch : m_batches) {
        // Member frames are told to forget the batch before it is deleted, so they are not left
        // with a pointer to freed memory.
        for (auto& [frame, member] : batch->m_members)
            InstancingFrames().SetBatch(frame, nullptr);
        delete batch;
    }
    m_batches.clear();
}

float CInstancingManager::FrameHeight(const CInstancingFrames::FrameInfo& info) {
    // Feeds both the split by floor and the choice of fog level, so the two agree on how high a
    // frame stands.
    return info.ownerOwnPosition ? info.ownerPosition.y : info.boxCenter.y;
}

void CInstancingManager::CollectFrames(CGroupableObject* group, std::vector<CGroupableObject*>& frames) {
    // The lambda takes itself as an argument so that it can recurse into nested groups. Types
    // above 100 are treated as groups, which the cast relies on; members of other types than those
    // tested are ignored.
    auto walk = [&frames](CGroupBase* g, auto& self) -> void {
        for (CGroupableObject* member : g->GetMembers()) {
            const int type = member->GetType();
            if (type > 100)
                self(static_cast<CGroupBase*>(member), self);
            else if (type == OBJECT_XFILE)
                InstancingFrames().CollectFrames(member, frames);
            else if (type == OBJECT_XFILE_FRAME)
                frames.push_back(member);
        }
    };
    // A tree files its objects in cell groups, so its cells are walked instead of its own member
    // list.
    if (group->GetType() == TYPE_GROUP_TREE) {
        auto* tree = static_cast<CGroupTree*>(group);
        for (std::uint16_t i = 0; i < tree->GetCellCount(); ++i)
            if (CGroupBase* cell = tree->GetCell(i))
                walk(cell, walk);
    } else if (group->GetType() > 100) {
        walk(static_cast<CGroupBase*>(group), walk);
    }
}

void CInstancingManager::GenerateBatches(CGroupableObject* group) {
    if (!group)
        return;
    std::vector<CGroupableObject*> frames;
    CollectFrames(group, frames);

    CInstancingFrames& access = InstancingFrames();
    std::map<CGroupableObject*, CInstancingFrames::FrameInfo> infos;
    Descriptions descriptions;
    for (CGroupableObject* frame : frames) {
        CInstancingFrames::FrameInfo info;
        if (!access.Describe(frame, info))
            continue;
        // A batch is drawn with one texture and the instancing shader, so frames with several
        // materials, alpha or a shader from their owner stay out, as do meshes above 7000 faces.
        if (info.materialCount > 1 || !info.mesh || !info.hasTextures || info.name == "terrain" ||
            info.mesh->GetNumFaces() > 7000 || info.alpha || !info.ownerShader.empty() ||
            info.ownerDoNotBatch)
            continue;
        access.UpdateWorldMatrix(frame);
        // Frames with the same cache name are taken to share one mesh; later steps read the vertex
        // count from the first member alone.
        Description& d = descriptions[info.meshCacheName];
        ++d.instances;
        d.members[frame] = {frame, false};
        d.byTexture[info.texture].push_back(frame);
        d.byLightmap[info.lightmap].push_back(frame);
        infos[frame] = info;
    }

    // Keeps instances equal to the number of members on both sides. Chunking and the minimum test
    // below depend on that count.
    auto move = [](Description& from, Description& to, CGroupableObject* frame) {
        from.members.erase(frame);
        --from.instances;
        to.members[frame] = {frame, false};
        ++to.instances;
    };
    // New descriptions wait in a separate map until a pass is over, so that the running loop does
    // not visit them.
    auto merge = [&descriptions](Descriptions& made) {
        for (auto& [name, d] : made)
            descriptions[name] = std::move(d);
        made.clear();
    };
    Descriptions made;

    // 1. Names, and one description per texture.
    for (auto& [key, d] : descriptions) {
        d.name = key;
        // Later splits append to the name, so the ending is tested only here and the flag is
        // copied from then on.
        d.lightmap = d.name.size() >= 3 && d.name.compare(d.name.size() - 3, 3, "/lm") == 0;
        if (d.byTexture.size() <= 1)
            continue;
        for (auto& [texture, list] : d.byTexture) {
            Description n;
            n.name = FormatText("%s/%p", d.name.c_str(), static_cast<void*>(texture));
            n.lightmap = d.lightmap;
            for (CGroupableObject* frame : list)
                move(d, n, frame);
            made[n.name] = std::move(n);
        }
        d.byTexture.clear();
        d.byLightmap.clear();
    }
    merge(made);
    // 2. One description per lightmap texture, for those still grouped.
    for (auto& [key, d] : descriptions) {
        if (d.byLightmap.size() <= 1)
            continue;
        for (auto& [lightmap, list] : d.byLightmap) {
            Description n;
            n.name = FormatText("%s/%p", d.name.c_str(), static_cast<void*>(lightmap));
            n.lightmap = d.lightmap;
            for (CGroupableObject* frame : list)
                move(d, n, frame);
            made[n.name] = std::move(n);
        }
        d.byLightmap.clear();
    }
    merge(made);
    // 3. One description per floor above the ground floor.
    for (auto& [key, d] : descriptions) {
        if (d.instances <= 1)
            continue;
        // move erases from d.members, so the loop below runs over a copy of the keys.
        std::vector<CGroupableObject*> members;
        for (auto& [frame, member] : d.members)
            members.push_back(frame);
        for (CGroupableObject* frame : members) {
            // A floor is 2 units high, and 0.01 lifts heights just below a boundary: 1.99 gives
            // 1.005 and floor 1, while 1.9 gives 0.96 and floor 0. Floor 0 and anything lower
            // stays in d.
            const int floor = static_cast<int>(FrameHeight(infos[frame]) * 0.5f + 0.01f);
            if (floor <= 0)
                continue;
            const std::string name =
                FormatText("%s/%p-floor%d", d.name.c_str(), static_cast<void*>(&d), floor);
            Description& n = made[name];
            n.name = name;
            n.lightmap = d.lightmap;
            move(d, n, frame);
        }
    }
    merge(made);
    // 4. Chunks: at most 16 instances, and never more vertices than 16-bit indices reach.
    for (auto it = descriptions.begin(); it != descriptions.end();) {
        Description& d = it->second;
        if (d.members.empty()) {
            ++it;
            continue;
        }
        const unsigned v = infos[d.members.begin()->first].mesh->GetNumVertices();
        // A mesh without vertices would divide by zero, so it takes the plain instance limit.
        const int cap =
            std::min<int>(kMaxInstances, v ? static_cast<int>(kMaxBatchVertices / v) : kMaxInstances);
        if (cap < kMinInstances) {
            it = descriptions.erase(it); // drawn one by one
            continue;
        }
        if (d.instances > cap) {
            // d keeps one full chunk and the rest move out. With 40 instances and a cap of 16, n
            // is 3: the first turn moves 16 and leaves 24, the last moves 24 - 16 = 8, giving
            // chunks of 16, 16 and 8.
            const int n = (d.instances + cap - 1) / cap;
            for (int i = 1; i < n; ++i) {
                const int k = i == n - 1 ? d.instances - cap : cap;
                Description c;
                c.name = FormatText("%s/%p-%d", d.name.c_str(), static_cast<void*>(&d), i);
                c.lightmap = d.lightmap;
                for (int j = 0; j < k; ++j)
                    move(d, c, d.members.begin()->first);
                made[c.name] = std::move(c);
            }
        }
        ++it;
    }
    merge(made);
    // 5. Too few instances to be worth a batch.
    for (auto it = descriptions.begin(); it != descriptions.end();)
        it = it->second.instances < kMinInstances ? descriptions.erase(it) : std::next(it);

    for (auto& [key, d] : descriptions) {
        // Needs a member in each description, which the pass above ensures as long as
        // kMinInstances is at least 1. The first member's textures and height stand for the whole
        // batch.
        const CInstancingFrames::FrameInfo& first = infos[d.members.begin()->first];
        d.texture = first.texture;
        d.lightmapTexture = first.lightmap;
        // Without a lightmap texture the plain vertex layout and technique are used, whatever the
        // mesh name says.
        d.lightmap = d.lightmap && first.lightmap != nullptr;
        d.height = FrameHeight(first);
    }
    // Must come before building: it resets the batch of the old members, which may be the same
    // frames that BuildBatch is about to assign.
    ClearBatches();
    for (auto& [key, d] : descriptions)
        BuildBatch(d);
    (void)infos;
}

void CInstancingManager::BuildBatch(const Description& description) {
    if (!m_device || description.members.empty())
        return;
    CInstancingFrames& access = InstancingFrames();
    CInstancingFrames::FrameInfo first;
    if (!access.Describe(description.members.begin()->first, first) || !first.mesh)
        return;
    plat::mesh::Mesh* mesh = first.mesh;
    const unsigned v = mesh->GetNumVertices(), f = mesh->GetNumFaces();
    const unsigned instances = static_cast<unsigned>(description.instances);
    const unsigned stride = description.lightmap ? kLightmapStride : kPlainStride;
    const std::uint32_t fvf = gfx::FVF_XYZ | gfx::FVF_NORMAL |
                              (description.lightmap ? gfx::FVF_TEX3 : gfx::FVF_TEX2) |
                              (1u << 18); // the second set holds one float
    // The smart pointer holds the batch until the end, so the early returns below also release its
    // buffers through the destructor.
    auto batch = std::make_unique<CInstancingBatch>();
    // The mesh is stored once per instance: 100 vertices in 16 plain instances take 100 * 16 * 36
    // = 57600 bytes. Indices take 2 bytes each.
    if (gfx::Failed(m_device->CreateVertexBuffer(v * instances * stride, gfx::USAGE_WRITEONLY, fvf,
                                                 gfx::POOL_MANAGED, &batch->m_vertices, nullptr)) ||
        gfx::Failed(m_device->CreateIndexBuffer(f * 3 * instances * 2, gfx::USAGE_WRITEONLY,
                                                plat::image::FMT_INDEX16, gfx::POOL_MANAGED,
                                                &batch->m_indices, nullptr)))
        return;
    void* meshVertices = nullptr;
    void* meshIndices = nullptr;
    void* vertices = nullptr;
    void* indices = nullptr;
    // The locks are remembered separately, because a failure part way must undo only those that
    // were taken.
    const bool locked = mesh->LockVertexBuffer(0, &meshVertices) == 0;
    const bool lockedIndices = mesh->LockIndexBuffer(0, &meshIndices) == 0;
    const bool ok = locked && lockedIndices && gfx::Succeeded(batch->m_vertices->Lock(0, 0, &vertices, 0)) &&
                    gfx::Succeeded(batch->m_indices->Lock(0, 0, &indices, 0));
    if (ok) {
        const auto* source = static_cast<const float*>(meshVertices);
        const auto* sourceIndices = static_cast<const std::uint16_t*>(meshIndices);
        auto* out = static_cast<std::uint8_t*>(vertices);
        auto* outIndices = static_cast<std::uint16_t*>(indices);
        unsigned k = 0;
        for (const auto& [frame, member] : description.members) {
            // Indices are shifted to the instance's own copy of the vertices: with 100 vertices
            // per mesh, index 7 of instance 2 becomes 207. The cap in GenerateBatches keeps the
            // sum within 16 bits.
            for (unsigned i = 0; i < f * 3; ++i)
                outIndices[k * f * 3 + i] = static_cast<std::uint16_t>(sourceIndices[i] + k * v);
            CInstancingFrames::FrameInfo info;
            access.Describe(frame, info);
            for (unsigned i = 0; i < v; ++i) {
                float* o = reinterpret_cast<float*>(out + (static_cast<std::size_t>(k) * v + i) * stride);
                // The mesh must hold exactly 8 floats per vertex, position, normal and texture
                // coordinates, since source is stepped by that much.
                std::memcpy(o, source + i * 8, 8 * sizeof(float));
                // This number selects a slot of the Transforms array, so k must mean the same
                // frame here as in RenderBatch, which walks a copy of this member map.
                o[8] = static_cast<float>(k);
                if (description.lightmap) {
                    // Without coordinates of its own the instance keeps clear ones.
                    o[9] = info.lightmapCoords ? info.lightmapCoords[i * 2] : 0.0f;
                    o[10] = info.lightmapCoords ? info.lightmapCoords[i * 2 + 1] : 0.0f;
                }
            }
            ++k;
        }
    }
    if (vertices)
        batch->m_vertices->Unlock();
    if (indices)
        batch->m_indices->Unlock();
    if (lockedIndices)
        mesh->UnlockIndexBuffer();
    if (locked)
        mesh->UnlockVertexBuffer();
    if (!ok)
        return;
    batch->m_instances = description.instances;
    batch->m_lightmap = description.lightmap;
    batch->m_name = description.name;
    batch->m_height = description.height;
    batch->m_texture = description.texture;
    batch->m_lightmapTexture = description.lightmapTexture;
    batch->m_vertexCount = v * instances;
    batch->m_indexCount = f * 3 * instances;
    batch->m_members = description.members;
    for (auto& [frame, member] : batch->m_members) {
        member.visible = false;
        access.SetBatch(frame, batch.get());
    }
    // Ownership passes to m_batches, and ClearBatches deletes the batch later.
    m_batches.push_back(batch.release());
}

void CInstancingManager::RenderBatches() {
    for (CInstancingBatch* batch : m_batches)
        if (batch->m_drawnThisFrame)
            RenderBatch(*batch);
}

void CInstancingManager::RenderBatch(CInstancingBatch& batch) {
    // Cleared ahead of the early returns, so a batch that cannot be drawn waits for the next
    // MarkVisible instead of being tried on each call.
    batch.m_drawnThisFrame = false;
    CBaseShader* shader = g_shaderManager ? g_shaderManager->GetShader("shaders\\instancing.fxs") : nullptr;
    if (!shader || !shader->IsLoaded() || shader->GetType() != SHADER_EFFECT || !m_device) {
        Log("Shader for instancing not found or it is not valid.");
        return;
    }
    auto* effect = static_cast<CEffectShader*>(shader);
    const bool fog = g_fogOfWar && g_fogOfWar->IsFogOfWarActive();
    const char* technique = batch.m_lightmap ? (fog ? "TInstancingLMFog11" : "TInstancingLM11")
                                             : (fog ? "TInstancingFog11" : "TInstancing11");
    if (effect->SetTechniqueByName(technique) != 0) {
        Log("Required technique in shader for instancing is not valid for current device.");
        return;
    }
    m_device->SetVertexDeclaration(batch.m_lightmap ? m_lightmapped : m_plain);

    CInstancingFrames& access = InstancingFrames();
    int k = 0;
    for (auto& [frame, member] : batch.m_members) {
        // The draw call covers the whole buffer, hidden instances included. A zero matrix
        // collapses the triangles of a hidden one so that they cover nothing.
        if (k < kMaxInstances)
            m_matrices[k] = member.visible ? access.GetWorldMatrix(frame) : plat::math::MatrixZero();
        member.visible = false;
        ++k;
    }
    // The whole array is sent. Slots past the last member may hold matrices of an earlier batch,
    // but no vertex carries their number.
    effect->SetMatrixArrayByName("Transforms", m_matrices, kMaxInstances);

    const unsigned stride = batch.m_lightmap ? kLightmapStride : kPlainStride;
    m_device->SetStreamSource(0, batch.m_vertices, 0, stride);
    m_device->SetIndices(batch.m_indices);
    auto stageState = [this](unsigned stage, gfx::TextureStageState type, std::uint32_t value) {
        if (g_renderStateCache)
            g_renderStateCache->SetTextureStageState(m_device, stage, type, value);
        else
            m_device->SetTextureStageState(stage, type, value);
    };
    auto texture = [this](unsigned stage, gfx::Texture* t) {
        if (g_renderStateCache)
            g_renderStateCache->SetTexture(m_device, stage, t);
        else
            m_device->SetTexture(stage, t);
    };
    for (unsigned stage = 0; stage < 3; ++stage)
        stageState(stage, gfx::TSS_TEXCOORDINDEX, stage);
    texture(0, batch.m_texture);
    texture(1, batch.m_lightmapTexture);
    if (fog && g_fogOfWar->IsOn()) {
        effect->SetFloatByName("FogXFactor", 2.0f / static_cast<float>(g_fogOfWar->GetTextureWidth()));
        effect->SetFloatByName("FogZFactor", 2.0f / static_cast<float>(g_fogOfWar->GetTextureHeight()));
        // Uses the same 2-unit floors as the batches: height 5 gives level 2, which is cut to 1 if
        // there are two levels. Negative heights are raised to 0 before the unsigned cast, and the
        // level count must not be 0.
        std::uint32_t level = static_cast<std::uint32_t>(std::max(0.0f, batch.m_height * 0.5f));
        if (level >= g_fogOfWar->GetLevelCount())
            level = g_fogOfWar->GetLevelCount() - 1;
        // Fog takes the next stage after the textures in use: 2 with a lightmap, otherwise 1.
        texture(batch.m_lightmapTexture ? 2 : 1, g_fogOfWar->GetLevelTexture(level));
    } else {
        texture(2, nullptr);
    }

    // One colour serves the whole batch: that of the first member that can be described, or white
    // if it has none.
    plat::math::Vector4 color{1, 1, 1, 1};
    for (auto& [frame, member] : batch.m_members) {
        CInstancingFrames::FrameInfo info;
        if (!frame || !access.Describe(frame, info))
            continue;
        if (info.hasColor)
            color = {info.color[0], info.color[1], info.color[2], info.color[3]};
        break;
    }
    effect->SetVectorByName("BatchColor", color);

    // Activation comes first because the matrices below are set on the active effect.
    g_shaderManager->ActivateShader(effect);
    const Matrix zero = plat::math::MatrixZero();
    if (g_graphic) {
        // Placement comes from the Transforms array, so no single world matrix applies and zero is
        // passed in its place.
        g_graphic->SetShaderTransforms(zero);
        g_shaderManager->SetActiveEffectMatrix("WORLD", zero);
        g_shaderManager->SetActiveEffectMatrix(
            "VIEWPROJECTION",
            plat::math::MatrixMultiply(g_graphic->GetViewMatrix(), g_graphic->GetProjectionMatrix()));
    }
    for (unsigned pass = 0; pass < effect->GetPassCount(); ++pass) {
        effect->BeginPass(pass);
        m_device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, batch.m_vertexCount, 0,
                                       batch.m_indexCount / 3);
    }
    g_shaderManager->DeactivateShader(effect);
}

} // namespace graphic
