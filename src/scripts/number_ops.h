#pragma once
// The operators of int and float operands, computed on plain numbers: the one statement of the
// number rules, shared by the expression tree and the compiled form. Results and errors are
// those of the value operations.
#include "scripts/expression.h"
#include "scripts/number.h"
#include "scripts/value.h"
#include "scripts/value_pool.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace scripts {

inline std::int32_t WrapInt(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// The arithmetic operators of two ints; false for other operators. A zero divisor must be
// ruled out by the caller.
[[gnu::always_inline]] inline bool IntArithmeticNonZero(int op, std::int32_t l, std::int32_t r,
                                                        std::int32_t& out) {
    switch (op) {
    case OP_ADD:
        out = WrapInt(static_cast<std::int64_t>(l) + r);
        return true;
    case OP_SUB:
        out = WrapInt(static_cast<std::int64_t>(l) - r);
        return true;
    case OP_MUL:
        out = WrapInt(static_cast<std::int64_t>(l) * r);
        return true;
    case OP_DIV:
        // The smallest integer divided by -1 wraps to itself; other quotients fit.
        out = r == -1 ? WrapInt(-static_cast<std::int64_t>(l)) : l / r;
        return true;
    case OP_MOD:
        out = r == -1 ? 0 : l % r;
        return true;
    case OP_SHL:
        out = static_cast<std::int32_t>(static_cast<std::uint32_t>(l) << (r & 31));
        return true;
    case OP_SHR:
        out = l >> (r & 31);
        return true;
    case OP_BITAND:
        out = l & r;
        return true;
    case OP_BITOR:
        out = l | r;
        return true;
    default:
        return false;
    }
}

inline bool IsDivision(int op) {
    return op == OP_DIV || op == OP_MOD;
}

// The comparisons of two ints: 1 true, 0 false, -1 for other operators.
[[gnu::always_inline]] inline int IntComparison(int op, std::int32_t l, std::int32_t r) {
    switch (op) {
    case OP_LT:
        return l < r;
    case OP_GT:
        return l > r;
    case OP_LE:
        return l <= r;
    case OP_GE:
        return l >= r;
    case OP_EQ:
        return l == r;
    case OP_NE:
        return l != r;
    default:
        return -1;
    }
}

// The operator a compound assignment applies; other operators stand for themselves.
inline int BaseOperator(int op) {
    switch (op) {
    case OP_ADD_ASSIGN:
        return OP_ADD;
    case OP_SUB_ASSIGN:
        return OP_SUB;
    case OP_MUL_ASSIGN:
        return OP_MUL;
    case OP_DIV_ASSIGN:
        return OP_DIV;
    case OP_MOD_ASSIGN:
        return OP_MOD;
    case OP_SHL_ASSIGN:
        return OP_SHL;
    case OP_SHR_ASSIGN:
        return OP_SHR;
    case OP_BITAND_ASSIGN:
        return OP_BITAND;
    case OP_BITOR_ASSIGN:
        return OP_BITOR;
    default:
        return op;
    }
}

enum class NumberOutcome { Done, NotNumbers, DivisionByZero };

// An operator's float result, its bits held in a general register: the results of all operators
// then meet in one where the instruction stores them. Left to itself the compiler keeps them in
// a stack slot there, and the next instruction has to wait for the value to come back from it.
[[gnu::always_inline]] inline Number FloatResult(float v) {
    Number n;
    n.type = VT_FLOAT;
    n.i = std::bit_cast<std::int32_t>(v);
#if defined(__GNUC__)
    asm("" : "+r"(n.i));
#endif
    return n;
}

// A binary operator on two numbers. NotNumbers: the operator is not one of plain numbers for
// these operand types (booleans included), so the value operations decide.
[[gnu::always_inline]] inline NumberOutcome IntBinary(int op, std::int32_t l, std::int32_t r, Number& out) {
    if (IsDivision(op) && r == 0)
        return NumberOutcome::DivisionByZero;
    std::int32_t v;
    if (IntArithmeticNonZero(op, l, r, v)) {
        out = Number::Int(v);
        return NumberOutcome::Done;
    }
    int compared = IntComparison(op, l, r);
    if (compared < 0)
        return NumberOutcome::NotNumbers;
    out = Number::Bool(compared == 1);
    return NumberOutcome::Done;
}

[[gnu::always_inline]] inline NumberOutcome NumberBinary(int op, const Number& left, const Number& right,
                                                         Number& out) {
    if (left.type == VT_INT && right.type == VT_INT)
        return IntBinary(op, left.i, right.i, out);
    if (left.type == VT_FLOAT && right.type == VT_FLOAT) {
        // Float arithmetic on two floats gives what double arithmetic on them gives rounded to a
        // float: the double's 53 bits are more than twice the float's 24 and two, so the second
        // rounding never changes the first. It spares the conversions.
        switch (op) {
        case OP_ADD:
            out = FloatResult(left.f + right.f);
            return NumberOutcome::Done;
        case OP_SUB:
            out = FloatResult(left.f - right.f);
            return NumberOutcome::Done;
        case OP_MUL:
            out = FloatResult(left.f * right.f);
            return NumberOutcome::Done;
        default:
            break;
        }
    }
    bool leftInt = left.type == VT_INT;
    if ((!leftInt && left.type != VT_FLOAT) || (right.type != VT_INT && right.type != VT_FLOAT))
        return NumberOutcome::NotNumbers;
    // At least one float: arithmetic in double precision on the operands as floats.
    float rf = right.type == VT_FLOAT ? right.f : static_cast<float>(right.i);
    double l = leftInt ? static_cast<double>(left.i) : static_cast<double>(left.f);
    double r = static_cast<double>(rf);
    switch (op) {
    case OP_ADD:
        out = FloatResult(static_cast<float>(l + r));
        return NumberOutcome::Done;
    case OP_SUB:
        out = FloatResult(static_cast<float>(l - r));
        return NumberOutcome::Done;
    case OP_MUL:
        out = FloatResult(static_cast<float>(l * r));
        return NumberOutcome::Done;
    case OP_DIV:
        if (rf == 0.0f)
            return NumberOutcome::DivisionByZero;
        out = FloatResult(static_cast<float>(l / r));
        return NumberOutcome::Done;
    default:
        break;
    }
    // An int on the left takes the float on the right cut to an int for everything else.
    if (leftInt)
        return IntBinary(op, left.i, FloatToInt(right.f), out);
    switch (op) {
    case OP_LT:
        out = Number::Bool(l < r);
        return NumberOutcome::Done;
    case OP_GT:
        out = Number::Bool(l > r);
        return NumberOutcome::Done;
    case OP_LE:
        out = Number::Bool(l <= r);
        return NumberOutcome::Done;
    case OP_GE:
        out = Number::Bool(l >= r);
        return NumberOutcome::Done;
    case OP_EQ:
        out = Number::Bool(l == r);
        return NumberOutcome::Done;
    case OP_NE:
        out = Number::Bool(l != r);
        return NumberOutcome::Done;
    default:
        return NumberOutcome::NotNumbers;
    }
}

// Whether the value is an int or a float.
inline bool IsNumberType(ValueType type) {
    return type == VT_INT || type == VT_FLOAT;
}

// The four bytes of an int or float value, as a Number's `i` holds either: both kinds keep them at
// one place, so this is one load whichever it is.
[[gnu::always_inline]] inline std::int32_t NumberBits(const CValue* v, ValueType type) {
    std::int32_t bits;
    if (type == VT_INT)
        bits = static_cast<const CIntValue*>(v)->value;
    else
        std::memcpy(&bits, &static_cast<const CFloatValue*>(v)->value, sizeof bits);
    return bits;
}

// Stores the four bytes of a number into an int or float value of its type, as NumberBits reads
// them.
[[gnu::always_inline]] inline void PutNumberBits(CValue* v, ValueType type, std::int32_t bits) {
    if (type == VT_INT)
        static_cast<CIntValue*>(v)->value = bits;
    else
        std::memcpy(&static_cast<CFloatValue*>(v)->value, &bits, sizeof bits);
}

// The number an int or float value holds; other values hold none (type null).
[[gnu::always_inline]] inline Number NumberOf(const CValue* v) {
    Number n;
    n.type = v->getType();
    // A test of each type, so that an operator's test of the type that follows is known from it.
    if (n.type == VT_INT) {
        n.i = static_cast<const CIntValue*>(v)->value;
    } else if (n.type == VT_FLOAT) {
        n.i = NumberBits(v, VT_FLOAT);
    } else {
        n.type = VT_NULL;
        n.i = 0;
    }
    return n;
}

// The value of a number, as the value operations would have made it.
inline CValue* NewValueFor(const Number& number) {
    switch (number.type) {
    case VT_INT:
        return g_valuePool->newInt(number.i);
    case VT_FLOAT:
        return g_valuePool->newFloat(number.f);
    default:
        return g_valuePool->newBool(number.i != 0);
    }
}

} // namespace scripts
