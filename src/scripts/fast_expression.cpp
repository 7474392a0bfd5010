/*
 * Turns script expressions, simple assignment statements and short function bodies into flat
 * nodes, each holding a function pointer, so numbers are computed without making value objects.
 * Compiler builds the nodes into a Program, resolve() points them at the variables of the current
 * scope, and evaluation then runs from the root through each node's operands. A node that can't
 * give a number answers with a miss, which travels up to the root, and the tree then does the work
 * from the start. That restart is only right because nothing is stored before the last step that
 * can miss: values contain no stores, and statement nodes store as their final act. Functions read
 * their parameters from the interpreter's flatFrame, which RunBody sets and restores around each
 * body.
 */
#include "scripts/fast_expression.h"

#include "core/string_helpers.h"
#include "scripts/call_stack.h"
#include "scripts/command.h"
#include "scripts/debugger.h"
#include "scripts/expression.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/namespace.h"
#include "scripts/number_ops.h"
#include "scripts/script_command.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"

#include <deque>
#include <string>

namespace scripts {

namespace {

using Node = CFastExpression::Node;

// A result no number has: the tree must evaluate the expression.
constexpr ValueType kMiss = VT_NULL;
Number Miss() {
    Number n;
    n.type = kMiss;
    n.i = 0;
    return n;
}

// Misses in a row after which an expression is left to the tree for good.
constexpr int kMaxMisses = 16;

// Size of the argument array ScriptCall keeps on the stack. Both scriptCall() and
// CFastFunction::body() refuse more, so the array can't be overrun.
constexpr std::size_t kMaxArguments = 8;

// Runs a function body on its arguments as a call would, with the same limit on nested calls.
Number RunBody(const Node* root, const Number* arguments) {
    // The frame is borrowed, not copied: the array behind arguments must live until the body has
    // answered.
    InterpreterState& state = *g_interpreter;
    // The root is null while a function is still being compiled and stays null if that fails, yet
    // nodes made in the meantime may already point to its body. They miss here.
    if (!root || g_debugger || state.callDepth >= kMaxCallDepth)
        return Miss();
    // Calls nest, so the caller's frame comes back afterwards; otherwise its remaining Parameter
    // nodes would read the callee's arguments.
    const Number* saved = state.flatFrame;
    state.flatFrame = arguments;
    ++state.callDepth;
    Number result = root->evaluate(root);
    --state.callDepth;
    state.flatFrame = saved;
    return result;
}

// Ints first: they are what loops count and index with.
[[gnu::always_inline]] inline Number Read(const CValue* v) {
    ValueType type = v->getType();
    if (type == VT_INT) [[likely]]
        return Number::Int(static_cast<const CIntValue*>(v)->value);
    if (type == VT_FLOAT)
        return Number::Float(static_cast<const CFloatValue*>(v)->value);
    if (type == VT_BOOL)
        return Number::Bool(static_cast<const CBoolValue*>(v)->value);
    // Strings, lists, null and other types have no flat number, so an expression that meets one
    // goes back to the tree.
    return Miss();
}

// Compile-time test for a number literal. For a constant of another type it returns false but has
// already overwritten n with a miss.
bool ReadConstant(CExpression* e, Number& n) {
    auto* c = dynamic_cast<CConstant*>(e);
    if (!c)
        return false;
    n = Read(c->getValue());
    return n.type != kMiss;
}

// Stores a number into a value of the same type; false when the types differ.
[[gnu::always_inline]] inline bool Store(CValue* v, const Number& n) {
    // No conversion is done here: storing the int 3 into a float variable is refused, and the tree
    // decides what such an assignment means.
    if (v->getType() != n.type)
        return false;
    if (n.type == VT_INT) [[likely]]
        static_cast<CIntValue*>(v)->value = n.i;
    else if (n.type == VT_FLOAT)
        static_cast<CFloatValue*>(v)->value = n.f;
    else if (n.type == VT_BOOL)
        static_cast<CBoolValue*>(v)->value = n.i != 0;
    else
        return false;
    return true;
}

// The element a list variable and an index name, or none when the tree must report why not.
[[gnu::always_inline]] inline CValue** Element(const VariableEntry* entry, const Number& index) {
    // Only an int index is accepted, not a bool or float. For a list of 3 elements, 0 to 2 give a
    // slot, while -1 and 3 give none. The result points into the list's own storage, so it must be
    // used before the list can change size.
    const CValue* v = entry->value;
    if (v->getType() != VT_LIST || index.type != VT_INT)
        return nullptr;
    CListWrapper* list = static_cast<const CListValue*>(v)->get();
    if (!list || index.i < 0 || static_cast<std::size_t>(index.i) >= list->values->size())
        return nullptr;
    return &(*list->values)[static_cast<std::size_t>(index.i)];
}

// How an operand is reached: through a child node, straight from a variable's entry, or from the
// constant k inside the node. As a template argument it saves an indirect call for the two simple
// kinds.
enum Operand { kNode, kVariable, kConstant };

// A constant on the left has no form of its own: binaryOperator() makes it a child node, so this
// is used with kNode and kVariable only.
template <Operand K> [[gnu::always_inline]] inline Number Left(const Node* n) {
    if constexpr (K == kNode)
        return n->a->evaluate(n->a);
    else
        return Read(n->left->value);
}

template <Operand K> [[gnu::always_inline]] inline Number Right(const Node* n) {
    if constexpr (K == kNode)
        return n->b->evaluate(n->b);
    else if constexpr (K == kVariable)
        return Read(n->right->value);
    else
        return n->k;
}

// ---- values ----

Number Constant(const Node* n) {
    return n->k;
}

// The entry in left is filled in by resolve(), so the value is read afresh at each evaluation
// while the name lookup is not repeated.
Number Variable(const Node* n) {
    return Read(n->left->value);
}

// A list element; the index is the right operand.
template <Operand I> Number ElementOf(const Node* n) {
    // The index is evaluated before the slot is taken, so the slot pointer is used at once with
    // nothing running in between.
    Number index = Right<I>(n);
    if (index.type == kMiss)
        return index;
    CValue** slot = Element(n->left, index);
    return slot ? Read(*slot) : Miss();
}

Number LengthOf(const Node* n) {
    const CValue* v = n->left->value;
    if (v->getType() != VT_LIST || !static_cast<const CListValue*>(v)->get())
        return Miss();
    return Number::Int(static_cast<std::int32_t>(static_cast<const CListValue*>(v)->get()->values->size()));
}

// One instance per operator, so the choice is made at compile time of the program and not per
// evaluation. Operand types an operator doesn't take give a miss.
template <int Op> Number Unary(const Node* n) {
    Number v = n->a->evaluate(n->a);
    if (v.type == kMiss)
        return v;
    if constexpr (Op == UOP_NOT) {
        return Number::Bool(!v.toBool());
    } else if constexpr (Op == UOP_MINUS) {
        // Negation is done in 64 bits because the lowest int has no positive partner:
        // -(-2147483648) is 2147483648, which doesn't fit 32 bits until WrapInt brings it back.
        if (v.type == VT_INT)
            return Number::Int(WrapInt(-static_cast<std::int64_t>(v.i)));
        if (v.type == VT_FLOAT)
            return Number::Float(-v.f);
        return Miss();
    } else if constexpr (Op == UOP_PLUS) {
        return v.type == VT_BOOL ? Miss() : v;
    } else {
        return v.type == VT_INT ? Number::Int(~v.i) : Miss();
    }
}

// && and ||: the left operand may answer alone; otherwise only a boolean combines with the right.
template <bool And> Number Logical(const Node* n) {
    // With &&, a left 0 answers false and the right side is not evaluated. A left 5 does not
    // decide the result and is no boolean, so it misses; a left true goes on to the right side.
    // For || the deciding value is a true one.
    Number left = n->a->evaluate(n->a);
    if (left.type == kMiss)
        return left;
    bool b = left.toBool();
    if (And ? !b : b)
        return Number::Bool(b);
    if (left.type != VT_BOOL)
        return Miss();
    Number right = n->b->evaluate(n->b);
    if (right.type == kMiss)
        return right;
    return Number::Bool(right.toBool());
}

// Operands are evaluated left to right. Any outcome of NumberBinary but Done becomes a miss, so
// the tree meets the same operands and deals with the case itself.
template <int Op, Operand L, Operand R> Number Binary(const Node* n) {
    Number l = Left<L>(n);
    if (l.type == kMiss)
        return l;
    Number r = Right<R>(n);
    if (r.type == kMiss)
        return r;
    Number out;
    if (NumberBinary(Op, l, r, out) != NumberOutcome::Done)
        return Miss();
    return out;
}

// A built-in number function: a call in every respect but the value made for the argument.
Number NumberCall(const Node* n) {
    // The function pointer was chosen under one generation of the command repository; if the
    // generation has moved on, the name may mean another command. The depth is tested as for a
    // real call but not raised, since no script body runs.
    if (!g_commandRepository || g_commandRepository->getGeneration() != n->generation ||
        g_interpreter->callDepth >= kMaxCallDepth)
        return Miss();
    Number v = n->a->evaluate(n->a);
    if (v.type == kMiss)
        return v;
    // The argument passes through float before it becomes a double, so large ints are rounded:
    // 16777217 reaches the function as 16777216.
    float x = v.type == VT_FLOAT ? v.f : static_cast<float>(v.i);
    return Number::Float(static_cast<float>(n->function(static_cast<double>(x))));
}

// k.i is the parameter's position in the declaration. It is valid only while RunBody has a frame
// in place, which holds for the bodies compiled with a function.
Number Parameter(const Node* n) {
    return g_interpreter->flatFrame[n->k.i];
}

// An if whose branches both return: the condition picks the result.
Number Choice(const Node* n) {
    // Only the chosen branch is evaluated. A recursive function depends on this to end: in "if (n
    // < 2) return n; return f(n - 1);" the call must not run for n = 1.
    Number condition = n->a->evaluate(n->a);
    if (condition.type == kMiss)
        return condition;
    const Node* chosen = condition.toBool() ? n->b : n->c;
    return chosen->evaluate(chosen);
}

Number ScriptCall(const Node* n) {
    // The generation is compared before the callee is touched, since the pointer to its body was
    // taken under that generation.
    if (!g_commandRepository || g_commandRepository->getGeneration() != n->generation)
        return Miss();
    Number arguments[kMaxArguments];
    // Arguments are evaluated while the caller's frame is still in place, so the n in f(n - 1) is
    // the caller's n. RunBody switches frames only once all of them are known.
    for (std::size_t i = 0; i < n->argumentCount; ++i) {
        arguments[i] = n->arguments[i]->evaluate(n->arguments[i]);
        if (arguments[i].type == kMiss)
            return arguments[i];
    }
    return RunBody(n->callee->root, arguments);
}

// ---- statements: the answer only tells success ----

Number StoreVariable(const Node* n) {
    Number v = n->a->evaluate(n->a);
    if (v.type == kMiss)
        return v;
    VariableEntry* entry = n->left;
    // Both the read-only test and the type test come before any write, so a miss leaves the
    // variable as it was.
    if (entry->readOnly || !Store(entry->value, v))
        return Miss();
    return v;
}

// The node uses a for the new value, left for the list and the right operand for the index. The
// value is computed first, then the index, and the slot is looked up last so that it can't go
// stale.
template <Operand I> Number StoreElement(const Node* n) {
    Number v = n->a->evaluate(n->a);
    if (v.type == kMiss)
        return v;
    Number index = Right<I>(n);
    if (index.type == kMiss)
        return index;
    CValue** slot = Element(n->left, index);
    if (!slot || !Store(*slot, v))
        return Miss();
    return v;
}

// The right side is evaluated before the variable is read. A bool variable misses, and so does a
// result whose type differs from the variable's, because Store would refuse it; in both cases the
// variable is unchanged.
template <int Op> Number CompoundVariable(const Node* n) {
    Number r = n->a->evaluate(n->a);
    if (r.type == kMiss)
        return r;
    VariableEntry* entry = n->left;
    if (entry->readOnly)
        return Miss();
    Number l = Read(entry->value);
    Number out;
    if (l.type == kMiss || l.type == VT_BOOL || NumberBinary(Op, l, r, out) != NumberOutcome::Done ||
        !Store(entry->value, out))
        return Miss();
    return out;
}

// Serves ++ and --, with k.i as 1 or -1. It gives the new value for the postfix forms too, which
// is acceptable only because the answer of a statement is not used as a value; value() refuses
// these operators.
Number StepVariable(const Node* n) {
    VariableEntry* entry = n->left;
    if (entry->readOnly || entry->value->getType() != VT_INT)
        return Miss();
    auto* counter = static_cast<CIntValue*>(entry->value);
    // The sum is made in 64 bits, so stepping 2147483647 up has no undefined overflow before
    // WrapInt reduces it.
    counter->value = WrapInt(static_cast<std::int64_t>(counter->value) + n->k.i);
    return Number::Int(counter->value);
}

// ---- tables of the specialised functions ----

Node::Function ElementFunction(Operand index) {
    return index == kNode ? ElementOf<kNode> : index == kVariable ? ElementOf<kVariable> : ElementOf<kConstant>;
}

Node::Function StoreElementFunction(Operand index) {
    return index == kNode ? StoreElement<kNode>
                          : index == kVariable ? StoreElement<kVariable> : StoreElement<kConstant>;
}

// Picks one of six instances by operand kind. The left kind is kNode or kVariable; for 2 * x it is
// kNode with a kVariable on the right.
template <int Op> Node::Function BinaryFor(Operand left, Operand right) {
    if (left == kNode) {
        if (right == kNode)
            return Binary<Op, kNode, kNode>;
        return right == kVariable ? Binary<Op, kNode, kVariable> : Binary<Op, kNode, kConstant>;
    }
    if (right == kNode)
        return Binary<Op, kVariable, kNode>;
    return right == kVariable ? Binary<Op, kVariable, kVariable> : Binary<Op, kVariable, kConstant>;
}

// Maps the run-time operator to its template instance. An operator missing from the table gives
// null, which binaryOperator() takes as "leave it to the tree".
Node::Function BinaryFunction(int op, Operand left, Operand right) {
    switch (op) {
    case OP_ADD:
        return BinaryFor<OP_ADD>(left, right);
    case OP_SUB:
        return BinaryFor<OP_SUB>(left, right);
    case OP_MUL:
        return BinaryFor<OP_MUL>(left, right);
    case OP_DIV:
        return BinaryFor<OP_DIV>(left, right);
    case OP_MOD:
        return BinaryFor<OP_MOD>(left, right);
    case OP_LT:
        return BinaryFor<OP_LT>(left, right);
    case OP_GT:
        return BinaryFor<OP_GT>(left, right);
    case OP_LE:
        return BinaryFor<OP_LE>(left, right);
    case OP_GE:
        return BinaryFor<OP_GE>(left, right);
    case OP_EQ:
        return BinaryFor<OP_EQ>(left, right);
    case OP_NE:
        return BinaryFor<OP_NE>(left, right);
    case OP_SHL:
        return BinaryFor<OP_SHL>(left, right);
    case OP_SHR:
        return BinaryFor<OP_SHR>(left, right);
    case OP_BITAND:
        return BinaryFor<OP_BITAND>(left, right);
    case OP_BITOR:
        return BinaryFor<OP_BITOR>(left, right);
    default:
        return nullptr;
    }
}

// Takes the base operator of a compound assignment, so += arrives as OP_ADD. Comparisons are
// absent and give null, which makes statement() refuse the node.
Node::Function CompoundFunction(int op) {
    switch (op) {
    case OP_ADD:
        return CompoundVariable<OP_ADD>;
    case OP_SUB:
        return CompoundVariable<OP_SUB>;
    case OP_MUL:
        return CompoundVariable<OP_MUL>;
    case OP_DIV:
        return CompoundVariable<OP_DIV>;
    case OP_MOD:
        return CompoundVariable<OP_MOD>;
    case OP_SHL:
        return CompoundVariable<OP_SHL>;
    case OP_SHR:
        return CompoundVariable<OP_SHR>;
    case OP_BITAND:
        return CompoundVariable<OP_BITAND>;
    case OP_BITOR:
        return CompoundVariable<OP_BITOR>;
    default:
        return nullptr;
    }
}

Node::Function UnaryFunction(int op) {
    switch (op) {
    case UOP_NOT:
        return Unary<UOP_NOT>;
    case UOP_MINUS:
        return Unary<UOP_MINUS>;
    case UOP_PLUS:
        return Unary<UOP_PLUS>;
    case UOP_BITNOT:
        return Unary<UOP_BITNOT>;
    default:
        return nullptr;
    }
}

} // namespace

// All that one compiled expression owns. Nodes point at each other and at the argument lists
// within it, so it is freed as a whole.
struct CFastExpression::Program {
    // A deque, because push_back leaves existing elements where they are: parents keep plain
    // pointers to their children while more nodes are added. A vector would move them.
    std::deque<Node> nodes;
    // Where a variable was found last time: how many scopes up from the current one, and its
    // place among that scope's first variables (-1: elsewhere in it). A new scope of the same
    // shape, such as the next call of a function, holds it at the same place.
    struct Place {
        // Stays -1 until PlaceOf() has found the entry; AtPlace() then answers none and the full
        // lookup runs.
        int depth = -1;
        int index = -1;
    };
    struct Variable {
        // The first tree node that named the variable. It supplies the key and the full lookup for
        // all later mentions.
        CVariable* node;
        Place place;
        // The node fields that take the variable's entry.
        std::vector<VariableEntry**> uses;
    };
    // A plain vector may move while it grows, so nodes refer to it by index until compile()
    // connects the entries.
    std::vector<Variable> variables;
    // The argument lists of script function calls.
    std::deque<std::vector<const Node*>> argumentLists;
};

struct CFastFunction::Program : CFastExpression::Program {};

namespace {

// The entry at the remembered place, when no nearer scope declares the name; else none.
VariableEntry* AtPlace(CNamespace* ns, const PreparedName& key, const CFastExpression::Program::Place& place) {
    // For a depth of 2, scopes 0 and 1 must not declare the name, since a declaration there would
    // hide the remembered one. Any surprise on the way gives none, and resolve() falls back on the
    // full lookup.
    if (place.depth < 0)
        return nullptr;
    for (int d = 0; d < place.depth; ++d) {
        if (!ns || ns->findHereEntry(key))
            return nullptr;
        ns = ns->getParent();
    }
    if (!ns)
        return nullptr;
    return place.index >= 0 ? ns->localEntryNamed(place.index, key) : ns->findHereEntry(key);
}

// Where along the chain from `ns` the entry lives.
CFastExpression::Program::Place PlaceOf(CNamespace* ns, const PreparedName& key, const VariableEntry* e) {
    // Scopes are matched by the address of the entry, not just by name. If the entry isn't on this
    // chain, the place keeps depth -1 and is looked up in full again next time.
    CFastExpression::Program::Place place;
    for (int d = 0; ns; ++d, ns = ns->getParent())
        if (ns->findHereEntry(key) == e) {
            place.depth = d;
            place.index = ns->localIndexOf(e);
            break;
        }
    return place;
}

} // namespace

namespace {

// Turns a tree into nodes; none for any tree node the flat form does not cover.
class Compiler {
public:
    // With a function, its parameters are the only variables.
    explicit Compiler(CFastExpression::Program& program, CScriptCommand* function = nullptr)
        : m_program(program), m_function(function) {}

