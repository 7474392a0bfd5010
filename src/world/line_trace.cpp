// The line trace of the sight engine: the ray is walked cell by cell; in each cell the
// rectangles it meets are taken in the order in which it reaches them, and their opacities use
// up its transparency, across cells, until nothing is left.
#include "world/model.h"
#include "world/visibility_explorer.h"
#include "world/visibility_rect.h"

#include <algorithm>
#include <cmath>

namespace abstractModel {

namespace {

struct CellHit {
    float key; // squared distance from where the ray entered the cell
    const CVisibilityRect* rect;
    int kind;
};

// The ray's position in the cell and its direction along the normal of a set's plane (n), along
// the rectangles' first axis (a) and along their second axis (b).
struct Axes {
    float fn, gn, fa, ga, fb, gb;
};

// Appends the rectangles of the set that the ray meets in front of it. Only rectangles that
// can stop this trace are collected: the others would be passed over.
void CollectHits(const RectSet& set, int kind, const Axes& r, std::int32_t stopsBit,
                 const CAbstractObject* ignored, std::vector<CellHit>& hits) {
    auto consider = [&](const CVisibilityRect& rect) {
        if (ignored && rect.owner == ignored)
            return;
        if ((rect.flags & stopsBit) == 0 || rect.Opacity() == 0)
            return;
        const float p = (rect.z - r.fn) * r.ga / r.gn + r.fa;
        const float q = (rect.z - r.fn) * r.gb / r.gn + r.fb;
        if (rect.x1 <= p && p <= rect.x2 && rect.y1 <= q && q <= rect.y2) {
            const float dn = r.fn - rect.z, da = r.fa - p, db = r.fb - q;
            hits.push_back({dn * dn + da * da + db * db, &rect, kind});
        }
    };
    if (r.gn > 0.0f) {
        for (const auto& rect : set)
            if (r.fn <= rect->z)
                consider(*rect);
    } else {
        for (auto it = set.rbegin(); it != set.rend(); ++it)
            if (r.fn >= (*it)->z)
                consider(**it);
    }
}

bool Finite(const GridPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

int Sign(float g) {
    return g > 0.0f ? 1 : g < 0.0f ? -1 : 0;
}

// The fraction at which a cell is entered when moving with the component.
float EntryFraction(float g) {
    return g > 0.0f ? 0.0f : 1.0f;
}

} // namespace

std::optional<TraceHit> CVisibilityExplorer::TraceLine(const GridPoint& start, const GridPoint& through,
                                                       bool sightFlag,
                                                       const CAbstractObject* ignoredOwner) const {
    const CModel* model = GetModel();
    if (!model || start == through || !Finite(start) || !Finite(through) || !Inside(start))
        return std::nullopt;
    const float gx = through.x - start.x, gl = through.y - start.y, gz = through.z - start.z;
    int cx = static_cast<int>(start.x), cl = static_cast<int>(start.y), cz = static_cast<int>(start.z);
    float fx = start.x - static_cast<float>(cx), fl = start.y - static_cast<float>(cl),
          fz = start.z - static_cast<float>(cz);
    const std::int32_t stopsBit = sightFlag ? kRectBlocksSight : kRectBlocksOther;
    float transparency = 1.0f;
    std::vector<CellHit> hits;
    // Every step moves along an axis the ray moves on, so it leaves the grid within this many
    // steps; the bound only guards against rounding that stalls it.
    const int maxSteps = model->X + model->levels + model->Z + 3;
    for (int steps = 0; steps < maxSteps && model->Contains(cx, cl, cz); ++steps) {
        CField* field = model->Field(cx, cl, cz);
        if (const CVisibilityRects* rects = field->visibilityRects.get()) {
            hits.clear();
            if (gx != 0.0f)
                CollectHits(rects->xWalls, kRectAcrossX, {fx, gx, fz, gz, fl, gl}, stopsBit, ignoredOwner,
                            hits);
            if (gl != 0.0f)
                CollectHits(rects->floors, kRectFloor, {fl, gl, fx, gx, fz, gz}, stopsBit, ignoredOwner,
                            hits);
            if (gz != 0.0f)
                CollectHits(rects->zWalls, kRectAcrossZ, {fz, gz, fx, gx, fl, gl}, stopsBit, ignoredOwner,
                            hits);
            std::stable_sort(hits.begin(), hits.end(),
                             [](const CellHit& a, const CellHit& b) { return a.key < b.key; });
            for (const CellHit& hit : hits) {
                transparency -= static_cast<float>(hit.rect->Opacity()) / 15.0f;
                if (transparency > 0.0f)
                    continue;
                const CVisibilityRect& r = *hit.rect;
                GridPoint at;
                if (hit.kind == kRectAcrossX) {
                    at.x = static_cast<float>(field->x) + r.z;
                    at.y = start.y + gl / gx * (at.x - start.x);
                    at.z = start.z + gz / gx * (at.x - start.x);
                } else if (hit.kind == kRectFloor) {
                    at.y = static_cast<float>(field->level) + r.z;
                    at.x = start.x + gx / gl * (at.y - start.y);
                    at.z = start.z + gz / gl * (at.y - start.y);
                } else {
                    at.z = static_cast<float>(field->z) + r.z;
                    at.x = start.x + gx / gz * (at.z - start.z);
                    at.y = start.y + gl / gz * (at.z - start.z);
                }
                return TraceHit{field, hit.rect, at};
            }
        }

        // The axis whose boundary comes first steps; ties step together.
        const auto distance = [](float f, float g) { return g > 0.0f ? 1.0f - f : g < 0.0f ? -f : 1e9f; };
        const float dx = distance(fx, gx), dl = distance(fl, gl), dz = distance(fz, gz);
        const float rx = gx / dx, rl = gl / dl, rz = gz / dz;
        if (rz <= rx && rx >= rl) {
            cx += Sign(gx);
            fl += gl * dx / gx;
            fz += gz * dx / gx;
            fx = EntryFraction(gx);
            if (rx == rl) {
                cl += Sign(gl);
                fl = EntryFraction(gl);
            }
            if (rx == rz) {
                cz += Sign(gz);
                fz = EntryFraction(gz);
            }
        } else if (rx <= rl && rz <= rl) {
            cl += Sign(gl);
            fx += gx * dl / gl;
            fz += gz * dl / gl;
            fl = EntryFraction(gl);
            if (rl == rz) {
                cz += Sign(gz);
                fz = EntryFraction(gz);
            }
        } else {
            cz += Sign(gz);
            fx += gx * dz / gz;
            fl += gl * dz / gz;
            fz = EntryFraction(gz);
        }
    }
    return std::nullopt;
}

} // namespace abstractModel
