/*
 * Builds, prints, merges and cuts meshes by locking their buffers and copying plain MeshVertex and
 * MeshFace records in or out. BuildMeshFor fills new meshes for both BuildMesh and
 * SplitMeshByPlane, which first gathers the two sides in vectors. MergeMeshes instead writes
 * straight into the locked buffers of the merged mesh and prints it through DumpMesh, so it needs
 * g_console to be set. A locked buffer has to be unlocked on the error paths too, which shapes the
 * control flow of the longer functions.
 */
#include "renderer/mesh_tools.h"

#include "core/console.h"
#include "platform/mesh/mesh_geometry.h"

#include <cstring>

namespace graphic {

using plat::mesh::Mesh;

namespace {

// The mesh of BuildMesh, made for the device so that it can be drawn there; without a device it
// lives in system memory only.
int BuildMeshFor(plat::gfx::Device* device, Mesh** out, const std::vector<MeshVertex>& vertices,
                 const std::vector<MeshFace>& faces) {
    const uint32_t options = device ? plat::mesh::MESH_MANAGED : plat::mesh::MESH_SYSTEMMEM;
    // The raw copies below rely on kMeshVertexFvf describing exactly the fields of MeshVertex, and
    // on MeshFace being three packed 16-bit indices.
    if (plat::mesh::Failed(Mesh::CreateFVF(static_cast<uint32_t>(faces.size()),
                                           static_cast<uint32_t>(vertices.size()), options, kMeshVertexFvf,
                                           device, out)))
        return kMeshCreateFailed;
    Mesh* mesh = *out;
    void* data = nullptr;
    if (plat::mesh::Failed(mesh->LockVertexBuffer(0, &data)))
        return kMeshLockFailed;
    // The data pointer of an empty vector may be null, and memcpy must not get a null pointer even
    // for zero bytes.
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
    // Has to follow both unlocks, as it works on the vertices and faces just written. Normals
    // supplied by the caller are overwritten.
    plat::mesh::ComputeNormals(mesh, nullptr);
    return 0;
}

} // namespace

int BuildMesh(Mesh** out, const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
    return BuildMeshFor(nullptr, out, vertices, faces);
}

void DumpMesh(Mesh* mesh) {
    g_console->Print("Mesh data:", false, true);
    g_console->PrintfNoRefresh("Vertex count:%lu", static_cast<unsigned long>(mesh->GetNumVertices()));
    g_console->PrintfNoRefresh("Face count:%lu", static_cast<unsigned long>(mesh->GetNumFaces()));
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (plat::mesh::Succeeded(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, &vertexData))) {
        const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
        // Steps by the mesh's own vertex size, not by sizeof(MeshVertex): with a stride of 48,
        // vertex 2 is read from byte 96.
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
    // The first call, without a table, only asks for the number of entries; the second fills the
    // vector sized from it.
    mesh->GetAttributeTable(nullptr, &size);
    std::vector<plat::mesh::AttributeRange> table(size);
    if (size)
        mesh->GetAttributeTable(table.data(), &size);
    for (const auto& r : table)
        g_console->PrintfNoRefresh("attrib: %u vertex s:%u c:%u face s:%u c:%u", r.AttribId, r.VertexStart,
                                   r.VertexCount, r.FaceStart, r.FaceCount);
}

// Adds up the sizes first so that one mesh can be created for everything, then appends the inputs
// one after another. Null entries are skipped but keep their number: {A, null, B} yields subsets 0
// and 2.
int MergeMeshes(Mesh** out, Mesh* const* meshes, unsigned count) {
    uint32_t totalVertices = 0, totalFaces = 0, stride = sizeof(MeshVertex);
    for (unsigned i = 0; i < count; ++i) {
        if (!meshes[i])
            continue;
        totalVertices += meshes[i]->GetNumVertices();
        totalFaces += meshes[i]->GetNumFaces();
        stride = meshes[i]->GetNumBytesPerVertex();
    }
    // The merged mesh is drawable where its inputs were: it is made for their device.
    plat::gfx::Device* device = nullptr;
    for (unsigned i = 0; i < count && !device; ++i)
        if (meshes[i])
            meshes[i]->GetDevice(&device);
    const bool created = plat::mesh::Succeeded(
        Mesh::CreateFVF(totalFaces, totalVertices, plat::mesh::MESH_MANAGED, kMeshVertexFvf, device, out));
    plat::gfx::SafeRelease(device);
    if (!created)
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
        // Errors from here on leave the loop instead of returning, so that the two buffers of the
        // merged mesh are still unlocked below.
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
        // Indices are shifted to where this input's vertices now start: with 4 vertices copied
        // before it, index 2 becomes 6. The sum is stored in 16 bits, so the merged mesh may hold
        // at most 65536 vertices.
        for (uint32_t f = 0; f < m->GetNumFaces(); ++f)
            for (int c = 0; c < 3; ++c)
                indices[(faceBase + f) * 3 + c] = static_cast<std::uint16_t>(m->GetIndex(f, c) + vertexBase);
        if (plat::mesh::Failed(m->UnlockIndexBuffer())) {
            result = kMeshUnlockFailed;
            break;
        }
        // The bases still hold this input's start here and move on only afterwards. If A has 4
        // vertices and 2 faces at position 0, and B has 3 vertices and 1 face at position 2, the
        // entries are {0, 0, 2, 0, 4} and {2, 2, 1, 4, 3}.
        ranges.push_back({i, faceBase, m->GetNumFaces(), vertexBase, m->GetNumVertices()});
        vertexBase += m->GetNumVertices();
        faceBase += m->GetNumFaces();
    }
    if (result == 0) {
        merged->SetAttributeTable(ranges.data(), static_cast<uint32_t>(ranges.size()));
        // Each face carries the number of its subset as well.
        uint32_t* attributes = nullptr;
        if (plat::mesh::Succeeded(merged->LockAttributeBuffer(0, &attributes))) {
            for (const plat::mesh::AttributeRange& r : ranges)
                std::fill(attributes + r.FaceStart, attributes + r.FaceStart + r.FaceCount, r.AttribId);
            merged->UnlockAttributeBuffer();
        }
    }
    bool unlocked = plat::mesh::Succeeded(merged->UnlockVertexBuffer());
    // The unlock stands left of && so that it runs even when the vertex buffer failed to unlock;
    // the other way round it would be skipped.
    unlocked = plat::mesh::Succeeded(merged->UnlockIndexBuffer()) && unlocked;
    if (result)
        return result;
    if (!unlocked)
        return kMeshUnlockFailed;
    DumpMesh(merged);
    return 0;
}

