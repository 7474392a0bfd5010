/*
 * Implements the conversions, operators and source text of the script value types, with the CValue
 * versions throwing a script exception for whatever a type does not override. Arithmetic writes
 * its result into an operand and returns that operand, so a caller must go on with the returned
 * pointer. Comparisons outside the boolean type take a new boolean from g_valuePool, which must
 * exist before they run. Object and list values hold counted references, and assigning them shares
 * the data instead of copying it. Lists are written as text under a CContainerText guard, which
 * tracks the open containers in the interpreter state.
 */
#include "scripts/value.h"

#include "core/string_helpers.h"
#include "scripts/interpreter_state.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace scripts {

const char* const g_typeNames[kValueTypeCount] = {"int",    "float", "string", "boolean",
                                                  "object", "list",  "null"};

namespace {

std::string Convert(const CValue* v, const char* target) {
    return std::string("Can't convert ") + v->typeName() + " to " + target + ".";
}

// Integer arithmetic wraps around in 32 bits.
std::int32_t Wrap(std::int64_t v) {
    // The step through unsigned keeps the low 32 bits, so 2147483648 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::string FormatFloat(float value) {
    // %g gives six significant digits and drops trailing zeros: 0.1f prints as 0.1 although its
    // double value is slightly larger, and 1234567 prints as 1.23457e+06.
    return FormatText("%g", static_cast<double>(value));
}

} // namespace

std::int32_t FloatToInt(double value) {
    // The bounds are exclusive and one beyond the int range because the cast truncates:
    // -2147483648.5 passes and becomes -2147483648. The negated test also sends NaN to INT32_MIN;
    // casting it, or a value out of range, would be undefined.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// Reads leading spaces, one optional sign and digits, and ignores the rest: "  -12abc" gives -12.
// Text without digits gives 0 and raises no error.
std::int32_t ParseLeadingInt(const std::string& text) {
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Unsigned accumulation makes long numbers wrap without undefined overflow: "4294967297" gives
    // 1.
    std::uint32_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10u + static_cast<std::uint32_t>(*p++ - '0');
    // Negating while still unsigned lets "-2147483648" come out exactly.
    if (negative)
        v = 0u - v;
    return static_cast<std::int32_t>(v);
}

// Scans the longest decimal number at the start of the text, then lets strtod convert just that
// part. `found` may be null; otherwise it tells a real zero from text without a number, since both
// return 0.0.
double ParseLeadingFloat(const std::string& text, bool* found) {
    // Only the decimal form is read (no "inf", "nan" or hexadecimal numbers).
    const char* s = text.c_str();
    const char* p = s;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        ++p;
        digits = true;
    }
    // Digits on either side of the point are enough, so "5." and ".5" are numbers, but a lone "."
    // is not.
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            digits = true;
        }
    }
    if (found)
        *found = digits;
    if (!digits)
        return 0.0;
    // An exponent counts only when a digit follows it: "2e+" is read as 2, while "2e+3" is 2000.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    // The copy stops strtod from reading past the scanned part; given the whole of "0x10" it would
    // return 16, whereas the scan ends after the 0.
    std::string number(start, p);
    return std::strtod(number.c_str(), nullptr);
}

// ---- base defaults ----

std::int32_t CValue::toInt() const {
    throw CScriptException(Convert(this, "int"));
}
float CValue::toFloat() const {
    throw CScriptException(Convert(this, "float"));
}
std::string CValue::toString() const {
    throw CScriptException(Convert(this, "string"));
}
bool CValue::toBool() const {
    throw CScriptException(Convert(this, "bool"));
}
CScriptObject* CValue::toObject(const std::string&) const {
    throw CScriptException(Convert(this, "object"));
}
CScriptObject* CValue::toObject() const {
    throw CScriptException(Convert(this, "object"));
}
CListWrapper* CValue::toList() const {
    throw CScriptException(Convert(this, "list"));
}

