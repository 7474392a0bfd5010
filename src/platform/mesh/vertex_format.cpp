#include "platform/mesh/vertex_format.h"

namespace plat::mesh {

uint32_t DeclTypeSize(uint8_t type) {
    static const uint8_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof sizes ? sizes[type] : 0;
}

namespace {
uint8_t TexCoordType(uint32_t fvf, int set) {
    switch ((fvf >> (set * 2 + 16)) & 3) {
    case 0:
        return DECLTYPE_FLOAT2;
    case 1:
        return DECLTYPE_FLOAT3;
    case 2:
        return DECLTYPE_FLOAT4;
    default:
        return DECLTYPE_FLOAT1;
    }
}
} // namespace

bool DeclaratorFromFVF(uint32_t fvf, std::vector<VertexElement>& out) {
    out.clear();
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
        out.push_back(VertexElement{0, offset, type, DECLMETHOD_DEFAULT, usage, index});
        offset = static_cast<uint16_t>(offset + DeclTypeSize(type));
    };
    uint32_t texCount = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    if (texCount > 8)
        return false;
    uint32_t known = FVF_POSITION_MASK | FVF_NORMAL | FVF_PSIZE | FVF_DIFFUSE | FVF_SPECULAR |
                     FVF_TEXCOUNT_MASK | FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR;
    for (uint32_t i = 0; i < texCount; ++i)
        known |= 3u << (i * 2 + 16);
    if (fvf & ~known)
        return false;
    uint32_t position = fvf & FVF_POSITION_MASK;
    if (position == FVF_XYZ) {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
    } else if (position == FVF_XYZW) {
        add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0);
    } else if (position == FVF_XYZRHW) {
        add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0);
    } else if (position >= FVF_XYZB1 && position <= FVF_XYZB5 && !(position & 0x4000)) {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
        int betas = static_cast<int>((position - FVF_XYZB1) / 2 + 1);
        bool lastIsIndices = fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR);
        int weights = lastIsIndices ? betas - 1 : betas;
        if (weights > 0)
            add(static_cast<uint8_t>(DECLTYPE_FLOAT1 + weights - 1), DECLUSAGE_BLENDWEIGHT, 0);
        if (lastIsIndices)
            add(fvf & FVF_LASTBETA_UBYTE4 ? DECLTYPE_UBYTE4 : DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES, 0);
    } else if (position != 0) {
        return false;
    }
    if (fvf & FVF_NORMAL)
        add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0);
    if (fvf & FVF_PSIZE)
        add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0);
    if (fvf & FVF_DIFFUSE)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0);
    if (fvf & FVF_SPECULAR)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1);
    for (uint32_t i = 0; i < texCount; ++i)
        add(TexCoordType(fvf, static_cast<int>(i)), DECLUSAGE_TEXCOORD, static_cast<uint8_t>(i));
    return true;
}

uint32_t GetFVFVertexSize(uint32_t fvf) {
    std::vector<VertexElement> elements;
    if (!DeclaratorFromFVF(fvf, elements))
        return 0;
    uint32_t size = 0;
    for (const auto& e : elements)
        size += DeclTypeSize(e.type);
    return size;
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
        default:
            break;
        }
        ++sets;
        ++i;
    }
    fvf |= sets << FVF_TEXCOUNT_SHIFT;
    if (i != given.size())
        return 0;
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
        if (e.stream == stream && e.offset + DeclTypeSize(e.type) > size)
            size = e.offset + DeclTypeSize(e.type);
    }
    return size;
}

} // namespace plat::mesh