    // A function body: returns, and ifs whose branches return, to the end.
    const Node* body(const std::vector<CExecutable*>& statements, std::size_t first) {
        // Running off the end without a return has no flat form, and this also makes a branch that
        // doesn't return fail.
        if (first >= statements.size())
            return nullptr;
        CExecutable* s = statements[first];
        if (auto* r = dynamic_cast<CReturn*>(s)) {
            if (r->getExpression())
                return value(r->getExpression());
            // A return without an expression yields the int 0.
            Node n;
            n.evaluate = Constant;
            n.k = Number::Int(0);
            return add(n);
        }
        if (auto* choice = dynamic_cast<CIf*>(s)) {
            Node n;
            n.evaluate = Choice;
            n.a = value(choice->getCondition());
            // The then branch is compiled on its own, without the statements that follow, so it
            // must return by itself.
            n.b = n.a ? body({choice->getThen()}, 0) : nullptr;
            if (!n.b)
                return nullptr;
            // Without an else, the rest of the list plays that part: "if (c) return 1; return 2;"
            // becomes a Choice between 1 and 2.
            n.c = choice->getElse() ? body({choice->getElse()}, 0) : body(statements, first + 1);
            return n.c ? add(n) : nullptr;
        }
        if (auto* block = dynamic_cast<CBlock*>(s)) {
            // A flat function has no storage but its parameters, so a block with declarations
            // can't be covered.
            if (!block->declaresNothing())
                return nullptr;
            // The block is opened up in place: its statements come first, then those after it in
            // the outer list. A block ending in an if without else can thus fall through to what
            // follows it.
            std::vector<CExecutable*> rest = block->statements();
            rest.insert(rest.end(), statements.begin() + static_cast<std::ptrdiff_t>(first) + 1, statements.end());
            return body(rest, 0);
        }
        return nullptr;
    }