// Always throws, which is why the default operators below that call it need no return statement.
void CValue::unsupported(const char* op, const CValue* right) const {
    throw CScriptException(std::string("Operator ") + op + " unsupported for types " + typeName() + " and " +
                           right->typeName());
}
void CValue::unsupportedUnary(const char* op) const {
    throw CScriptException(std::string("Unary operator ") + op + " unsupported for type " + typeName());
}

CValue* CValue::unaryPlus() {
    unsupportedUnary("+");
}
CValue* CValue::add(CValue* r) {
    unsupported("+", r);
}
CValue* CValue::negate() {
    unsupportedUnary("-");
}
CValue* CValue::subtract(CValue* r) {
    unsupported("-", r);
}
CValue* CValue::multiply(CValue* r) {
    unsupported("*", r);
}
CValue* CValue::divide(CValue* r) {
    unsupported("/", r);
}
CValue* CValue::modulo(CValue* r) {
    unsupported("%", r);
}
CValue* CValue::less(CValue* r) {
    unsupported("<", r);
}
CValue* CValue::greater(CValue* r) {
    unsupported(">", r);
}
CValue* CValue::lessEqual(CValue* r) {
    unsupported("<=", r);
}
CValue* CValue::greaterEqual(CValue* r) {
    unsupported(">=", r);
}
CValue* CValue::equal(CValue* r) {
    unsupported("==", r);
}
CValue* CValue::notEqual(CValue* r) {
    unsupported("!=", r);
}
CValue* CValue::logicalAnd(CValue* r) {
    unsupported("&&", r);
}
CValue* CValue::logicalOr(CValue* r) {
    unsupported("||", r);
}
CValue* CValue::shiftLeft(CValue* r) {
    unsupported("<<", r);
}
CValue* CValue::shiftRight(CValue* r) {
    unsupported(">>", r);
}
CValue* CValue::bitAnd(CValue* r) {
    unsupported("&", r);
}
CValue* CValue::bitOr(CValue* r) {
    unsupported("|", r);
}
CValue* CValue::bitNot() {
    unsupportedUnary("~");
}
CValue* CValue::increment() {
    throw CScriptException(std::string("Increment unsupported for type ") + typeName());
}
CValue* CValue::decrement() {
    throw CScriptException(std::string("Decrement unsupported for type ") + typeName());
}

// ---- int ----

namespace {
// The "%d" text of an integer without going through the formatted-output machinery.
std::string& AppendInt(std::string& text, std::int32_t value) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits. to_chars
    // writes no terminating zero, hence the append by range.
    char buffer[16];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text.append(buffer, end);
    return text;
}
} // namespace

std::string CIntValue::toString() const {
    std::string text;
    return AppendInt(text, value);
}
CValue* CIntValue::assign(const CValue& source) {
    // A conversion that throws leaves the old value in place.
    value = source.toInt();
    return this;
}

// With a float on the right the result is a float, stored in the right operand.
#define QAX_INT_ARITH(NAME, OP)                                                                              \
    CValue* CIntValue::NAME(CValue* r) {                                                                     \
        if (r->getType() == VT_FLOAT) {                                                                      \
            auto* f = static_cast<CFloatValue*>(r);                                                          \
            f->value = static_cast<float>(static_cast<double>(value) OP static_cast<double>(f->value));      \
            return f;                                                                                        \
        }                                                                                                    \
        value = Wrap(static_cast<std::int64_t>(value) OP static_cast<std::int64_t>(r->toInt()));             \
        return this;                                                                                         \
    }
// The caller may get either operand back: 7 + 2.5f stores 9.5 in the right one and returns it.
// Integer operands are widened to 64 bits first, where even the largest product, 2^62, fits before
// wrapping; 65536 * 65536 gives 0.
QAX_INT_ARITH(add, +)
QAX_INT_ARITH(subtract, -)
QAX_INT_ARITH(multiply, *)
#undef QAX_INT_ARITH

CValue* CIntValue::negate() {
    // Widening first makes negating the smallest integer defined; it wraps back to itself.
    value = Wrap(-static_cast<std::int64_t>(value));
    return this;
}

