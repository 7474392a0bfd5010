#pragma once
// A coloured line between two points that the renderer draws: the properties point1 and point2
// (vectors), r, g, b, a (0 to 1) and IgnoreZBuffer. Assigning any of them draws the line anew;
// moving a point vector in place does not.
#include "platform/math/vector.h"
#include "scripts/scripts.h"

#include <cstdint>

namespace graphic {
class CGrObjectWireframe;
}

namespace game {

class CLine : public scripts::CScriptObject {
public:
    // The colour is ARGB, alpha in the top byte.
    CLine(const plat::math::Vector3& point1, const plat::math::Vector3& point2, std::uint32_t color);
    const char* GetClassName() const override { return "game::CLine"; }
    ~CLine() override;

    void onPropertySet(const std::string& name, scripts::CValue* value) override;

    graphic::CGrObjectWireframe* GetWireframe() const { return m_line; }

private:
    graphic::CGrObjectWireframe* m_line = nullptr;
    scripts::CValue* m_point1;
    scripts::CValue* m_point2;
    scripts::CValue* m_r;
    scripts::CValue* m_g;
    scripts::CValue* m_b;
    scripts::CValue* m_a;
    scripts::CValue* m_ignoreZBuffer;
    bool m_constructing = true;
};

} // namespace game