    // Entry point for an expression whose value is dropped. Stores are accepted only here, at the
    // very top, so at most one happens per evaluation and it comes last.
    const Node* statement(CExpression* e) {
        if (auto* assignment = dynamic_cast<CAssignment*>(e)) {
            int op = assignment->getOperator();
            CExpression* target = assignment->getLeft();
            if (CVariable* v = target->asVariable()) {
                Node n;
                n.evaluate = op == OP_ASSIGN ? StoreVariable : CompoundFunction(BaseOperator(op));
                n.a = value(assignment->getRight());
                n.leftVar = variable(v);
                return n.evaluate && n.a ? add(n) : nullptr;
            }
            auto* element = dynamic_cast<CListIndex*>(target);
            CVariable* list = element ? element->getList()->asVariable() : nullptr;
            // Compound assignment to an element, such as a[i] += 1, stays with the tree, as does a
            // list that isn't a plain variable.
            if (op != OP_ASSIGN || !list)
                return nullptr;
            Node n;
            n.a = value(assignment->getRight());
            Operand index;
            if (!n.a || !rightOperand(element->getIndex(), n, index))
                return nullptr;
            n.evaluate = StoreElementFunction(index);
            n.leftVar = variable(list);
            return add(n);
        }
        if (auto* counter = dynamic_cast<CSpecialUnaryOperator*>(e)) {
            CVariable* v = counter->getOperand()->asVariable();
            if (!v)
                return nullptr;
            int op = counter->getOperator();
            Node n;
            n.evaluate = StepVariable;
            n.leftVar = variable(v);
            n.k = Number::Int(op == UOP_PREINC || op == UOP_POSTINC ? 1 : -1);
            return add(n);
        }
        return value(e);
    }

