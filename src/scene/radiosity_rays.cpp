// Shadow rays: does a registered object stand between a point and a light? The candidates come
// from a fixed quadtree over the ground (128 units square, leaves of 2 x 2 units, each node's
// height narrowed to its objects), or are every registered object.
#include "platform/mesh/mesh_geometry.h"
#include "renderer/geometry.h"
#include "renderer/light.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_xfile.h"
#include "scene/radiosity.h"

#include <algorithm>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector3;

namespace {

constexpr std::int32_t kRayTreeSize = 128;
constexpr float kNearestBlockingHit = 0.01f;

// Whether the mesh, placed by the world matrix, is hit between the origin and the reference point
// (hits nearer than 0.01 to the origin do not count).
bool MeshBlocksRay(const mesh::Mesh* m, const math::Matrix& world, const Vector3& origin,
                   const Vector3& direction, const Vector3& reference) {
    if (!m)
        return false;
    math::Matrix inverse;
    if (!math::MatrixInverse(&inverse, nullptr, world))
        return false;
    const Vector3 o = math::Vec3TransformCoord(origin, inverse);
    const Vector3 d = math::Vec3Normalize(math::Vec3TransformNormal(direction, inverse));
    bool hit = false;
    float distance = 0;
    if (mesh::Failed(
            mesh::Intersect(m, o, d, &hit, nullptr, nullptr, nullptr, &distance, nullptr, nullptr)) ||
        !hit || distance < kNearestBlockingHit)
        return false;
    return math::Vec3Length(math::Vec3TransformCoord(reference, inverse) - o) > distance;
}

} // namespace

bool CRadiosity::IsShadowed(const Vector3& point, const Vector3& normal, const CLight* light,
                            const LightmapFace* face) {
    if (!LightmapLightServed(light))
        return false;
    const gfx::Light& l = light->GetLight();
    Vector3 direction, reference;
    switch (l.type) {
    case gfx::LIGHT_POINT:
        direction = math::Vec3Normalize(l.position - point);
        reference = l.position;
        break;
    case gfx::LIGHT_SPOT:
        direction = -l.direction;
        reference = l.position;
        break;
    case gfx::LIGHT_DIRECTIONAL:
        direction = -l.direction;
        reference = l.direction * -1000.0f;
        break;
    default:
        return false;
    }
    if (math::Vec3Dot(normal, direction) < 0)
        return false;

    auto blocks = [&](CGrObjectBase* candidate) {
        if (face && candidate == face->owner && !m_settings.SelfShadowing)
            return false;
        switch (candidate->GetType()) {
        case OBJECT_TRIANGLES:
            return TrianglesBlockRay(point, direction, static_cast<CGrObjectTriangles*>(candidate),
                                     reference);
        case OBJECT_XFILE:
            return XFileBlocksRay(point, direction, static_cast<CGrObjectXFile*>(candidate), reference);
        default:
            return false;
        }
    };
    if (m_settings.TestAllObjects)
        return std::any_of(m_objects.begin(), m_objects.end(), blocks);
    m_leaves.clear();
    CollectRayLeaves(m_rayTreeRoot, point, direction);
    for (RayTreeNode* leaf : m_leaves)
        if (std::any_of(leaf->objects.begin(), leaf->objects.end(), blocks))
            return true;
    return false;
}

bool CRadiosity::TrianglesBlockRay(const Vector3& origin, const Vector3& direction,
                                   CGrObjectTriangles* object, const Vector3& reference) {
    if (object->m_boundsDirty)
        object->UpdateBounds();
    // A ray that misses the world box misses the mesh inside it; most candidates end here.
    if (!RayIntersectsBox(origin, direction, object->GetWorldBoxMin(), object->GetWorldBoxMax()))
        return false;
    return MeshBlocksRay(object->GetMesh(), object->m_worldMatrix, origin, direction, reference);
}

bool CRadiosity::XFileBlocksRay(const Vector3& origin, const Vector3& direction, CGrObjectXFile* object,
                                const Vector3& reference) {
    if (!RayIntersectsBox(origin, direction, object->GetWorldBoxMin(), object->GetWorldBoxMax()))
        return false;
    for (CGrObjectXFileFrame* frame : object->GetFrames())
        if (FrameBlocksRay(origin, direction, frame, reference))
            return true;
    return false;
}

