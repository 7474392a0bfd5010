#pragma once
// The opaque static scene: a grid of cell groups over a box, plus an outside group (index 0) for
// positions beyond it. Whole cells are culled by one box test; the instanced batches follow.
#include "renderer/render_group.h"

#include <cstdint>
#include <vector>

namespace graphic {

class CGroupTree : public CGroupBase {
public:
    CGroupTree(const plat::math::Vector3& boxMin, const plat::math::Vector3& boxMax, std::uint16_t nx,
               std::uint16_t ny, std::uint16_t nz);
    ~CGroupTree() override;

    int GetType() override { return TYPE_GROUP_TREE; }
    void RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const plat::math::Vector3& eye,
                     const plat::math::Vector3& target, bool forceSort) override;
    int AddObject(CGroupableObject* object, CGroupableObject* after, CGroupableObject* before) override;
    int RemoveObject(CGroupableObject* object) override;

    std::uint16_t GetCellIndex(const plat::math::Vector3& point) const;
    std::uint16_t GetCellCount() const { return m_cellCount; }
    // The cell group at an index, null while nothing was filed there.
    CGroupBase* GetCell(std::uint16_t index) const { return index < m_cellCount ? m_cells[index] : nullptr; }
    const plat::math::Vector3& GetCellSize() const { return m_cellSize; }

private:
    plat::math::Vector3 m_treeMin, m_treeMax;
    std::uint16_t m_nx, m_ny, m_nz;
    std::uint16_t m_cellCount;
    plat::math::Vector3 m_cellSize;
    std::vector<CGroupBase*> m_cells;
};

} // namespace graphic
