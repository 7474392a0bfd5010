/*
 * Draws a camera-facing rectangle from a flat grid mesh that is built once per grid shape and then
 * shared. Init looks the grid up by name in the mesh cache, borrows it when found, and otherwise
 * builds it with BuildGridPlane and hands it over; the destructor gives that reference back by the
 * same name. FaceCamera marks the bounds as out of date, and UpdateWorldMatrix later takes the
 * matrix from the facing or from the base's angles.
 */
#include "scene/gr_object_billboard.h"

#include "core/string_helpers.h"
#include "renderer/mesh_cache.h"

namespace graphic {

using plat::math::Vector3;

bool BuildGridPlane(unsigned columns, unsigned rows, bool centred, float vAtBottom,
                    std::vector<MeshVertex>& vertices, std::vector<std::uint16_t>& indices) {
    vertices.clear();
    indices.clear();
    // The product is taken in 64 bits so that large counts cannot wrap past the test: 254 x 256
    // cells give 65535 vertices and pass, 255 x 255 give 65536 and are refused.
    if (columns == 0 || rows == 0 || (columns + 1ull) * (rows + 1ull) > 0xffffu)
        return false;
    const float yShift = centred ? 0.5f : 0.0f;
    for (unsigned j = 0; j <= rows; ++j)
        for (unsigned i = 0; i <= columns; ++i) {
            MeshVertex v;
            v.x = float(i) / float(columns) - 0.5f;
            v.y = float(j) / float(rows) - yShift;
            v.u = float(i) / float(columns);
            v.v = vAtBottom - float(j) / float(rows);
            vertices.push_back(v);
        }
    for (unsigned j = 0; j < rows; ++j)
        for (unsigned i = 0; i < columns; ++i) {
            // With 2 columns the first cell has bl 0, br 1, tl 3 and tr 4, which gives the faces
            // (3, 1, 0) and (4, 1, 3).
            const auto bl = static_cast<std::uint16_t>(j * (columns + 1) + i);
            const auto br = static_cast<std::uint16_t>(bl + 1);
            const auto tl = static_cast<std::uint16_t>(bl + columns + 1);
            const auto tr = static_cast<std::uint16_t>(tl + 1);
            indices.insert(indices.end(), {tl, br, bl, tr, br, tl});
        }
    return true;
}

CGrObjectBillBoard::~CGrObjectBillBoard() {
    if (!m_meshName.empty()) {
        // The mesh is the cache's: the triangle part must not release it again.
        if (g_meshCache)
            g_meshCache->ReleaseMesh(m_meshName);
        m_mesh = nullptr;
    }
}

int CGrObjectBillBoard::Init(plat::gfx::Device* device, float sizeX, float sizeY,
                             const std::string& textureName, std::uint16_t columns, std::uint16_t rows,
                             bool centred) {
    // Centred and uncentred planes differ in their y range and so in their box, hence the separate
    // names.
    const std::string name = FormatText(centred ? "cPlain%d,%d" : "plain%d,%d", columns, rows);
    CMeshCache::MeshData* cached = g_meshCache ? g_meshCache->FindMesh(name) : nullptr;
    if (cached) {
        g_meshCache->AddMeshReference(name);
        m_meshName = name;
        InitFromMesh(cached->mesh, textureName, cached->boxMin, cached->boxMax);
    } else {
        std::vector<MeshVertex> vertices;
        std::vector<std::uint16_t> indices;
        if (!BuildGridPlane(columns, rows, centred, 1.0f, vertices, indices))
            return kMeshCreationFailed;
        const int result =
            CreateMesh(device, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size() / 3), textureName, true);
        if (result != 0)
            return result;
        if (g_meshCache) {
            CMeshCache::MeshData data;
            data.mesh = m_mesh;
            data.boxMin = m_boxMin;
            data.boxMax = m_boxMax;
            // The mesh's one reference goes to the cache with the entry; the billboard borrows it.
            if (g_meshCache->StoreMesh(name, data, false))
                m_meshName = name;
        }
    }
    // The shared plane is 1 x 1, so the billboard's own size can live only in its scale.
    SetScale(sizeX, sizeY, 1);
    return 0;
}

void CGrObjectBillBoard::FaceCamera(const Vector3& eye, const Vector3& lookAt) {
    if (m_facing.Face(m_position, eye, lookAt, m_rotation))
        m_boundsDirty = true;
}

void CGrObjectBillBoard::UpdateWorldMatrix() {
    if (m_facing.IsFull())
        m_worldMatrix = m_facing.WorldMatrix(m_scale, m_position);
    else
        CGrObjectBase::UpdateWorldMatrix();
}

} // namespace graphic