    // Compiles an expression that must yield a number without storing anything. Null means some
    // part isn't covered, and callers pass it up until the whole attempt is dropped.
    const Node* value(CExpression* e) {
        Node n;
        if (ReadConstant(e, n.k)) {
            n.evaluate = Constant;
            return add(n);
        }
        if (CVariable* v = e->asVariable()) {
            // Inside a function, a name that isn't a parameter makes the whole body uncovered.
            if (m_function)
                return parameter(v);
            n.evaluate = Variable;
            n.leftVar = variable(v);
            return add(n);
        }
        if (auto* element = dynamic_cast<CListIndex*>(e)) {
            CVariable* list = asVariable(element->getList());
            Operand index;
            if (!list || !rightOperand(element->getIndex(), n, index))
                return nullptr;
            n.evaluate = ElementFunction(index);
            n.leftVar = variable(list);
            return add(n);
        }
        // A store inside a value would break the restart rule: in a + i++ a later miss would let
        // the tree step i a second time.
        if (dynamic_cast<CSpecialUnaryOperator*>(e) || dynamic_cast<CAssignment*>(e))
            return nullptr;
        if (auto* unary = dynamic_cast<CUnaryOperator*>(e))
            return unaryOperator(unary);
        if (auto* binary = dynamic_cast<CBinaryOperator*>(e))
            return binaryOperator(binary);
        if (auto* call = dynamic_cast<CCommandCall*>(e))
            return commandCall(call);
        return nullptr;
    }

private:
    // A variable read through its entry; in a function body parameters are read otherwise.
    CVariable* asVariable(CExpression* e) const { return m_function ? nullptr : e->asVariable(); }

