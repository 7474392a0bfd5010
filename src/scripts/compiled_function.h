#pragma once
// The compiled form of a script function: one array of instructions over numbered registers,
// made from the function's statement tree by the compiler and run by the executor.
//
// A variable whose name means one declaration of the function wherever the function uses it
// (a parameter, or a block's or a for statement's variable that nothing of the same name
// declared further out can stand for) lives in a local of the call's frame: an entry that holds
// no value until its declaration has run, and none again once its block or loop has ended. A
// use while it holds none means what it means to the tree: the name as the scopes outside the
// function hold it, or the tree's error.
//
// Other variables stay in the scopes the language defines (a block's scope made at its first
// declaration, a for statement's own scope, the function's scope under the script's). Each of
// their instructions keeps the lookup memory of its tree node, so a name found once is found
// again at the cost of a few comparisons.
//
// A function whose parameters are all locals runs with no scope of its own. Whatever reads a
// call's variables by name sees its locals all the same: a function that leaves expressions to
// the tree keeps every variable in scopes, a call made while the debugger is attached runs on a
// second form of the function that does, and the readers of a call in progress (the call stack's
// frames, the statement hook) get the locals copied into a scope (CCallerScope).
//
// Registers hold plain numbers (ints, floats and booleans, with no value made), values owned by
// the register, values read in place from a variable, constant, list or property, or objects
// held while one of their methods runs.
#include "scripts/namespace.h"
#include "scripts/number.h"
#include "scripts/script_object.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scripts {

class CBase;
class CCommandCall;
class CCompiledFunction;
class CCommandInterface;
class CExecutable;
class CExpression;
class CMethodCall;
class CProperty;
class CScriptCommand;

// The arithmetic operators of ints and floats, and the pairs of operand forms, that get an
// instruction of their own: AddLocalInt is Binary for a + with local `b` on the left and the int
// Number `nodeC` on the right; MulRegisterLocal has register `b` on the left and local `c` on the
// right. Such an instruction reads and works out its operands with no dispatch on their forms or
// on the operator, nor on the type of a constant; anything else (an operand that is not an int or
// float, a local not declared yet, a division by zero, a result its variable does not take in
// place) it leaves to Binary, which reads the same operands again. A division by the constant 0
// or -1 stays Binary.
#define QAX_NUMBER_OPERATORS(X, forms)                                                                       \
    forms(X, Add, OP_ADD) forms(X, Sub, OP_SUB) forms(X, Mul, OP_MUL) forms(X, Div, OP_DIV)                  \
        forms(X, Mod, OP_MOD)