CValue* CIntValue::divide(CValue* r) {
    if (r->getType() == VT_FLOAT) {
        auto* f = static_cast<CFloatValue*>(r);
        float d = f->value;
        // Negative zero compares equal to 0.0f and is rejected too.
        if (d == 0.0f)
            throw CScriptException("Division by zero");
        f->value = static_cast<float>(static_cast<double>(value) / static_cast<double>(d));
        return f;
    }
    // The divisor is checked after conversion, so a string without leading digits counts as zero
    // and throws. The quotient truncates towards zero: -7 / 2 gives -3.
    std::int32_t d = r->toInt();
    if (d == 0)
        throw CScriptException("Division by zero");
    // The smallest integer divided by -1 wraps to itself.
    value = Wrap(static_cast<std::int64_t>(value) / d);
    return this;
}

CValue* CIntValue::modulo(CValue* r) {
    // Unlike in divide, a float on the right is truncated to an integer: 7 % 2.9 is 7 % 2, which
    // gives 1, and 0.5 becomes a zero divisor.
    std::int32_t d = r->toInt();
    if (d == 0)
        throw CScriptException("Division by zero");
    // In 32 bits the smallest integer % -1 would overflow; in 64 bits it is simply 0. The result
    // takes the sign of the left operand, so -7 % 3 is -1.
    value = static_cast<std::int32_t>(static_cast<std::int64_t>(value) % d);
    return this;
}

#define QAX_INT_CMP(NAME, OP)                                                                                \
    CValue* CIntValue::NAME(CValue* r) {                                                                     \
        return g_valuePool->newBool(value OP r->toInt());                                                    \
    }
// The right operand is converted to an integer first, so 2 == 2.7 is true and 2 < 2.7 is false.
// With the float on the left, the comparison is made in floating point instead.
QAX_INT_CMP(less, <)
QAX_INT_CMP(greater, >)
QAX_INT_CMP(lessEqual, <=)
QAX_INT_CMP(greaterEqual, >=)
QAX_INT_CMP(equal, ==)
QAX_INT_CMP(notEqual, !=)
#undef QAX_INT_CMP

CValue* CIntValue::shiftLeft(CValue* r) {
    // The mask keeps the count within 0 to 31, since a larger or negative count would be
    // undefined: 1 << 33 shifts by 1 and gives 2. Shifting as unsigned lets bits move into the
    // sign position.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << (r->toInt() & 31));
    return this;
}
CValue* CIntValue::shiftRight(CValue* r) {
    // The count is masked as in shiftLeft, so shifting by 32 leaves the value unchanged.
    value = value >> (r->toInt() & 31);
    return this;
}
CValue* CIntValue::bitAnd(CValue* r) {
    value &= r->toInt();
    return this;
}
CValue* CIntValue::bitOr(CValue* r) {
    value |= r->toInt();
    return this;
}
CValue* CIntValue::bitNot() {
    value = ~value;
    return this;
}
CValue* CIntValue::increment() {
    // Wraps from 2147483647 to -2147483648.
    value = Wrap(static_cast<std::int64_t>(value) + 1);
    return this;
}
CValue* CIntValue::decrement() {
    value = Wrap(static_cast<std::int64_t>(value) - 1);
    return this;
}
std::string& CIntValue::appendSourceText(std::string& text) const {
    return AppendInt(text, value);
}

// ---- float ----

std::int32_t CFloatValue::toInt() const {
    return FloatToInt(value);
}
std::string CFloatValue::toString() const {
    return FormatFloat(value);
}
CValue* CFloatValue::assign(const CValue& source) {
    value = source.toFloat();
    return this;
}

#define QAX_FLOAT_ARITH(NAME, OP)                                                                            \
    CValue* CFloatValue::NAME(CValue* r) {                                                                   \
        value = static_cast<float>(static_cast<double>(value) OP static_cast<double>(r->toFloat()));         \
        return this;                                                                                         \
    }