    // The names are known to be distinct, because CFastFunction::body() turns down repeated ones
    // before compiling.
    const Node* parameter(CVariable* v) {
        const std::vector<PreparedName>& keys = m_function->getParameterKeys();
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i].key == v->getKey().key) {
                Node n;
                n.evaluate = Parameter;
                n.k = Number::Int(static_cast<std::int32_t>(i));
                return add(n);
            }
        return nullptr;
    }

    // A call of a script function with a flat form, or of a built-in number function.
    const Node* commandCall(CCommandCall* call) {
        if (!g_commandRepository)
            return nullptr;
        // The name is bound to a command now, not at each call, which is why call nodes carry the
        // generation to detect a later change.
        CCommandInterface* command = g_commandRepository->findLower(ToLower(call->getName()));
        if (auto* script = dynamic_cast<CScriptCommand*>(command))
            return scriptCall(call, script);
        return numberCall(call, command);
    }

    const Node* scriptCall(CCommandCall* call, CScriptCommand* script) {
        const std::vector<CExpression*>& args = call->getArguments();
        if (args.size() != script->getParameters().size() || args.size() > kMaxArguments)
            return nullptr;
        // Compiles the callee on demand, and through it the functions it calls. A cycle ends
        // because a function already being compiled hands out its body at once.
        const CFastExpression::FunctionBody* callee = script->fast().body();
        if (!callee)
            return nullptr;
        std::vector<const Node*> nodes;
        for (CExpression* arg : args) {
            const Node* a = value(arg);
            if (!a)
                return nullptr;
            nodes.push_back(a);
        }
        // The list moves into the program before its address is taken; the node keeps only a raw
        // pointer and a count.
        m_program.argumentLists.push_back(std::move(nodes));
        Node n;
        n.evaluate = ScriptCall;
        n.callee = callee;
        n.arguments = m_program.argumentLists.back().data();
        n.argumentCount = static_cast<std::uint16_t>(args.size());
        n.generation = g_commandRepository->getGeneration();
        return add(n);
    }

