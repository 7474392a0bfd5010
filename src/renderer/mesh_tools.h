#pragma once
// A small toolkit for meshes of the engine's hand-built vertex layout (MeshVertex, 16-bit
// indices): building, printing, merging and cutting by a plane. Results are the codes of
// geometry.h; nothing throws.
#include "platform/math/plane.h"
#include "platform/mesh/mesh.h"
#include "renderer/geometry.h"

#include <vector>

namespace graphic {

// A system-memory mesh of the vertices and faces, with normals computed afresh.
int BuildMesh(plat::mesh::Mesh** out, const std::vector<MeshVertex>& vertices,
              const std::vector<MeshFace>& faces);
// Prints the vertices, faces and subsets to the console.
void DumpMesh(plat::mesh::Mesh* mesh);
// One managed mesh holding every non-null input as the subset numbered by its array position.
int MergeMeshes(plat::mesh::Mesh** out, plat::mesh::Mesh* const* meshes, unsigned count);
// a gets the part on the plane's negative side (value 0 included), b the positive part. When
// one side is empty, the other result is the input itself (no reference added) and that side
// is null.
int SplitMeshByPlane(plat::mesh::Mesh** a, plat::mesh::Mesh** b, plat::mesh::Mesh* mesh,
                     const plat::math::Plane& plane);

} // namespace graphic
