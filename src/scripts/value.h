#pragma once
// Script values: one class per type. Each converts itself, implements the operators for the case
// where it is the left (or only) operand, and writes its text forms. Operators may change and
// return an operand or return a new value from the pool; they never give an operand back.
#include "core/our_object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scripts {

enum ValueType {
    VT_INT = 0,
    VT_FLOAT = 1,
    VT_STRING = 2,
    VT_BOOL = 3,
    VT_OBJECT = 4,
    VT_LIST = 5,
    VT_NULL = 6
};
constexpr int kValueTypeCount = 7;

// Type names of the messages, indexed by type id.
extern const char* const g_typeNames[kValueTypeCount];

class CScriptObject;
class CListWrapper;
class CValue;

using ValueList = std::vector<CValue*>;

class CValue {
public:
    virtual ~CValue() = default;
    // Kept in the value, not asked of its class: evaluation tests types at nearly every node.
    ValueType getType() const { return m_type; }
    const char* typeName() const { return g_typeNames[getType()]; }

    virtual std::int32_t toInt() const;
    virtual float toFloat() const;
    virtual std::string toString() const;
    virtual bool toBool() const;
    virtual CScriptObject* toObject(const std::string& expectedClass) const;
    virtual CScriptObject* toObject() const;
    virtual CListWrapper* toList() const;

    virtual CValue* assign(const CValue& source) = 0;

    virtual CValue* unaryPlus();
    virtual CValue* add(CValue* right);
    virtual CValue* negate();
    virtual CValue* subtract(CValue* right);
    virtual CValue* multiply(CValue* right);
    virtual CValue* divide(CValue* right);
    virtual CValue* modulo(CValue* right);
    virtual CValue* less(CValue* right);
    virtual CValue* greater(CValue* right);
    virtual CValue* lessEqual(CValue* right);
    virtual CValue* greaterEqual(CValue* right);
    virtual CValue* equal(CValue* right);
    virtual CValue* notEqual(CValue* right);
    virtual CValue* logicalAnd(CValue* right);
    virtual CValue* logicalOr(CValue* right);
    virtual CValue* shiftLeft(CValue* right);
    virtual CValue* shiftRight(CValue* right);
    virtual CValue* bitAnd(CValue* right);
    virtual CValue* bitOr(CValue* right);
    virtual CValue* bitNot();
    virtual CValue* increment();
    virtual CValue* decrement();

    virtual std::string& appendSourceText(std::string& text) const = 0;
    virtual const char* GetClassName() const = 0;

    std::string sourceText() const {
        std::string text;
        appendSourceText(text);
        return text;
    }

protected:
    explicit CValue(ValueType type) : m_type(type) {}
    [[noreturn]] void unsupported(const char* op, const CValue* right) const;
    [[noreturn]] void unsupportedUnary(const char* op) const;

private:
    ValueType m_type;
};

class CIntValue : public CValue {
public:
    explicit CIntValue(std::int32_t v = 0) : CValue(VT_INT), value(v) {}
    std::int32_t toInt() const override { return value; }
    float toFloat() const override { return static_cast<float>(value); }
    std::string toString() const override;
    bool toBool() const override { return value != 0; }
    CValue* assign(const CValue& source) override;
    CValue* unaryPlus() override { return this; }
    CValue* add(CValue* right) override;
    CValue* negate() override;
    CValue* subtract(CValue* right) override;
    CValue* multiply(CValue* right) override;
    CValue* divide(CValue* right) override;
    CValue* modulo(CValue* right) override;
    CValue* less(CValue* right) override;
    CValue* greater(CValue* right) override;
    CValue* lessEqual(CValue* right) override;
    CValue* greaterEqual(CValue* right) override;
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    CValue* shiftLeft(CValue* right) override;
    CValue* shiftRight(CValue* right) override;
    CValue* bitAnd(CValue* right) override;
    CValue* bitOr(CValue* right) override;
    CValue* bitNot() override;
    CValue* increment() override;
    CValue* decrement() override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CIntValue"; }

    std::int32_t value;
};

class CFloatValue : public CValue {
public:
    explicit CFloatValue(float v = 0.0f) : CValue(VT_FLOAT), value(v) {}
    std::int32_t toInt() const override;
    float toFloat() const override { return value; }
    std::string toString() const override;
    bool toBool() const override { return value != 0.0f; }
    CValue* assign(const CValue& source) override;
    CValue* unaryPlus() override { return this; }
    CValue* add(CValue* right) override;
    CValue* negate() override;
    CValue* subtract(CValue* right) override;
    CValue* multiply(CValue* right) override;
    CValue* divide(CValue* right) override;
    CValue* less(CValue* right) override;
    CValue* greater(CValue* right) override;
    CValue* lessEqual(CValue* right) override;
    CValue* greaterEqual(CValue* right) override;
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    CValue* increment() override;
    CValue* decrement() override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CFloatValue"; }