// Here the result stays in the left operand whatever the right type is. A string operand counts by
// its leading number, so 1.5 + "2x" gives 3.5. The work is done in double and then rounded to
// float.
QAX_FLOAT_ARITH(add, +)
QAX_FLOAT_ARITH(subtract, -)
QAX_FLOAT_ARITH(multiply, *)
#undef QAX_FLOAT_ARITH

CValue* CFloatValue::negate() {
    value = -value;
    return this;
}
CValue* CFloatValue::divide(CValue* r) {
    float d = r->toFloat();
    // Throwing here means a script sees an exception where plain float division would give
    // infinity or NaN.
    if (d == 0.0f)
        throw CScriptException("Division by zero");
    value = static_cast<float>(static_cast<double>(value) / static_cast<double>(d));
    return this;
}

#define QAX_FLOAT_CMP(NAME, OP)                                                                              \
    CValue* CFloatValue::NAME(CValue* r) {                                                                   \
        return g_valuePool->newBool(static_cast<double>(value) OP static_cast<double>(r->toFloat()));        \
    }
// Usual floating-point rules hold: with NaN on either side only notEqual is true.
QAX_FLOAT_CMP(less, <)
QAX_FLOAT_CMP(greater, >)
QAX_FLOAT_CMP(lessEqual, <=)
QAX_FLOAT_CMP(greaterEqual, >=)
QAX_FLOAT_CMP(equal, ==)
QAX_FLOAT_CMP(notEqual, !=)
#undef QAX_FLOAT_CMP

CValue* CFloatValue::increment() {
    value += 1.0f;
    return this;
}
CValue* CFloatValue::decrement() {
    value -= 1.0f;
    return this;
}
std::string& CFloatValue::appendSourceText(std::string& text) const {
    text += FormatFloat(value);
    return text;
}

// ---- string ----

std::int32_t CStringValue::toInt() const {
    // Parsing stops at the first character that is not a digit, so "3.9" gives 3 and "1e3" gives
    // 1.
    return ParseLeadingInt(value);
}
float CStringValue::toFloat() const {
    return static_cast<float>(ParseLeadingFloat(value));
}
bool CStringValue::toBool() const {
    // Only the word "true", in any letter case, is true; "1" and " true" are false. The length
    // test spares lowercasing other strings.
    return value.size() == 4 && ToLower(value) == "true";
}
CValue* CStringValue::assign(const CValue& source) {
    if (&source == this)
        return this;
    // toString may throw, so the new text is complete before the old value is replaced.
    std::string text = source.toString();
    value = std::move(text);
    return this;
}
CValue* CStringValue::add(CValue* r) {
    ValueType type = r->getType();
    // Strings and integers are appended directly, which spares a temporary string; other types go
    // through toString and may throw, leaving the text unchanged.
    if (type == VT_STRING)
        value += static_cast<CStringValue*>(r)->value;
    else if (type == VT_INT)
        AppendInt(value, static_cast<CIntValue*>(r)->value);
    else
        value += r->toString();
    return this;
}

// Same result as add with an integer value, but without needing a value object: "n" plus 5 gives
// "n5".
CStringValue* CStringValue::addInt(std::int32_t r) {
    AppendInt(value, r);
    return this;
}

namespace {
// Returns a negative, zero or positive number for a string order by bytes. The right operand is
// turned into text, so "10" sorts before the integer 9 because '1' comes before '9'.
int CompareText(const std::string& a, CValue* r) {
    if (r->getType() == VT_STRING)
        return a.compare(static_cast<CStringValue*>(r)->value);
    return a.compare(r->toString());
}
} // namespace

