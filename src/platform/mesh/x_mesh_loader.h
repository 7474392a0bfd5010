#pragma once
// Builds a mesh from a Mesh data object of an X file: n-gon faces become triangle fans, a vertex
// that meets different normals on different faces is split into one vertex per normal (the
// originals keep their indices; the copies follow them), texture coordinates and vertex colours
// go with the vertex, and each triangle takes the material of its face.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mesh/material.h"
#include "platform/mesh/mesh.h"
#include "platform/mesh/x_file.h"

namespace plat::mesh {

// The layout is position, then a normal when the file gives normals, a diffuse colour when it
// gives vertex colours (white where a vertex has none), and one set of texture coordinates when
// it gives them. Adjacency (3 entries per triangle) joins triangles across edges between the same
// file vertices. A mesh without a material list has no materials and attribute 0 on every face.
// Malformed data answers kResultInvalidData, with the reason in *error when given.
// The mesh is made for the device (null: a mesh without device buffers).
HResult LoadMeshFromXof(const XFileData& data, uint32_t options, gfx::Device* device, Mesh** mesh,
                        std::vector<uint32_t>* adjacency, std::vector<ExtendedMaterial>* materials,
                        std::string* error = nullptr);
inline HResult LoadMeshFromXof(const XFileData& data, uint32_t options, Mesh** mesh,
                               std::vector<uint32_t>* adjacency, std::vector<ExtendedMaterial>* materials,
                               std::string* error = nullptr) {
    return LoadMeshFromXof(data, options, nullptr, mesh, adjacency, materials, error);
}

} // namespace plat::mesh
