// The frames of X-file objects: one packed lightmap texture per frame, registered with the
// texture manager under its pointer name, and the merging of the small ones into shared
// 512 x 512 textures.
#include "core/core.h"
#include "platform/gfx/resources.h"
#include "platform/os/clock.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_xfile.h"
#include "scene/radiosity.h"

#include <algorithm>

namespace graphic {

namespace gfx = plat::gfx;
namespace mesh = plat::mesh;

namespace {

// Side of a shared texture and also the merge threshold: a frame texture with both sides at least
// this large keeps its own texture.
constexpr std::int32_t kSharedSize = 512;
// Equals 1 / 512, turning texels of a shared texture into coordinates, so it must change together
// with kSharedSize.
constexpr float kSharedScale = 0.001953125f;

void RequestByPointer(gfx::Texture* texture) {
    g_textureManager->RequestTexture(CTextureManager::MakePointerName(texture), false, 0, false, false);
}

void ReleaseByPointer(gfx::Texture* texture) {
    g_textureManager->ReleaseTexture(CTextureManager::MakePointerName(texture), false);
}

// A texture the manager keeps under its pointer name until its last user lets it go.
void Register(gfx::Texture* texture) {
    const std::string name = CTextureManager::MakePointerName(texture);
    g_textureManager->AddTexture(name, texture);
}

// Compression needs both the device's support and the setting; without a graphic object the answer
// is no.
bool CanCompress(const CRadiosity::Settings& settings) {
    return g_graphic && g_graphic->SupportsDXT1() && settings.CompressTextures;
}

} // namespace

// AssembleFrame fills the frame list of m_currentStats during the walk, so the list is emptied
// first and the record is copied into m_stats only at the end.
void CRadiosity::AssembleXFileObject(CGrObjectXFile* object) {
    m_currentStats.frames.clear();
    for (CGrObjectXFileFrame* frame : object->GetFrames())
        AssembleFrame(frame);
    m_currentStats.kind = OBJECT_XFILE;
    m_currentStats.name = object->GetFileName();
    m_stats.push_back(m_currentStats);
}

// Children come before the frame's own mesh. m_faceIndex moves through m_faces in this order, so
// it must match the order in which the faces were collected. A name containing "nolight" drops the
// whole subtree, not just the frame.
void CRadiosity::AssembleFrame(CGrObjectXFileFrame* frame) {
    if (frame->GetName().find("nolight") != std::string::npos)
        return;
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        AssembleFrame(child);
    if (!g_textureManager)
        return;
    // The old lightmap goes before the mesh is looked at, so a frame that gets no new texture ends
    // with a null pointer instead of a stale one.
    if (frame->m_lightmapTexture) {
        ReleaseByPointer(frame->m_lightmapTexture);
        frame->m_lightmapTexture = nullptr;
    }
    mesh::Mesh* m = frame->GetMesh();
    if (!m)
        return;
    const std::uint32_t faces = m->GetNumFaces();
    // Only frames whose faces were collected have records here, in the order of the walk.
    const bool collected = m_faceIndex < m_faces.size() && m_faces[m_faceIndex].frame == frame;
    // m_faceIndex stays put here: the record it points at belongs to a later frame, which must
    // still find it.
    if (!collected)
        return;
    const float area = frame->GetArea();
    std::int32_t width = 0, height = 0;
    std::vector<LightmapFace*> sorted;
    PackNode root;
    gfx::Texture* texture = nullptr;
    void* coordinateData = nullptr;
    gfx::LockedRect locked;
    gfx::VertexBuffer* buffer = frame->m_lightmapCoordinates;
    const std::uint32_t vertexCount = m->GetNumVertices();
    // PackFaces must run first, since it sets the width and height that CreateTexture reads. The
    // buffer needs two floats, 8 bytes, for each vertex, and the 64-bit product keeps a huge
    // vertex count from wrapping to a small size that would pass.
    if (PackFaces(faces, LightmapSizeFromArea(1.2f * area), width, height, sorted, root) && buffer &&
        buffer->Desc().size >= std::uint64_t{vertexCount} * 8 &&
        g_textureManager->CreateTexture(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 0,
                                        plat::image::FMT_X8R8G8B8, gfx::POOL_MANAGED, &texture) == 0) {
        if (gfx::Succeeded(texture->LockRect(0, &locked, nullptr, 0))) {
            if (gfx::Succeeded(buffer->Lock(0, vertexCount * 8, &coordinateData, 0))) {
                for (LightmapFace* face : sorted) {
                    CopyFaceIntoTexture(*face, static_cast<std::uint8_t*>(locked.bits), locked.pitch);
                    // The texel grid is used up by this one copy, so the same records cannot be
                    // assembled a second time.
                    face->texels = {};
                    // Stride 8 and offset 0, because this buffer holds nothing but u, v pairs.
                    RemapFaceUVs(*face, static_cast<std::uint8_t*>(coordinateData), 8, 0, vertexCount, width,
                                 height);
                }
                buffer->Unlock();
            } else {
                gfx::SafeRelease(texture);
            }
            if (texture)
                texture->UnlockRect(0);
        } else {
            gfx::SafeRelease(texture);
        }
    }
    if (texture) {
        frame->m_lightmapTexture = texture;
        Register(texture);
        // The frame holds exactly one request. ReleaseByPointer gives it back when the lightmap is
        // rebuilt or moved into a shared texture.
        RequestByPointer(texture);
        g_textureManager->MarkFreeWhenUnused(CTextureManager::MakePointerName(texture));
        m_mergeList.push_back(frame);
        m_currentStats.frames.push_back(
            {static_cast<std::int32_t>(faces), width, height, area, frame->GetName()});
    }
    // Moves past this frame's records even if packing or texture creation failed; otherwise no
    // later frame would match its records. This relies on one record per mesh face.
    m_faceIndex += faces;
}

// Fills one shared texture at a time. When a frame does not fit, the current one is finished and
// never reopened, even if a later, smaller frame would have fitted.
void CRadiosity::MergeLightmaps() {
    if (!g_textureManager)
        return;
    const bool compress = CanCompress(m_settings);
    // Sorting by mesh name puts frames of the same mesh next to each other, so they tend to share
    // a texture.
    std::stable_sort(
        m_mergeList.begin(), m_mergeList.end(),
        [](CGrObjectXFileFrame* a, CGrObjectXFileFrame* b) { return a->GetMeshName() < b->GetMeshName(); });
    PackNode root;
    InitPackNode(root, 0, 0, kSharedSize, kSharedSize);
    gfx::Texture* shared = nullptr;
    std::vector<CGrObjectXFileFrame*> members;
    const std::size_t n = m_mergeList.size();
    std::uint32_t lastProgress = plat::os::TickCount();
    for (std::size_t e = 0; e < n; ++e) {
        const std::uint32_t now = plat::os::TickCount();
        // Progress is printed for the first and last frame and otherwise at most about once a
        // second. The unsigned difference stays right when the tick count wraps.
        if (e == 0 || now - lastProgress > 1000 || e + 1 == n) {
            if (g_console)
                g_console->Print(
                    FormatText("%u of %u", static_cast<unsigned>(e + 1), static_cast<unsigned>(n)), true,
                    e == 0);
            lastProgress = now;
        }
        CGrObjectXFileFrame* frame = m_mergeList[e];
        gfx::Texture* own = frame->m_lightmapTexture;
        gfx::SurfaceDesc desc;
        if (!own || gfx::Failed(own->GetLevelDesc(0, &desc)))
            continue;
        const auto w = static_cast<std::int32_t>(desc.width), h = static_cast<std::int32_t>(desc.height);
        // Both sides must reach 512: a 512 x 256 texture still goes on to be merged, a 1024 x 512
        // one does not.
        if (w >= kSharedSize && h >= kSharedSize) {
            if (compress)
                CompressSingleLightmap(frame);
            continue;
        }
        PackNode* node = PackTexture(root, w, h);
        // No room left, so the current texture is closed and the same frame goes on below to open
        // the next one.
        if (!node && shared) {
            FinishSharedTexture(shared, members, compress);
            shared = nullptr;
            InitPackNode(root, 0, 0, kSharedSize, kSharedSize);
        }
        if (!shared) {
            // The last frame would be alone in a new shared texture, so it keeps its own.
            if (e + 1 == n) {
                if (compress)
                    CompressSingleLightmap(frame);
                continue;
            }
            // Any node found so far lies in a tree that is about to be reset, so the frame is
            // packed again once the new texture exists.
            node = nullptr;
            if (g_textureManager->CreateTexture(kSharedSize, kSharedSize, 1, 0, desc.format,
                                                gfx::POOL_MANAGED, &shared) == 0) {
                InitPackNode(root, 0, 0, kSharedSize, kSharedSize);
                node = PackTexture(root, w, h);
                members.clear();
            } else {
                shared = nullptr;
            }
        }
        if (!node || !shared)
            continue;
        // If the copy fails, the frame keeps its own texture and coordinates; only its place in
        // the shared texture is lost.
        if (g_textureManager->CopyTextureRect(own, shared, 0, 0, w, h, node->x, node->y) != 0)
            continue;
        // Only after the copy, which reads from this texture. The shared one has no manager entry
        // yet; FinishSharedTexture makes the requests for its members.
        ReleaseByPointer(own);
        frame->m_lightmapTexture = shared;
        members.push_back(frame);
        if (mesh::Mesh* m = frame->GetMesh()) {
            gfx::VertexBuffer* buffer = frame->m_lightmapCoordinates;
            const std::uint32_t count = m->GetNumVertices();
            void* data = nullptr;
            if (buffer && buffer->Desc().size >= std::uint64_t{count} * 8 &&
                gfx::Succeeded(buffer->Lock(0, count * 8, &data, 0))) {
                auto* pairs = static_cast<float*>(data);
                for (std::uint32_t i = 0; i < count; ++i) {
                    // Coordinates go from the frame's texture to texels, are shifted to the node
                    // and scaled back. With w = 128, u = 0.5 and node x = 256 this gives (64 +
                    // 256) / 512 = 0.625.
                    pairs[2 * i] =
                        (static_cast<float>(w) * pairs[2 * i] + static_cast<float>(node->x)) * kSharedScale;
                    pairs[2 * i + 1] =
                        (static_cast<float>(h) * pairs[2 * i + 1] + static_cast<float>(node->y)) *
                        kSharedScale;
                }
                buffer->Unlock();
            }
        }
    }
    if (shared)
        FinishSharedTexture(shared, members, compress);
}

// Compression may replace the texture, and the manager's name comes from the pointer, so it must
// precede Register. The caller's pointer can be stale afterwards and must not be used again.
void CRadiosity::FinishSharedTexture(gfx::Texture* texture, const std::vector<CGrObjectXFileFrame*>& members,
                                     bool compress) {
    gfx::Texture* old = texture;
    if (compress && g_textureManager->CompressTexture(texture, 1) == 0 && texture != old)
        for (CGrObjectXFileFrame* frame : members)
            if (frame->m_lightmapTexture == old)
                frame->m_lightmapTexture = texture;
    Register(texture);
    // One request per member, matching the single release each frame makes later.
    for (std::size_t i = 0; i < members.size(); ++i)
        RequestByPointer(texture);
    g_textureManager->MarkFreeWhenUnused(CTextureManager::MakePointerName(texture));
}

void CRadiosity::CompressSingleLightmap(CGrObjectXFileFrame* frame) {
    // The entry is filed under the old pointer, so it has to go before CompressTexture can change
    // that pointer; the frame is then registered and requested anew.
    g_textureManager->RemoveTextureEntry(CTextureManager::MakePointerName(frame->m_lightmapTexture));
    g_textureManager->CompressTexture(frame->m_lightmapTexture, 1);
    Register(frame->m_lightmapTexture);
    RequestByPointer(frame->m_lightmapTexture);
    g_textureManager->MarkFreeWhenUnused(CTextureManager::MakePointerName(frame->m_lightmapTexture));
}

} // namespace graphic
