/*
 * Turns the rectangles of a field into openness values per side and hands the grid a bit mask of
 * the closed sides, which a vision pass reads to close cell boundaries. Adding or removing
 * rectangles ends in RecomputeOpenness, which rebuilds the three sums from scratch, publishes the
 * mask and passes the floor's value down one level. Code that changes a stored rectangle's flags
 * or extent directly has to call RecomputeOpenness itself, or the mask goes stale.
 */
#include "world/visibility_rect.h"

#include "world/model.h"

#include <algorithm>
#include <cmath>

namespace abstractModel {

namespace {

// How much of the cell the counted rectangles of a set close, at most all of it.
float ClosedPart(const RectSet& set) {
    float sum = 0.0f;
    for (const auto& rect : set) {
        if ((rect->flags & kRectBlocksSight) == 0 || (rect->flags & kRectCounts) == 0 || rect->Opacity() == 0)
            continue;
        // Each rectangle adds its area weighted by opacity: area 0.5 at opacity 6 adds 0.5 * 6 /
        // 15 = 0.2. Overlapping parts count twice, so the cap at 1 keeps the openness from
        // dropping below 0.
        sum = std::min(sum + rect->Area() * (static_cast<float>(rect->Opacity()) / 15.0f), 1.0f);
    }
    return sum;
}

} // namespace

CVisibilityRect::CVisibilityRect(float left, float bottom, float right, float top, float plane,
                                 CAbstractObject* by, int kind, int opacity, bool tag, bool blocksSight,
                                 bool blocksOther, bool counts, bool boundary)
    : x1(left), y1(bottom), x2(right), y2(top), z(plane), owner(by) {
    SetFlags(kind, opacity, tag, blocksSight, blocksOther, counts, boundary);
}

void CVisibilityRect::SetFlags(int kind, int opacity, bool tag, bool blocksSight, bool blocksOther,
                               bool counts, bool boundary) {
    // The assignment drops all earlier flags. The clamp keeps the opacity within its four bits: 20
    // becomes 15, stored as 0xF00, just below kRectBoundary.
    flags = kind | std::clamp(opacity, 0, kFullOpacity) << kRectOpacityShift;
    if (tag)
        flags |= kRectTag;
    if (blocksSight)
        flags |= kRectBlocksSight;
    if (blocksOther)
        flags |= kRectBlocksOther;
    if (counts)
        flags |= kRectCounts;
    if (boundary)
        flags |= kRectBoundary;
}

bool ByPlanePosition::operator()(const std::unique_ptr<CVisibilityRect>& a,
                                 const std::unique_ptr<CVisibilityRect>& b) const {
    if (std::isnan(a->z))
        return false;
    return std::isnan(b->z) || a->z < b->z;
}

void CVisibilityRects::AddRect(std::unique_ptr<CVisibilityRect> rect) {
    switch (rect->Kind()) {
    case kRectAcrossZ:
        zWalls.insert(std::move(rect));
        break;
    case kRectFloor:
        floors.insert(std::move(rect));
        break;
    case kRectAcrossX:
        xWalls.insert(std::move(rect));
        break;
    default:
        return; // kind 3 lies in no plane
    }
    RecomputeOpenness();
}

void CVisibilityRects::RemoveRectsOf(const CAbstractObject* owner) {
    for (RectSet* set : {&zWalls, &floors, &xWalls})
        std::erase_if(*set, [owner](const std::unique_ptr<CVisibilityRect>& r) { return r->owner == owner; });
    RecomputeOpenness();
}

void CVisibilityRects::RecomputeOpenness() {
    openZ = 1.0f - ClosedPart(zWalls);
    openFloor = 1.0f - ClosedPart(floors);
    openX = 1.0f - ClosedPart(xWalls);
    PublishClosedSides();
    if (!field || !field->model || field->level < 1)
        return;
    // The field below keeps the value as its top; it needs a container only to hold a closed one.
    CField* below = field->model->Field(field->x, field->level - 1, field->z);
    // An existing container is told even when the floor is fully open, otherwise its top would
    // stay closed after the last floor rectangle is removed.
    if (below->visibilityRects || openFloor < 1.0f)
        below->GetVisibilityRects()->SetOpenTop(openFloor);
}

void CVisibilityRects::SetOpenTop(float value) {
    // This field's own floor is unchanged, so republishing its mask is enough and the update goes
    // no further down.
    openTop = value;
    PublishClosedSides();
}

void CVisibilityRects::PublishClosedSides() const {
    if (!field || !field->model)
        return;
    std::uint8_t sides = 0;
    if (openZ < 1.0f)
        sides |= kClosedAcrossZ;
    if (openX < 1.0f)
        sides |= kClosedAcrossX;
    if (openTop < 1.0f)
        sides |= kClosedTop;
    if (openFloor < 1.0f)
        sides |= kClosedFloor;
    field->model->SetClosedSides(*field, sides);
}

} // namespace abstractModel
