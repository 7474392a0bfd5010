#pragma once
// Expression nodes: evaluated directly from the tree. All type rules live in the values; the
// nodes evaluate operands, dispatch to the left operand's operation and give back temporaries.
#include "scripts/namespace.h"
#include "scripts/node.h"
#include "scripts/script_object.h"
#include "scripts/value.h"
#include "scripts/value_pool.h"

#include <set>
#include <string>
#include <vector>

namespace scripts {

class CContext;
class CExecutable;
class CCommandInterface;
class CCommandRepository;
class CScriptCommand;

constexpr int kBinaryOperatorCount = 29;
constexpr int kUnaryOperatorCount = 9;
extern const char* const g_binaryOperatorTexts[kBinaryOperatorCount];
extern const int g_binaryOperatorPriority[kBinaryOperatorCount];
extern const bool g_binaryOperatorRightAssoc[kBinaryOperatorCount];
extern const char* const g_unaryOperatorTexts[kUnaryOperatorCount];

enum BinaryOperatorId {
    OP_ADD = 0,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_LT,
    OP_GT,
    OP_LE,
    OP_GE,
    OP_EQ,
    OP_NE,
    OP_AND,
    OP_OR,
    OP_INDEX,
    OP_COMMA,
    OP_SHL,
    OP_SHR,
    OP_ASSIGN,
    OP_ADD_ASSIGN,
    OP_SUB_ASSIGN,
    OP_MUL_ASSIGN,
    OP_DIV_ASSIGN,
    OP_MOD_ASSIGN,
    OP_SHL_ASSIGN,
    OP_SHR_ASSIGN,
    OP_BITAND,
    OP_BITOR,
    OP_BITAND_ASSIGN,
    OP_BITOR_ASSIGN
};
enum UnaryOperatorId {
    UOP_NOT = 0,
    UOP_PLUS,
    UOP_MINUS,
    UOP_PREINC,
    UOP_PREDEC,
    UOP_POSTINC,
    UOP_POSTDEC,
    UOP_LENGTH,
    UOP_BITNOT
};

int BinaryOperatorId(const std::string& text);
int UnaryOperatorId(const std::string& text);
bool IsAssignmentOperator(int id);

using ExpressionSet = std::set<class CExpression*>;

class CExpression : public CBase {
public:
    const char* GetClassName() const override { return "scripts::CExpression"; }
    ~CExpression() override = default;

    virtual CValue* evaluate(CContext* context) = 0;
    // The value for a caller that only reads it before anything else runs: variables, constants
    // and list elements answer the stored value itself; other nodes evaluate into `owned`.
    virtual const CValue* evaluateForRead(CContext* context, ValueHolder& owned);
    // Like evaluateForRead, but an int result comes back in `number` with no value made: the
    // answer is then null. Arithmetic on ints thus runs without pooled temporaries.
    virtual const CValue* evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number);
    // For nodes free of side effects only: the int result in `number`, or false when the result
    // is not an int, so the caller evaluates the general way (which then finds the same errors
    // in the same order).
    virtual bool evaluateInt(CContext*, std::int32_t&) { return false; }
    // The value converted to a boolean, as a condition reads it.
    virtual bool evaluateCondition(CContext* context);
    // True when evaluating changes nothing (no assignment, call or increment below), so a value
    // read before it stays valid afterwards.
    virtual bool isSideEffectFree() const { return false; }
    virtual std::string& appendText(std::string& text) const = 0;
    virtual void collectConstants(ExpressionSet& set) = 0;
    virtual void replaceChild(CExpression* newChild, CExpression* oldChild) = 0;
    CExecutable* getOwner() const { return m_owner; }
    virtual void setOwner(CExecutable* owner) { m_owner = owner; }

    virtual class CAssignable* asAssignable() { return nullptr; }
    virtual class CVariable* asVariable() { return nullptr; }
    // Set by a statement that throws the result away: assignments and counters then answer no
    // value at all (the statement gives back nothing), so they need not copy or make one.
    void setResultUnused() { m_resultUnused = true; }
    bool isResultUnused() const { return m_resultUnused; }

