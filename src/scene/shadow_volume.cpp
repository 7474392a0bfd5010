/*
 * Finds the silhouette edges of an object's mesh along the light direction and pulls them out into
 * pairs of world-space triangles, the side walls of a shadow volume without caps. Init binds the
 * object and takes the baseline for HasMoved; Rebuild empties the vertex list and the box, then
 * walks the mesh or the frame tree, and BuildFromMesh appends to both. IsInView tests that box for
 * HasMoved and Draw, so their answers depend on the last rebuild. Init builds no geometry, so Draw
 * does nothing until Rebuild has run.
 */
#include "scene/shadow_volume.h"

#include "platform/gfx/device.h"
#include "platform/mesh/mesh.h"
#include "renderer/graphic.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_xfile.h"

#include <cstring>
#include <map>
#include <set>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
using math::Vector3;

namespace {

// The frame's world matrix, brought up to date when it or a frame above it changed since.
const math::Matrix& CurrentWorldMatrix(CGrObjectXFileFrame* frame) {
    // A frame's own flag can be clear while an ancestor's is set, so the parent chain is searched
    // up to the first dirty frame; the update is then asked of the frame itself.
    for (CGrObjectXFileFrame* f = frame; f; f = f->GetParent())
        if (f->m_worldDirty) {
            frame->UpdateWorldMatrix();
            break;
        }
    return frame->m_worldMatrix;
}

} // namespace

// Enabled and alpha states are not looked at here, unlike in BuildFromFrame, so a frame that casts
// nothing can still report a move. The records keep plain pointers and are valid only while the
// frames exist.
void CShadowVolume::AddFrameRecords(CGrObjectXFileFrame* frame) {
    if (frame->GetShadowMesh())
        m_frameRecords.push_back({frame, std::nullopt, this});
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        AddFrameRecords(child);
}

void CShadowVolume::Init(CGrObjectBase* object, bool realTime) {
    m_object = object;
    m_realTime = realTime;
    m_frameRecords.clear();
    if (object) {
        if (object->GetType() == OBJECT_XFILE)
            for (CGrObjectXFileFrame* frame : static_cast<CGrObjectXFile*>(object)->GetFrames())
                AddFrameRecords(frame);
        if (object->m_boundsDirty)
            object->UpdateBounds();
        m_recordedMatrix = object->m_worldMatrix;
    }
    Clear();
}

void CShadowVolume::Clear() {
    m_vertices.clear();
    m_vertices.shrink_to_fit();
    m_vertexCount = 0;
    // The box is inside out, so the first point given to Grow replaces both ends. Its corners are
    // still those of a huge box around the origin, so IsInView accepts it and HasMoved is not held
    // back before the first build.
    m_boxMin = {1e20f, 1e20f, 1e20f};
    m_boxMax = {-1e20f, -1e20f, -1e20f};
}

void CShadowVolume::Grow(const Vector3& p) {
    m_boxMin = math::Vec3Minimize(m_boxMin, p);
    m_boxMax = math::Vec3Maximize(m_boxMax, p);
    // The floor limits the box but not the vertices: with light (0, -1, 0) an edge at y = 5 is
    // extruded to y = -15, while the box stops at -1.
    if (m_boxMin.y < kShadowFloor)
        m_boxMin.y = kShadowFloor;
}

int CShadowVolume::Rebuild(const Vector3& lightDirection) {
    if (!m_object)
        return kVolumeWithoutObject;
    Clear();
    if (m_object->GetType() == OBJECT_TRIANGLES) {
        auto* triangles = static_cast<CGrObjectTriangles*>(m_object);
        if (triangles->m_boundsDirty)
            triangles->UpdateBounds();
        BuildFromMesh(triangles->GetMesh(), lightDirection, triangles->m_worldMatrix);
    } else if (m_object->GetType() == OBJECT_XFILE) {
        for (CGrObjectXFileFrame* frame : static_cast<CGrObjectXFile*>(m_object)->GetFrames())
            BuildFromFrame(frame, lightDirection);
    }
    return 0;
}

void CShadowVolume::BuildFromFrame(CGrObjectXFileFrame* frame, const Vector3& d) {
    if (!frame->m_enabled || frame->m_alpha)
        return;
    // A shadow mesh of the model's own volume frames sits where its volume frame is.
    CGrObjectXFileFrame* placement = frame->GetShadowSource() ? frame->GetShadowSource() : frame;
    const math::Matrix world = CurrentWorldMatrix(placement);
    // A frame without a shadow mesh passes null, which BuildFromMesh skips; its children are still
    // visited.
    BuildFromMesh(frame->GetShadowMesh(), d, world);
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        BuildFromFrame(child, d);
}

