#pragma once
// A flat form of the expressions that loops spend their time in: numbers, variables, list
// elements, operators and calls of functions that only compute numbers, optionally under an
// assignment or a counter whose result nobody uses.
// It runs on plain numbers without making values. Whatever it does not cover (other types, an
// error, an unknown variable) it leaves to the expression tree, before it has changed anything,
// so the tree then gives the same result or the same error.
#include "scripts/namespace.h"
#include "scripts/number.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace scripts {

class CExpression;
class CScriptCommand;

class CFastExpression {
public:
    CFastExpression();
    ~CFastExpression();
    CFastExpression(const CFastExpression&) = delete;
    CFastExpression& operator=(const CFastExpression&) = delete;

    // The expression's value as a number; false when the tree must evaluate it instead.
    bool evaluate(CExpression* root, CContext* context, Number& result) {
        return prepare(root, context, false) && run(result);
    }
    // Runs an expression whose result is thrown away; false when the tree must run it instead.
    bool execute(CExpression* root, CContext* context) {
        Number unused = Number::Int(0);
        return prepare(root, context, true) && run(unused);
    }

    // The two halves of those, for a loop that runs several flat expressions over and over in
    // one scope where nothing is declared: each is prepared once, then run many times.
    // Compiles on first use (for a value, or as a statement) and finds the variables in the
    // current scope; false when the expression has no flat form or a variable is unknown.
    bool prepare(CExpression* root, CContext* context, bool statement) {
        if (m_state != kOn && (m_state == kOff || !compile(root, statement)))
            return false;
        // The same scope with no declaration anywhere since: the variables found last time stand.
        CNamespace* ns = context ? context->getNamespace() : nullptr;
        if (ns && ns == m_scope && ns->serial() == m_serial && CNamespace::declarationCount() == m_declarations)
            return true;
        return resolve(context);
    }
    // Runs a prepared expression; false when the tree must evaluate it instead.
    bool run(Number& result) {
        Number n = m_root->evaluate(m_root);
        if (n.type == VT_NULL)
            return missed();
        m_misses = 0;
        result = n;
        return true;
    }
    // No flat form, now or from now on.
    bool isOff() const { return m_state == kOff; }
    // For a loop that runs prepared expressions itself, what run() does after a result: a miss
    // (too many in a row leave the expression to the tree for good), or a hit.
    bool missed();
    void hit() { m_misses = 0; }
    // Whether expressions compiled from now on get flat forms (on by default); with it off the
    // tree evaluates everything, which lets the two be compared.
    static void SetEnabled(bool enabled) { g_interpreter->flatForms = enabled; }

    struct Node;
    // The flat form of a script function's body, once made.
    struct FunctionBody {
        const Node* root = nullptr;
    };
    // A step of the flat form: a function with its operands, one per operator and kind of
    // operand (another node, a variable, a constant). A result of type null means "ask the tree".
    struct Node {
        using Function = Number (*)(const Node*);
        Function evaluate = nullptr;
        const Node* a = nullptr;
        const Node* b = nullptr;
        // The variables the node reads or changes: their places in the program, and their entries
        // in the scope the program was last prepared for.
        static constexpr std::uint16_t kNoVariable = 0xffff;
        std::uint16_t leftVar = kNoVariable;
        std::uint16_t rightVar = kNoVariable;
        VariableEntry* left = nullptr;
        VariableEntry* right = nullptr;
        Number k = Number::Int(0);
        // A built-in number function, and the repository that held it.
        double (*function)(double) = nullptr;
        std::uint64_t generation = 0;
        // A choice's third operand; a script function's flat form and the call's arguments.
        const Node* c = nullptr;
        const FunctionBody* callee = nullptr;
        const Node* const* arguments = nullptr;
        std::uint16_t argumentCount = 0;
    };

    struct Program;
    // The root to evaluate after prepare(); a result of type null is a miss.
    const Node* root() const { return m_root; }

private:
    enum State : std::uint8_t { kNew, kOn, kOff };

    bool compile(CExpression* root, bool statement);
    // Finds every variable of the program in the current scope; false when one is unknown.
    bool resolve(CContext* context);

    friend class CFastFunction;

    State m_state = kNew;
    const CNamespace* m_scope = nullptr;
    std::uint64_t m_serial = 0;
    std::uint64_t m_declarations = 0;
    int m_misses = 0;
    const Node* m_root = nullptr;
    std::unique_ptr<Program> m_program;
};

// The flat form of a script function that only computes a number from numbers: a body of
// returns and ifs over flat expressions of its parameters, constants, built-in number functions
// and calls of such functions. Nothing such a call does can be seen, so when any part of it is
// not covered the call simply runs again as usual.
class CFastFunction {
public:
    explicit CFastFunction(CScriptCommand* command);
    ~CFastFunction();
    CFastFunction(const CFastFunction&) = delete;
    CFastFunction& operator=(const CFastFunction&) = delete;

    // The result of a call with these arguments; false when the call must run as usual.
    bool call(const Number* arguments, std::size_t count, Number& result);
    // The body's flat form, made on first use; its root stays none when the body has none.
    const CFastExpression::FunctionBody* body();

    struct Program;

private:
    enum State : std::uint8_t { kNew, kCompiling, kOn, kOff };

    CScriptCommand* m_command;
    State m_state = kNew;
    int m_misses = 0;
    CFastExpression::FunctionBody m_body;
    std::unique_ptr<Program> m_program;
};

// The value of a number as the tree would have made it.
CValue* NewValueFor(const Number& number);

} // namespace scripts
