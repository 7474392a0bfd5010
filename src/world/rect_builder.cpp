/*
 * Turns solid geometry into fully opaque visibility rectangles and adds each one to the rectangle
 * list of its field. Rectangles are field-local: spans and planes run from 0 to 1 across a cell,
 * and heights are in levels of two world units. The grid, terrain and collision builders place
 * their rectangles directly. The mesh builder turns the mesh's box into cell ranges, casts rays
 * through evenly spaced samples, pairs the tidied hits and adds a patch at each snapped step
 * between entry and exit. The range helpers decide which cells take part, so their tolerances also
 * decide where rays are cast.
 */
#include "world/rect_builder.h"

#include "world/model.h"
#include "world/visibility_rect.h"

#include <algorithm>
#include <cmath>

namespace abstractModel {

namespace {

// Far beyond every grid, and still an int.
constexpr float kFarCell = 1.0e9f;

// Sight and other traces both stop at builder rectangles, which are fully opaque and untagged.
std::unique_ptr<CVisibilityRect> SolidRect(float x1, float y1, float x2, float y2, float z,
                                           CAbstractObject* owner, int kind, bool counts,
                                           bool boundary = false) {
    return std::make_unique<CVisibilityRect>(x1, y1, x2, y2, z, owner, kind, kFullOpacity, false, true, true,
                                             counts, boundary);
}

// The field is used without a null test, so callers pass only coordinates that they have checked
// or that come from the grid's own extents.
void AddTo(CField* field, std::unique_ptr<CVisibilityRect> rect) {
    field->GetVisibilityRects()->AddRect(std::move(rect));
}

// Calls `visit` for from, from + step, ... while the value is at most `to`; a step too small to
// move the value on ends the walk.
template <typename Visit> void Steps(float from, float to, float step, Visit visit) {
    for (float v = from; v <= to;) {
        visit(v);
        const float next = v + step;
        // Large floats lie far apart: at 1.0e9 adding 0.25 gives the same number again, and
        // without this test the walk would never end.
        if (!(next > v))
            return;
        v = next;
    }
}

} // namespace

float SnapToStep(float value, float step) {
    // With step 0.25, 1.3 leaves 0.05 and snaps to 1.25, while 1.4 leaves 0.15, more than 0.125,
    // and snaps to 1.5. For -0.2 the remainder is -0.2 too, so the result is 0.
    const float r = std::fmod(value, step);
    float snapped = value - r;
    if (r > step / 2.0f)
        snapped += step;
    return snapped;
}

int FirstCellOfRange(float minimum) {
    // A coordinate that is not a number starts at 0, as one below 0 does.
    int first = !(minimum >= 0.0f) ? 0 : static_cast<int>(std::floor(std::min(minimum, kFarCell)));
    // A box starting at 2.97 touches only the last 0.03 of cell 2, so it starts at cell 3; one
    // starting at 2.5 keeps cell 2. The result is not limited by the grid, and a box beyond it
    // simply gives a first cell above the last one.
    if (minimum - static_cast<float>(first) > 0.95f)
        ++first;
    return first;
}

int LastCellOfRange(float maximum, int size) {
    // -1 lies below every first cell, so the caller's range is empty.
    if (std::isnan(maximum))
        return -1;
    int last = maximum < 0.0f ? 0 : static_cast<int>(std::floor(std::min(maximum, static_cast<float>(size))));
    // An end at 3.02 only grazes cell 3 and gives 2. A negative end starts from 0, is always below
    // the tolerance and so becomes -1.
    if (maximum - static_cast<float>(last) < 0.05f)
        --last;
    return std::min(last, size - 1);
}

void TidyHits(std::vector<plat::math::Vector3>& hits) {
    if (hits.size() % 2 == 0)
        return;
    // For hits A, B, B the second B goes and the pair A, B remains. An even count has already
    // returned, even if it holds equal neighbours.
    auto twin = std::adjacent_find(hits.begin(), hits.end());
    if (twin != hits.end())
        hits.erase(twin + 1);
    if (hits.size() % 2 == 0)
        return;
    // One hit encloses nothing. Of three different hits A, B, C the middle one goes, which makes A
    // to C one solid span.
    if (hits.size() == 1)
        hits.clear();
    else
        hits.erase(hits.begin() + 1);
}

// The grid must not be null, since its lifetime token is taken here; GetModel later uses that
// token to tell whether the grid still exists.
CRectBuilder::CRectBuilder(CModel* grid) : m_grid(grid), m_lifetime(grid->Lifetime()) {}

void CRectBuilder::AddGridBoundaryRects(int level) {
    CModel& grid = *m_grid;
    if (grid.levels < 1)
        return;
    for (int x = 0; x < grid.X; ++x)
        for (int z = 0; z < grid.Z; ++z)
            AddTo(grid.Field(x, 0, z), SolidRect(0, 0, 1, 1, 0, nullptr, kRectFloor, false));
    // Level 3 puts the ceiling on level 2. A level so high that the one below it is outside the
    // grid gets no ceiling, but floors and walls are still built.
    const int ceiling = level > 0 ? level - 1 : grid.levels - 1;
    if (ceiling < grid.levels) {
        for (int x = 0; x < grid.X; ++x)
            for (int z = 0; z < grid.Z; ++z)
                AddTo(grid.Field(x, ceiling, z), SolidRect(0, 0, 1, 1, 1, nullptr, kRectFloor, false));
    }
    // The side number is also the wall's plane: 0 is the low edge of the first row, 1 the far edge
    // of the last. Only these outer walls carry the boundary flag.
    for (int side = 0; side < 2; ++side) {
        const int z = side == 0 ? 0 : grid.Z - 1;
        for (int l = 0; l < grid.levels; ++l)
            for (int x = 0; x < grid.X; ++x)
                AddTo(grid.Field(x, l, z),
                      SolidRect(0, 0, 1, 1, static_cast<float>(side), nullptr, kRectAcrossZ, false, true));
    }
    for (int side = 0; side < 2; ++side) {
        const int x = side == 0 ? 0 : grid.X - 1;
        for (int l = 0; l < grid.levels; ++l)
            for (int z = 0; z < grid.Z; ++z)
                AddTo(grid.Field(x, l, z),
                      SolidRect(0, 0, 1, 1, static_cast<float>(side), nullptr, kRectAcrossX, false, true));
    }
}

void CRectBuilder::AddTerrainFieldRects(int x, int level, int z, CAbstractObject* owner,
                                        const plat::math::Vector3 corners[4], float lowest, float highest) {
    if (!m_grid->Contains(x, level, z))
        return;
    CField* field = m_grid->Field(x, level, z);
    const float base = static_cast<float>(level);
    // Heights of 1 and 3 world units are 0.5 and 1.5 levels, so the centre is 1.0, which on level
    // 1 becomes a floor at plane 0.
    const float centre = (lowest / 2.0f + highest / 2.0f) / 2.0f;
    // A side wall spans the heights of its two corners and of the centre, in level units.
    auto side = [&](int a, int b, int kind, float plane) {
        const float ha = corners[a].y / 2.0f, hb = corners[b].y / 2.0f;
        const float from = std::min({ha, centre, hb});
        const float to = std::max({ha, centre, hb});
        // A side whose corners and centre are equally high has no area and gets no wall.
        if (to > from)
            AddTo(field, SolidRect(0, from - base, 1, to - base, plane, owner, kind, false));
    };
    side(0, 1, kRectAcrossX, 0.0f);
    side(2, 3, kRectAcrossX, 1.0f);
    side(0, 2, kRectAcrossZ, 0.0f);
    side(1, 3, kRectAcrossZ, 1.0f);
    AddTo(field, SolidRect(0, 0, 1, 1, centre - base, owner, kRectFloor, true));
}

void CRectBuilder::AddCollisionCellRect(int x, int level, int z, CAbstractObject* owner, bool counts) {
    if (!m_grid->Contains(x, level, z))
        return;
    CField* field = m_grid->Field(x, level, z);
    if (!field->HasObject(owner))
        return;
    AddTo(field, SolidRect(0, 0, 1, 1, 0, owner, kRectFloor, counts));
}

void CRectBuilder::BuildRectsFromMesh(CSolidMesh& mesh, int samplesPerCell, CAbstractObject* owner,
                                      bool counts) {
    if (samplesPerCell < 1 || !GetModel())
        return;
    const CModel& grid = *m_grid;
    plat::math::Vector3 a, b;
    mesh.GetWorldBoxCorners(a, b);
    // The two corners may come in any order, so they are sorted per axis before the cell ranges
    // are taken.
    const plat::math::Vector3 low = plat::math::Vec3Minimize(a, b), high = plat::math::Vec3Maximize(a, b);
    const int x0 = FirstCellOfRange(low.x), x1 = LastCellOfRange(high.x, grid.X);
    const int z0 = FirstCellOfRange(low.z), z1 = LastCellOfRange(high.z, grid.Z);
    const int l0 = FirstCellOfRange(low.y / 2.0f), l1 = LastCellOfRange(high.y / 2.0f, grid.levels);
    const float s = 1.0f / static_cast<float>(samplesPerCell);
    // Half a sample step puts the rays in the middle of their samples: with four per cell they run
    // at 0.125, 0.375, 0.625 and 0.875.
    const float h = s / 2.0f;
    // A patch s wide and s world units (s / 2 of a level) high round the sample point.
    auto patch = [&](int x, int level, int z, int kind, float plane, float across, float height) {
        CField* field = m_grid->Field(x, level, z);
        if (!field->HasObject(owner))
            return;
        AddTo(field, SolidRect(across - h, (height - h) / 2.0f, across + h, (height + h) / 2.0f, plane, owner,
                               kind, counts));
    };
    // Walks the solid spans of a ray: its tidied hits taken as entry and exit pairs, snapped to
    // the samples along the ray's axis.
    auto spans = [&](const plat::math::Vector3& origin, const plat::math::Vector3& direction, bool alongX,
                     auto visit) {
        std::vector<plat::math::Vector3> hits = mesh.Intersect(origin, direction);
        TidyHits(hits);
        for (std::size_t i = 0; i + 1 < hits.size(); i += 2) {
            const float entry = alongX ? hits[i].x : hits[i].z;
            const float exit = alongX ? hits[i + 1].x : hits[i + 1].z;
            // Both ends are included. With s = 0.25 a span from 0.3 to 0.6 snaps to 0.25 and 0.5
            // and gives two patches; a span that snaps to a single value still gives one.
            Steps(SnapToStep(entry, s), SnapToStep(exit, s), s, visit);
        }
    };
    // Rays along +x through every sample of the box's cross-section, then along +z.
    for (const bool alongX : {true, false}) {
        const float from = static_cast<float>(alongX ? z0 : x0) + h;
        const float to = static_cast<float>(alongX ? z1 : x1) + 1.0f - h;
        // A level is two units high, so it gets twice samplesPerCell rows of rays: with s = 0.5,
        // level 0 is sampled at 0.25, 0.75, 1.25 and 1.75.
        Steps(2.0f * static_cast<float>(l0) + h, 2.0f * static_cast<float>(l1) + 2.0f - h, s, [&](float y) {
            const int level = static_cast<int>(y / 2.0f);
            const float fy = y - 2.0f * static_cast<float>(level);
            Steps(from, to, s, [&](float across) {
                const float cell = std::floor(across);
                if (alongX) {
                    // Starting half a cell before the first cell keeps a face on that cell's edge
                    // ahead of the ray's origin.
                    spans({static_cast<float>(x0) - 0.5f, y, across}, {1, 0, 0}, true, [&](float xs) {
                        // The test comes before the cast because -0.3 would be cut to 0 and land
                        // in the first cell. It also drops a hit snapped onto the far edge of the
                        // grid.
                        if (xs >= 0.0f && xs < static_cast<float>(grid.X))
                            patch(static_cast<int>(xs), level, static_cast<int>(cell), kRectAcrossX,
                                  xs - std::floor(xs), across - cell, fy);
                    });
                } else {
                    spans({across, y, static_cast<float>(z0) - 0.5f}, {0, 0, 1}, false, [&](float zs) {
                        if (zs >= 0.0f && zs < static_cast<float>(grid.Z))
                            patch(static_cast<int>(cell), level, static_cast<int>(zs), kRectAcrossZ,
                                  zs - std::floor(zs), across - cell, fy);
                    });
                }
            });
        });
    }
}

} // namespace abstractModel