void CShadowVolume::BuildFromMesh(plat::mesh::Mesh* mesh, const Vector3& d, const math::Matrix& world) {
    // The index buffer is read as 16-bit values below, so a mesh with 32-bit indices adds nothing
    // to the volume.
    if (!mesh || mesh->Has32BitIndices())
        return;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (gfx::Failed(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, &vertexData)))
        return;
    if (gfx::Failed(mesh->LockIndexBuffer(plat::mesh::LOCK_READONLY, &indexData))) {
        mesh->UnlockVertexBuffer();
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    const std::uint32_t stride = mesh->GetNumBytesPerVertex();
    const std::uint32_t vertexCount = mesh->GetNumVertices();
    auto worldPosition = [&](std::uint16_t i) {
        Vector3 p;
        std::memcpy(&p, bytes + static_cast<std::size_t>(i) * stride, sizeof p);
        return math::Vec3TransformCoord(p, world);
    };
    // The directed edges of the faces turned away from the light; an edge met both ways lies
    // between two such faces and cancels.
    std::map<std::uint16_t, std::set<std::uint16_t>> edges;
    std::size_t edgeCount = 0;
    // Cancelling works on vertex indices, so faces must share vertices to lose their common edge.
    // Faces (0,1,2) and (2,1,3) first store 0-1, 1-2, 2-0; then 2-1 removes 1-2, and 1-3 and 3-2
    // are added. Four edges remain, the outline of the pair, giving 24 vertices.
    auto toggle = [&](std::uint16_t a, std::uint16_t b) {
        auto back = edges.find(b);
        if (back != edges.end() && back->second.erase(a)) {
            if (back->second.empty())
                edges.erase(back);
            --edgeCount;
            return;
        }
        edges[a].insert(b);
        ++edgeCount;
    };
    for (std::uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        const std::uint16_t i0 = indices[3 * f], i1 = indices[3 * f + 1], i2 = indices[3 * f + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3 p0 = worldPosition(i0), p1 = worldPosition(i1), p2 = worldPosition(i2);
        // The cross product is the face normal by winding order. For (0,0,0), (1,0,0), (0,0,1) it
        // is (0,-1,0), which gives 1 with light (0,-1,0), so the face counts as turned away. Faces
        // edge-on to the light give 0 and count too.
        if (math::Vec3Dot(math::Vec3Cross(p1 - p0, p2 - p0), d) >= 0) {
            toggle(i0, i1);
            toggle(i1, i2);
            toggle(i2, i0);
        }
    }
    // The set drops a repeated directed edge that edgeCount still counts, so this is an upper
    // bound and serves only as capacity.
    m_vertices.reserve(m_vertices.size() + 6 * edgeCount);
    // The direction is not normalized here; the extrusion length is exact only for a unit vector.
    const Vector3 extrusion = d * kShadowExtrusion;
    for (const auto& [a, ends] : edges) {
        const Vector3 pa = worldPosition(a);
        Grow(pa);
        for (std::uint16_t b : ends) {
            const Vector3 pb = worldPosition(b), qa = pa + extrusion, qb = pb + extrusion;
            Grow(pb);
            Grow(qa);
            Grow(qb);
            m_vertices.insert(m_vertices.end(), {pa, pb, qa, pb, qb, qa});
        }
    }
    // This is the total over the meshes appended since Clear, not the count for this mesh alone.
    m_vertexCount = static_cast<std::uint32_t>(m_vertices.size());
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
}

bool CShadowVolume::HasMoved() {
    if (!m_object)
        return false;
    if (m_object->m_boundsDirty)
        m_object->UpdateBounds();
    // The move is not recorded on this path, so a later call made with the volume in view still
    // reports it.
    if (!IsInView())
        return false;
    if (m_object->GetType() == OBJECT_TRIANGLES) {
        if (std::memcmp(&m_object->m_worldMatrix, &m_recordedMatrix, sizeof m_recordedMatrix) == 0)
            return false;
        m_recordedMatrix = m_object->m_worldMatrix;
        return true;
    }
    if (m_object->GetType() == OBJECT_XFILE) {
        // The first changed record ends the search, and the records after it keep their old
        // matrices. If three frames moved, three calls in a row return true. An empty record
        // counts as changed, so a new X-file volume asks for its first build this way.
        for (CShadowFrameRecord& record : m_frameRecords) {
            const math::Matrix& world = CurrentWorldMatrix(record.frame);
            if (record.matrix && std::memcmp(&*record.matrix, &world, sizeof world) == 0)
                continue;
            record.matrix = world;
            return true;
        }
        return false;
    }
    return true;
}

bool CShadowVolume::IsInView() const {
    if (!g_graphic)
        return true;
    const math::Plane* planes = g_graphic->GetFrustum().planes;
    for (int i = 0; i < 6; ++i) {
        bool inFront = false;
        // The bits of k choose the corner: k = 5 takes the largest x, the smallest y and the
        // largest z. One corner in front is enough for a plane, so a box outside the frustum can
        // pass, but one wholly behind a plane is rejected.
        for (int k = 0; k < 8 && !inFront; ++k) {
            const Vector3 corner{(k & 1) ? m_boxMax.x : m_boxMin.x, (k & 2) ? m_boxMax.y : m_boxMin.y,
                                 (k & 4) ? m_boxMax.z : m_boxMin.z};
            inFront = math::PlaneDotCoord(planes[i], corner) > 0;
        }
        if (!inFront)
            return false;
    }
    return true;
}

void CShadowVolume::Draw(gfx::Device* device) const {
    if (!device || !m_object || !m_object->m_shown || !m_object->m_inView || m_vertexCount == 0 ||
        !IsInView())
        return;
    // The vertices are already in world space and no transform is set here, so the device's world
    // transform must be the identity when this is called.
    device->SetFVF(gfx::FVF_XYZ);
    device->DrawPrimitiveUP(gfx::PT_TRIANGLELIST, m_vertexCount / 3, m_vertices.data(), sizeof(Vector3));
}

} // namespace graphic
