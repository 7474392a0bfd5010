#include "renderer/mesh_tools.h"

#include "core/console.h"
#include "platform/mesh/mesh_geometry.h"

#include <cstring>

namespace graphic {

using plat::mesh::Mesh;

int BuildMesh(Mesh** out, const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
    if (plat::mesh::Failed(Mesh::CreateFVF(static_cast<uint32_t>(faces.size()),
                                           static_cast<uint32_t>(vertices.size()), plat::mesh::MESH_SYSTEMMEM,
                                           kMeshVertexFvf, out)))
        return kMeshCreateFailed;
    Mesh* mesh = *out;
    void* data = nullptr;
    if (plat::mesh::Failed(mesh->LockVertexBuffer(0, &data)))
        return kMeshLockFailed;
    if (!vertices.empty())
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(MeshVertex));
    if (plat::mesh::Failed(mesh->UnlockVertexBuffer()))
        return kMeshUnlockFailed;
    if (plat::mesh::Failed(mesh->LockIndexBuffer(0, &data)))
        return kMeshLockFailed;
    if (!faces.empty())
        std::memcpy(data, faces.data(), faces.size() * sizeof(MeshFace));
    if (plat::mesh::Failed(mesh->UnlockIndexBuffer()))
        return kMeshUnlockFailed;
    plat::mesh::ComputeNormals(mesh, nullptr);
    return 0;
}

void DumpMesh(Mesh* mesh) {
    g_console->Print("Mesh data:", false, true);
    g_console->PrintfNoRefresh("Vertex count:%lu", static_cast<unsigned long>(mesh->GetNumVertices()));
    g_console->PrintfNoRefresh("Face count:%lu", static_cast<unsigned long>(mesh->GetNumFaces()));
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (plat::mesh::Succeeded(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, &vertexData))) {
        const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
        unsigned stride = mesh->GetNumBytesPerVertex();
        for (unsigned i = 0; i < mesh->GetNumVertices(); ++i) {
            MeshVertex v;
            std::memcpy(&v, bytes + static_cast<std::size_t>(i) * stride,
                        std::min<unsigned>(stride, sizeof v));
            g_console->PrintfNoRefresh("vertex: %u %f,%f,%f u:%f,v:%f", i, v.x, v.y, v.z, v.u, v.v);
        }
        mesh->UnlockVertexBuffer();
    }
    if (plat::mesh::Succeeded(mesh->LockIndexBuffer(plat::mesh::LOCK_READONLY, &indexData))) {
        for (unsigned f = 0; f < mesh->GetNumFaces(); ++f)
            g_console->PrintfNoRefresh("face: %u,%u,%u", mesh->GetIndex(f, 0), mesh->GetIndex(f, 1),
                                       mesh->GetIndex(f, 2));
        mesh->UnlockIndexBuffer();
    }
    uint32_t size = 0;
    mesh->GetAttributeTable(nullptr, &size);
    std::vector<plat::mesh::AttributeRange> table(size);
    if (size)
        mesh->GetAttributeTable(table.data(), &size);
    for (const auto& r : table)
        g_console->PrintfNoRefresh("attrib: %u vertex s:%u c:%u face s:%u c:%u", r.AttribId, r.VertexStart,
                                   r.VertexCount, r.FaceStart, r.FaceCount);
}

int MergeMeshes(Mesh** out, Mesh* const* meshes, unsigned count) {
    uint32_t totalVertices = 0, totalFaces = 0, stride = sizeof(MeshVertex);
    for (unsigned i = 0; i < count; ++i) {
        if (!meshes[i])
            continue;
        totalVertices += meshes[i]->GetNumVertices();
        totalFaces += meshes[i]->GetNumFaces();
        stride = meshes[i]->GetNumBytesPerVertex();
    }
    if (plat::mesh::Failed(
            Mesh::CreateFVF(totalFaces, totalVertices, plat::mesh::MESH_MANAGED, kMeshVertexFvf, out)))
        return kMeshCreateFailed;
    Mesh* merged = *out;
    // The copy never runs past the merged mesh's own vertices, whatever layout an input has.
    stride = std::min<uint32_t>(stride, merged->GetNumBytesPerVertex());
    void* outVertices = nullptr;
    void* outIndices = nullptr;
    if (plat::mesh::Failed(merged->LockVertexBuffer(0, &outVertices)))
        return kMeshLockFailed;
    if (plat::mesh::Failed(merged->LockIndexBuffer(0, &outIndices))) {
        merged->UnlockVertexBuffer();
        return kMeshLockFailed;
    }
    auto* vertexBytes = static_cast<std::uint8_t*>(outVertices);
    auto* indices = static_cast<std::uint16_t*>(outIndices);
    std::vector<plat::mesh::AttributeRange> ranges;
    uint32_t vertexBase = 0, faceBase = 0;
    int result = 0;
    for (unsigned i = 0; i < count && result == 0; ++i) {
        Mesh* m = meshes[i];
        if (!m)
            continue;
        void* data = nullptr;
        if (plat::mesh::Failed(m->LockVertexBuffer(plat::mesh::LOCK_READONLY, &data))) {
            result = kMeshLockFailed;
            break;
        }
        std::memcpy(vertexBytes + static_cast<std::size_t>(vertexBase) * merged->GetNumBytesPerVertex(), data,
                    static_cast<std::size_t>(m->GetNumVertices()) * stride);
        if (plat::mesh::Failed(m->UnlockVertexBuffer())) {
            result = kMeshUnlockFailed;
            break;
        }
        if (plat::mesh::Failed(m->LockIndexBuffer(plat::mesh::LOCK_READONLY, &data))) {
            result = kMeshLockFailed;
            break;
        }
        for (uint32_t f = 0; f < m->GetNumFaces(); ++f)
            for (int c = 0; c < 3; ++c)
                indices[(faceBase + f) * 3 + c] = static_cast<std::uint16_t>(m->GetIndex(f, c) + vertexBase);
        if (plat::mesh::Failed(m->UnlockIndexBuffer())) {
            result = kMeshUnlockFailed;
            break;
        }
        ranges.push_back({i, faceBase, m->GetNumFaces(), vertexBase, m->GetNumVertices()});
        vertexBase += m->GetNumVertices();
        faceBase += m->GetNumFaces();
    }
    if (result == 0)
        merged->SetAttributeTable(ranges.data(), static_cast<uint32_t>(ranges.size()));
    bool unlocked = plat::mesh::Succeeded(merged->UnlockVertexBuffer());
    unlocked = plat::mesh::Succeeded(merged->UnlockIndexBuffer()) && unlocked;
    if (result)
        return result;
    if (!unlocked)
        return kMeshUnlockFailed;
    DumpMesh(merged);
    return 0;
}

