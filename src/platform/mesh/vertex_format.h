#pragma once
// Vertex layouts: flexible vertex format codes and vertex declarations, with the platform's
// numbering (these numbers appear in cache names and data files).
#include <cstdint>
#include <span>
#include <vector>

namespace plat::mesh {

constexpr uint32_t FVF_XYZ = 0x002;
constexpr uint32_t FVF_XYZRHW = 0x004;
constexpr uint32_t FVF_XYZB1 = 0x006;
constexpr uint32_t FVF_XYZB5 = 0x00E;
constexpr uint32_t FVF_XYZW = 0x4002;
constexpr uint32_t FVF_POSITION_MASK = 0x400E;
constexpr uint32_t FVF_NORMAL = 0x010;
constexpr uint32_t FVF_PSIZE = 0x020;
constexpr uint32_t FVF_DIFFUSE = 0x040;
constexpr uint32_t FVF_SPECULAR = 0x080;
constexpr uint32_t FVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t FVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t FVF_TEX1 = 0x100;
constexpr uint32_t FVF_TEX2 = 0x200;
constexpr uint32_t FVF_LASTBETA_UBYTE4 = 0x1000;
constexpr uint32_t FVF_LASTBETA_D3DCOLOR = 0x8000;
// Texture coordinate set i with 1, 3 or 4 components (2 is the default, code 0).
constexpr uint32_t FvfTexCoordSize1(int i) {
    return 3u << (i * 2 + 16);
}
constexpr uint32_t FvfTexCoordSize3(int i) {
    return 1u << (i * 2 + 16);
}
constexpr uint32_t FvfTexCoordSize4(int i) {
    return 2u << (i * 2 + 16);
}

enum DeclType : uint8_t {
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UBYTE4 = 5,
    DECLTYPE_SHORT2 = 6,
    DECLTYPE_SHORT4 = 7,
    DECLTYPE_UBYTE4N = 8,
    DECLTYPE_SHORT2N = 9,
    DECLTYPE_SHORT4N = 10,
    DECLTYPE_USHORT2N = 11,
    DECLTYPE_USHORT4N = 12,
    DECLTYPE_UDEC3 = 13,
    DECLTYPE_DEC3N = 14,
    DECLTYPE_FLOAT16_2 = 15,
    DECLTYPE_FLOAT16_4 = 16,
    DECLTYPE_UNUSED = 17,
};

enum DeclMethod : uint8_t { DECLMETHOD_DEFAULT = 0 };

enum DeclUsage : uint8_t {
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    DECLUSAGE_TESSFACTOR = 8,
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
    DECLUSAGE_DEPTH = 12,
    DECLUSAGE_SAMPLE = 13,
};

struct VertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = DECLTYPE_UNUSED;
    uint8_t method = DECLMETHOD_DEFAULT;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
    bool operator==(const VertexElement&) const = default;
};

// The element that ends a declaration array.
constexpr VertexElement DeclEnd() {
    return VertexElement{0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0};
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