#define QAX_OPERAND_FORMS(X, name, op)                                                                       \
    X(name##LocalInt, op, Local, Int)                                                                        \
    X(name##LocalFloat, op, Local, Float)                                                                    \
    X(name##RegisterInt, op, Register, Int)                                                                  \
    X(name##RegisterFloat, op, Register, Float)                                                              \
    X(name##LocalLocal, op, Local, Local)                                                                    \
    X(name##LocalRegister, op, Local, Register)                                                              \
    X(name##RegisterLocal, op, Register, Local)                                                              \
    X(name##RegisterRegister, op, Register, Register)                                                        \
    X(name##IntLocal, op, Int, Local)                                                                        \
    X(name##FloatLocal, op, Float, Local)                                                                    \
    X(name##IntRegister, op, Int, Register)                                                                  \
    X(name##FloatRegister, op, Float, Register)
// Calls X(name, operator, left form, right form) for each of those instructions.
#define QAX_NUMBER_INSTRUCTIONS(X) QAX_NUMBER_OPERATORS(X, QAX_OPERAND_FORMS)

enum class Op : std::uint8_t {
    Hook,             // the debugger sees statement `node`; with none attached, a call on the code
                      // with hooks goes on in the quick code at y (none for y -1)
    Constant,         // a = constant `node`
    Variable,         // a = variable `node`
    Binary,           // a = b op c, op in x (operands as `modeB` and `modeC` say)
    TestJump,         // go to y unless b op c, op in x
    StepTest,         // a for statement's ++/-- of local `slot` and its TestJump, both of which follow
    StepBelow,        // StepTest of local `slot` ++ and `slot` < x, the int constant of its TestJump
    TestBelow,        // quick code's TestJump of local `slot` < the int x (the Number `nodeC`), going
                      // to y when the test fails
    TestNull,         // TestJump of == or != (x) with the null constant on one side
    ShortCircuit,     // && or || (x) with left operand in a: when it decides, a = its boolean, go to y
    Logic,            // a = a op c for && and || that did not decide
    Comma,            // a = a, dropping c
    Unary,            // a = op a, op in x
    CompareNull,      // Binary of == or != (x) with the null constant on one side
    Increment,        // a = ++ or -- (CSpecialUnaryOperator `node`) on a variable
    Count,            // a = b counted by y (1 or -1), as ++ and -- count a value
    AssignVar,        // a = (variable of CAssignment `node` = b)
    CompoundVar,      // a = (variable of CAssignment `node` op= b)
    PropertyGet,      // a = b.property (PropertyInfo `node`)
    PropertySet,      // a = (c.property = b)
    ListCheck,        // b must hold a list for list index `node`
    IndexGet,         // a = b[c] (CListIndex `node`)
    IndexSet,         // a = (c[y] = b)
    IndexGetLocals,   // IndexGet of list local b at index local c
    IndexSetLocals,   // IndexSet into list local c at index local y
    FindCommand,      // finds the command of CommandInfo `node`
    Command,          // a = call of CommandInfo `node` with x arguments from b (finding the command
                      // first when the CommandInfo says so)
    MethodBegin,      // holds the object in a (MethodInfo `node`) in b and opens the call's frame
    MethodCall,       // a = method call with x arguments from c, object held in b
    CallMethod,       // a = method call (MethodInfo `node`) on the object in c, arguments read directly
    Tree,             // a = expression `node` evaluated by the tree
    Declare,          // declares CDeclaration `node` with the value in a (or none when x is 0)
    DeclareList,      // declares CListDeclaration `node` with the size in a (or none when x is 0)
    DeclareLocal,     // as Declare, into local `slot`
    DeclareLocalList, // as DeclareList, into local `slot`
    ClearLocals,      // locals x to x + y - 1 end with their block or loop
    Drop,             // releases a
    Jump,             // go to x
    JumpIfFalse,      // go to x when a is false; releases a
    JumpIfTrue,       // go to x when a is true; releases a
    EnterBlock,       // scope slot x becomes a block's scope, made at its first declaration
    EnterFor,         // scope slot x becomes a for statement's scope
    Leave,            // scope slot x ends
    Return,           // returns a, or variable `nodeB` when `modeB` says so (the debugger
                      // seeing statement `node` first when there is one)
    ReturnLocal,      // quick code's Return of variable `nodeB` in local `slot`
    ReturnZero,       // returns the int 0 (a bare return)
    Exit,             // ends the function with no result (break or continue outside a loop)
    End,              // the end of the body: the result is null
    Resume,           // a debugger attached: the call goes on at this place of the code with hooks
// The instructions for numbers come last.
#define QAX_NUMBER_OP(name, op, left, right) name,
    QAX_NUMBER_INSTRUCTIONS(QAX_NUMBER_OP)
#undef QAX_NUMBER_OP
};

// Whether the instruction tests and jumps to y.
inline bool IsTest(Op op) {
    return op == Op::TestJump || op == Op::TestNull;
}

// Whether the instruction is Binary or one of its instructions for numbers.
inline bool IsBinary(Op op) {
    return op == Op::Binary || op >= Op::AddLocalInt;
}

// Where an operand of an instruction for numbers comes from: a local, a register, or an int or
// float constant (the Number of `nodeB` or `nodeC`).
enum class Form : std::uint8_t { Local, Register, Int, Float };

// Instruction flags.
enum : std::uint8_t {
    // The result must be a value of the register's own (or a number), not one read in place.
    kCopy = 1,
    // Nobody uses the result: the instruction need not make one.
    kUnused = 2,
    // TestJump jumps when the test holds instead of when it fails.
    kJumpIfTrue = 4,
    // Binary stores its result into the variable of slot `slot` as the CAssignment `node` does,
    // for a statement that uses no result.
    kAssignToVariable = 8,
    // StepTest counts down.
    kDecrement = 16,
    // The test of TestJump and StepTest is local variable `b` < the int Number `nodeC`; for
    // StepTest that local is its counter.
    kBelowNumber = 32,
    // TestJump shows the debugger its statement, `traceNode`, before it tests: the test of an
    // if statement is the statement's first instruction.
    kShowsStatement = 64,
    // The instruction for numbers is a compound assignment's (CAssignment `node`), stored as
    // kAssignToVariable says: what it cannot work out and store in place goes CompoundVar's way.
    kCompound = 128,
};

// Where an operand of Binary and TestJump comes from: a register, the variable slot of the
// CVariable `nodeB` or `nodeC`, the CConstant `nodeB` or `nodeC`, or the Number `nodeB` or
// `nodeC` (a constant int, float or boolean).
enum : std::uint8_t { kFromRegister = 0, kFromVariable = 1, kFromConstant = 2, kFromNumber = 3 };

constexpr std::uint16_t kLocalSlot = 0x8000;

struct Instruction {
    Op op;
    std::uint8_t flags = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::uint8_t modeB = kFromRegister;
    std::uint8_t modeC = kFromRegister;
    // Both modes in one, modeB * 4 + modeC, for one dispatch on the pair.
    std::uint8_t modes = 0;
    // The variable slot of Variable, AssignVar, CompoundVar and Increment (a slot from
    // kLocalSlot on is the local slot - kLocalSlot).
    std::uint16_t slot = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    void* node = nullptr;
    void* nodeB = nullptr;
    void* nodeC = nullptr;
    // Where an error here is reported when it comes without a trace: the innermost statement,
    // or the call whose arguments the instruction evaluates (for a method call, inside its
    // frame, which `inMethodFrame` says).
    const CBase* traceNode = nullptr;
    bool inMethodFrame = false;
};

// What a command call remembers: the command its name stood for in the repository it looked in.
struct CommandInfo {
    CCommandCall* node = nullptr;
    std::uint64_t generation = 0;
    CCommandInterface* command = nullptr;
    CScriptCommand* script = nullptr;
    // The compiled form of the script function the call runs directly, found while
    // InterpreterState::directCalls stood at `directCalls`; none when the call goes the general
    // way. The count is kept only with a form found: while it stands the call runs that form.
    CCompiledFunction* direct = nullptr;
    std::uint64_t directCalls = 0;
    // The call finds the command itself, after its arguments, instead of a FindCommand in front
    // of them: the arguments cannot change what it finds, and an error in them gives way to a
    // command not found, as that would come first.
    bool findsAtCall = false;
};

// An operand read by the instruction that uses it, as `modeB`, `b` and `nodeB` describe one.
struct DirectOperand {
    std::uint8_t mode = kFromRegister;
    std::uint16_t index = 0;
    void* node = nullptr;
    // A constant's value, which a call answered plainly reads in place; none for a variable.
    const CValue* constant = nullptr;
};

// A method of the interpreter's own vector that a call answers itself when its object is a
// CVector, by the method's name and the count of its arguments.
enum class VectorMethod : std::uint8_t { None, Get, Set, Add, Size, Remove };

struct MethodInfo {
    CMethodCall* node = nullptr;
    MethodCallSite site;
    VectorMethod vector = VectorMethod::None;
    // The arguments of CallMethod.
    std::vector<DirectOperand> arguments;
    // The argument list of the site's calls, while no call of the site is in progress.
    ValueList argumentList;
    bool argumentsInUse = false;
};

struct PropertyInfo {
    CProperty* node = nullptr;
    PropertySite site;
};

// Value-initialized registers are empty; a register made otherwise holds nothing to read until
// it is set.
struct Register {
    enum Kind : std::uint8_t { kEmpty = 0, kNumber, kOwned, kRead, kHold };
    Kind kind;
    Number number;
    // The value (owned or read in place), or the held object.
    void* pointer;
};

// A scope the function opens: a block's (made when it first declares) or a for statement's.
struct ScopeSlot {
    std::optional<CLazyScope> lazy;
    std::optional<CNamespace> ns;
    CNamespace* saved = nullptr;
};

// The entry a variable name stood for in one call, valid while the call's epoch is the one it
// was found in.
struct VariableSlot {
    VariableEntry* entry = nullptr;
    std::uint64_t epoch = 0;
};

class CCompiledFunction;

// The locals of a call in progress, for readers that look them up by name.
class FrameLocals final : public CLocalsView {
public:
    FrameLocals(const CCompiledFunction& function, VariableEntry* entries)
        : m_function(function), m_entries(entries) {}
    void copyInto(CNamespace& scope) const override;
    // As copyInto; `copied` gets the locals copied, in the order they were.
    void copyInto(CNamespace& scope, std::vector<std::size_t>* copied) const;

private:
    const CCompiledFunction& m_function;
    VariableEntry* m_entries;
};

// The registers, locals, scope slots and variable slots of one call in progress.
struct ExecutorFrame {
    ExecutorFrame() = default;
    ~ExecutorFrame();
    ExecutorFrame(const ExecutorFrame&) = delete;
    ExecutorFrame& operator=(const ExecutorFrame&) = delete;

    // Registers hold no value of their own between calls: the instructions of a statement use up
    // what they make, and an error clears them.
    std::unique_ptr<Register[]> registers;
    // A local holds no value while it is not declared. The parameters come first; each keeps its
    // name from the frame's making, and between calls the int, float or boolean value it held
    // when the last call ended, which the next call's number argument of its type is stored into.
    std::unique_ptr<VariableEntry[]> locals;
    std::size_t parameterCount = 0;
    std::unique_ptr<FrameLocals> localsView;
    std::unique_ptr<ScopeSlot[]> scopes;
    std::unique_ptr<VariableSlot[]> variables;
    // For each local, a value of its own that a block's end kept (an int, a float, or an object
    // value let go of its object), for the local's next declaration of that type to reuse
    // instead of making one; none for most.
    std::unique_ptr<CValue*[]> spareValues;
    std::size_t spareCount = 0;
    // Moves on whenever what a name means may change for the call: it declares something or
    // opens or closes a scope, or something is declared in a scope no call owns. Never goes back,
    // so what a reused frame's slots hold is stale.
    std::uint64_t epoch = 0;
    // Whether every parameter of the call in progress holds the number it was given in place, and
    // nothing but a debugger's hook can change that: the end of the call then leaves them as
    // they are, with no test of each.
    bool parametersInPlace = false;
    // The function's next spare frame, while this one is spare (the function owns them all).
    ExecutorFrame* nextSpare = nullptr;
};

class CCompiledFunction {
public:
    CCompiledFunction(const CScriptCommand& function, std::uint64_t edits);
    ~CCompiledFunction();
    CCompiledFunction(const CCompiledFunction&) = delete;
    CCompiledFunction& operator=(const CCompiledFunction&) = delete;

    // Whether the statements changed since the form was made.
    bool isStale() const { return g_interpreter->scriptEdits != m_edits; }

    std::vector<Instruction> code;
    // The code without the statement hooks (but those a for statement's step needs), which a call
    // runs while no debugger is attached, and for each of its instructions the place in `code`
    // where a call goes on when a debugger attaches: the instruction, or the hooks of the
    // statements it begins. While `quickTurned` (a debugger is attached), every instruction of the
    // quick code is Resume, and `quickOps` holds what they are.
    std::vector<Instruction> quickCode;
    std::vector<std::int32_t> quickToFull;
    std::vector<Op> quickOps;
    bool quickTurned = false;
    // Where a call begins: the quick code while no debugger is attached, else the code with hooks.
    const Instruction* entry = nullptr;
    std::deque<CommandInfo> commands;
    std::deque<MethodInfo> methods;
    std::deque<PropertyInfo> properties;
    std::deque<Number> numbers;
    std::size_t registerCount = 0;
    // Whether the parameters are locals: a call then makes no scope of its own.
    bool usesLocals = false;
    // Whether the function opens no scopes and has no locals but its parameters: the end of a
    // call has only the parameters to see to.
    bool parametersOnly = false;
    // The name of each local (parameters first, in their order), as the scopes would hold it.
    std::vector<const PreparedName*> localKeys;
    std::size_t scopeCount = 0;
    // One slot for each variable name the function uses.
    std::size_t slotCount = 0;
    // The slots of names that are parameters, with the parameter's place: a call finds them in
    // its scope without a search.
    struct ParameterSlot {
        std::uint16_t slot;
        std::uint16_t parameter;
    };
    std::vector<ParameterSlot> parameterSlots;
    // Whether there are such slots, which every call asks.
    bool findsParameters = false;
    // Whether no instruction stores into a parameter's local: a parameter given a number in place
    // holds it to the end of the call, unless a debugger changes it.
    bool keepsParameters = false;
    // The function's name, as call frames name the caller, and its parameters' names.
    const std::string& name;
    const std::vector<std::string>& parameterNames;
    const std::vector<PreparedName>& parameterKeys;

    // A frame for a call, a spare one when there is one; back when the call ends. Frames are
    // kept for as deep as the function's calls went.
    ExecutorFrame* acquireFrame() {
        if (ExecutorFrame* frame = m_spareFrames) [[likely]] {
            m_spareFrames = frame->nextSpare;
            return frame;
        }
        return newFrame();
    }
    void releaseFrame(ExecutorFrame* frame) {
        frame->nextSpare = m_spareFrames;
        m_spareFrames = frame;
    }

private:
    ExecutorFrame* newFrame() const;

    std::uint64_t m_edits;
    // The spare frames, a chain through their nextSpare, owned here.
    ExecutorFrame* m_spareFrames = nullptr;
};

} // namespace scripts
