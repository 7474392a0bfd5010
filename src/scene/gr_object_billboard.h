#pragma once
// A flat rectangle that turns towards the camera: a triangle mesh on a grid plane of columns x
// rows cells that every billboard of the same grid shares through the mesh cache, sized by its
// scale. Drawing, texturing, texture rectangles, colour and picking are the triangle mesh's.
#include "scene/camera_facing.h"
#include "scene/gr_object_triangles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graphic {

// A plane of 1 x 1 units cut into columns x rows cells: x from -0.5 to 0.5, y from 0 to 1
// (centred: -0.5 to 0.5), z 0. Vertex j (columns + 1) + i of row j (from the bottom) and column
// i has the texture coordinates (i / columns, vAtBottom - j / rows); each cell, row by row from
// the bottom and left to right, gives the faces (TL, BR, BL) and (TR, BR, TL). False when the
// grid is empty or has more vertices than 16-bit indices reach.
bool BuildGridPlane(unsigned columns, unsigned rows, bool centred, float vAtBottom,
                    std::vector<MeshVertex>& vertices, std::vector<std::uint16_t>& indices);

class CGrObjectBillBoard : public CGrObjectTriangles {
public:
    CGrObjectBillBoard() = default;
    // Gives the cached grid plane back by its name.
    ~CGrObjectBillBoard() override;

    int GetType() override { return OBJECT_BILLBOARD; }
    // Builds or borrows the grid plane, takes the texture into slot 1 and sets the scale to
    // (size x, size y, 1): 0, or 9 when the plane cannot be made.
    int Init(plat::gfx::Device* device, float sizeX, float sizeY, const std::string& textureName,
             std::uint16_t columns, std::uint16_t rows, bool centred);
    void FaceCamera(const plat::math::Vector3& eye, const plat::math::Vector3& lookAt) override;
    int GetFacingMode() override { return m_facing.mode; }
    void SetFacingMode(int mode) override { m_facing.mode = mode; }
    void UpdateWorldMatrix() override;

    const std::string& GetMeshName() const { return m_meshName; }
    const CameraFacing& GetFacing() const { return m_facing; }

private:
    CameraFacing m_facing;
    // The grid plane's name in the mesh cache; empty while the billboard owns no cache reference.
    std::string m_meshName;
};

} // namespace graphic
