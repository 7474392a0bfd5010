#pragma once
// The vertex lighter does two jobs on the meshes of triangle objects and X-file objects. It
// gives every vertex a second pair of texture coordinates into the light ramp of the first
// lightmap light that reaches the object (LightObject), and it prepares meshes for lightmaps: no
// two faces share a vertex and each face gets planar coordinates spanning 0 to 1
// (PrepareLightmapMesh). Triangle objects keep the coordinates in their vertices, X-file frames
// in a second vertex stream of their own.
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

#include <string>
#include <vector>

namespace plat::gfx {
class VertexBuffer;
}
namespace plat::mesh {
class Mesh;
}

namespace graphic {

class CGrObjectBase;
class CGrObjectTriangles;
class CGrObjectXFile;
class CGrObjectXFileFrame;
class CLight;

// The unshared mesh could not be made or filled.
constexpr int kLightmapMeshFailed = 49;
// Preparing a lightmap mesh failed.
constexpr int kLightmapPrepareFailed = 61;
// Light-ramp coordinates failed.
constexpr int kLightRampFailed = 63;

// How strongly the light falls on a point with a unit normal, for its light ramp: directional
// lights by the angle alone, point and spot lights also by their attenuation (never above 1),
// spot lights by their cones. A light at the point itself gives 0.
float LightRampIntensity(const plat::gfx::Light& light, const plat::math::Vector3& point,
                         const plat::math::Vector3& normal);
// The ramp coordinates of an intensity: the middle column, from the top edge (no light) down to
// the middle (full light).
plat::math::Vector2 LightRampCoordinates(float intensity);
// A face's planar coordinates: its points projected along the largest axis of its normal and
// scaled to span 0 to 1 both ways (0 along a direction in which the face has no extent).
void FaceCoordinates(const plat::math::Vector3 points[3], plat::math::Vector2 coordinates[3]);

class CVertexLighter {
public:
    // 0, or 63 for no object, a kind it cannot light, or a failure.
    int LightObject(CGrObjectBase* object);
    // 0, or 61 for no object, a kind it cannot prepare, or a failure.
    int PrepareLightmapMesh(CGrObjectBase* object);
    // The unshared copy of the mesh with its face coordinates: in the vertices (40 bytes) when
    // there is no name, else in a new second stream (the old one released). A name ending in
    // "terrain" keeps the mesh; another one finds or stores the copy in the mesh cache under the
    // name + "/lm" (the name then becomes that). The out mesh carries a reference of its own.
    int BuildLightmapMesh(plat::mesh::Mesh* mesh, plat::gfx::VertexBuffer** secondStream,
                          plat::mesh::Mesh** out, std::string* name);

    // The steps for X-file objects: the whole tree in the 32-byte layout, then every frame in
    // order, each before its children; the first failure stops the walk (63, 61).
    int LightXFile(CGrObjectXFile* object);
    int LightFrame(CGrObjectXFileFrame* frame);
    int PrepareXFile(CGrObjectXFile* object);
    int PrepareFrame(CGrObjectXFileFrame* frame);

private:
    int LightTriangles(CGrObjectTriangles* object);
    int LightMesh(plat::mesh::Mesh* mesh, plat::gfx::VertexBuffer* secondStream, std::string& textureName,
                  const plat::math::Matrix& world);
    int PrepareTriangles(CGrObjectTriangles* object);

    // The lights that reach the object being lit; empty between calls.
    std::vector<CLight*> m_lights;
};

// The one lighter, made by the renderer.
extern CVertexLighter* g_vertexLighter;

} // namespace graphic