    CExpression* getParent() const { return m_parent; }
    void setParent(CExpression* parent) { m_parent = parent; }
    std::string text() const {
        std::string t;
        appendText(t);
        return t;
    }

protected:
    // Name of the script function whose body holds this expression, "<unknown>" elsewhere.
    const std::string& callerName() const;

    CExpression* m_parent = nullptr;
    CExecutable* m_owner = nullptr;
    bool m_resultUnused = false;
};

class CAssignable : public CExpression {
public:
    CAssignable* asAssignable() override { return this; }
    // Takes the value over when it succeeds; when it throws, the value stays the caller's.
    virtual void assign(CValue* value, CContext* context) = 0;
    // Stores an int; a target that already holds a writable int changes it in place.
    virtual void assignInt(std::int32_t number, CContext* context);
};

class CBinaryOperator : public CExpression {
public:
    explicit CBinaryOperator(const std::string& op);
    ~CBinaryOperator() override;
    const char* GetClassName() const override { return "scripts::CBinaryOperator"; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateForRead(CContext* context, ValueHolder& owned) override;
    const CValue* evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) override;
    bool evaluateInt(CContext* context, std::int32_t& number) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    void replaceChild(CExpression* newChild, CExpression* oldChild) override;
    void setOwner(CExecutable* owner) override;
    bool isSideEffectFree() const override;
    bool evaluateCondition(CContext* context) override;

    void setLeft(CExpression* e);
    void setRight(CExpression* e);
    CExpression* getLeft() const { return m_left; }
    CExpression* getRight() const { return m_right; }
    CExpression* releaseRight() {
        CExpression* e = m_right;
        m_right = nullptr;
        return e;
    }
    int getOperator() const { return m_op; }
    int getPriority() const { return g_binaryOperatorPriority[m_op]; }
    bool isRightAssociative() const { return g_binaryOperatorRightAssoc[m_op]; }
    const char* getOperatorText() const { return g_binaryOperatorTexts[m_op]; }

    // Applies the operator's value operation; the caller keeps the result and gives back the
    // operand that is not the result.
    static CValue* apply(int op, CValue* left, CValue* right);

protected:
    // Applies the operator to read-only operands; the result is new, or `owned` changed.
    static CValue* applyToRead(int op, const CValue* left, const CValue* right, ValueHolder& owned);

    // The left operand, read in place or held in `owned` when the right one may change it.
    const CValue* evaluateLeft(CContext* context, ValueHolder& owned, std::int32_t& number);
    // Whether the right operand cannot change the left one's value: -1 until first asked.
    bool rightIsSideEffectFree() {
        if (m_rightSideEffectFree < 0)
            m_rightSideEffectFree = m_right->isSideEffectFree() ? 1 : 0;
        return m_rightSideEffectFree == 1;
    }

    // Whether the int path is worth a try here: the node must be free of side effects, and the
    // try stops after repeated misses (operands of other types).
    bool tryInt() {
        if (m_intTries < 0)
            m_intTries = m_op != OP_AND && m_op != OP_OR && m_op != OP_COMMA && isSideEffectFree() ? 16 : 0;
        return m_intTries > 0;
    }

    int m_op;
    CExpression* m_left = nullptr;
    CExpression* m_right = nullptr;
    signed char m_rightSideEffectFree = -1;
    signed char m_intTries = -1;
};

class CAssignment : public CBinaryOperator {
public:
    explicit CAssignment(const std::string& op) : CBinaryOperator(op) {}
    const char* GetClassName() const override { return "scripts::CAssignment"; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateForRead(CContext* context, ValueHolder& owned) override {
        return CExpression::evaluateForRead(context, owned);
    }
    const CValue* evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) override {
        return CExpression::evaluateIntOrRead(context, owned, number);
    }
    bool evaluateInt(CContext*, std::int32_t&) override { return false; }
    void collectConstants(ExpressionSet& set) override;
    bool isSideEffectFree() const override { return false; }
};

