#pragma once
// Writes a mesh as an X file holding one top-level Mesh object with its normals, texture
// coordinates, vertex colours and material list, in text or binary form. The file declares no
// templates: it uses the standard ones only.
#include <cstdint>
#include <string>

#include "platform/mesh/material.h"
#include "platform/mesh/mesh.h"

namespace plat::mesh {

constexpr uint32_t XFILE_FORMAT_BINARY = 0;
constexpr uint32_t XFILE_FORMAT_TEXT = 1;

// Every face attribute must name one of the materials (or there are no materials at all).
HResult SaveMeshToXMemory(const Mesh* mesh, const ExtendedMaterial* materials, uint32_t materialCount,
                          uint32_t format, std::string* out);
// The adjacency is accepted for the caller's convenience and not needed. The path is a disk path.
HResult SaveMeshToX(const std::string& path, const Mesh* mesh, const uint32_t* adjacency,
                    const ExtendedMaterial* materials, uint32_t materialCount, uint32_t format);

} // namespace plat::mesh
