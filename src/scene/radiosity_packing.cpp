// Packing: the texel grids of one triangle object or one frame go into one texture, each face in
// a square of its size + 2 with a border that repeats its edge texels, and the faces' lightmap
// coordinates are rewritten to address their place. Frame textures smaller than 512 x 512 are
// then merged into shared textures.
#include "core/core.h"
#include "platform/gfx/resources.h"
#include "platform/os/clock.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_xfile.h"
#include "scene/radiosity.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace mesh = plat::mesh;

// Turns any node, used or not, into a free leaf. Resetting the children destroys the whole
// subtree, so node pointers handed out from it become invalid.
void InitPackNode(PackNode& node, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    node.x = x;
    node.y = y;
    node.width = width;
    node.height = height;
    node.free = true;
    node.children[0].reset();
    node.children[1].reset();
}

// Faces packed in this tree still point at its nodes, so call it only after their texels are
// copied and their coordinates rewritten.
void FreePackTree(PackNode& node) {
    node.children[0].reset();
    node.children[1].reset();
}

namespace {

// Cuts across the side with more spare room, so child 0 matches the request in one dimension and
// the larger rest stays whole. For 130 x 66 in 512 x 512, 446 is spare in height and 382 in width,
// so child 0 is 512 x 66 and child 1 is 512 x 446.
void SplitPackNode(PackNode& node, std::int32_t w, std::int32_t h) {
    node.children[0] = std::make_unique<PackNode>();
    node.children[1] = std::make_unique<PackNode>();
    if (node.height - h < node.width - w) {
        InitPackNode(*node.children[0], node.x, node.y, w, node.height);
        InitPackNode(*node.children[1], node.x + w, node.y, node.width - w, node.height);
    } else {
        InitPackNode(*node.children[0], node.x, node.y, node.width, h);
        InitPackNode(*node.children[1], node.x, node.y + h, node.width, node.height - h);
    }
}

// Larger faces first; equal sizes keep their order.
bool CompareFaceSize(const LightmapFace* a, const LightmapFace* b) {
    return a->size > b->size;
}

// Covers only the device's side; the caller tests the setting itself.
bool Compress() {
    return g_graphic && g_graphic->SupportsDXT1();
}

} // namespace

// Searches depth first and returns a leaf of exactly w x h, marked as taken, or null when nothing
// fits. A node with children is no longer a place itself. The result belongs to the tree and stays
// valid until the tree is reset.
PackNode* PackTexture(PackNode& node, std::int32_t w, std::int32_t h) {
    if (node.children[0]) {
        if (PackNode* found = PackTexture(*node.children[0], w, h))
            return found;
        return PackTexture(*node.children[1], w, h);
    }
    if (!node.free || node.width < w || node.height < h)
        return nullptr;
    if (node.width == w && node.height == h) {
        node.free = false;
        return &node;
    }
    // Child 0 already has the right width or height, so the recursion splits at most once more
    // before it finds the exact fit.
    SplitPackNode(node, w, h);
    return PackTexture(*node.children[0], w, h);
}

// On failure face.node keeps its former value, which may belong to a discarded tree, so only a
// true result from PackFaces makes the nodes usable.
PackNode* PackFace(PackNode& node, LightmapFace& face) {
    const std::int32_t s = face.size + 2;
    PackNode* found = PackTexture(node, s, s);
    if (found)
        face.node = found;
    return found;
}

