#pragma once
// A plain number of the script language, held without a value object.
#include "scripts/value.h"

#include <cstdint>

namespace scripts {

// An int, float or boolean without a value object; a boolean is held as 0 or 1 in `i`.
// Trivial to make: the compiled form's registers hold them with no value made.
struct Number {
    ValueType type;
    // Sixteen bytes in all: a number comes back from a function in two registers, type and value,
    // with no packing of the two into one.
    union {
        std::int32_t i;
        float f;
        std::int64_t wide;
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

// The value as a plain number when it is an int, a float, a boolean or null (type VT_NULL); false
// for text, objects and lists.
inline bool PlainOf(const CValue* v, Number& out) {
    out.wide = 0;
    switch (v->getType()) {
    case VT_INT:
        out.type = VT_INT;
        out.i = static_cast<const CIntValue*>(v)->value;
        return true;
    case VT_FLOAT:
        out.type = VT_FLOAT;
        out.f = static_cast<const CFloatValue*>(v)->value;
        return true;
    case VT_BOOL:
        out.type = VT_BOOL;
        out.i = static_cast<const CBoolValue*>(v)->value ? 1 : 0;
        return true;
    case VT_NULL:
        out.type = VT_NULL;
        return true;
    default:
        return false;
    }
}

} // namespace scripts
