#pragma once
// A point or direction with the float properties x, y and z.
#include "scripts/script_object.h"

#include <array>

namespace scripts {

class C3DVector final : public CScriptObject {
public:
    C3DVector() : C3DVector(0.0f, 0.0f, 0.0f) {}
    C3DVector(float x, float y, float z);
    const char* GetClassName() const override { return "script::C3DVector"; }
    ~C3DVector() override = default;

    void set(float x, float y, float z) {
        m_x->value = x;
        m_y->value = y;
        m_z->value = z;
    }
    std::array<float, 3> get() const { return {m_x->value, m_y->value, m_z->value}; }

private:
    CFloatValue* m_x;
    CFloatValue* m_y;
    CFloatValue* m_z;
};

} // namespace scripts
