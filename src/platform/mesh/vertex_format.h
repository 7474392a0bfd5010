#pragma once
// Vertex layouts of meshes: sizes, and the conversions between format codes and declarations.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/resources.h"
#include "platform/gfx/types.h"

namespace plat::mesh {

// The device's numbering is the one the files and caches carry.
using gfx::VertexElement;
using enum gfx::Fvf;
using enum gfx::DeclType;
using enum gfx::DeclMethod;
using enum gfx::DeclUsage;
using gfx::FvfTexCoordSize1;
using gfx::FvfTexCoordSize3;
using gfx::FvfTexCoordSize4;

// The element that ends a declaration array.
constexpr VertexElement DeclEnd() {
    return gfx::kDeclEnd;
}

// Bytes of one element of the type; 0 for an unknown type.
uint32_t DeclTypeSize(uint8_t type);
// Bytes per vertex of the format; 0 for a code that describes no valid layout.
uint32_t GetFVFVertexSize(uint32_t fvf);
// The declaration of a format code, without the end marker; false for an invalid code.
bool DeclaratorFromFVF(uint32_t fvf, std::vector<VertexElement>& out);
// The format code of a declaration (up to an end marker, if any), or 0 when no code describes it.
uint32_t FVFFromDeclarator(std::span<const VertexElement> declaration);
// Bytes per vertex of one stream of a declaration.
uint32_t GetDeclVertexSize(std::span<const VertexElement> declaration, uint32_t stream);

} // namespace plat::mesh