class CUnaryOperator : public CExpression {
public:
    CUnaryOperator(const std::string& op, CExpression* operand);
    ~CUnaryOperator() override;
    const char* GetClassName() const override { return "scripts::CUnaryOperator"; }
    CValue* evaluate(CContext* context) override;
    // The result of operator `op` on a value the caller owns: the value itself, given back, when
    // the operator changed it in place, else a new value (the caller's stays the caller's).
    static CValue* Apply(int op, CValue* value);
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    void replaceChild(CExpression* newChild, CExpression* oldChild) override;
    void setOwner(CExecutable* owner) override;
    bool isSideEffectFree() const override { return m_operand->isSideEffectFree(); }
    int getOperator() const { return m_op; }
    const char* getOperatorText() const { return g_unaryOperatorTexts[m_op]; }
    CExpression* getOperand() const { return m_operand; }

protected:
    int m_op;
    CExpression* m_operand;
};

class CSpecialUnaryOperator : public CUnaryOperator {
public:
    CSpecialUnaryOperator(const std::string& op, CExpression* operand);
    const char* GetClassName() const override { return "scripts::CSpecialUnaryOperator"; }
    CValue* evaluate(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    bool isSideEffectFree() const override { return false; }
};

class CCommandCall : public CExpression {
public:
    explicit CCommandCall(const std::string& name);
    ~CCommandCall() override;
    const char* GetClassName() const override { return "scripts::CCommandCall"; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    void replaceChild(CExpression* newChild, CExpression* oldChild) override;
    void setOwner(CExecutable* owner) override;
    void addArgument(CExpression* e);
    const std::string& getName() const { return m_name; }
    const std::vector<CExpression*>& getArguments() const { return m_args; }

private:
    // Finds the command the name stands for, once for each repository.
    void findCommand();

    std::string m_name;
    std::string m_key;
    std::vector<CExpression*> m_args;
    // The command found last time; commands live as long as their repository.
    std::uint64_t m_cachedGeneration = 0;
    CCommandInterface* m_cachedCommand = nullptr;
    // The same command when a script defines it, else null.
    CScriptCommand* m_cachedScript = nullptr;
};

class CMethodCall : public CExpression {
public:
    CMethodCall(CExpression* object, const std::string& name);
    ~CMethodCall() override;
    const char* GetClassName() const override { return "scripts::CMethodCall"; }
    CValue* evaluate(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    void replaceChild(CExpression* newChild, CExpression* oldChild) override;
    void setOwner(CExecutable* owner) override;
    void addArgument(CExpression* e);
    CExpression* getObject() const { return m_object; }
    const std::string& getName() const { return m_name; }
    const std::vector<CExpression*>& getArguments() const { return m_args; }
    const MethodCallSite& getSite() const { return m_site; }

private:
    std::string m_name;
    CExpression* m_object;
    std::vector<CExpression*> m_args;
    MethodCallSite m_site;
};

class CListIndex : public CAssignable {
public:
    CListIndex(CExpression* list, CExpression* index);
    ~CListIndex() override;
    const char* GetClassName() const override { return "scripts::CListIndex"; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateForRead(CContext* context, ValueHolder& owned) override;
    const CValue* evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) override;
    bool evaluateInt(CContext* context, std::int32_t& number) override;
    bool isSideEffectFree() const override {
        return m_list->isSideEffectFree() && m_index->isSideEffectFree();
    }
    void assign(CValue* value, CContext* context) override;
    void assignInt(std::int32_t number, CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    void replaceChild(CExpression* newChild, CExpression* oldChild) override;
    void setOwner(CExecutable* owner) override;
    CExpression* getList() const { return m_list; }
    CExpression* getIndex() const { return m_index; }

private:
    // The element slot the node names, with the checks and messages of a read.
    CValue** element(CContext* context, ValueHolder& listOwned);

    CExpression* m_list;
    CExpression* m_index;
    // Whether the index cannot change the list's holder: -1 until first asked.
    signed char m_indexSideEffectFree = -1;
};

class CProperty : public CAssignable {
public:
    CProperty(CExpression* object, const std::string& name);
    ~CProperty() override;
    const char* GetClassName() const override { return "scripts::CProperty"; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateForRead(CContext* context, ValueHolder& owned) override;
    void assign(CValue* value, CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override;
    void replaceChild(CExpression* newChild, CExpression* oldChild) override;
    void setOwner(CExecutable* owner) override;
    CExpression* getObject() const { return m_object; }
    const std::string& getName() const { return m_name; }
    const PropertySite& getSite() const { return m_site; }

private:
    CExpression* m_object;
    std::string m_name;
    PropertySite m_site;
};

class CVariable : public CAssignable {
public:
    explicit CVariable(const std::string& name);
    const char* GetClassName() const override { return "scripts::CVariable"; }
    CVariable* asVariable() override { return this; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateForRead(CContext* context, ValueHolder& owned) override;
    const CValue* evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) override;
    bool evaluateInt(CContext* context, std::int32_t& number) override {
        const CValue* v = entry(context)->value;
        if (v->getType() != VT_INT)
            return false;
        number = static_cast<const CIntValue*>(v)->value;
        return true;
    }
    bool isSideEffectFree() const override { return true; }
    bool evaluateCondition(CContext* context) override;
    void assign(CValue* value, CContext* context) override;
    void assignInt(std::int32_t number, CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet&) override {}
    void replaceChild(CExpression*, CExpression*) override;
    const std::string& getName() const { return m_name; }
    const PreparedName& getKey() const { return m_key; }
    // The error of an assignment to the variable when it is read-only.
    [[noreturn]] void throwReadOnly() const;
    // The variable's entry, with the message and position of a read when it is undeclared.
    VariableEntry* entry(CContext* context) const {
        if (VariableEntry* e = lookup(context))
            return e;
        throwUndeclared();
    }
    // The variable's entry, or none when no scope declares it.
    VariableEntry* lookup(CContext* context) const {
        // Same current scope and no declaration anywhere since: the answer cannot have changed.
        CNamespace* ns = context ? context->getNamespace() : nullptr;
        if (ns && ns == m_cache.current && ns->serial() == m_cache.currentSerial &&
            CNamespace::declarationCount() == m_cache.declarations)
            return m_cache.entry;
        return search(ns);
    }

private:
    VariableEntry* search(CNamespace* ns) const;
    [[noreturn]] void throwUndeclared() const;

    std::string m_name;
    PreparedName m_key;
    // Where the name was found last time, from the innermost scope that declared anything; valid
    // while that scope is the same and no scope between it and the finding one has declared
    // anything since.
    struct LookupCache {
        const CNamespace* current = nullptr;
        std::uint64_t currentSerial = 0;
        const CNamespace* start = nullptr;
        std::uint64_t serial = 0;
        const CNamespace* found = nullptr;
        std::size_t between = 0;
        std::uint64_t declarations = 0;
        VariableEntry* entry = nullptr;
        // Where among the first variables of the first declaring scope the entry was, or -1: a
        // new scope of the same shape (the next call of a function) holds it at the same place.
        int localIndex = -1;
    };
    mutable LookupCache m_cache;
};

class CConstant : public CExpression {
public:
    explicit CConstant(CValue* value) : m_value(value) {}
    ~CConstant() override;
    const char* GetClassName() const override { return "scripts::CConstant"; }
    CValue* evaluate(CContext* context) override;
    const CValue* evaluateForRead(CContext*, ValueHolder&) override { return m_value; }
    const CValue* evaluateIntOrRead(CContext*, ValueHolder&, std::int32_t& number) override {
        if (m_value->getType() != VT_INT)
            return m_value;
        number = static_cast<const CIntValue*>(m_value)->value;
        return nullptr;
    }
    bool evaluateInt(CContext*, std::int32_t& number) override {
        if (m_value->getType() != VT_INT)
            return false;
        number = static_cast<const CIntValue*>(m_value)->value;
        return true;
    }
    bool isSideEffectFree() const override { return true; }
    std::string& appendText(std::string& text) const override;
    void collectConstants(ExpressionSet& set) override { set.insert(this); }
    void replaceChild(CExpression*, CExpression*) override;
    const CValue* getValue() const { return m_value; }

private:
    CValue* m_value;
};

// Replaces every maximal constant subtree by its value; answers the new root. On an error the
// whole tree is deleted and the error passes on.
CExpression* FoldConstants(CExpression* root);

} // namespace scripts
