#pragma once
// Number, material and plane helpers shared by the renderer and the scene objects.
#include "platform/gfx/types.h"
#include "platform/math/plane.h"
#include "platform/math/vector.h"

#include <cstdint>

namespace graphic {

// The one hand-built vertex layout of the engine (position, normal, one pair of texture
// coordinates): 32 bytes, vertex format 274.
struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(MeshVertex) == 32);
constexpr std::uint32_t kMeshVertexFvf = 0x112;

struct MeshFace {
    std::uint16_t index[3] = {0, 0, 0};
};
static_assert(sizeof(MeshFace) == 6);

// Result codes of the mesh and plane helpers.
constexpr int kMeshWrongFormat = 33;
constexpr int kMeshLockFailed = 34;
constexpr int kMeshUnlockFailed = 35;
constexpr int kLineMissesPlane = 36;
constexpr int kMeshCreateFailed = 37;

// The smallest power of two not below the value; 0 gives 0.
int NextPowerOfTwo(int value);
// Takes whole turns off an angle of more than one turn; the sign stays.
void WrapAngle(float& angle);

void InitMaterial(plat::gfx::Material& material, float r, float g, float b, float a);
// Tints diffuse, ambient and emissive channel by channel; specular and power of out stay.
const plat::gfx::Material& MultiplyMaterialColor(plat::gfx::Material& out, const plat::gfx::Material& in,
                                                 const plat::gfx::ColorValue& color);

// The point where the line p1-p2 meets the plane, with u and v carried along; 36 when the line
// is parallel to the plane (out untouched). The normal of out is not written.
int IntersectEdgeWithPlane(MeshVertex& out, const MeshVertex& p1, const MeshVertex& p2,
                           const plat::math::Plane& plane);
// Whether the segment s-e passes through the quad (corners in order) lying in the plane.
bool SegmentIntersectsQuad(const plat::math::Vector3& s, const plat::math::Vector3& e,
                           const plat::math::Vector3 corners[4], const plat::math::Plane& plane);

// Half-line against an axis-aligned box (candidate-plane test); an origin inside hits.
bool RayIntersectsBox(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                      const plat::math::Vector3& boxMin, const plat::math::Vector3& boxMax);
// Half the absolute sum of the components of (p1 - p0) x (p2 - p0).
float TriangleArea(const plat::math::Vector3& p0, const plat::math::Vector3& p1,
                   const plat::math::Vector3& p2);

} // namespace graphic
