#pragma once
// Makes visibility rectangles: around the whole grid, for the fields of the terrain and for the
// cells of an object's collision map; and the rules by which the rays cast through a model's
// mesh become rectangles.
#include "platform/math/vector.h"

#include <memory>
#include <vector>

namespace abstractModel {

class CAbstractObject;
class CModel;

// value - r, plus step when r > step / 2, with r = fmod(value, step): an exact half rounds
// down, and a negative value moves towards zero.
float SnapToStep(float value, float step);

// The first cell that a box starting at the world coordinate reaches: the cell of the
// coordinate (0 below 0), or the next one when the box only grazes it.
int FirstCellOfRange(float minimum);
// The last cell that a box ending at the coordinate reaches (-1 when none), at most size - 1.
int LastCellOfRange(float maximum, int size);
// Tidies the hits of a ray through a mesh into entry and exit pairs. Only an odd count is
// touched: the second of the first two equal neighbours goes; then, when the count is still
// odd, a single hit goes, or else the second one.
void TidyHits(std::vector<plat::math::Vector3>& hits);

// What the rect builder reads of a model's meshes: the two corners of its box in world units,
// brought up to date, and the points where a ray meets its meshes, nearest first.
class CSolidMesh {
public:
    virtual ~CSolidMesh() = default;
    virtual void GetWorldBoxCorners(plat::math::Vector3& first, plat::math::Vector3& second) = 0;
    virtual std::vector<plat::math::Vector3> Intersect(const plat::math::Vector3& origin,
                                                       const plat::math::Vector3& direction) = 0;
};

class CRectBuilder {
public:
    explicit CRectBuilder(CModel* grid);

    // The grid while it exists, else null.
    CModel* GetModel() const { return m_lifetime.expired() ? nullptr : m_grid; }

    // Closes the grid on all six sides: floors under level 0, ceilings over the level below
    // `level` (over the top level when it is 0), walls at the four outer sides.
    void AddGridBoundaryRects(int level);
    // The rectangles of one terrain field: corners in world units in the order (low x, low z),
    // (low x, high z), (high x, low z), (high x, high z); lowest and highest world heights of
    // its surface.
    void AddTerrainFieldRects(int x, int level, int z, CAbstractObject* owner,
                              const plat::math::Vector3 corners[4], float lowest, float highest);
    // A full floor for a cell of the owner's collision map, when the owner stands on that field.
    void AddCollisionCellRect(int x, int level, int z, CAbstractObject* owner, bool counts);
    // Fills the solid spans of the mesh with small walls, samplesPerCell per cell along each
    // axis: rays along +x and +z through the cells of its box, in the fields the owner stands on.
    void BuildRectsFromMesh(CSolidMesh& mesh, int samplesPerCell, CAbstractObject* owner, bool counts);

private:
    CModel* m_grid;
    std::weak_ptr<const void> m_lifetime;
};

} // namespace abstractModel
