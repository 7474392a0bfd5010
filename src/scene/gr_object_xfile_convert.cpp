// Frame meshes in another vertex layout: converted copies shared by a name made from the mesh
// they were made from, so that every object of one X file uses the same copies.
#include "scene/gr_object_xfile.h"

#include "renderer/graphic.h"
#include "renderer/mesh_cache.h"

#include <cstring>

namespace graphic {

namespace mesh = plat::mesh;

namespace {
constexpr std::uint32_t kLitVertexFvf = 0x152;
constexpr std::uint32_t kLitVertexSize = 36;
constexpr std::uint32_t kLitDiffuseOffset = 24;
constexpr int kConversionFailed = 50;
constexpr int kObjectConversionFailed = 48;

// Vertex colours in the lit layout all white, the state lighting starts from.
void WhitenVertices(mesh::Mesh* m) {
    void* data = nullptr;
    if (m->GetNumBytesPerVertex() != kLitVertexSize || mesh::Failed(m->LockVertexBuffer(0, &data)))
        return;
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::uint32_t white = 0xffffffffu;
    for (std::uint32_t i = 0; i < m->GetNumVertices(); ++i)
        std::memcpy(bytes + static_cast<std::size_t>(i) * kLitVertexSize + kLitDiffuseOffset, &white,
                    sizeof white);
    m->UnlockVertexBuffer();
}
} // namespace

int CGrObjectXFileFrame::ConvertToFVF(std::uint32_t fvf) {
    if (!m_mesh || m_mesh->GetFVF() == fvf)
        return 0;
    const std::string name = m_meshName.empty() ? std::string() : m_meshName + "/" + std::to_string(fvf);
    if (!name.empty() && g_meshCache && g_meshCache->AddMeshReference(name)) {
        SetMesh(g_meshCache->FindMesh(name)->mesh, name);
    } else {
        mesh::Mesh* copy = nullptr;
        if (mesh::Failed(m_mesh->CloneMeshFVF(mesh::MESH_SYSTEMMEM, fvf,
                                              g_graphic ? g_graphic->GetDevice() : nullptr, &copy)))
            return kConversionFailed;
        CMeshCache::MeshData* source =
            name.empty() || !g_meshCache ? nullptr : g_meshCache->FindMesh(m_meshName);
        CMeshCache::MeshData record = source ? *source : CMeshCache::MeshData{};
        record.mesh = copy;
        // A mesh without a cache name has nothing to share its copy by: the copy is the frame's.
        if (name.empty() || !g_meshCache || !g_meshCache->StoreMesh(name, record, false))
            SetMesh(copy, std::string());
        else
            SetMesh(copy, name);
    }
    if (fvf == kLitVertexFvf)
        WhitenVertices(m_mesh);
    return 0;
}

int CGrObjectXFileFrame::ConvertTreeToFVF(std::uint32_t fvf) {
    int result = ConvertToFVF(fvf) != 0 ? kConversionFailed : 0;
    for (CGrObjectXFileFrame* child : m_children)
        if (child->ConvertTreeToFVF(fvf) != 0)
            result = kConversionFailed;
    return result;
}

int CGrObjectXFile::ConvertMeshesToFVF(std::uint32_t fvf) {
    int result = 0;
    for (CGrObjectXFileFrame* frame : m_frames)
        if (frame->ConvertTreeToFVF(fvf) != 0)
            result = kObjectConversionFailed;
    return result;
}

} // namespace graphic