CValue* CStringValue::less(CValue* r) {
    return g_valuePool->newBool(CompareText(value, r) < 0);
}
CValue* CStringValue::greater(CValue* r) {
    return g_valuePool->newBool(CompareText(value, r) > 0);
}
CValue* CStringValue::lessEqual(CValue* r) {
    return g_valuePool->newBool(CompareText(value, r) <= 0);
}
CValue* CStringValue::greaterEqual(CValue* r) {
    return g_valuePool->newBool(CompareText(value, r) >= 0);
}
CValue* CStringValue::equal(CValue* r) {
    return g_valuePool->newBool(CompareText(value, r) == 0);
}
CValue* CStringValue::notEqual(CValue* r) {
    return g_valuePool->newBool(CompareText(value, r) != 0);
}
std::string& CStringValue::appendSourceText(std::string& text) const {
    text += '"';
    text += value;
    text += '"';
    return text;
}

// ---- bool ----

CValue* CBoolValue::assign(const CValue& source) {
    value = source.toBool();
    return this;
}
CValue* CBoolValue::equal(CValue* r) {
    // Reuses the left operand for the result instead of taking a new boolean from the pool, so its
    // former value is lost.
    value = value == r->toBool();
    return this;
}
CValue* CBoolValue::notEqual(CValue* r) {
    value = value != r->toBool();
    return this;
}
CValue* CBoolValue::logicalAnd(CValue* r) {
    // The right operand is converted only when it decides the result; after a false left side, an
    // operand that has no boolean form raises no exception.
    if (value)
        value = r->toBool();
    return this;
}
CValue* CBoolValue::logicalOr(CValue* r) {
    // Mirrors logicalAnd: a true left side settles the result without converting the right.
    if (!value)
        value = r->toBool();
    return this;
}
std::string& CBoolValue::appendSourceText(std::string& text) const {
    text += value ? "true" : "false";
    return text;
}

// ---- object ----

CObjectValue::CObjectValue(CScriptObject* object) : CValue(VT_OBJECT), m_object(object) {
    if (m_object)
        m_object->addRef();
}
CObjectValue::~CObjectValue() {
    set(nullptr);
}

void CObjectValue::set(CScriptObject* object) {
    // The new reference is taken before the old one is dropped. Setting the object already held
    // thus goes from one reference to two and back to one, never to zero.
    if (object)
        object->addRef();
    CScriptObject* old = m_object;
    // The member is switched before the old object can be deleted, so code run by its destructor
    // no longer finds it here.
    m_object = object;
    if (old) {
        old->release();
        // Deleting is the job of whoever drops the last reference, so it must follow each release.
        if (!old->isReferenced())
            delete old;
    }
}

std::string CObjectValue::toString() const {
    std::string text;
    if (m_object)
        m_object->toString(text);
    return text;
}

CScriptObject* CObjectValue::toObject(const std::string& expectedClass) const {
    // The names must match apart from letter case; a derived class under another name is refused.
    // A null object passes for every expected class. The returned pointer carries no reference of
    // its own, so a caller that keeps it must add one.
    if (m_object && ToLower(m_object->GetClassName()) != ToLower(expectedClass))
        throw CScriptException("Invalid class, expected " + expectedClass + " found " +
                               m_object->GetClassName());
    return m_object;
}

CValue* CObjectValue::assign(const CValue& source) {
    if (&source == this)
        return this;
    CScriptObject* object;
    try {
        // When the source is not convertible, the target becomes null before the exception goes
        // on, unlike the integer and string assignments, which keep their old value.
        object = source.toObject();
    } catch (...) {
        set(nullptr);
        throw;
    }
    set(object);
    return this;
}

CValue* CObjectValue::equal(CValue* r) {
    // Compares identity, not content. A right operand that can't convert to an object throws
    // instead of being unequal.
    return g_valuePool->newBool(m_object == r->toObject());
}
CValue* CObjectValue::notEqual(CValue* r) {
    return g_valuePool->newBool(m_object != r->toObject());
}
std::string& CObjectValue::appendSourceText(std::string& text) const {
    if (m_object)
        m_object->toString(text);
    else
        text += "null";
    return text;
}

// ---- container text ----

