#pragma once
// A plain rectangle of four floats, the properties left, right, top and bottom: what a drop area
// answers for a slot range, and what "createFloatRect" makes.
#include "scripts/scripts.h"

namespace game {

class CRect : public scripts::CScriptObject {
public:
    CRect(float left, float top, float right, float bottom);
    const char* GetClassName() const override { return "game::CRect"; }
    ~CRect() override = default;
};

} // namespace game