bool CRadiosity::FrameBlocksRay(const Vector3& origin, const Vector3& direction, CGrObjectXFileFrame* frame,
                                const Vector3& reference) {
    if (frame->GetName().find("noshadow") != std::string::npos)
        return false;
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        if (FrameBlocksRay(origin, direction, child, reference))
            return true;
    if (!frame->GetMesh())
        return false;
    if (frame->m_worldDirty)
        frame->UpdateWorldMatrix();
    return MeshBlocksRay(frame->GetMesh(), frame->m_worldMatrix, origin, direction, reference);
}

void CRadiosity::BuildRayTree() {
    FreeRayTree(m_rayTreeRoot);
    InitRayTreeNode(m_rayTreeRoot);
    m_rayTreeRoot.size = kRayTreeSize;
    m_rayTreeRoot.boxMin = {0, -32, 0};
    m_rayTreeRoot.boxMax = {128, 32, 128};
    m_rayTreeRoot.centre = (m_rayTreeRoot.boxMin + m_rayTreeRoot.boxMax) * 0.5f;
    BuildRayTreeNode(m_rayTreeRoot);
}

void CRadiosity::InitRayTreeNode(RayTreeNode& node) {
    for (auto& child : node.children)
        child.reset();
    node.hasChildren = false;
    node.size = 0;
    node.boxMin = node.boxMax = node.centre = {};
}

void CRadiosity::BuildRayTreeNode(RayTreeNode& node) {
    float lowY = 100000, highY = -100000;
    if (node.size > 2) {
        node.hasChildren = true;
        const float h = static_cast<float>(node.size / 2 / 2);
        const float e = static_cast<float>(m_rayTreeRoot.size / 4);
        const Vector3& c = node.centre;
        const Vector3 centres[4] = {{c.x + h, c.y, c.z + h},
                                    {c.x - h, c.y, c.z + h},
                                    {c.x + h, c.y, c.z - h},
                                    {c.x - h, c.y, c.z - h}};
        for (int i = 0; i < 4; ++i) {
            node.children[i] = std::make_unique<RayTreeNode>();
            RayTreeNode& child = *node.children[i];
            InitRayTreeNode(child);
            child.size = node.size / 2;
            child.centre = centres[i];
            child.boxMax = {child.centre.x + h, child.centre.y + e, child.centre.z + h};
            child.boxMin = {child.centre.x - h, child.centre.y - e, child.centre.z - h};
            BuildRayTreeNode(child);
            lowY = std::min(lowY, child.boxMin.y);
            highY = std::max(highY, child.boxMax.y);
        }
    } else {
        node.hasChildren = false;
        for (CGrObjectBase* object : m_objects) {
            const Vector3 position = object->GetPosition();
            // Objects lying on the ground at height 0 (terrain, floors) shadow nothing above it.
            if (position.y == 0 && (object->GetType() == OBJECT_TRIANGLES || IsTerrainObject(object, false)))
                continue;
            if (m_settings.TreeUsesBoxes) {
                if (!ObjectOverlapsNode(object, node))
                    continue;
            } else if (position.x < node.boxMin.x || position.x > node.boxMax.x ||
                       position.z < node.boxMin.z || position.z > node.boxMax.z) {
                continue;
            }
            node.objects.push_back(object);
            lowY = std::min(lowY, object->GetWorldBoxMin().y);
            highY = std::max(highY, object->GetWorldBoxMax().y);
        }
    }
    node.boxMin.y = lowY;
    node.boxMax.y = highY;
}

bool CRadiosity::ObjectOverlapsNode(CGrObjectBase* object, const RayTreeNode& node) {
    const Vector3 a = object->GetWorldBoxMin(), b = object->GetWorldBoxMax();
    return b.x > node.boxMin.x && b.y > node.boxMin.y && b.z > node.boxMin.z && a.x < node.boxMax.x &&
           a.y < node.boxMax.y && a.z < node.boxMax.z;
}

void CRadiosity::CollectRayLeaves(RayTreeNode& node, const Vector3& origin, const Vector3& direction) {
    if (!RayIntersectsBox(origin, direction, node.boxMin, node.boxMax))
        return;
    if (!node.hasChildren) {
        m_leaves.push_back(&node);
        return;
    }
    for (auto& child : node.children)
        if (child)
            CollectRayLeaves(*child, origin, direction);
}

void CRadiosity::FreeRayTree(RayTreeNode& node) {
    for (auto& child : node.children)
        if (child) {
            FreeRayTree(*child);
            child.reset();
        }
    node.hasChildren = false;
    node.objects.clear();
}

} // namespace graphic
