// Frame meshes with tangent frames for per-pixel effects, static vertex lighting baked into the
// vertex colours of the lit layout, and the surface area of a frame for the lightmaps.
#include "platform/mesh/mesh_geometry.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "renderer/mesh_cache.h"
#include "scene/gr_object_xfile.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector3;

namespace {

constexpr int kLightingFailed = 48;
constexpr int kTangentsFailed = 114;
// The one layout the lighting pass writes: position at 0, normal at 12, four-byte colour at 24.
// The last eight of the 36 bytes are left alone, so these four values change together.
constexpr std::uint32_t kLitVertexFvf = 0x152;
constexpr std::uint32_t kLitVertexSize = 36;
constexpr std::size_t kLitNormalOffset = 12;
constexpr std::size_t kLitDiffuseOffset = 24;

// Position, normal and texture coordinates as loaded, then a tangent and a binormal.
constexpr gfx::VertexElement kTangentDeclaration[] = {
    {0, 0, gfx::DECLTYPE_FLOAT3, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_POSITION, 0},
    {0, 12, gfx::DECLTYPE_FLOAT3, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_NORMAL, 0},
    {0, 24, gfx::DECLTYPE_FLOAT2, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_TEXCOORD, 0},
    {0, 32, gfx::DECLTYPE_FLOAT3, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_TANGENT, 0},
    {0, 44, gfx::DECLTYPE_FLOAT3, gfx::DECLMETHOD_DEFAULT, gfx::DECLUSAGE_BINORMAL, 0},
    gfx::kDeclEnd,
};

// The cache key of a mesh's tangent version: "tank.x/hull" gives "tank.x/hull/tangent". A name
// that already ends in the suffix comes back unchanged, so a second pass over a frame finds the
// same entry instead of building tangents on tangents.
std::string TangentName(const std::string& meshName) {
    const std::string suffix = "tangent";
    if (meshName.size() >= suffix.size() &&
        meshName.compare(meshName.size() - suffix.size(), suffix.size(), suffix) == 0)
        return meshName;
    return meshName + "/tangent";
}

} // namespace

// Works from the leaves up. The children's results are dropped, so the value returned speaks for
// this frame alone, and a frame without a mesh or a cache name returns 114.
int CGrObjectXFileFrame::ComputeTangents() {
    for (CGrObjectXFileFrame* child : m_children)
        child->ComputeTangents();
    if (!m_mesh || m_meshName.empty())
        return kTangentsFailed;
    const std::string name = TangentName(m_meshName);
    // Frames that share a mesh share its tangent version too: a hit adds a reference and swaps the
    // mesh, with no vertex work.
    if (g_meshCache && g_meshCache->AddMeshReference(name)) {
        SetMesh(g_meshCache->FindMesh(name)->mesh, name);
        return 0;
    }
    mesh::MeshRef copy;
    if (mesh::Failed(m_mesh->CloneMesh(m_mesh->GetOptions(), kTangentDeclaration,
                                       g_graphic ? g_graphic->GetDevice() : nullptr, copy.Out())))
        return kTangentsFailed;
    // The clone comes first because the generation writes in place: the tangent and binormal slots
    // at 32 and 44 must already exist in the vertex. Normals are recomputed as well.
    if (mesh::Failed(mesh::ComputeTangentFrameEx(
            copy.Get(), 0, 0, 0, 0, mesh::TANGENT_CALCULATE_NORMALS | mesh::TANGENT_GENERATE_IN_PLACE,
            nullptr, 0.01f, 0.25f, 0.01f)))
        return kTangentsFailed;
    // Box and materials are the same for both versions, so the plain mesh's record is copied and
    // only its mesh pointer replaced.
    CMeshCache::MeshData* source = g_meshCache ? g_meshCache->FindMesh(m_meshName) : nullptr;
    CMeshCache::MeshData record = source ? *source : CMeshCache::MeshData{};
    record.mesh = copy.Get();
    if (!g_meshCache || !g_meshCache->StoreMesh(name, record, false))
        return kTangentsFailed;
    SetMesh(copy.Detach(), name);
    m_tangent = true;
    return 0;
}

int CGrObjectXFile::ComputeTangents() {
    int result = 0;
    for (CGrObjectXFileFrame* frame : m_frames)
        if (frame->ComputeTangents() != 0)
            result = kTangentsFailed;
    return result;
}