int SplitMeshByPlane(Mesh** a, Mesh** b, Mesh* mesh, const plat::math::Plane& plane) {
    if (mesh->GetFVF() != kMeshVertexFvf)
        return kMeshWrongFormat;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (plat::mesh::Failed(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, &vertexData)))
        return kMeshLockFailed;
    if (plat::mesh::Failed(mesh->LockIndexBuffer(plat::mesh::LOCK_READONLY, &indexData))) {
        mesh->UnlockVertexBuffer();
        return kMeshLockFailed;
    }
    auto unlock = [&]() {
        bool ok = plat::mesh::Succeeded(mesh->UnlockVertexBuffer());
        return plat::mesh::Succeeded(mesh->UnlockIndexBuffer()) && ok;
    };
    const auto* source = static_cast<const MeshVertex*>(vertexData);
    const uint32_t vertexCount = mesh->GetNumVertices();
    std::vector<MeshVertex> side[2];
    std::vector<MeshFace> faces[2];
    std::vector<int> sideOf(vertexCount);
    std::vector<std::uint16_t> indexIn(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const MeshVertex& v = source[i];
        int s = plat::math::PlaneDotCoord(plane, {v.x, v.y, v.z}) <= 0.0f ? 0 : 1;
        sideOf[i] = s;
        indexIn[i] = static_cast<std::uint16_t>(side[s].size());
        side[s].push_back(v);
    }
    if (side[0].empty() || side[1].empty()) {
        *a = side[0].empty() ? nullptr : mesh;
        *b = side[0].empty() ? mesh : nullptr;
        return unlock() ? 0 : kMeshUnlockFailed;
    }
    for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        uint32_t c[3] = {mesh->GetIndex(f, 0), mesh->GetIndex(f, 1), mesh->GetIndex(f, 2)};
        int s0 = sideOf[c[0]], s1 = sideOf[c[1]], s2 = sideOf[c[2]];
        if (s0 == s1 && s1 == s2) {
            faces[s0].push_back({{indexIn[c[0]], indexIn[c[1]], indexIn[c[2]]}});
            continue;
        }
        // Rotate so that the corner alone on its side comes first; the winding is kept.
        int lone = (s0 != s1 && s0 != s2) ? 0 : (s1 != s0 && s1 != s2) ? 1 : 2;
        uint32_t l = c[lone], p = c[(lone + 1) % 3], q = c[(lone + 2) % 3];
        MeshVertex x1 = source[l], x2 = source[l];
        if (IntersectEdgeWithPlane(x1, source[l], source[p], plane) ||
            IntersectEdgeWithPlane(x2, source[l], source[q], plane)) {
            unlock();
            return kLineMissesPlane;
        }
        std::uint16_t x1In[2], x2In[2];
        for (int s = 0; s < 2; ++s) {
            x1In[s] = static_cast<std::uint16_t>(side[s].size());
            side[s].push_back(x1);
            x2In[s] = static_cast<std::uint16_t>(side[s].size());
            side[s].push_back(x2);
        }
        int ls = sideOf[l], os = 1 - ls;
        faces[ls].push_back({{indexIn[l], x1In[ls], x2In[ls]}});
        faces[os].push_back({{indexIn[p], x2In[os], x1In[os]}});
        faces[os].push_back({{indexIn[q], x2In[os], indexIn[p]}});
    }
    if (!unlock())
        return kMeshUnlockFailed;
    if (int r = BuildMesh(a, side[0], faces[0]))
        return r;
    return BuildMesh(b, side[1], faces[1]);
}

} // namespace graphic
