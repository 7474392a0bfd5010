#pragma once
// The sight engine of the grid. A vision pass marks, in one of the two watcher sets of every
// field, the fields that a watcher sees in its sector on every level; the ray test reads
// precomputed offsets and the openness of the fields' rectangles. The same engine traces lines
// of sight and fire through the rectangles and flies throws along their arcs.
#include "core/core.h"
#include "platform/math/vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace abstractModel {

class CAbstractObject;
class CField;
class CModel;
class CThrowInterpolator;
struct CVisibilityRect;

// Positions for traces and throws: grid coordinates (x, level, z) in the vector's x, y and z.
using GridPoint = plat::math::Vector3;

// The angle of the offset (a, b) from +x towards +z, in (0, 2 pi]; a point on the +x axis
// gives 2 pi.
float DirectionAngle(float a, float b);

// Where and by what a trace was stopped. The rectangle stays its container's: copy it at once.
struct TraceHit {
    CField* field;
    const CVisibilityRect* rect;
    GridPoint point;
};

class CVisibilityExplorer : public COurObject {
public:
    // The reach of the ray table: radius and levels of a vision pass, and the watcher numbers.
    static constexpr int kMaxRadius = 32;
    static constexpr int kMaxLevels = 32;
    static constexpr int kWatcherCount = 64;

    // Empties the watcher sets of every field of the grid.
    explicit CVisibilityExplorer(CModel* grid);
    ~CVisibilityExplorer() override;
    CVisibilityExplorer(const CVisibilityExplorer&) = delete;
    CVisibilityExplorer& operator=(const CVisibilityExplorer&) = delete;

    // The grid while it exists, else null.
    CModel* GetModel() const { return m_lifetime.expired() ? nullptr : grid; }

    // Vision of a watcher standing on the field, facing the compass direction, within the
    // radius and the half-angle (a full circle from about 2 pi on). Works on shootTo when
    // `targets`, else on seenBy: the watcher's bit is cleared in the square of the radius, then
    // set in every seen field, which are returned in level, x, z order. The caller has checked
    // the field, the radius (at most 32), the watcher (0 to 63) and the grid's levels (at most 32).
    std::vector<CField*> CheckVision(int x, int level, int z, int direction, int radius, float halfAngle,
                                     float unused, int watcher, bool targets);
    // Clears the watcher's bit in the fields of the square of the radius, on every level.
    void ClearVision(int x, int level, int z, int radius, int watcher, bool targets);
    bool IsSeenBy(int x, int level, int z, int watcher) const;
    bool IsShootTo(int x, int level, int z, int watcher) const;
    std::vector<int> GetWatcherIds(int x, int level, int z) const;
    std::vector<int> GetTargetIds(int x, int level, int z) const;

    // Whether the offset from the watcher lies in the sector of the current pass.
    bool IsInSector(float a, float b) const;
    // Whether the low corner of the cell is visible from the centre of the watcher's cell
    // through boundaries that the current pass found open.
    bool IsRayOpen(int level, int x, int z) const;

    // Walks the ray from `start` in the direction of `through` (past it) cell by cell until the
    // rectangles on the way have used up its transparency or it leaves the grid. With the
    // sight flag, rectangles that block sight count, else those that block the other traces;
    // the ignored owner's never do. Nothing when the points are equal or the start lies
    // outside the grid.
    std::optional<TraceHit> TraceLine(const GridPoint& start, const GridPoint& through, bool sightFlag,
                                      const CAbstractObject* ignoredOwner) const;

    // Whether the flight from `from` is first stopped inside the field of `to`. A flight that
    // leaves the grid, or flies past 200 seconds, unstopped is no hit.
    bool CheckThrowPath(const GridPoint& from, const GridPoint& to, const GridPoint& direction, float speed,
                        const CAbstractObject* ignoredOwner) const;
    // Looks for a launch that reaches the field of `to` at a speed of at most `maxSpeed`;
    // leaves the direction and speed of the last attempt in the outputs either way.
    bool CheckThrow(const GridPoint& from, const GridPoint& to, GridPoint& outDirection, float& outSpeed,
                    float maxSpeed, const CAbstractObject* ignoredOwner) const;
    // Samples the flight until it is stopped, falls below level 0 or passes 200 seconds. The
    // speed must be a positive number.
    std::unique_ptr<CThrowInterpolator> BuildThrowInterpolator(const GridPoint& from,
                                                               const GridPoint& direction, float speed,
                                                               const CAbstractObject* ignoredOwner) const;

private:
    static constexpr int kTableSize = kMaxRadius + 1;

    // The offsets along a minor axis of delta e at the steps of a major axis of delta `major`:
    // a row T[.][j][k] of the table (stored with the step index innermost) and the sign for
    // negative minor deltas. Step t reads entry t going up the major axis, 1 - t going down.
    struct OffsetRow {
        const std::int32_t* values;
        int sign;
        int At(std::size_t i) const { return sign * values[i]; }
    };
    OffsetRow Offsets(int e, int major) const;
    std::size_t Cell(int x, int level, int z) const {
        return static_cast<std::size_t>(level) * m_levelStride + static_cast<std::size_t>(x) * m_zStride +
               static_cast<std::size_t>(z);
    }
    bool Allows(int x, int level, int z, std::int32_t bit) const {
        return (m_work[Cell(x, level, z)] & bit) != 0;
    }
    bool Inside(const GridPoint& p) const;

    CModel* grid;
    std::weak_ptr<const void> m_lifetime;
    int viewerX = 0;
    int viewerLevel = 0;
    int viewerZ = 0;
    float sectorStart = 0.0f;
    float sectorEnd = 0.0f;
    std::vector<std::int32_t> m_rayTable;
    std::array<std::int32_t, kTableSize> m_circle{};
    std::vector<std::int32_t> m_work;
    std::size_t m_zStride;
    std::size_t m_levelStride;
};

} // namespace abstractModel
