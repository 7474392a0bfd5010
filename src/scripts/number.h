#pragma once
// A plain number of the script language, held without a value object.
#include "scripts/value.h"

#include <cstdint>

namespace scripts {

// An int, float or boolean without a value object; a boolean is held as 0 or 1 in `i`.
// Trivial to make: the flat expressions keep a stack of them that no run should have to clear.
struct Number {
    ValueType type;
    union {
        std::int32_t i;
        float f;
    };

    static Number Int(std::int32_t v) {
        Number n;
        n.type = VT_INT;
        n.i = v;
        return n;
    }
    static Number Float(float v) {
        Number n;
        n.type = VT_FLOAT;
        n.f = v;
        return n;
    }
    static Number Bool(bool v) {
        Number n;
        n.type = VT_BOOL;
        n.i = v ? 1 : 0;
        return n;
    }
    bool toBool() const { return type == VT_FLOAT ? f != 0.0f : i != 0; }
};

} // namespace scripts