// Faces on one side are filed whole; a crossing face becomes three triangles, one on the side of
// its lone corner and two on the other. The input is only read, and a and b stay untouched until
// every face has been sorted and the buffers are unlocked.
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
    std::vector<float> distance(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        distance[i] = plat::math::PlaneDotCoord(plane, {source[i].x, source[i].y, source[i].z});
    // The vertices of each side, copied on first use.
    std::vector<MeshVertex> side[2];
    std::vector<MeshFace> faces[2];
    // Maps an input vertex to its number on each side, -1 while it is not copied there. A vertex
    // used on both sides gets a copy in each.
    std::vector<int> indexIn[2] = {std::vector<int>(vertexCount, -1), std::vector<int>(vertexCount, -1)};
    auto use = [&](int s, uint32_t i) {
        if (indexIn[s][i] < 0) {
            indexIn[s][i] = static_cast<int>(side[s].size());
            side[s].push_back(source[i]);
        }
        return static_cast<std::uint16_t>(indexIn[s][i]);
    };
    // Cut points have no input vertex to be looked up by, so they are appended each time and
    // neighbouring faces do not share them.
    auto add = [&](int s, const MeshVertex& v) {
        side[s].push_back(v);
        return static_cast<std::uint16_t>(side[s].size() - 1);
    };
    for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        uint32_t c[3] = {mesh->GetIndex(f, 0), mesh->GetIndex(f, 1), mesh->GetIndex(f, 2)};
        // A face with an index past the last vertex is dropped, because distance and source have
        // no entry for it.
        if (c[0] >= vertexCount || c[1] >= vertexCount || c[2] >= vertexCount)
            continue;
        const float d[3] = {distance[c[0]], distance[c[1]], distance[c[2]]};
        // A face touching the plane without crossing it lies wholly on one side: on the plane
        // counts as the negative side, as for single vertices.
        const bool anyAbove = d[0] > 0 || d[1] > 0 || d[2] > 0;
        const bool anyBelow = d[0] < 0 || d[1] < 0 || d[2] < 0;
        if (!anyAbove || !anyBelow) {
            // Plane values {0, 2, 3} go to side 1, while {0, -1, 0} and {0, 0, 0} go to side 0.
            const int s = anyAbove ? 1 : 0;
            faces[s].push_back({{use(s, c[0]), use(s, c[1]), use(s, c[2])}});
            continue;
        }
        // Rotate so that the corner alone on its side comes first; the winding is kept.
        int sideOf[3];
        for (int k = 0; k < 3; ++k)
            sideOf[k] = d[k] <= 0.0f ? 0 : 1;
        // Both signs occur here, so exactly one corner differs from the other two. Values {-1, -2,
        // 3} give sides 0, 0, 1, hence lone is 2, p is corner 0 and q is corner 1.
        const int lone = (sideOf[0] != sideOf[1] && sideOf[0] != sideOf[2])   ? 0
                         : (sideOf[1] != sideOf[0] && sideOf[1] != sideOf[2]) ? 1
                                                                              : 2;
        const uint32_t l = c[lone], p = c[(lone + 1) % 3], q = c[(lone + 2) % 3];
        MeshVertex x1 = source[l], x2 = source[l];
        if (IntersectEdgeWithPlane(x1, source[l], source[p], plane) ||
            IntersectEdgeWithPlane(x2, source[l], source[q], plane)) {
            unlock();
            return kLineMissesPlane;
        }
        const int ls = sideOf[lone], os = 1 - ls;
        faces[ls].push_back({{use(ls, l), add(ls, x1), add(ls, x2)}});
        const std::uint16_t x1o = add(os, x1), x2o = add(os, x2);
        // What remains is the quad x1, p, q, x2, split along the diagonal from p to x2. Both
        // triangles turn the same way as l, p, q; another corner order could flip a face.
        faces[os].push_back({{use(os, p), x2o, x1o}});
        faces[os].push_back({{use(os, q), x2o, use(os, p)}});
    }
    if (!unlock())
        return kMeshUnlockFailed;
    // Nothing was cut, so the input itself is handed back. If no face was filed at all, both lists
    // are empty and the mesh goes to a.
    if (faces[0].empty() || faces[1].empty()) {
        *a = faces[1].empty() ? mesh : nullptr;
        *b = faces[1].empty() ? nullptr : mesh;
        return 0;
    }
    // The pieces are drawable where the mesh was.
    plat::gfx::Device* device = nullptr;
    mesh->GetDevice(&device);
    // The pieces get fresh normals, and the subsets of the input are not carried over.
    int result = BuildMeshFor(device, a, side[0], faces[0]);
    if (result == 0) {
        result = BuildMeshFor(device, b, side[1], faces[1]);
        if (result != 0) {
            (*a)->Release();
            *a = nullptr;
        }
    }
    plat::gfx::SafeRelease(device);
    return result;
}

} // namespace graphic