    // A call of a built-in that maps a number to a number; other calls stay with the tree.
    const Node* numberCall(CCommandCall* call, CCommandInterface* found) {
        if (call->getArguments().size() != 1)
            return nullptr;
        auto* command = dynamic_cast<CNativeCommand*>(found);
        if (!command || command->getArgCount() != 1 ||
            !dynamic_cast<CInternalCommandWrapper*>(command->getWrapper()))
            return nullptr;
        Node n;
        // Null for a built-in with no such number function, in which case the argument isn't
        // compiled and the call is refused.
        n.function = CInternalCommandWrapper::PureNumberFunction(command->getId());
        n.generation = g_commandRepository->getGeneration();
        n.evaluate = NumberCall;
        n.a = n.function ? value(call->getArguments()[0]) : nullptr;
        return n.a ? add(n) : nullptr;
    }

    const Node* unaryOperator(CUnaryOperator* unary) {
        Node n;
        if (unary->getOperator() == UOP_LENGTH) {
            CVariable* v = asVariable(unary->getOperand());
            if (!v)
                return nullptr;
            n.evaluate = LengthOf;
            n.leftVar = variable(v);
            return add(n);
        }
        n.evaluate = UnaryFunction(unary->getOperator());
        n.a = n.evaluate ? value(unary->getOperand()) : nullptr;
        return n.a ? add(n) : nullptr;
    }

