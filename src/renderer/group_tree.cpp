/*
 * Files static objects by position into a grid of cell groups made on demand, and draws the grid
 * cell by cell. GetCellIndex maps a position to a cell for both AddObject and RemoveObject, so an
 * object must be removed while its position still falls in the cell it was added to. RenderGroup
 * skips whole cells that are out of view, then lets the instancing manager draw its batches.
 */
#include "renderer/group_tree.h"

#include "renderer/graphic.h"
#include "renderer/instancing.h"

#include <cmath>

namespace graphic {

using plat::math::Vector3;

// One slot is added for the outside group, so a 4 x 2 x 3 grid has 25. The count is kept in 16
// bits, so nx * ny * nz must stay below 65535, and no dimension may be zero because each is a
// divisor.
CGroupTree::CGroupTree(const Vector3& boxMin, const Vector3& boxMax, std::uint16_t nx, std::uint16_t ny,
                       std::uint16_t nz)
    : m_treeMin(boxMin), m_treeMax(boxMax), m_nx(nx), m_ny(ny), m_nz(nz),
      m_cellCount(static_cast<std::uint16_t>(nx * ny * nz + 1)), m_cellSize{(boxMax.x - boxMin.x) / nx,
                                                                            (boxMax.y - boxMin.y) / ny,
                                                                            (boxMax.z - boxMin.z) / nz},
      m_cells(m_cellCount, nullptr) {}

CGroupTree::~CGroupTree() {
    for (CGroupBase*& cell : m_cells) {
        delete cell;
        cell = nullptr;
    }
}

std::uint16_t CGroupTree::GetCellIndex(const Vector3& p) const {
    // The box is half-open: a point on a minimum face is inside, one on a maximum face is outside.
    // A NaN coordinate fails the comparisons and also gives 0.
    if (!(m_treeMin.x <= p.x && p.x < m_treeMax.x && m_treeMin.y <= p.y && p.y < m_treeMax.y &&
          m_treeMin.z <= p.z && p.z < m_treeMax.z))
        return 0;
    const auto ix = static_cast<unsigned>(std::floor((p.x - m_treeMin.x) / m_cellSize.x));
    const auto iy = static_cast<unsigned>(std::floor((p.y - m_treeMin.y) / m_cellSize.y));
    const auto iz = static_cast<unsigned>(std::floor((p.z - m_treeMin.z) / m_cellSize.z));
    // Rounding at the far edge of a cell must not run past the grid.
    const unsigned x = ix < m_nx ? ix : m_nx - 1u, y = iy < m_ny ? iy : m_ny - 1u,
                   z = iz < m_nz ? iz : m_nz - 1u;
    // z runs fastest, and the final 1 skips the outside group. With ny = 2 and nz = 3, cell (1, 1,
    // 2) gives (1 * 2 + 1) * 3 + 2 + 1 = 12.
    return static_cast<std::uint16_t>((x * m_ny + y) * m_nz + z + 1);
}

int CGroupTree::AddObject(CGroupableObject* object, CGroupableObject* after, CGroupableObject* before) {
    if (!object)
        return CGroupBase::AddObject(object, after, before);
    const Vector3 p = object->GetPosition();
    const std::uint16_t i = GetCellIndex(p);
    if (!m_cells[i]) {
        auto* cell = new CGroupBase();
        if (i != 0) {
            const Vector3 d = p - m_treeMin;
            const Vector3 lo{m_treeMin.x + std::floor(d.x / m_cellSize.x) * m_cellSize.x,
                             m_treeMin.y + std::floor(d.y / m_cellSize.y) * m_cellSize.y,
                             m_treeMin.z + std::floor(d.z / m_cellSize.z) * m_cellSize.z};
            cell->SetCellBox(lo, lo + m_cellSize);
            cell->m_boxMin = lo;
            cell->m_boxMax = lo + m_cellSize;
        }
        cell->SetParent(this);
        m_cells[i] = cell;
    }
    return m_cells[i]->AddObject(object, after, before);
}

int CGroupTree::RemoveObject(CGroupableObject* object) {
    if (!object)
        return kGroupNotMember;
    CGroupBase* cell = m_cells[GetCellIndex(object->GetPosition())];
    if (!cell)
        return kGroupNotMember;
    return cell->RemoveObject(object);
}

void CGroupTree::RenderGroup(plat::gfx::Device* device, bool refreshVisibility, const Vector3& eye,
                             const Vector3& target, bool forceSort) {
    const Frustum* frustum = g_graphic ? &g_graphic->GetFrustum() : nullptr;
    for (CGroupBase* cell : m_cells) {
        if (!cell)
            continue;
        // A cell flagged as changed is tested again even when the caller asks for no refresh;
        // otherwise its last result stands.
        if (refreshVisibility || cell->m_changed)
            cell->UpdateVisibility(frustum);
        if (cell->m_shown && cell->m_inView)
            cell->RenderGroup(device, refreshVisibility, eye, target, forceSort);
    }
    // Comes last, so that instances marked visible while the cells render are part of these
    // batches.
    if (g_instancingManager)
        g_instancingManager->RenderBatches();
}

} // namespace graphic
