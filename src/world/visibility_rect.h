#pragma once
// The flat rectangles that stop sight, shots and throws inside the cells of the field grid, and
// the container in which a field keeps its own. Positions are fractions of the cell; each
// rectangle lies in one of the three grid planes and carries an opacity in fifteenths.
#include "core/core.h"

#include <cstdint>
#include <memory>
#include <set>

namespace abstractModel {

class CAbstractObject;
class CField;

// Kinds (flag bits 0 and 1): the plane a rectangle lies in.
constexpr int kRectAcrossX = 0; // x = const; first axis z, second axis level
constexpr int kRectFloor = 1;   // level = const; first axis x, second axis z
constexpr int kRectAcrossZ = 2; // z = const; first axis x, second axis level
constexpr std::int32_t kRectKindMask = 0x3;
// Flag bits.
constexpr std::int32_t kRectBlocksSight = 0x10;
constexpr std::int32_t kRectBlocksOther = 0x20;
constexpr std::int32_t kRectTag = 0x40;
constexpr std::int32_t kRectCounts = 0x80;
constexpr int kRectOpacityShift = 8;
constexpr std::int32_t kRectBoundary = 0x1000;
constexpr int kFullOpacity = 15;

// The sides of a field that its counted rects close: openness below 1.
constexpr std::uint8_t kClosedAcrossZ = 0x1;
constexpr std::uint8_t kClosedAcrossX = 0x2;
constexpr std::uint8_t kClosedTop = 0x4;
constexpr std::uint8_t kClosedFloor = 0x8;

struct CVisibilityRect {
    CVisibilityRect() = default;
    // The kind is stored as given; the opacity is clamped to 0 to 15.
    CVisibilityRect(float x1, float y1, float x2, float y2, float z, CAbstractObject* owner, int kind,
                    int opacity, bool tag, bool blocksSight, bool blocksOther, bool counts,
                    bool boundary = false);

    void SetFlags(int kind, int opacity, bool tag, bool blocksSight, bool blocksOther, bool counts,
                  bool boundary);
    void CopyFrom(const CVisibilityRect& other) { *this = other; }

    int Kind() const { return flags & kRectKindMask; }
    int Opacity() const { return (flags >> kRectOpacityShift) & 0xF; }
    float Area() const { return (x2 - x1) * (y2 - y1); }

    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    // The plane's offset along its normal axis, 0 at the low side of the cell, 1 at the high one.
    float z = 0.0f;
    std::int32_t flags = 0;
    // Compared, never dereferenced; null for the grid boundary.
    CAbstractObject* owner = nullptr;
};

// Orders rectangles by plane position; equal positions keep their order of insertion, as a
// multiset inserts at the end of an equal range. A position that is not a number sorts last, so
// that a script's odd value cannot break the order.
struct ByPlanePosition {
    bool operator()(const std::unique_ptr<CVisibilityRect>& a,
                    const std::unique_ptr<CVisibilityRect>& b) const;
};
using RectSet = std::multiset<std::unique_ptr<CVisibilityRect>, ByPlanePosition>;

class CVisibilityRects : public COurObject {
public:
    explicit CVisibilityRects(CField* owner) : field(owner) {}
    ~CVisibilityRects() override = default;
    CVisibilityRects(const CVisibilityRects&) = delete;
    CVisibilityRects& operator=(const CVisibilityRects&) = delete;

    // Takes the rectangle into the set of its kind; one of kind 3 is stored nowhere and freed.
    void AddRect(std::unique_ptr<CVisibilityRect> rect);
    // Deletes every rectangle of the owner.
    void RemoveRectsOf(const CAbstractObject* owner);
    // Sums the counted rectangles of each set into the openness values, and hands the floor's
    // openness to the field below as its top.
    void RecomputeOpenness();
    // The floor's openness of the field above.
    void SetOpenTop(float value);

    // The set of a kind 0 to 2.
    const RectSet& Set(int kind) const {
        return kind == kRectAcrossZ ? zWalls : kind == kRectFloor ? floors : xWalls;
    }
    bool IsEmpty() const { return zWalls.empty() && floors.empty() && xWalls.empty(); }

    CField* field;
    RectSet zWalls;
    RectSet floors;
    RectSet xWalls;
    // 1 is fully open; anything below counts as closed for the vision sector.
    float openZ = 1.0f;
    float openTop = 1.0f;
    float openFloor = 1.0f;
    float openX = 1.0f;

private:
    // Tells the grid which sides are closed now.
    void PublishClosedSides() const;
};

} // namespace abstractModel
