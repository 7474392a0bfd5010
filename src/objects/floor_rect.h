#pragma once
// A walkable floor rectangle of a model, given by two corner points relative to the model: the
// properties v1 and v2, each a vector of its own. A model lists them in its property floorRects.
#include "scripts/scripts.h"

#include <array>

namespace game {

class CFloorRect : public scripts::CScriptObject {
public:
    CFloorRect() : CFloorRect(0, 0, 0, 0, 0, 0) {}
    CFloorRect(float x1, float y1, float z1, float x2, float y2, float z2);
    const char* GetClassName() const override { return "game::CFloorRect"; }
    ~CFloorRect() override = default;

    // v1.x, v1.y, v1.z, v2.x, v2.y, v2.z; "Invalid type of input object." when either property
    // no longer holds a vector.
    virtual std::array<float, 6> GetCorners() const;
};

} // namespace game