int CGrObjectXFileFrame::CalculateVertexLighting() {
    if (!m_mesh || !m_enabled)
        return 0;
    // Colours are written in the lit layout only: a mesh that could not be converted is not lit.
    if (m_mesh->GetFVF() != kLitVertexFvf || m_mesh->GetNumBytesPerVertex() != kLitVertexSize)
        return kLightingFailed;
    const unsigned lights = g_graphic ? g_graphic->GetLightCount() : 0;
    if (m_worldDirty)
        UpdateWorldMatrix();
    void* data = nullptr;
    if (mesh::Failed(m_mesh->LockVertexBuffer(0, &data)))
        return kLightingFailed;
    auto* bytes = static_cast<std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < m_mesh->GetNumVertices(); ++i) {
        std::uint8_t* vertex = bytes + static_cast<std::size_t>(i) * kLitVertexSize;
        Vector3 position, normal;
        std::memcpy(&position, vertex, sizeof position);
        std::memcpy(&normal, vertex + kLitNormalOffset, sizeof normal);
        // The position takes the translation, the normal does not; it is normalised again because
        // a scaled matrix changes its length.
        const Vector3 p = math::Vec3TransformCoord(position, m_worldMatrix);
        const Vector3 n = math::Vec3Normalize(math::Vec3TransformNormal(normal, m_worldMatrix));
        int sum[3] = {0, 0, 0};
        for (unsigned l = 0; l < lights; ++l) {
            const CLight* light = g_graphic->GetLight(l);
            if (!light || !light->IsEnabled() || !light->m_vertex)
                continue;
            int add[3] = {0, 0, 0};
            light->GetColorAtPoint(p, n, add[0], add[1], add[2]);
            // Each channel is capped after every light, and a negative share counts as none: 200
            // plus 100 gives 255. Staying within 0 to 255 keeps the shifts below from spilling
            // into the neighbouring channel.
            for (int c = 0; c < 3; ++c)
                sum[c] = std::min(255, sum[c] + std::max(0, add[c]));
        }
        // Sums of 255, 128 and 0 pack to 0xffff8000. A vertex that no light reaches turns opaque
        // black. The old colour is overwritten, so baking twice does not add up.
        const std::uint32_t colour = 0xff000000u | static_cast<std::uint32_t>(sum[0]) << 16 |
                                     static_cast<std::uint32_t>(sum[1]) << 8 |
                                     static_cast<std::uint32_t>(sum[2]);
        std::memcpy(vertex + kLitDiffuseOffset, &colour, sizeof colour);
    }
    m_mesh->UnlockVertexBuffer();
    return 0;
}

// A disabled frame leaves its whole subtree unlit. A failure is remembered, but the remaining
// children are still lit.
int CGrObjectXFileFrame::CalculateTreeVertexLighting() {
    if (!m_enabled)
        return 0;
    int result = CalculateVertexLighting() != 0 ? kLightingFailed : 0;
    for (CGrObjectXFileFrame* child : m_children)
        if (child->CalculateTreeVertexLighting() != 0)
            result = kLightingFailed;
    return result;
}

int CGrObjectXFile::CalculateVertexLighting() {
    // Must run first, as each frame refuses any layout but the lit one. A mesh that stays
    // unconverted shows up as 48 from its frame.
    ConvertMeshesToFVF(kLitVertexFvf);
    int result = 0;
    for (CGrObjectXFileFrame* frame : m_frames)
        if (frame->CalculateTreeVertexLighting() != 0)
            result = kLightingFailed;
    return result;
}

// The area of this frame's own triangles in world space, so scaling counts and children do not. No
// mesh or a failed lock gives 0.
float CGrObjectXFileFrame::GetArea() {
    if (!m_mesh)
        return 0;
    UpdateWorldMatrix();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (mesh::Failed(m_mesh->LockIndexBuffer(mesh::LOCK_READONLY, &indexData)))
        return 0;
    if (mesh::Failed(m_mesh->LockVertexBuffer(mesh::LOCK_READONLY, &vertexData))) {
        m_mesh->UnlockIndexBuffer();
        return 0;
    }
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    const auto* vertices = static_cast<const std::uint8_t*>(vertexData);
    const std::size_t stride = m_mesh->GetNumBytesPerVertex();
    auto corner = [&](std::uint16_t index) {
        Vector3 p;
        std::memcpy(&p, vertices + stride * index, sizeof p);
        return math::Vec3TransformCoord(p, m_worldMatrix);
    };
    float area = 0;
    for (std::uint32_t f = 0; f < m_mesh->GetNumFaces(); ++f)
        area += TriangleArea(corner(indices[3 * f]), corner(indices[3 * f + 1]), corner(indices[3 * f + 2]));
    m_mesh->UnlockVertexBuffer();
    m_mesh->UnlockIndexBuffer();
    return area;
}

} // namespace graphic