// Needs a packed face with size at least 1 and size * size texels; pitch is in bytes, texels are
// 32 bits. A face of size 4 at node (10, 20) fills columns 10 to 15 and rows 20 to 25, its first
// texel at (11, 21). The border keeps bilinear filtering from picking up neighbouring faces.
void CopyFaceIntoTexture(const LightmapFace& face, std::uint8_t* bits, std::int32_t pitch) {
    const std::int32_t s = face.size;
    const std::int32_t x = face.node->x, y = face.node->y;
    auto row = [&](std::int32_t r) {
        return reinterpret_cast<std::uint32_t*>(bits + std::size_t(r) * pitch) + x;
    };
    for (std::int32_t j = 0; j < s; ++j) {
        std::uint32_t* to = row(y + 1 + j);
        const std::uint32_t* from = &face.texels[std::size_t(j) * s];
        to[0] = from[0];
        std::copy(from, from + s, to + 1);
        to[s + 1] = from[s - 1];
    }
    // These rows are copied after the loop because they take over the side borders too, which
    // fills the four corners.
    std::copy_n(row(y + 1), s + 2, row(y));
    std::copy_n(row(y + s), s + 2, row(y + s + 1));
}

// Maps the face's 0 to 1 range onto its inner texels, the + 1 stepping over the border. Size 30,
// lu = 0.5, node x = 64 and width 256 give (15 + 64 + 1) / 256 = 0.3125.
void RemapFaceUVs(const LightmapFace& face, std::uint8_t* vertices, std::uint32_t stride,
                  std::uint32_t offset, std::uint32_t vertexCount, std::int32_t width, std::int32_t height) {
    const float s = static_cast<float>(face.size);
    const float x = static_cast<float>(face.node->x), y = static_cast<float>(face.node->y);
    for (int k = 0; k < 3; ++k) {
        // A corner with an index outside the buffer is skipped; the others are still written.
        if (face.indices[k] >= vertexCount)
            continue;
        const float uv[2] = {(s * face.vertices[k].lu + x + 1) / static_cast<float>(width),
                             (s * face.vertices[k].lv + y + 1) / static_cast<float>(height)};
        std::memcpy(vertices + std::size_t{face.indices[k]} * stride + offset, uv, sizeof uv);
    }
}

// Takes up to count records from m_faceIndex on, without moving it. On success each face's node
// points into root, so root must outlive the copying. With no faces it succeeds at once with the
// start size.
bool CRadiosity::PackFaces(std::uint32_t count, std::int32_t start, std::int32_t& width, std::int32_t& height,
                           std::vector<LightmapFace*>& sorted, PackNode& root) {
    sorted.clear();
    for (std::uint32_t i = 0; i < count && m_faceIndex + i < m_faces.size(); ++i)
        sorted.push_back(&m_faces[m_faceIndex + i]);
    // Large faces go first, while big free areas remain; small ones can fill the leftovers.
    std::stable_sort(sorted.begin(), sorted.end(), CompareFaceSize);
    width = height = start;
    for (;;) {
        InitPackNode(root, 0, 0, width, height);
        bool fitted = true;
        for (LightmapFace* face : sorted)
            if (!PackFace(root, *face)) {
                fitted = false;
                break;
            }
        if (fitted)
            return true;
        FreePackTree(root);
        // The smaller side grows, width first on a tie: 128 x 128, then 256 x 128, then 256 x 256.
        // Every attempt packs all faces again from an empty tree. Only a grown side is checked
        // against the limit, not the start size.
        std::int32_t& grown = width <= height ? width : height;
        grown = NextPowerOfTwo(grown + 1);
        if (grown > m_settings.LargestLightmapSize) {
            if (g_console) {
                g_console->Print("Lightmaps for some object do not fit into the largest possible texture.",
                                 true, true);
                g_console->Print("  You should lower value of CRadiosity::LightmapUnitSize.", true, true);
            }
            return false;
        }
    }
}