    // A plain variable on either side is read straight from the node, which saves a child node: x
    // + 1 needs a single node, (x + 1) * y two.
    const Node* binaryOperator(CBinaryOperator* binary) {
        int op = binary->getOperator();
        CExpression* left = binary->getLeft();
        CExpression* right = binary->getRight();
        if (!left || !right)
            return nullptr;
        Node n;
        if (op == OP_AND || op == OP_OR) {
            n.evaluate = op == OP_AND ? Logical<true> : Logical<false>;
            n.a = value(left);
            n.b = n.a ? value(right) : nullptr;
            return n.b ? add(n) : nullptr;
        }
        Operand l = kNode;
        if (CVariable* v = asVariable(left)) {
            l = kVariable;
            n.leftVar = variable(v);
        } else if (!(n.a = value(left))) {
            return nullptr;
        }
        Operand r;
        if (!rightOperand(right, n, r))
            return nullptr;
        n.evaluate = BinaryFunction(op, l, r);
        return n.evaluate ? add(n) : nullptr;
    }

    // Fills the right operand of a node: a constant, a variable or a node of its own.
    bool rightOperand(CExpression* e, Node& n, Operand& kind) {
        // The constant goes into the node's own k, so a node with a constant on the right can't
        // use k for anything else.
        if (ReadConstant(e, n.k)) {
            kind = kConstant;
            return true;
        }
        if (CVariable* v = asVariable(e)) {
            kind = kVariable;
            n.rightVar = variable(v);
            return true;
        }
        kind = kNode;
        return (n.b = value(e)) != nullptr;
    }

    // The variable's slot; nodes that name the same variable share one.
    std::uint16_t variable(CVariable* v) {
        // Sharing a slot means a variable is looked up once per resolve(), however often the
        // expression names it.
        std::vector<CFastExpression::Program::Variable>& vars = m_program.variables;
        for (std::size_t i = 0; i < vars.size(); ++i)
            if (vars[i].node->getKey().key == v->getKey().key)
                return static_cast<std::uint16_t>(i);
        vars.push_back({v, {}, {}});
        return static_cast<std::uint16_t>(vars.size() - 1);
    }

    // Copies the finished node, so all its fields must be set beforehand. The limit counts the
    // nodes of one program; a called function has its own.
    const Node* add(const Node& n) {
        // Very large expressions stay with the tree.
        if (m_program.nodes.size() >= 256)
            return nullptr;
        m_program.nodes.push_back(n);
        return &m_program.nodes.back();
    }

    CFastExpression::Program& m_program;
    CScriptCommand* m_function;
};

} // namespace

CFastExpression::CFastExpression() = default;
CFastExpression::~CFastExpression() = default;

// Tries once to build the flat form and records the outcome in m_state. On failure the half-built
// program is thrown away, so a refused expression holds no nodes.
bool CFastExpression::compile(CExpression* root, bool statement) {
    if (!g_interpreter->flatForms) {
        m_state = kOff;
        return false;
    }
    m_program = std::make_unique<Program>();
    Compiler compiler(*m_program);
    m_root = statement ? compiler.statement(root) : compiler.value(root);
    if (!m_root) {
        m_program.reset();
        m_state = kOff;
        return false;
    }
    // The links are made last because add() copies nodes: only now do the left and right fields
    // have their final addresses.
    for (Node& node : m_program->nodes) {
        if (node.leftVar != Node::kNoVariable)
            m_program->variables[node.leftVar].uses.push_back(&node.left);
        if (node.rightVar != Node::kNoVariable)
            m_program->variables[node.rightVar].uses.push_back(&node.right);
    }
    m_state = kOn;
    return true;
}