    float value;
};

class CStringValue : public CValue {
public:
    CStringValue() : CValue(VT_STRING) {}
    explicit CStringValue(std::string v) : CValue(VT_STRING), value(std::move(v)) {}
    std::int32_t toInt() const override;
    float toFloat() const override;
    std::string toString() const override { return value; }
    bool toBool() const override;
    CValue* assign(const CValue& source) override;
    CValue* add(CValue* right) override;
    // add of an int, with no int value made.
    CStringValue* addInt(std::int32_t right);
    CValue* less(CValue* right) override;
    CValue* greater(CValue* right) override;
    CValue* lessEqual(CValue* right) override;
    CValue* greaterEqual(CValue* right) override;
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CStringValue"; }

    std::string value;
};

class CBoolValue : public CValue {
public:
    explicit CBoolValue(bool v = false) : CValue(VT_BOOL), value(v) {}
    std::int32_t toInt() const override { return value ? 1 : 0; }
    float toFloat() const override { return value ? 1.0f : 0.0f; }
    std::string toString() const override { return value ? "true" : "false"; }
    bool toBool() const override { return value; }
    CValue* assign(const CValue& source) override;
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    CValue* logicalAnd(CValue* right) override;
    CValue* logicalOr(CValue* right) override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CBoolValue"; }

    bool value;
};

class CObjectValue : public CValue {
public:
    explicit CObjectValue(CScriptObject* object = nullptr);
    ~CObjectValue() override;
    std::string toString() const override;
    CScriptObject* toObject(const std::string& expectedClass) const override;
    CScriptObject* toObject() const override { return m_object; }
    CValue* assign(const CValue& source) override;
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CObjectValue"; }

    CScriptObject* get() const { return m_object; }
    // Points at another object (or none), dropping the old reference; may delete the old object.
    void set(CScriptObject* object);

private:
    CScriptObject* m_object = nullptr;
};

// Put around the text of a container (a list, a vector, a map) while its elements are written: a
// container met again inside its own text, as a list that holds itself (directly or through other
// containers) would be without end, writes "..." in place of its elements.
class CContainerText {
public:
    explicit CContainerText(const void* container);
    ~CContainerText();
    CContainerText(const CContainerText&) = delete;
    CContainerText& operator=(const CContainerText&) = delete;

    // Whether the container's text is being written already, further out.
    bool isRepeat() const { return m_repeat; }

private:
    bool m_repeat = false;
    bool m_pushed = false;
};

// The shared body of a list: owns the elements, counts the list values that point at it.
class CListWrapper : public COurObject {
public:
    explicit CListWrapper(ValueList* values);
    ~CListWrapper() override;

    ValueList* values;
    std::int32_t count = 0;
};

class CListValue : public CValue {
public:
    explicit CListValue(CListWrapper* wrapper = nullptr);
    ~CListValue() override;
    std::string toString() const override { return sourceText(); }
    CListWrapper* toList() const override { return m_wrapper; }
    CValue* assign(const CValue& source) override;
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CListValue"; }

    CListWrapper* get() const { return m_wrapper; }
    void set(CListWrapper* wrapper);

private:
    CListWrapper* m_wrapper = nullptr;
};

class CNullValue : public CValue {
public:
    CNullValue() : CValue(VT_NULL) {}
    std::int32_t toInt() const override { return 0; }
    float toFloat() const override { return 0.0f; }
    std::string toString() const override { return "null"; }
    bool toBool() const override { return false; }
    CScriptObject* toObject(const std::string&) const override { return nullptr; }
    CScriptObject* toObject() const override { return nullptr; }
    CListWrapper* toList() const override { return nullptr; }
    CValue* assign(const CValue&) override { return this; }
    CValue* equal(CValue* right) override;
    CValue* notEqual(CValue* right) override;
    std::string& appendSourceText(std::string& text) const override;
    const char* GetClassName() const override { return "scripts::CNullValue"; }
};

// The value's text as toString gives it: a string value's own text, read in place, or any other
// value's converted into `buffer`. The answer is valid while both are unchanged.
inline const std::string& TextOf(const CValue* value, std::string& buffer) {
    if (value->getType() == VT_STRING)
        return static_cast<const CStringValue*>(value)->value;
    buffer = value->toString();
    return buffer;
}

// Text to number readers with the C library's leading-number rules, decimal only.
std::int32_t ParseLeadingInt(const std::string& text);
double ParseLeadingFloat(const std::string& text, bool* found = nullptr);
// Float to int: cut toward zero; out of range (and not-a-number) gives the smallest integer.
std::int32_t FloatToInt(double value);

} // namespace scripts
