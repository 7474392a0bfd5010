#pragma once
// A camera-facing figure made of named rectangular parts laid out in pixel units, each with its
// own texture and texture rectangle, stacked in the given order with a small depth step. The
// owner describes the whole figure again whenever it changes; parts that did not change are
// kept and only what changed is redone. Every part draws one cached grid plane with its own
// world and texture matrices.
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"
#include "platform/mesh/mesh.h"
#include "scene/camera_facing.h"
#include "scene/gr_object_base.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace graphic {

// No part's name begins with the prefix.
constexpr int kNoMatchingPart = 100;

class CGrObjectMultiBillBoard : public CGrObjectBase {
public:
    // A part as the owner describes it: x to the right and y downwards from the object's origin,
    // width and height, all in pixels; the texture and its rectangle.
    struct PartDescription {
        std::string name;
        std::int32_t x = 0, y = 0, width = 0, height = 0;
        std::string textureName;
        float leftU = 0, topV = 0, rightU = 1, bottomV = 1;
    };

    CGrObjectMultiBillBoard() = default;
    ~CGrObjectMultiBillBoard() override;
    CGrObjectMultiBillBoard(const CGrObjectMultiBillBoard&) = delete;
    CGrObjectMultiBillBoard& operator=(const CGrObjectMultiBillBoard&) = delete;

    int GetType() override { return OBJECT_MULTI_BILLBOARD; }
    void ReleaseResources() override;
    void Render(plat::gfx::Device* device) override;
    // The base's bounds, then every part's matrix.
    void UpdateBounds() override;
    void UpdateWorldMatrix() override;
    void FaceCamera(const plat::math::Vector3& eye, const plat::math::Vector3& lookAt) override;
    int GetFacingMode() override { return m_facing.mode; }
    void SetFacingMode(int mode) override { m_facing.mode = mode; }

    // Pixels per world unit along x and y, and the cells of the part grid plane: 0.
    int Init(plat::gfx::Device* device, int pixelsPerUnitX, int pixelsPerUnitY, int gridColumns,
             int gridRows);
    // Takes the figure's parts in drawing order: 0.
    int SetParts(const PartDescription* descriptions, int count);
    // The lower left and upper right corners in world space of the first part, in name order,
    // whose name begins with the prefix: 0, or 100 (corners not written).
    int GetPartCorners(const std::string& prefix, plat::math::Vector3& lowerLeft,
                       plat::math::Vector3& upperRight);
    // All part names, in name order.
    std::vector<std::string> GetPartNames() const;

    const std::string& GetGridName() const { return m_gridName; }
    const std::vector<std::string>& GetPartOrder() const { return m_partOrder; }
    const plat::math::Matrix* GetPartMatrix(const std::string& name) const;
    const plat::math::Matrix* GetPartTextureMatrix(const std::string& name) const;
    plat::gfx::Texture* GetPartTexture(const std::string& name) const;
    const CameraFacing& GetFacing() const { return m_facing; }

    // Used for every part.
    plat::gfx::Material m_material{};

private:
    struct PartRecord {
        plat::mesh::Mesh* mesh = nullptr; // one reference through the mesh cache
        plat::math::Matrix partMatrix;
        std::string textureName;
        plat::gfx::Texture* texture = nullptr;
        plat::math::Matrix textureMatrix;
    };

    plat::math::Matrix PartMatrix(const PartDescription& d, int index) const;
    static plat::math::Matrix PartTextureMatrix(const PartDescription& d);
    // The shared grid plane with one more reference, or null when it cannot be made.
    plat::mesh::Mesh* AcquireGrid();
    // A new part for the description at the index; false when its grid cannot be made.
    bool MakePart(const PartDescription& d, int index, PartRecord& part);
    void FreePart(PartRecord& part);

    CameraFacing m_facing;
    std::int32_t m_pixelsPerUnitX = 1, m_pixelsPerUnitY = 1;
    std::int32_t m_gridColumns = 1, m_gridRows = 1;
    std::string m_gridName;
    std::vector<std::string> m_partOrder;
    std::map<std::string, PartDescription> m_descriptions;
    std::map<std::string, PartRecord> m_parts;
};

} // namespace graphic