// Must succeed before the root is evaluated in a new scope, as the nodes keep entry pointers from
// the last one. It tries the remembered place of each variable first and searches by name only if
// that fails.
bool CFastExpression::resolve(CContext* context) {
    CNamespace* ns = context ? context->getNamespace() : nullptr;
    for (Program::Variable& v : m_program->variables) {
        const PreparedName& key = v.node->getKey();
        // Mostly a function's own variable in its next call: at the same place of the new scope.
        VariableEntry* e = v.place.depth == 0 && v.place.index >= 0 && ns ? ns->localEntryNamed(v.place.index, key)
                                                    : AtPlace(ns, key, v.place);
        if (!e) {
            e = v.node->lookup(context);
            if (!e) {
                // Some nodes may already hold new entries and others old ones, so the scope is
                // cleared and no longer vouches for them.
                m_scope = nullptr;
                return false;
            }
            v.place = PlaceOf(ns, key, e);
        }
        for (VariableEntry** use : v.uses)
            *use = e;
    }
    // Records what the entries were found under: the scope, its serial and the number of
    // declarations made so far.
    m_scope = ns;
    m_serial = ns ? ns->serial() : 0;
    m_declarations = CNamespace::declarationCount();
    return true;
}

// Counts a miss and at the sixteenth drops the program, after which no pointer into its nodes may
// be used. The result is always false.
bool CFastExpression::missed() {
    // Nothing has been changed: the tree now evaluates the expression from the start.
    if (++m_misses >= kMaxMisses) {
        m_state = kOff;
        m_root = nullptr;
        m_scope = nullptr;
        m_program.reset();
    }
    return false;
}

namespace {
// Two parameters of one name: every call fails, as the statements report.
bool RepeatsAName(const std::vector<PreparedName>& keys) {
    // Compares each pair once. The parameter limit is tested first, so there are at most 8 * 7 / 2
    // = 28 pairs.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j)
            if (keys[i].key == keys[j].key)
                return true;
    return false;
}
} // namespace

CFastFunction::CFastFunction(CScriptCommand* command) : m_command(command) {}
CFastFunction::~CFastFunction() = default;

// Makes the flat body at the first request and remembers success or failure, so later requests
// cost only a state test.
const CFastExpression::FunctionBody* CFastFunction::body() {
    if (m_state == kOn || m_state == kCompiling)
        return &m_body;
    if (m_state == kOff)
        return nullptr;
    // Calls of the function itself, met while its body is made, refer to the body to come.
    m_state = kCompiling;
    CBlock* block = m_command->getBody();
    const Node* root = nullptr;
    // The order matters: the block is tested for null before it is asked about declarations, and
    // the names are compared only when their number is within the limit.
    if (g_interpreter->flatForms && block && block->declaresNothing() &&
        m_command->getParameters().size() <= kMaxArguments && !RepeatsAName(m_command->getParameterKeys())) {
        m_program = std::make_unique<Program>();
        Compiler compiler(*m_program, m_command);
        root = compiler.body(block->statements(), 0);
    }
    if (!root) {
        m_program.reset();
        m_state = kOff;
        return nullptr;
    }
    // Callers hold the address of m_body, so setting the root here also completes the recursive
    // calls compiled before it existed.
    m_body.root = root;
    m_state = kOn;
    return &m_body;
}

// Runs the function on numbers alone. True means result is set; on false it is untouched and the
// caller must run the function the usual way.
bool CFastFunction::call(const Number* arguments, std::size_t count, Number& result) {
    const CFastExpression::FunctionBody* b = body();
    if (!b || count != m_command->getParameters().size())
        return false;
    Number n = RunBody(b->root, arguments);
    if (n.type == kMiss) {
        // Too many in a row: the function runs as usual from now on.
        if (++m_misses >= kMaxMisses)
            m_state = kOff;
        return false;
    }
    // One success clears the count, so fifteen misses followed by a result start again from zero.
    m_misses = 0;
    result = n;
    return true;
}

// Turns a flat result back into a pooled value. Anything but an int or float becomes a bool, so a
// miss must be sorted out beforehand: it would come out as false.
CValue* NewValueFor(const Number& number) {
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