// Assembles object by object, then merges. Merging has to wait until the loop has filled
// m_mergeList with the frames of all objects.
void CRadiosity::AssembleLightmaps() {
    const std::uint32_t start = plat::os::TickCount();
    if (g_console)
        g_console->Print("Assebling lightmaps ...", true, true);
    m_mergeList.clear();
    m_triangleList.clear();
    for (CGrObjectBase* object : m_objects) {
        if (object->m_lightmapSize == 0 || IsTerrainObject(object, false) ||
            std::find(m_collected.begin(), m_collected.end(), object) == m_collected.end())
            continue;
        // Set afresh for each object, so one that returned early cannot shift the records of the
        // next.
        m_faceIndex = static_cast<std::uint32_t>(object->m_firstFace);
        if (object->GetType() == OBJECT_TRIANGLES)
            AssembleTriangleObject(static_cast<CGrObjectTriangles*>(object));
        else if (object->GetType() == OBJECT_XFILE)
            AssembleXFileObject(static_cast<CGrObjectXFile*>(object));
    }
    if (g_console)
        g_console->Printf("Lightmaps assembled in %d ms.", static_cast<int>(plat::os::TickCount() - start));
    // Frame textures are compressed only during merging, so with this setting off they stay
    // uncompressed.
    if (m_settings.MergeTextures) {
        const std::uint32_t mergeStart = plat::os::TickCount();
        if (g_console)
            g_console->Print("Merging lightmaps ...", true, true);
        MergeLightmaps();
        if (g_console)
            g_console->Printf("Lightmaps merged in %d ms.",
                              static_cast<int>(plat::os::TickCount() - mergeStart));
    }
}

void CRadiosity::AssembleTriangleObject(CGrObjectTriangles* object) {
    gfx::Texture* old = object->GetLightmapTexture();
    if (old) {
        // The slot must not keep drawing a texture that is gone.
        if (object->GetSlotTexture(2) == old) {
            object->SetTextureObject(nullptr, 2);
            object->EnableSlot(2, false);
        }
        object->SetLightmapTexture(nullptr);
    }
    mesh::Mesh* m = object->GetMesh();
    if (!m || !g_textureManager)
        return;
    const std::uint32_t faces = m->GetNumFaces();
    const float area = object->GetWorldArea();
    std::int32_t width = 0, height = 0;
    std::vector<LightmapFace*> sorted;
    PackNode root;
    if (!PackFaces(faces, LightmapSizeFromArea(area), width, height, sorted, root))
        return;
    gfx::Texture* texture = nullptr;
    if (g_textureManager->CreateTexture(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 0,
                                        plat::image::FMT_X8R8G8B8, gfx::POOL_MANAGED, &texture) != 0)
        return;
    gfx::LockedRect locked;
    void* vertexData = nullptr;
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0))) {
        texture->Release();
        return;
    }
    // Each failure from here back undoes the locks and the texture made so far, leaving the object
    // without a lightmap.
    if (mesh::Failed(m->LockVertexBuffer(0, &vertexData))) {
        texture->UnlockRect(0);
        texture->Release();
        return;
    }
    for (LightmapFace* face : sorted) {
        CopyFaceIntoTexture(*face, static_cast<std::uint8_t*>(locked.bits), locked.pitch);
        face->texels = {};
        // Here the coordinates sit inside the mesh's own vertices at byte 32, so a vertex must
        // have at least 40 bytes.
        RemapFaceUVs(*face, static_cast<std::uint8_t*>(vertexData), m->GetNumBytesPerVertex(), 32,
                     m->GetNumVertices(), width, height);
    }
    m->UnlockVertexBuffer();
    texture->UnlockRect(0);
    FreePackTree(root);
    // Must come after the unlock and before the object gets the texture, since compression may
    // replace the pointer.
    if (Compress() && m_settings.CompressTextures)
        g_textureManager->CompressTexture(texture, 1);
    object->SetLightmapTexture(texture);
    object->SetTextureObject(texture, 2);
    object->EnableSlot(2, true);
    m_triangleList.push_back(object);
    m_faceIndex += faces;
    LightmapStats stats;
    stats.kind = OBJECT_TRIANGLES;
    stats.faces = static_cast<std::int32_t>(faces);
    stats.width = width;
    stats.height = height;
    stats.area = area;
    m_stats.push_back(std::move(stats));
}

} // namespace graphic
