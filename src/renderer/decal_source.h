#pragma once
// What decals cut their geometry from: the terrain surface of a block of cells of one level.
// The terrain implements it.
#include <cstdint>

namespace graphic {

class CDecalSource {
public:
    virtual ~CDecalSource() = default;
    // New arrays of 32-byte vertices (positions relative to the corner (x0, z0), texture
    // coordinates 0..1 across the patch, the first along z) and of 16-bit indices, 3 per
    // triangle; the arrays become the caller's. Coordinates outside the grid throw.
    virtual void GetGeometry(int level, int x0, int z0, int x1, int z1, float*& vertices,
                             std::uint16_t*& indices, int& vertexCount, int& triangleCount) = 0;
    // Cells along x, number of levels, cells along z.
    virtual void GetGridSize(float& x, float& levels, float& z) = 0;
};

} // namespace graphic
