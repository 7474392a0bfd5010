#pragma once
// A colour handed between native code and the scripts: four float properties r, g, b, a that
// scripts may change and native code reads back.
#include "scripts/scripts.h"

namespace game {

class CColor : public scripts::CScriptObject {
public:
    CColor(float r, float g, float b, float a);
    const char* GetClassName() const override { return "game::CColor"; }
    ~CColor() override = default;

    // The current r, g, b, a, in this order.
    void getColor(float out[4]) const;

private:
    scripts::CValue* m_r;
    scripts::CValue* m_g;
    scripts::CValue* m_b;
    scripts::CValue* m_a;
};

} // namespace game
