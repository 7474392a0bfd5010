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
#include <cmath>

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

// A shadow ray through the tree. Every node's height range lies inside the root's, so a node the
// ray enters is entered by the part of the ray inside the root's height range; a node whose square
// lies off that part's extent over the ground, with a margin for rounding, is passed over without
// its box test.
struct CRadiosity::RayWalk {
    Vector3 origin, direction;
    bool bounded = false;
    float lowX = 0, lowZ = 0, highX = 0, highZ = 0;

    RayWalk(const Vector3& o, const Vector3& d, float lowY, float highY) : origin(o), direction(d) {
        if (d.y == 0 || !(lowY <= highY))
            return;
        const float a = (lowY - o.y) / d.y, b = (highY - o.y) / d.y;
        const float from = std::max(0.0f, std::min(a, b)), to = std::max(a, b);
        if (!(to >= from) || !std::isfinite(to))
            return;
        const float x0 = o.x + d.x * from, x1 = o.x + d.x * to, z0 = o.z + d.z * from, z1 = o.z + d.z * to;
        const float margin =
            0.01f + 1e-4f * std::max({std::abs(x0), std::abs(x1), std::abs(z0), std::abs(z1)});
        lowX = std::min(x0, x1) - margin;
        highX = std::max(x0, x1) + margin;
        lowZ = std::min(z0, z1) - margin;
        highZ = std::max(z0, z1) + margin;
        bounded = std::isfinite(lowX) && std::isfinite(highX) && std::isfinite(lowZ) && std::isfinite(highZ);
    }
    bool MayEnter(const RayTreeNode& node) const {
        return !bounded || (node.boxMax.x >= lowX && node.boxMin.x <= highX && node.boxMax.z >= lowZ &&
                            node.boxMin.z <= highZ);
    }
};

// The walk ends at the first blocker, and never enters a node with no objects below it (its
// height range is empty), which could only add leaves without candidates.
template <class Blocks>
bool CRadiosity::RayTreeBlocks(const RayTreeNode& node, const RayWalk& ray, Blocks& blocks) {
    if (!RayIntersectsBox(ray.origin, ray.direction, node.boxMin, node.boxMax))
        return false;
    if (!node.hasChildren)
        return std::any_of(node.objects.begin(), node.objects.end(), blocks);
    for (const auto& child : node.children)
        if (child && child->boxMin.y <= child->boxMax.y && ray.MayEnter(*child) &&
            RayTreeBlocks(*child, ray, blocks))
            return true;
    return false;
}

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
    const RayWalk ray(point, direction, m_rayTreeRoot.boxMin.y, m_rayTreeRoot.boxMax.y);
    return m_rayTreeRoot.boxMin.y <= m_rayTreeRoot.boxMax.y && RayTreeBlocks(m_rayTreeRoot, ray, blocks);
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

// An object the leaves may take, with what they ask of it worked out once: the tree has 4096
// leaves, and each one going over every object and the eight corners of its box made the build
// grow with leaves times objects.
struct CRadiosity::RayTreeCandidate {
    CGrObjectBase* object;
    Vector3 position, boxMin, boxMax;
};

void CRadiosity::BuildRayTree() {
    FreeRayTree(m_rayTreeRoot);
    InitRayTreeNode(m_rayTreeRoot);
    m_rayTreeRoot.size = kRayTreeSize;
    m_rayTreeRoot.boxMin = {0, -32, 0};
    m_rayTreeRoot.boxMax = {128, 32, 128};
    m_rayTreeRoot.centre = (m_rayTreeRoot.boxMin + m_rayTreeRoot.boxMax) * 0.5f;
    std::vector<RayTreeCandidate> candidates;
    candidates.reserve(m_objects.size());
    for (CGrObjectBase* object : m_objects) {
        const Vector3 position = object->GetPosition();
        // Objects lying on the ground at height 0 (terrain, floors) shadow nothing above it.
        if (position.y == 0 && (object->GetType() == OBJECT_TRIANGLES || IsTerrainObject(object, false)))
            continue;
        candidates.push_back({object, position, object->GetWorldBoxMin(), object->GetWorldBoxMax()});
    }
    BuildRayTreeNode(m_rayTreeRoot, candidates);
}

void CRadiosity::InitRayTreeNode(RayTreeNode& node) {
    for (auto& child : node.children)
        child.reset();
    node.hasChildren = false;
    node.size = 0;
    node.boxMin = node.boxMax = node.centre = {};
}

// Every node's box spans the same height before it is narrowed, and a child's square lies inside
// its parent's: an object a leaf takes overlaps each node above it, so each node hands its
// children only the candidates that overlap it.
void CRadiosity::BuildRayTreeNode(RayTreeNode& node, const std::vector<RayTreeCandidate>& candidates) {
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
        std::vector<RayTreeCandidate> inside;
        for (int i = 0; i < 4; ++i) {
            node.children[i] = std::make_unique<RayTreeNode>();
            RayTreeNode& child = *node.children[i];
            InitRayTreeNode(child);
            child.size = node.size / 2;
            child.centre = centres[i];
            child.boxMax = {child.centre.x + h, child.centre.y + e, child.centre.z + h};
            child.boxMin = {child.centre.x - h, child.centre.y - e, child.centre.z - h};
            inside.clear();
            for (const RayTreeCandidate& candidate : candidates)
                if (CandidateInNode(candidate, child))
                    inside.push_back(candidate);
            BuildRayTreeNode(child, inside);
            lowY = std::min(lowY, child.boxMin.y);
            highY = std::max(highY, child.boxMax.y);
        }
    } else {
        node.hasChildren = false;
        for (const RayTreeCandidate& candidate : candidates) {
            node.objects.push_back(candidate.object);
            lowY = std::min(lowY, candidate.boxMin.y);
            highY = std::max(highY, candidate.boxMax.y);
        }
    }
    node.boxMin.y = lowY;
    node.boxMax.y = highY;
}

bool CRadiosity::CandidateInNode(const RayTreeCandidate& candidate, const RayTreeNode& node) const {
    if (!m_settings.TreeUsesBoxes) {
        const Vector3& p = candidate.position;
        return p.x >= node.boxMin.x && p.x <= node.boxMax.x && p.z >= node.boxMin.z && p.z <= node.boxMax.z;
    }
    const Vector3 &a = candidate.boxMin, &b = candidate.boxMax;
    return b.x > node.boxMin.x && b.y > node.boxMin.y && b.z > node.boxMin.z && a.x < node.boxMax.x &&
           a.y < node.boxMax.y && a.z < node.boxMax.z;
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
