/*
 * Converts vertex layouts between packed format codes and element lists, and measures them. Codes
 * are checked for unknown or contradictory bits before the gfx layer expands them, so a bad code
 * yields no layout. The way back guesses a code from the elements in their order and then expands
 * it again; the guess counts only if the result equals the input.
 */
#include "platform/mesh/vertex_format.h"

namespace plat::mesh {

// The table is indexed by the type's number, so its order must follow DeclType.
uint32_t DeclTypeSize(uint8_t type) {
    static const uint8_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof sizes ? sizes[type] : 0;
}

bool DeclaratorFromFVF(uint32_t fvf, std::vector<VertexElement>& out) {
    out.clear();
    uint32_t texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return false;
    uint32_t known = FVF_POSITION_MASK | FVF_NORMAL | FVF_PSIZE | FVF_DIFFUSE | FVF_SPECULAR |
                     FVF_TEXCOUNT_MASK | FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR;
    // Each set owns two size bits from bit 16 up. With 2 sets bits 16 to 19 are allowed; size bits
    // of a set that is not counted make the code invalid.
    for (uint32_t i = 0; i < texCount; ++i)
        known |= 3u << (i * 2 + 16);
    if (fvf & ~known)
        return false;
    uint32_t position = fvf & FVF_POSITION_MASK;
    bool blended = position >= FVF_XYZB1 && position <= FVF_XYZB5 && !(position & 0x4000);
    if (position != 0 && position != FVF_XYZ && position != FVF_XYZW && position != FVF_XYZRHW && !blended)
        return false;
    // The last-beta flags describe the last blend weight, so they need one.
    if (!blended && (fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)))
        return false;
    out = gfx::DeclarationFromFvf(fvf);
    return true;
}

uint32_t GetFVFVertexSize(uint32_t fvf) {
    std::vector<VertexElement> elements;
    return DeclaratorFromFVF(fvf, elements) ? gfx::FvfVertexSize(fvf) : 0;
}

uint32_t FVFFromDeclarator(std::span<const VertexElement> declaration) {
    std::vector<VertexElement> given;
    for (const auto& e : declaration) {
        if (e == DeclEnd() || e.stream == 0xFF)
            break;
        given.push_back(e);
    }
    if (given.empty())
        return 0;
    // Build the code from the elements in order, then check that the code gives them back.
    uint32_t fvf = 0;
    size_t i = 0;
    auto at = [&](uint8_t usage, uint8_t index) {
        return i < given.size() && given[i].usage == usage && given[i].usageIndex == index;
    };
    if (at(DECLUSAGE_POSITION, 0)) {
        fvf |= given[i].type == DECLTYPE_FLOAT4 ? FVF_XYZW : FVF_XYZ;
        ++i;
        int betas = 0;
        if (at(DECLUSAGE_BLENDWEIGHT, 0) && given[i].type <= DECLTYPE_FLOAT4) {
            betas = given[i].type - DECLTYPE_FLOAT1 + 1;
            ++i;
        }
        if (at(DECLUSAGE_BLENDINDICES, 0)) {
            fvf |= given[i].type == DECLTYPE_UBYTE4 ? FVF_LASTBETA_UBYTE4 : FVF_LASTBETA_D3DCOLOR;
            ++betas;
            ++i;
        }
        // Indices count as one more beta, and the blend codes lie two apart: three weights plus
        // indices give 4, so FVF_XYZB1 + 6.
        if (betas > 0 && (fvf & FVF_POSITION_MASK) == FVF_XYZ)
            fvf = (FVF_XYZB1 + static_cast<uint32_t>(betas - 1) * 2) | (fvf & ~FVF_POSITION_MASK);
    } else if (at(DECLUSAGE_POSITIONT, 0)) {
        fvf |= FVF_XYZRHW;
        ++i;
    }
    if (at(DECLUSAGE_NORMAL, 0))
        fvf |= FVF_NORMAL, ++i;
    if (at(DECLUSAGE_PSIZE, 0))
        fvf |= FVF_PSIZE, ++i;
    if (at(DECLUSAGE_COLOR, 0))
        fvf |= FVF_DIFFUSE, ++i;
    if (at(DECLUSAGE_COLOR, 1))
        fvf |= FVF_SPECULAR, ++i;
    uint32_t sets = 0;
    while (i < given.size() && at(DECLUSAGE_TEXCOORD, static_cast<uint8_t>(sets)) && sets < 8) {
        switch (given[i].type) {
        case DECLTYPE_FLOAT1:
            fvf |= FvfTexCoordSize1(static_cast<int>(sets));
            break;
        case DECLTYPE_FLOAT3:
            fvf |= FvfTexCoordSize3(static_cast<int>(sets));
            break;
        case DECLTYPE_FLOAT4:
            fvf |= FvfTexCoordSize4(static_cast<int>(sets));
            break;
        // Two floats need no bits. Other types also pass here and are left to the comparison at
        // the end.
        default:
            break;
        }
        ++sets;
        ++i;
    }
    fvf |= sets << FVF_TEXCOUNT_SHIFT;
    if (i != given.size())
        return 0;
    // Only usage, index and type steered the build, so this comparison is what rejects offsets or
    // streams the code cannot express.
    std::vector<VertexElement> back;
    if (!DeclaratorFromFVF(fvf, back) || back != given)
        return 0;
    return fvf;
}

uint32_t GetDeclVertexSize(std::span<const VertexElement> declaration, uint32_t stream) {
    uint32_t size = 0;
    for (const auto& e : declaration) {
        if (e.stream == 0xFF)
            break;
        // The furthest end counts, not the sum: 12 bytes at offset 0 and 8 at offset 16 make 24,
        // gap included.
        if (e.stream == stream && e.offset + DeclTypeSize(e.type) > size)
            size = e.offset + DeclTypeSize(e.type);
    }
    return size;
}

} // namespace plat::mesh
