#pragma once
// Geometry over meshes: smooth normals, bounding boxes, tangent frames and ray picking.
#include <cstdint>
#include <vector>

#include "platform/math/vector.h"
#include "platform/mesh/mesh.h"

namespace plat::mesh {

// Each vertex normal becomes the normalised sum of the normals of the faces around it, each
// weighted by the face's angle at that corner (so a finely cut side does not outweigh a coarse
// one). Without adjacency, faces meet at shared vertex indices; with adjacency, vertices that
// adjacent faces join across an edge are treated as one point and get one normal.
HResult ComputeNormals(Mesh* mesh, const uint32_t* adjacency);

HResult ComputeBoundingBox(const math::Vector3* firstPosition, uint32_t count, uint32_t stride,
                           math::Vector3* min, math::Vector3* max);

constexpr uint32_t TANGENT_CALCULATE_NORMALS = 0x200;
constexpr uint32_t TANGENT_GENERATE_IN_PLACE = 0x400;
// Leaves out an output when passed as its index.
constexpr uint32_t kNoTangentOutput = 0xFFFFFFFF;

// Tangents (along u) and binormals (along v) from texture coordinate set texCoordIndex, made
// orthogonal to the normal and normalised, written into the mesh's own elements of the given
// indices. Only in-place generation is offered: vertices are never split. With
// TANGENT_CALCULATE_NORMALS the normals are first recomputed as ComputeNormals does without
// adjacency. The thresholds of the full form are accepted and not used.
HResult ComputeTangentFrameEx(Mesh* mesh, uint32_t texCoordIndex, uint32_t tangentIndex,
                              uint32_t binormalIndex, uint32_t normalIndex, uint32_t options,
                              const uint32_t* adjacency, float partialEdgeThreshold,
                              float singularPointThreshold, float normalEdgeThreshold);

struct IntersectInfo {
    uint32_t FaceIndex = 0;
    float U = 0;
    float V = 0;
    float Dist = 0;
};

// Casts the ray origin + t * direction (t >= 0) at every face, from both sides. Answers the
// nearest hit (the hit point is V0 + U (V1 - V0) + V (V2 - V0); the distance is t, in units of
// the direction's length) and, when allHits is given, every hit in face order.
HResult Intersect(const Mesh* mesh, const math::Vector3& origin, const math::Vector3& direction, bool* hit,
                  uint32_t* faceIndex, float* u, float* v, float* distance,
                  std::vector<IntersectInfo>* allHits, uint32_t* hitCount);

} // namespace plat::mesh