CContainerText::CContainerText(const void* container) {
    // Without an interpreter state there is nowhere to record open containers, so repeats go
    // undetected.
    if (!g_interpreter)
        return;
    std::vector<const void*>& open = g_interpreter->containersInText;
    // The list holds the containers now being written, outermost first. A list that contains
    // itself is found here the second time and ends as [[...]], where recursion would otherwise
    // never stop.
    m_repeat = std::find(open.begin(), open.end(), container) != open.end();
    if (!m_repeat) {
        open.push_back(container);
        m_pushed = true;
    }
}

CContainerText::~CContainerText() {
    // Only the guard that pushed may pop. Guards are destroyed in reverse order, so the last entry
    // is its own; once it is gone, the same list can be written in full again next to the first.
    if (m_pushed && g_interpreter)
        g_interpreter->containersInText.pop_back();
}

// ---- list ----

CListWrapper::CListWrapper(ValueList* v) : values(v ? v : new ValueList) {}
// The wrapper owns its elements and the vector, including a vector handed to the constructor.
CListWrapper::~CListWrapper() {
    for (CValue* v : *values)
        delete v;
    delete values;
}

CListValue::CListValue(CListWrapper* wrapper) : CValue(VT_LIST), m_wrapper(wrapper) {
    if (m_wrapper)
        ++m_wrapper->count;
}
CListValue::~CListValue() {
    set(nullptr);
}

void CListValue::set(CListWrapper* wrapper) {
    // Counting the new wrapper first keeps it alive when it is the one already held. The last list
    // value to let go deletes the wrapper with its elements.
    if (wrapper)
        ++wrapper->count;
    CListWrapper* old = m_wrapper;
    m_wrapper = wrapper;
    if (old && --old->count <= 0)
        delete old;
}

CValue* CListValue::assign(const CValue& source) {
    if (&source == this)
        return this;
    CListWrapper* wrapper;
    try {
        // After success both values share one wrapper, so a change to the elements through one
        // shows in the other. On failure the target becomes null before the exception goes on.
        wrapper = source.toList();
    } catch (...) {
        set(nullptr);
        throw;
    }
    set(wrapper);
    return this;
}

CValue* CListValue::equal(CValue* r) {
    // Two separate lists with the same elements are unequal; only a shared wrapper, or null on
    // both sides, compares equal.
    return g_valuePool->newBool(m_wrapper == r->toList());
}
CValue* CListValue::notEqual(CValue* r) {
    return g_valuePool->newBool(m_wrapper != r->toList());
}
std::string& CListValue::appendSourceText(std::string& text) const {
    if (!m_wrapper) {
        text += "null";
        return text;
    }
    // The guard must live until the closing bracket, because the elements written in the loop may
    // lead back to this list.
    CContainerText nesting(m_wrapper);
    if (nesting.isRepeat()) {
        text += "[...]";
        return text;
    }
    text += '[';
    bool first = true;
    for (const CValue* v : *m_wrapper->values) {
        if (!first)
            text += ',';
        first = false;
        v->appendSourceText(text);
    }
    text += ']';
    return text;
}

// ---- null ----

namespace {
// Null equals zero of either number type, false, and object or list values that hold nothing. A
// string falls to the default and is never equal. Both operators use this one test, so they stay
// exact opposites.
bool NullEquals(CValue* r) {
    switch (r->getType()) {
    case VT_INT:
        return r->toInt() == 0;
    case VT_FLOAT:
        return r->toFloat() == 0.0f;
    case VT_BOOL:
        return !r->toBool();
    case VT_OBJECT:
        return r->toObject() == nullptr;
    case VT_LIST:
        return r->toList() == nullptr;
    case VT_NULL:
        return true;
    default:
        return false;
    }
}
} // namespace

CValue* CNullValue::equal(CValue* r) {
    return g_valuePool->newBool(NullEquals(r));
}
CValue* CNullValue::notEqual(CValue* r) {
    return g_valuePool->newBool(!NullEquals(r));
}
std::string& CNullValue::appendSourceText(std::string& text) const {
    text += "null";
    return text;
}

} // namespace scripts
