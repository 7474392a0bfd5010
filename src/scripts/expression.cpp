/*
 * Evaluates script expressions by walking a tree of nodes, and also prints the tree back as source
 * text and folds its constant parts. Two ways of asking run through it: evaluate hands the caller
 * a value of its own, while the reading calls may lend a stored value, or give an int as a bare
 * number with no value object made. A ValueHolder keeps whatever temporary a reading call had to
 * make, so a lent pointer is to be used while its holder lives. Nodes own their children and
 * remember facts learned in earlier evaluations, which the setters and replaceChild must reset
 * when a child changes. Parent links serve printing and folding; the owner link gives calls the
 * name of their caller.
 */
#include "scripts/expression.h"

#include "scripts/call_helpers.h"
#include "scripts/call_stack.h"
#include "scripts/command.h"
#include "scripts/namespace.h"
#include "scripts/number_ops.h"
#include "scripts/script_command.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"

namespace scripts {

// The three binary tables run in parallel and an operator's id is its position in them, so an
// entry can be added or moved only in all of them and in the OP_ constants together. For example
// "*" stands at 2, "=" at 17 and "|=" at 28.
const char* const g_binaryOperatorTexts[kBinaryOperatorCount] = {
    "+",  "-",  "*", "/",  "%",  "<",  ">",  "<=", ">=",  "==",  "!=", "&&", "||", "[]", ",",
    "<<", ">>", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&",  "|",  "&=", "|="};
// A smaller number binds tighter: "*" has 3 and "+" has 4. appendText compares these numbers to
// decide on parentheses.
const int g_binaryOperatorPriority[kBinaryOperatorCount] = {
    4, 4, 3, 3, 3, 6, 6, 6, 6, 7, 7, 11, 12, 1, 15, 5, 5, 14, 14, 14, 14, 14, 14, 14, 14, 8, 10, 14, 14};
// The true entries are those of the assignments, 17 to 24 and 27 to 28, so a = b = c groups as a =
// (b = c).
const bool g_binaryOperatorRightAssoc[kBinaryOperatorCount] = {
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, true,  true,  true,  true,  true,  true,  true,  true,  false, false, true,  true};
// The X marks the side of the operand, which gives prefix and postfix forms different texts and so
// different ids. CSpecialUnaryOperator prints its own signs and leaves these texts out of the
// output.
const char* const g_unaryOperatorTexts[kUnaryOperatorCount] = {"!",   "+",   "-", "++X", "--X",
                                                               "X++", "X--", "#", "~"};

// The position of the match is the id, and an unknown text throws, so a CBinaryOperator cannot be
// constructed with an invalid id.
int BinaryOperatorId(const std::string& text) {
    for (int i = 0; i < kBinaryOperatorCount; ++i)
        if (text == g_binaryOperatorTexts[i])
            return i;
    throw CScriptException("Unknown binary operator " + text);
}

int UnaryOperatorId(const std::string& text) {
    for (int i = 0; i < kUnaryOperatorCount; ++i)
        if (text == g_unaryOperatorTexts[i])
            return i;
    throw CScriptException("Unknown unary operator " + text);
}

bool IsAssignmentOperator(int id) {
    // 27 and 28 are the table positions of "&=" and "|=". They lie outside the range because the
    // plain "&" and "|" stand at 25 and 26, between them and the other assignments.
    return (id >= OP_ASSIGN && id <= OP_SHR_ASSIGN) || id == 27 || id == 28;
}

namespace {

// callerName returns a reference, so its fallback has to be an object that outlives the call.
const std::string kUnknownCaller = "<unknown>";

// A null child is accepted, which lets the setters clear an operand.
void Adopt(CExpression* parent, CExpression* child) {
    if (child)
        child->setParent(parent);
}

// A copy of an error from a variable or property access with the node's position appended.
CScriptException WithPosition(const CScriptException& e, const CBase* node) {
    return CScriptException(e.GetMessage() + node->getPositionText(), e.GetTrace());
}

// An operator's result, taken from the holder of the operand it was made in (if any); the other
// operands go back with their holders.
CValue* TakeResult(CValue* result, ValueHolder& left, ValueHolder& right) {
    // An operation may answer with one of its own operands, as OP_COMMA does with the left one.
    // Without the release the holder would give that value back while the caller still uses it.
    if (result == left.get())
        left.release();
    if (result == right.get())
        right.release();
    return result;
}

} // namespace

// The default reading makes a full value and parks it in `owned`. Callers compare the answer with
// owned.get(): if equal, the value may be taken over with release, otherwise it is borrowed and
// must be cloned before it is kept or changed.
const CValue* CExpression::evaluateForRead(CContext* context, ValueHolder& owned) {
    owned.reset(evaluate(context));
    return owned.get();
}

// A null answer is not a failure: it says that the result is an int, now in `number`. Any other
// answer follows the rules of evaluateForRead.
const CValue* CExpression::evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) {
    const CValue* v = evaluateForRead(context, owned);
    if (v->getType() != VT_INT)
        return v;
    number = static_cast<const CIntValue*>(v)->value;
    return nullptr;
}

bool CExpression::evaluateCondition(CContext* context) {
    ValueHolder v(evaluate(context));
    return v->toBool();
}

const std::string& CExpression::callerName() const {
    if (m_owner && m_owner->getOwner())
        return m_owner->getOwner()->getName();
    return kUnknownCaller;
}

// ---- binary operators ----

CBinaryOperator::CBinaryOperator(const std::string& op) : m_op(BinaryOperatorId(op)) {}

CBinaryOperator::~CBinaryOperator() {
    // The node owns its operands. Code that deletes an operand itself must first put another
    // pointer in its place through replaceChild, or it is deleted twice.
    delete m_left;
    delete m_right;
}

// The former operand is not deleted here. Setting m_intTries to -1 makes the node decide anew
// whether the int path pays, since that was learned from the old operand.
void CBinaryOperator::setLeft(CExpression* e) {
    m_intTries = -1;
    m_left = e;
    Adopt(this, e);
}
void CBinaryOperator::setRight(CExpression* e) {
    // -1 means not yet worked out. The remembered answer concerns the right operand alone, which
    // is why setLeft does not touch it.
    m_rightSideEffectFree = -1;
    m_intTries = -1;
    m_right = e;
    Adopt(this, e);
}

// Compound forms share the case of their plain operator, so the assigning is left to the caller.
// The operations may change their operands and may return one of them, so a caller passes values
// that may be changed and checks the result against both before freeing anything.
CValue* CBinaryOperator::apply(int op, CValue* l, CValue* r) {
    switch (op) {
    case OP_ADD:
    case OP_ADD_ASSIGN:
        return l->add(r);
    case OP_SUB:
    case OP_SUB_ASSIGN:
        return l->subtract(r);
    case OP_MUL:
    case OP_MUL_ASSIGN:
        return l->multiply(r);
    case OP_DIV:
    case OP_DIV_ASSIGN:
        return l->divide(r);
    case OP_MOD:
    case OP_MOD_ASSIGN:
        return l->modulo(r);
    case OP_LT:
        return l->less(r);
    case OP_GT:
        return l->greater(r);
    case OP_LE:
        return l->lessEqual(r);
    case OP_GE:
        return l->greaterEqual(r);
    case OP_EQ:
        return l->equal(r);
    case OP_NE:
        return l->notEqual(r);
    case OP_AND:
        return l->logicalAnd(r);
    case OP_OR:
        return l->logicalOr(r);
    case OP_COMMA:
        return l;
    case OP_SHL:
    case OP_SHL_ASSIGN:
        return l->shiftLeft(r);
    case OP_SHR:
    case OP_SHR_ASSIGN:
        return l->shiftRight(r);
    case OP_BITAND:
    case OP_BITAND_ASSIGN:
        return l->bitAnd(r);
    case OP_BITOR:
    case OP_BITOR_ASSIGN:
        return l->bitOr(r);
    default:
        throw CScriptException(std::string("Unknown binary operator ") + g_binaryOperatorTexts[op]);
    }
}

namespace {
// Int or float results of the number fast path: the owned left operand is reused when it has the
// result's type, as the operators themselves would.
CValue* IntResult(std::int32_t v, ValueHolder& owned) {
    // The holder may be empty, as when the left operand was borrowed from a variable; a new value
    // is then made and the borrowed one stays as it was.
    if (owned.get() && owned->getType() == VT_INT) {
        static_cast<CIntValue*>(owned.get())->value = v;
        return owned.release();
    }
    return g_valuePool->newInt(v);
}
CValue* FloatResult(double v, ValueHolder& owned) {
    if (owned.get() && owned->getType() == VT_FLOAT) {
        // The result arrives as a double and is narrowed here to the float that the value stores.
        static_cast<CFloatValue*>(owned.get())->value = static_cast<float>(v);
        return owned.release();
    }
    return g_valuePool->newFloat(static_cast<float>(v));
}
// The arithmetic operators of two ints, with the value operations' results and errors; false
// for other operators.
[[gnu::always_inline]] inline bool IntArithmetic(int op, std::int32_t l, std::int32_t r, std::int32_t& out) {
    // Integer division by zero is undefined in C++, so it has to become a script error before the
    // operation runs.
    if (IsDivision(op) && r == 0)
        throw CScriptException("Division by zero");
    return IntArithmeticNonZero(op, l, r, out);
}

// Read-only answers of comparisons: readers never change or keep what they only read.
const CBoolValue kTrueValue(true);
const CBoolValue kFalseValue(false);
} // namespace

// The operators of int and float operands, computed without copying either operand; the results
// and errors are those of the value operations. Other operand types answer none.
CValue* CBinaryOperator::applyToRead(int op, const CValue* left, const CValue* right, ValueHolder& owned) {
    Number l = NumberOf(left);
    Number r = NumberOf(right);
    Number result;
    // NotNumbers is no error: the null answer tells the caller to fall back on apply with operands
    // of its own. Division by zero is thrown at once, so a caller never sees it as null.
    switch (NumberBinary(op, l, r, result)) {
    case NumberOutcome::DivisionByZero:
        throw CScriptException("Division by zero");
    case NumberOutcome::NotNumbers:
        return nullptr;
    case NumberOutcome::Done:
        break;
    }
    switch (result.type) {
    case VT_INT:
        return IntResult(result.i, owned);
    case VT_FLOAT:
        return FloatResult(result.f, owned);
    default:
        // A boolean outcome travels in the int field, where nonzero means true.
        return g_valuePool->newBool(result.i != 0);
    }
}

bool CBinaryOperator::evaluateCondition(CContext* context) {
    // Operators outside the range from OP_LT to OP_NE go the general way, which makes the value
    // and converts it.
    if (m_op < OP_LT || m_op > OP_NE)
        return CExpression::evaluateCondition(context);
    // A comparison of numbers answers without making its boolean value.
    if (tryInt()) {
        // If either operand proves not to be an int, both are evaluated again from the start
        // below. This attempt therefore suits operands that can be evaluated twice without a
        // visible effect.
        std::int32_t l;
        std::int32_t r;
        if (m_left->evaluateInt(context, l) && m_right->evaluateInt(context, r))
            return IntComparison(m_op, l, r) == 1;
        // A failed attempt uses up one try, so a comparison that keeps meeting strings or floats
        // stops paying for the double evaluation.
        --m_intTries;
    }
    ValueHolder leftOwned;
    ValueHolder rightOwned;
    std::int32_t li;
    std::int32_t ri;
    const CValue* left = evaluateLeft(context, leftOwned, li);
    const CValue* right = m_right->evaluateIntOrRead(context, rightOwned, ri);
    // For 3 < 5 both answers are null, with li = 3 and ri = 5, and the condition is decided
    // without a value from the pool.
    if (!left && !right)
        return IntComparison(m_op, li, ri) == 1;
    // One side is an int and the other is not, as in 1 < 2.5. The bare number is made into a value
    // so that both sides can go through the same comparison.
    if (!left)
        left = (leftOwned.reset(g_valuePool->newInt(li)), leftOwned.get());
    if (!right)
        right = (rightOwned.reset(g_valuePool->newInt(ri)), rightOwned.get());
    // Comparisons of numbers never fail.
    Number out;
    if (NumberBinary(m_op, NumberOf(left), NumberOf(right), out) == NumberOutcome::Done)
        return out.i != 0;
    // Operands that are not both numbers reach the value operations, which may change them. A
    // temporary is handed over as it is, while a borrowed value is cloned so that the variable or
    // list element behind it stays intact.
    ValueHolder l(left == leftOwned.get() ? leftOwned.release() : g_valuePool->clone(left));
    ValueHolder r(right == rightOwned.get() ? rightOwned.release() : g_valuePool->clone(right));
    CValue* result = apply(m_op, l.get(), r.get());
    // If the result is one of the operands, its holder must let go before `held` takes it, or the
    // value would be freed twice.
    if (result == l.get())
        l.release();
    else if (result == r.get())
        r.release();
    ValueHolder held(result);
    return result->toBool();
}

bool CBinaryOperator::isSideEffectFree() const {
    // A missing operand counts as a possible side effect, which is the cautious answer: callers
    // then copy values instead of borrowing them.
    return m_left && m_right && m_left->isSideEffectFree() && m_right->isSideEffectFree();
}

const CValue* CBinaryOperator::evaluateLeft(CContext* context, ValueHolder& owned, std::int32_t& number) {
    // A null answer needs no further care, because the int was already copied into `number` and
    // the right operand can no longer affect it.
    const CValue* left = m_left->evaluateIntOrRead(context, owned, number);
    // The left operand may be read in place only when the right one cannot change it.
    if (left && left != owned.get() && !rightIsSideEffectFree()) {
        // In s + f(), f may assign to s, which would free or change the text that `left` points
        // to. The clone fixes the left value as it was before the right operand ran.
        owned.reset(g_valuePool->clone(left));
        left = owned.get();
    }
    return left;
}

bool CBinaryOperator::evaluateInt(CContext* context, std::int32_t& number) {
    // Comparisons give booleans, not ints, so they answer false here and evaluateIntOrRead handles
    // them on its own.
    if (m_op >= OP_LT && m_op <= OP_NE)
        return false;
    std::int32_t l;
    std::int32_t r;
    // The tests run from left to right and stop at the first failure. False means that no int came
    // out, and the caller has to evaluate the expression another way. A zero divisor throws
    // instead of answering false.
    if (tryInt() && m_left->evaluateInt(context, l) && m_right->evaluateInt(context, r) &&
        IntArithmetic(m_op, l, r, number))
        return true;
    // The count stops at 0, because going below it would bring back -1, the mark for undecided.
    if (m_intTries > 0)
        --m_intTries;
    return false;
}

const CValue* CBinaryOperator::evaluateIntOrRead(CContext* context, ValueHolder& owned,
                                                 std::int32_t& number) {
    if (m_op == OP_AND || m_op == OP_OR || m_op == OP_COMMA) {
        // Evaluated as a whole: the general reading would come back here through evaluateForRead.
        owned.reset(evaluate(context));
        if (owned->getType() != VT_INT)
            return owned.get();
        // The int value itself stays in `owned` and goes with it; the caller needs the number
        // alone.
        number = static_cast<const CIntValue*>(owned.get())->value;
        return nullptr;
    }
    // Whole int subtrees are computed without values here: for 2 + 3 * 4 the right operand answers
    // 12 through evaluateInt, the left one 2, and `number` becomes 14.
    if (tryInt()) {
        if (m_op >= OP_LT && m_op <= OP_NE) {
            std::int32_t l;
            std::int32_t r;
            if (m_left->evaluateInt(context, l) && m_right->evaluateInt(context, r))
                return IntComparison(m_op, l, r) == 1 ? &kTrueValue : &kFalseValue;
            // evaluateInt counts its own failures, but comparisons do not pass through it, so
            // theirs is counted here.
            --m_intTries;
        } else if (evaluateInt(context, number)) {
            return nullptr;
        }
    }
    ValueHolder leftOwned;
    ValueHolder rightOwned;
    std::int32_t li;
    std::int32_t ri;
    // Left goes before right, so effects of the operands happen in source order. Separate holders
    // keep the two temporaries apart from `owned`, which receives the result.
    const CValue* left = evaluateLeft(context, leftOwned, li);
    const CValue* right = m_right->evaluateIntOrRead(context, rightOwned, ri);
    if (!left && !right) {
        if (IntArithmetic(m_op, li, ri, number))
            return nullptr;
        // IntComparison answers 1 or 0 for a comparison and a negative number for other operators.
        // For 7 >= 9 it gives 0, and the shared false value is returned without being put into
        // `owned`.
        int compared = IntComparison(m_op, li, ri);
        if (compared >= 0)
            return compared ? &kTrueValue : &kFalseValue;
    }
    if (!left)
        left = (leftOwned.reset(g_valuePool->newInt(li)), leftOwned.get());
    if (!right)
        right = (rightOwned.reset(g_valuePool->newInt(ri)), rightOwned.get());
    // Passing leftOwned lets a temporary left operand be reused for the result. In a + 0.5 + 1.5
    // the float made for a + 0.5 is overwritten with the final sum instead of a second value being
    // made.
    CValue* result = applyToRead(m_op, left, right, leftOwned);
    if (!result) {
        // The value operations change their operands: give them values of their own.
        ValueHolder l(left == leftOwned.get() ? leftOwned.release() : g_valuePool->clone(left));
        ValueHolder r(right == rightOwned.get() ? rightOwned.release() : g_valuePool->clone(right));
        result = apply(m_op, l.get(), r.get());
        // An operand that became the result leaves its holder here, because it belongs to `owned`
        // from the next step on.
        if (result == l.get())
            l.release();
        else if (result == r.get())
            r.release();
    }
    owned.reset(result);
    return result;
}

const CValue* CBinaryOperator::evaluateForRead(CContext* context, ValueHolder& owned) {
    std::int32_t number;
    const CValue* v = evaluateIntOrRead(context, owned, number);
    if (v)
        return v;
    // Callers of this method expect a pointer, so the bare int becomes a value held in `owned`.
    owned.reset(g_valuePool->newInt(number));
    return owned.get();
}

CValue* CBinaryOperator::evaluate(CContext* context) {
    // These three operators are evaluated at the end of the method. evaluateIntOrRead sends them
    // back to evaluate, so taking this branch for them would recurse without end.
    if (m_op != OP_AND && m_op != OP_OR && m_op != OP_COMMA) {
        ValueHolder owned;
        std::int32_t number;
        const CValue* v = evaluateIntOrRead(context, owned, number);
        if (!v)
            return g_valuePool->newInt(number);
        // An answer that is not in `owned` is one of the shared true and false values. The caller
        // will own what it gets and may change it, so it receives a clone.
        return v == owned.get() ? owned.release() : g_valuePool->clone(v);
    }
    ValueHolder left(m_left->evaluate(context));
    if (m_op == OP_AND || m_op == OP_OR) {
        // The right operand is skipped once the left one decides: with a false left side, a && f()
        // never calls f, and with a true one a || f() does not either. The answer is then a
        // boolean, whatever type the left operand had.
        bool b = left->toBool();
        if (m_op == OP_AND ? !b : b)
            return g_valuePool->newBool(b);
    }
    ValueHolder right(m_right->evaluate(context));
    return TakeResult(apply(m_op, left.get(), right.get()), left, right);
}

// Parentheses are added under a unary operator and under a binary parent that binds tighter. In (a
// + b) * c the parent has 3 and this node 4, so the sum is wrapped; in a * b + c the product has 3
// under a 4 and is not.
std::string& CBinaryOperator::appendText(std::string& text) const {
    bool wrap = false;
    if (m_parent) {
        if (dynamic_cast<CUnaryOperator*>(m_parent))
            wrap = true;
        else if (auto* p = dynamic_cast<CBinaryOperator*>(m_parent))
            wrap = p->getPriority() < getPriority();
    }
    if (wrap)
        text += '(';
    if (m_left)
        m_left->appendText(text);
    text += getOperatorText();
    if (m_right)
        m_right->appendText(text);
    if (wrap)
        text += ')';
    return text;
}

// The children report first, and when both are constant the node takes their place, so the set
// ends up with the largest constant subtrees. For a + 2 * 3 it holds just the product, and for 1 +
// 2 * 3 the sum alone.
void CBinaryOperator::collectConstants(ExpressionSet& set) {
    m_left->collectConstants(set);
    m_right->collectConstants(set);
    if (set.count(m_left) && set.count(m_right)) {
        set.erase(m_left);
        set.erase(m_right);
        set.insert(this);
    }
}

// This swaps the pointer only: the caller sets the new child's parent and deletes the old child,
// as FoldConstants does. Both remembered answers are dropped, since the new child may behave
// differently.
void CBinaryOperator::replaceChild(CExpression* newChild, CExpression* oldChild) {
    m_rightSideEffectFree = -1;
    m_intTries = -1;
    if (m_left == oldChild)
        m_left = newChild;
    else if (m_right == oldChild)
        m_right = newChild;
}

// The owner goes down the whole subtree, because call nodes deep inside need it for callerName.
void CBinaryOperator::setOwner(CExecutable* owner) {
    m_owner = owner;
    if (m_left)
        m_left->setOwner(owner);
    if (m_right)
        m_right->setOwner(owner);
}

// ---- assignment ----

void CAssignable::assignInt(std::int32_t number, CContext* context) {
    // The target takes the value once the assignment succeeds.
    ValueHolder value(g_valuePool->newInt(number));
    assign(value.get(), context);
    value.release();
}

// The assignment never enters the set, since it has to run each time. In x = 1 + 2 just the right
// side is folded, to 3.
void CAssignment::collectConstants(ExpressionSet& set) {
    m_left->collectConstants(set);
    m_right->collectConstants(set);
}

CValue* CAssignment::evaluate(CContext* context) {
    // The grammar accepts any target; only variables, properties and list elements take values.
    CAssignable* target = m_left->asAssignable();
    // A null target means that the left side is an expression without storage, such as a sum. The
    // check comes before the right operand runs, so a faulty assignment has no side effects.
    if (!target)
        throw CScriptException("Can't assign to " + m_left->text(), this);
    // Null for a property or a list element. A compound assignment to those reads the old value,
    // computes and assigns, while a variable can be changed in its entry.
    CVariable* variable = m_left->asVariable();
    // An int from a right operand without side effects is stored without making a value; any
    // other case evaluates the operand again below, which then gives the same errors.
    if (m_intTries != 0 && rightIsSideEffectFree()) {
        // The first evaluation grants 16 tries. Each right operand that is not an int costs one
        // and successes cost nothing; at 0 the attempt is skipped, so an assignment that keeps
        // storing strings no longer evaluates its right side twice.
        if (m_intTries < 0)
            m_intTries = 16;
        std::int32_t number;
        if (m_right->evaluateInt(context, number)) {
            if (m_op == OP_ASSIGN) {
                target->assignInt(number, context);
                return m_resultUnused ? nullptr : g_valuePool->newInt(number);
            }
            if (variable) {
                VariableEntry* entry = variable->entry(context);
                // A read-only variable or one that holds another type falls through to the general
                // code, where a read-only one gets its error from assign.
                if (!entry->readOnly && entry->value->getType() == VT_INT) {
                    auto* stored = static_cast<CIntValue*>(entry->value);
                    // The left number is passed by value, so writing the result over the stored
                    // one is sound. With x at 10, x -= 3 computes 7 straight into the variable's
                    // value.
                    if (IntArithmetic(BaseOperator(m_op), stored->value, number, stored->value))
                        return m_resultUnused ? nullptr : g_valuePool->newInt(stored->value);
                }
            }
        } else {
            --m_intTries;
        }
    }
    CValue* store;
    if (m_op == OP_ASSIGN) {
        ValueHolder rightOwned;
        std::int32_t number;
        const CValue* right = m_right->evaluateIntOrRead(context, rightOwned, number);
        if (!right) {
            target->assignInt(number, context);
            return m_resultUnused ? nullptr : g_valuePool->newInt(number);
        }
        // In a = b the value read still belongs to b, so a gets a clone; a temporary passes over
        // without a copy.
        store = right == rightOwned.get() ? rightOwned.release() : g_valuePool->clone(right);
    } else if (variable) {
        // A compound assignment to a writable variable works on the stored value itself, so
        // s += "x" appends in place instead of copying the whole text twice; the right operand
        // is read in place too unless the operator needs a value of its own.
        ValueHolder rightOwned;
        std::int32_t number;
        const CValue* right = m_right->evaluateIntOrRead(context, rightOwned, number);
        // The value is fetched after the right operand has run, so changes that operand makes to
        // the same variable are seen, and no pointer to a replaced value is used.
        VariableEntry* entry = variable->entry(context);
        if (!right && !entry->readOnly && entry->value->getType() == VT_INT &&
            IntArithmetic(BaseOperator(m_op), static_cast<CIntValue*>(entry->value)->value, number,
                          static_cast<CIntValue*>(entry->value)->value))
            return m_resultUnused ? nullptr
                                  : g_valuePool->newInt(static_cast<CIntValue*>(entry->value)->value);
        if (!right)
            right = (rightOwned.reset(g_valuePool->newInt(number)), rightOwned.get());
        if (!entry->readOnly) {
            CValue* left = entry->value;
            // The stored value belongs to the variable and not to a holder. The empty holder makes
            // applyToRead build a new value instead of looking for one to reuse.
            ValueHolder noOwned;
            CValue* result = applyToRead(BaseOperator(m_op), left, right, noOwned);
            if (!result) {
                // In s += s both sides are the same stored value. Cloning the right side keeps the
                // operation from reading text that it is changing.
                ValueHolder owned(right == rightOwned.get() ? rightOwned.release()
                                                            : g_valuePool->clone(right));
                result = apply(m_op, left, owned.get());
                if (result == owned.get())
                    owned.release();
            }
            // A different result takes the place of the stored value: with x at 1, x += 0.5 makes
            // a float and the old int is released after the swap. An operation that worked in
            // place returns `left`, and there is nothing to swap.
            if (result != left) {
                entry->value = result;
                ReleaseValue(left);
            }
            return m_resultUnused ? nullptr : g_valuePool->clone(result);
        }
        // This is reached for a read-only variable alone. The operation is still carried out on
        // copies below, and target->assign then raises the error.
        store = right == rightOwned.get() ? rightOwned.release() : g_valuePool->clone(right);
    } else {
        store = m_right->evaluate(context);
    }
    // The value to store is held until the target takes it.
    ValueHolder stored(store);
    if (m_op != OP_ASSIGN) {
        ValueHolder left(m_left->evaluate(context));
        // If the right operand itself became the result, TakeResult has already released it from
        // `stored`, so the reset below cannot free the value it is about to hold.
        CValue* result = TakeResult(apply(m_op, left.get(), stored.get()), left, stored);
        stored.reset(result);
    }
    if (m_resultUnused) {
        target->assign(stored.get(), context);
        // The release follows the assign, so when the target throws, the value is still held and
        // is freed.
        stored.release();
        return nullptr;
    }
    // The copy for the surrounding expression is made first, because after the assignment the
    // value belongs to the target, which may change or free it.
    ValueHolder copy(g_valuePool->clone(stored.get()));
    target->assign(stored.get(), context);
    stored.release();
    return copy.release();
}

// ---- unary operators ----

CUnaryOperator::CUnaryOperator(const std::string& op, CExpression* operand)
    : m_op(UnaryOperatorId(op)), m_operand(operand) {
    Adopt(this, operand);
}

CUnaryOperator::~CUnaryOperator() {
    delete m_operand;
}

CValue* CUnaryOperator::evaluate(CContext* context) {
    // The operation may change its operand, so it gets a value of its own and not a borrowed one.
    ValueHolder v(m_operand->evaluate(context));
    CValue* result = Apply(m_op, v.get());
    if (result == v.get())
        v.release();
    return result;
}

CValue* CUnaryOperator::Apply(int op, CValue* value) {
    switch (op) {
    case UOP_NOT:
        return g_valuePool->newBool(!value->toBool());
    case UOP_PLUS:
        return value->unaryPlus();
    case UOP_MINUS:
        return value->negate();
    case UOP_BITNOT:
        return value->bitNot();
    // The length is the number of elements, so # of a list of three gives the int 3. A value that
    // yields no list is an error rather than 0.
    case UOP_LENGTH: {
        CListWrapper* list = value->toList();
        if (!list)
            throw CScriptException("Can't calculate length of null list.");
        return g_valuePool->newInt(static_cast<std::int32_t>(list->values->size()));
    }
    default:
        // The increment and decrement ids end up here if passed, since CSpecialUnaryOperator
        // handles them in its own evaluate and does not call Apply.
        throw CScriptException(std::string("Unknown unary operator ") + g_unaryOperatorTexts[op]);
    }
}

std::string& CUnaryOperator::appendText(std::string& text) const {
    auto* p = dynamic_cast<CBinaryOperator*>(m_parent);
    // Without the parentheses a - (-b) would print as a--b, which reads as a decrement.
    bool wrap = p && std::string(p->getOperatorText()) == getOperatorText();
    if (wrap)
        text += '(';
    text += getOperatorText();
    m_operand->appendText(text);
    if (wrap)
        text += ')';
    return text;
}

void CUnaryOperator::collectConstants(ExpressionSet& set) {
    m_operand->collectConstants(set);
    // An operator over a constant is itself constant, so it replaces its operand in the set and -
    // 5 is folded as a whole.
    if (set.count(m_operand)) {
        set.erase(m_operand);
        set.insert(this);
    }
}

void CUnaryOperator::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_operand == oldChild)
        m_operand = newChild;
}

void CUnaryOperator::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_operand->setOwner(owner);
}

CSpecialUnaryOperator::CSpecialUnaryOperator(const std::string& op, CExpression* operand)
    : CUnaryOperator(op, operand) {}

// Counting changes its target, so the node is never constant. The operand is still searched: in
// list[1 + 2]++ the index can be folded.
void CSpecialUnaryOperator::collectConstants(ExpressionSet& set) {
    m_operand->collectConstants(set);
}

CValue* CSpecialUnaryOperator::evaluate(CContext* context) {
    CAssignable* target = m_operand->asAssignable();
    if (!target)
        throw CScriptException("Can't assign to " + m_operand->text(), this);
    bool inc = m_op == UOP_PREINC || m_op == UOP_POSTINC;
    bool prefix = m_op == UOP_PREINC || m_op == UOP_PREDEC;
    if (CVariable* variable = m_operand->asVariable()) {
        // A writable number variable counts in place.
        VariableEntry* entry = variable->entry(context);
        // The type decides the path: an int is counted directly, a float through its own
        // operations, and the rest goes through a copy and assign.
        ValueType type = entry->value->getType();
        if (!entry->readOnly && type == VT_INT) {
            auto* counter = static_cast<CIntValue*>(entry->value);
            std::int32_t before = counter->value;
            // The sum is made in 64 bits because overflow of a signed 32-bit int is undefined in
            // C++. For 2147483647 it gives 2147483648, which WrapInt then brings back into 32
            // bits.
            counter->value = WrapInt(static_cast<std::int64_t>(before) + (inc ? 1 : -1));
            if (m_resultUnused)
                return nullptr;
            // With the variable at 5, ++x answers 6 and x++ answers 5; the variable holds 6 in
            // both cases.
            return g_valuePool->newInt(prefix ? counter->value : before);
        }
        if (!entry->readOnly && (type == VT_INT || type == VT_FLOAT)) {
            CValue* v = entry->value;
            CValue* result = nullptr;
            // The postfix form copies the value before it changes, the prefix form after. When the
            // result is unused neither copy is made and the answer is null.
            if (!prefix && !m_resultUnused)
                result = g_valuePool->clone(v);
            if (inc)
                v->increment();
            else
                v->decrement();
            if (prefix && !m_resultUnused)
                result = g_valuePool->clone(v);
            return result;
        }
    }
    // Properties, list elements, read-only variables and other types come here. The change is made
    // on a separate value and stored with assign, so a read-only variable raises its error without
    // having been changed.
    ValueHolder v(m_operand->evaluate(context));
    ValueHolder result;
    if (!prefix && !m_resultUnused)
        result.reset(g_valuePool->clone(v.get()));
    if (inc)
        v->increment();
    else
        v->decrement();
    if (prefix && !m_resultUnused)
        result.reset(g_valuePool->clone(v.get()));
    target->assign(v.get(), context);
    v.release();
    return result.release();
}

std::string& CSpecialUnaryOperator::appendText(std::string& text) const {
    bool inc = m_op == UOP_PREINC || m_op == UOP_POSTINC;
    bool prefix = m_op == UOP_PREINC || m_op == UOP_PREDEC;
    auto* p = dynamic_cast<CBinaryOperator*>(m_parent);
    // Under a binary operator with the same sign the text would run together: a + (++b) would
    // become a+++b.
    bool wrap = p && std::string(p->getOperatorText()) == (inc ? "+" : "-");
    if (wrap)
        text += '(';
    if (prefix)
        text += inc ? "++" : "--";
    m_operand->appendText(text);
    if (!prefix)
        text += inc ? "++" : "--";
    if (wrap)
        text += ')';
    return text;
}

// ---- calls ----

namespace {
std::string& AppendArguments(std::string& text, const std::vector<CExpression*>& args) {
    text += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            text += ',';
        args[i]->appendText(text);
    }
    text += ')';
    return text;
}

// Arguments are evaluated from left to right, and each is stored before the next one runs.
void EvaluateArguments(const std::vector<CExpression*>& exprs, ValueList& values, CContext* context) {
    values.reserve(exprs.size());
    for (CExpression* e : exprs)
        values.push_back(e->evaluate(context));
}
} // namespace

CCommandCall::CCommandCall(const std::string& name) : m_name(name), m_key(ToLower(name)) {}

CCommandCall::~CCommandCall() {
    for (CExpression* e : m_args)
        delete e;
}

void CCommandCall::addArgument(CExpression* e) {
    m_args.push_back(e);
    Adopt(this, e);
}

void CCommandCall::findCommand() {
    try {
        if (!g_commandRepository)
            throw CScriptException("Command not found " + m_name);
        m_cachedCommand = g_commandRepository->findCommand(m_name);
        m_cachedScript = dynamic_cast<CScriptCommand*>(m_cachedCommand);
        // The generation is recorded after the lookup has succeeded. If the lookup throws, the old
        // generation stays and the next call searches again.
        m_cachedGeneration = g_commandRepository->getGeneration();
    } catch (CScriptException& e) {
        e.FillTrace(this);
        throw;
    }
}

CValue* CCommandCall::evaluate(CContext* context) {
    // The found command is kept until the repository's generation changes. A missing repository
    // also goes to findCommand, which turns it into a script error with this node in its trace.
    if (!g_commandRepository || m_cachedGeneration != g_commandRepository->getGeneration())
        findCommand();
    // Calls of script commands with few arguments keep them in a local array instead of building a
    // ValueList.
    if (m_cachedScript && m_args.size() <= kInlineArguments) {
        InlineArguments args;
        try {
            for (std::size_t i = 0; i < m_args.size(); ++i) {
                args.values[i] = m_args[i]->evaluate(context);
                // The count grows after the value is stored, so if a later argument throws, it
                // covers exactly the values that were made.
                ++args.count;
            }
            // The check stands inside the try block so that a too deep recursion also gets this
            // node added to its trace.
            CheckCallDepth(this);
        } catch (CScriptException& e) {
            e.FillTrace(this);
            throw;
        }
        // A recursive call can come back to this node and refill its cache. The call in progress
        // goes on with its own copy of the pointer.
        CScriptCommand* script = m_cachedScript;
        return CallInFrame(callerName(), this, context, m_resultUnused,
                           [&] { return script->callTaking(args.values, args.count); });
    }
    ArgumentList args;
    try {
        ValueList& values = args.values();
        // With the room reserved, adding a value needs no new allocation that could fail after the
        // value was made.
        values.reserve(m_args.size());
        for (std::size_t i = 0; i < m_args.size(); ++i)
            values.push_back(m_args[i]->evaluate(context));
        CheckCallDepth(this);
    } catch (CScriptException& e) {
        e.FillTrace(this);
        throw;
    }
    CCommandInterface* command = m_cachedCommand;
    return CallInFrame(callerName(), this, context, m_resultUnused,
                       [&] { return command->callTaking(&args.values()); });
}

const CValue* CCommandCall::evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) {
    CValue* v = evaluate(context);
    // A call may answer with no value at all, for instance when its result is marked unused.
    // Readers dereference what they get, so a script null stands in.
    if (!v)
        v = g_valuePool->newNull();
    // An int result is read at once and goes straight back, as a function's result usually does.
    if (v->getType() == VT_INT) {
        number = static_cast<CIntValue*>(v)->value;
        g_valuePool->release(v);
        return nullptr;
    }
    owned.reset(v);
    return v;
}

std::string& CCommandCall::appendText(std::string& text) const {
    text += m_name;
    return AppendArguments(text, m_args);
}

// The call is never treated as constant because it may have effects. Its arguments are folded on
// their own, so f(1 + 2) becomes f(3).
void CCommandCall::collectConstants(ExpressionSet& set) {
    for (CExpression* e : m_args)
        e->collectConstants(set);
}

void CCommandCall::replaceChild(CExpression* newChild, CExpression* oldChild) {
    for (std::size_t i = 0; i < m_args.size(); ++i)
        if (m_args[i] == oldChild) {
            m_args[i] = newChild;
            return;
        }
}

void CCommandCall::setOwner(CExecutable* owner) {
    m_owner = owner;
    for (CExpression* e : m_args)
        e->setOwner(owner);
}

CMethodCall::CMethodCall(CExpression* object, const std::string& name) : m_name(name), m_object(object) {
    Adopt(this, object);
    // The site points at this node's own m_name, so the pointer is good only while the node stays
    // at its address.
    m_site.name = &m_name;
    m_site.lowerName = ToLower(m_name);
}

CMethodCall::~CMethodCall() {
    delete m_object;
    for (CExpression* e : m_args)
        delete e;
}

void CMethodCall::addArgument(CExpression* e) {
    m_args.push_back(e);
    Adopt(this, e);
}

CValue* CMethodCall::evaluate(CContext* context) {
    // A temporary that holds the object stays until the call is over.
    ValueHolder owned;
    CScriptObject* object = m_object->evaluateForRead(context, owned)->toObject();
    // The object is checked before any argument is evaluated, so a call on null runs none of them.
    if (!object)
        throw CScriptException("Object is null", this);
    // An argument or the method itself may overwrite the variable that held the object. The hold
    // keeps the object alive until the call is over.
    ObjectHold hold(object);
    CheckCallDepth(this);
    ArgumentList args;
    return CallInFrame(callerName(), this, context, m_resultUnused, [&] {
        // Unlike in CCommandCall, the arguments are evaluated inside the call's frame, after the
        // depth check.
        EvaluateArguments(m_args, args.values(), context);
        // m_site goes along on each call from this place, so what the lookup learned can be used
        // again.
        return object->invokeAt(m_site, m_name, &args.values());
    });
}

std::string& CMethodCall::appendText(std::string& text) const {
    m_object->appendText(text);
    text += '.';
    text += m_name;
    return AppendArguments(text, m_args);
}

void CMethodCall::collectConstants(ExpressionSet& set) {
    for (CExpression* e : m_args)
        e->collectConstants(set);
}

void CMethodCall::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_object == oldChild) {
        m_object = newChild;
        return;
    }
    for (auto& e : m_args)
        if (e == oldChild) {
            e = newChild;
            return;
        }
}

void CMethodCall::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_object->setOwner(owner);
    for (CExpression* e : m_args)
        e->setOwner(owner);
}

// ---- list index ----

CListIndex::CListIndex(CExpression* list, CExpression* index) : m_list(list), m_index(index) {
    Adopt(this, list);
    Adopt(this, index);
}

CListIndex::~CListIndex() {
    delete m_list;
    delete m_index;
}

// Returns the address of the element's slot, so the same code serves reading and assigning. The
// address holds until the list changes its storage or, for a temporary list, until listOwned goes,
// so callers use it at once and run no script code in between.
CValue** CListIndex::element(CContext* context, ValueHolder& listOwned) {
    // The list is read in place when the index cannot change the variable that holds it.
    if (m_indexSideEffectFree < 0)
        m_indexSideEffectFree = m_index->isSideEffectFree() ? 1 : 0;
    const CValue* listValue = m_indexSideEffectFree
                                  ? m_list->evaluateForRead(context, listOwned)
                                  : (listOwned.reset(m_list->evaluate(context)), listOwned.get());
    CListWrapper* list = listValue->getType() == VT_LIST ? static_cast<const CListValue*>(listValue)->get()
                                                         : listValue->toList();
    if (!list)
        throw CScriptException("List is null", this);
    std::int32_t i;
    // A failed evaluateInt means evaluating the index a second time, so it is tried only when that
    // has no effect. An index such as f() goes straight to the reading below and runs once.
    if (!m_indexSideEffectFree || !m_index->evaluateInt(context, i)) {
        ValueHolder indexOwned;
        // A null answer has already put the int into `i`; another type is converted.
        if (const CValue* index = m_index->evaluateIntOrRead(context, indexOwned, i))
            i = index->toInt();
    }
    // The size is read after the index has run, because the index expression may have made the
    // list longer or shorter. A list of 3 accepts 0 to 2, so 3 and -1 both throw.
    std::int32_t size = static_cast<std::int32_t>(list->values->size());
    if (i < 0 || i >= size)
        throw CScriptException(FormatText("List index %d out of bounds. listsize:%d", i, size), this);
    return &(*list->values)[static_cast<std::size_t>(i)];
}

CValue* CListIndex::evaluate(CContext* context) {
    ValueHolder listOwned;
    // The list keeps its element and the caller gets a copy, made while listOwned still holds a
    // temporary list.
    return g_valuePool->clone(*element(context, listOwned));
}

const CValue* CListIndex::evaluateForRead(CContext* context, ValueHolder& owned) {
    ValueHolder listOwned;
    CValue** slot = element(context, listOwned);
    // An element of a list that only a temporary holds goes with it: copy that one.
    if (listOwned.get()) {
        owned.reset(g_valuePool->clone(*slot));
        return owned.get();
    }
    return *slot;
}

const CValue* CListIndex::evaluateIntOrRead(CContext* context, ValueHolder& owned, std::int32_t& number) {
    ValueHolder listOwned;
    CValue* v = *element(context, listOwned);
    if (v->getType() == VT_INT) {
        // An int is copied out at once, so it does not matter whether the list was temporary.
        number = static_cast<const CIntValue*>(v)->value;
        return nullptr;
    }
    if (listOwned.get()) {
        owned.reset(g_valuePool->clone(v));
        return owned.get();
    }
    return v;
}

bool CListIndex::evaluateInt(CContext* context, std::int32_t& number) {
    ValueHolder listOwned;
    const CValue* v = *element(context, listOwned);
    // False leads the caller to evaluate the element again for its real type, so nothing is
    // reported as an error here.
    if (v->getType() != VT_INT)
        return false;
    number = static_cast<const CIntValue*>(v)->value;
    return true;
}

void CListIndex::assignInt(std::int32_t number, CContext* context) {
    ValueHolder listOwned;
    CValue** slot = element(context, listOwned);
    // An int slot is overwritten in place, which spares a trip to the pool when a loop fills a
    // list of numbers.
    if ((*slot)->getType() == VT_INT) {
        static_cast<CIntValue*>(*slot)->value = number;
        return;
    }
    // The slot gets its new value before the old one is released, so the list never holds a freed
    // value.
    CValue* old = *slot;
    *slot = g_valuePool->newInt(number);
    ReleaseValue(old);
}

void CListIndex::assign(CValue* value, CContext* context) {
    ValueHolder listOwned;
    // If finding the slot throws, nothing has been stored yet and the value still belongs to the
    // caller, whose holder frees it.
    CValue** slot = element(context, listOwned);
    CValue* old = *slot;
    *slot = value;
    ReleaseValue(old);
}

std::string& CListIndex::appendText(std::string& text) const {
    m_list->appendText(text);
    text += '[';
    m_index->appendText(text);
    text += ']';
    return text;
}

void CListIndex::collectConstants(ExpressionSet& set) {
    m_list->collectConstants(set);
    m_index->collectConstants(set);
}

void CListIndex::replaceChild(CExpression* newChild, CExpression* oldChild) {
    // The remembered answer concerns the index. Dropping it for either child is harmless, since it
    // is worked out again at the next use.
    m_indexSideEffectFree = -1;
    if (m_list == oldChild)
        m_list = newChild;
    else if (m_index == oldChild)
        m_index = newChild;
}

void CListIndex::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_list->setOwner(owner);
    m_index->setOwner(owner);
}

// ---- property ----

CProperty::CProperty(CExpression* object, const std::string& name) : m_object(object), m_name(name) {
    Adopt(this, object);
    // Lookups get the lower-case name through the site, while m_name keeps the spelling of the
    // source for printing.
    m_site.lowerName = ToLower(name);
}

CProperty::~CProperty() {
    delete m_object;
}

CValue* CProperty::evaluate(CContext* context) {
    // Reading a property runs nothing of the script's, so the object is read in place.
    ValueHolder owned;
    CScriptObject* object = m_object->evaluateForRead(context, owned)->toObject();
    if (!object)
        throw CScriptException("Object is null", this);
    try {
        return object->getProperty(m_site, m_name);
    } catch (const CScriptException& e) {
        // The object does not know where in the script it was asked, so the place is added here.
        throw WithPosition(e, this);
    }
}

const CValue* CProperty::evaluateForRead(CContext* context, ValueHolder& owned) {
    CScriptObject* object = m_object->evaluateForRead(context, owned)->toObject();
    if (!object)
        throw CScriptException("Object is null", this);
    try {
        // An object held only by the temporary may go with it: its value is then copied.
        if (!owned.get())
            if (const CValue* value = object->peekProperty(m_site))
                return value;
        // getProperty finishes before reset lets the former temporary go. That order matters when
        // the temporary is what keeps the object alive.
        owned.reset(object->getProperty(m_site, m_name));
        return owned.get();
    } catch (const CScriptException& e) {
        throw WithPosition(e, this);
    }
}

void CProperty::assign(CValue* value, CContext* context) {
    ValueHolder owned;
    CScriptObject* object = m_object->evaluateForRead(context, owned)->toObject();
    if (!object)
        throw CScriptException("Object is null", this);
    // A property handler may run script code that lets go of the object.
    ObjectHold hold(object);
    try {
        object->setProperty(m_site, m_name, value);
    } catch (const CScriptException& e) {
        throw WithPosition(e, this);
    }
}

std::string& CProperty::appendText(std::string& text) const {
    m_object->appendText(text);
    text += '.';
    text += m_name;
    return text;
}

void CProperty::collectConstants(ExpressionSet& set) {
    m_object->collectConstants(set);
}

void CProperty::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_object == oldChild)
        m_object = newChild;
}

void CProperty::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_object->setOwner(owner);
}

// ---- variable ----

CVariable::CVariable(const std::string& name) : m_name(name), m_key(name) {}

namespace {
// How many variables the scopes from `from` up to (not including) `to` hold; declarations only add,
// so an unchanged count means no new variable can hide the one found in `to`.
std::size_t CountBetween(const CNamespace* from, const CNamespace* to) {
    // With `from` an empty block inside a function scope of two variables and `to` the global
    // scope, the sum is 2. If `from` and `to` are the same scope it is 0.
    std::size_t n = 0;
    for (const CNamespace* ns = from; ns && ns != to; ns = ns->getParent())
        n += ns->variableCount();
    return n;
}
} // namespace

// Tries the cheap answers first: the remembered place in the current scope, the remembered entry,
// the remembered place in the first scope that declares anything, and at last a full search
// outwards. Each shortcut must prove that no nearer scope hides the name. Null means undeclared.
VariableEntry* CVariable::search(CNamespace* current) const {
    // The current scope holds the name where a scope held it last time (the next call of a
    // function declares its parameters in the same order): nothing nearer can hide it.
    if (current)
        if (VariableEntry* e = current->localEntryNamed(m_cache.localIndex, m_key)) {
            std::uint64_t serial = current->serial();
            m_cache = LookupCache{
                current,           serial, current, serial, current, 0, CNamespace::declarationCount(), e,
                m_cache.localIndex};
            return e;
        }
    CNamespace* ns = current;
    // Scopes that declare nothing cannot hide anything: start from the first one that does, so
    // a loop body's fresh empty block scope still finds the entry of the last iteration.
    while (ns && ns->variableCount() == 0 && ns->getParent())
        ns = ns->getParent();
    // The loop stops at the outermost scope even when that is empty, so null here means that there
    // was no current scope at all.
    if (!ns)
        return nullptr;
    // A new scope can get the address of one that is gone, so the pointer counts only together
    // with the serial.
    if (ns == m_cache.start && ns->serial() == m_cache.serial) {
        std::uint64_t declarations = CNamespace::declarationCount();
        // An unchanged global count proves that nothing was declared since. Otherwise the scopes
        // in between are counted: if they held 2 variables and now hold 3, the new one might hide
        // the entry and the search goes on, while a declaration elsewhere leaves the 2 and the
        // entry stands.
        if (declarations == m_cache.declarations || CountBetween(ns, m_cache.found) == m_cache.between) {
            m_cache.current = current;
            m_cache.currentSerial = current->serial();
            // The entry has just been proved good for the present count, so the next lookup can
            // pass on the first comparison.
            m_cache.declarations = declarations;
            return m_cache.entry;
        }
    }
    // The first scope that declares anything holds the name at the remembered place: nothing
    // nearer can hide it.
    if (VariableEntry* e = ns->localEntryNamed(m_cache.localIndex, m_key)) {
        m_cache =
            LookupCache{current, current->serial(), ns, ns->serial(), ns, 0, CNamespace::declarationCount(),
                        e,       m_cache.localIndex};
        return e;
    }
    const CNamespace* found = nullptr;
    VariableEntry* e = ns->findEntry(m_key, &found);
    // A miss is not remembered, so a variable declared later is found. The place in the scope is
    // kept just when the entry lies in `ns` itself; for one farther out -1 is stored.
    if (e)
        m_cache = LookupCache{current,
                              current->serial(),
                              ns,
                              ns->serial(),
                              found,
                              CountBetween(ns, found),
                              CNamespace::declarationCount(),
                              e,
                              found == ns ? ns->localIndexOf(e) : -1};
    return e;
}

void CVariable::throwUndeclared() const {
    throw CScriptException(FormatText("Undeclared variable %s", m_name.c_str()) + getPositionText());
}

CValue* CVariable::evaluate(CContext* context) {
    // The variable keeps its value, and the caller gets a clone that it may change.
    return g_valuePool->clone(entry(context)->value);
}

// The holder is left alone, which tells callers that the value belongs to the variable. It may
// change or vanish with the next assignment, so evaluateLeft clones it when the right operand
// could cause one.
const CValue* CVariable::evaluateForRead(CContext* context, ValueHolder&) {
    return entry(context)->value;
}

const CValue* CVariable::evaluateIntOrRead(CContext* context, ValueHolder&, std::int32_t& number) {
    const CValue* v = entry(context)->value;
    if (v->getType() != VT_INT)
        return v;
    number = static_cast<const CIntValue*>(v)->value;
    return nullptr;
}

bool CVariable::evaluateCondition(CContext* context) {
    return entry(context)->value->toBool();
}

// Both errors are thrown before anything changes, so the value then still belongs to the caller.
// On success the variable owns it and the old value is released last.
void CVariable::assign(CValue* value, CContext* context) {
    VariableEntry* e = lookup(context);
    if (!e)
        throw CScriptException("Can't set value, unknown variable " + m_name + getPositionText());
    if (e->readOnly)
        throwReadOnly();
    CValue* old = e->value;
    e->value = value;
    ReleaseValue(old);
}

void CVariable::throwReadOnly() const {
    throw CScriptException("Can't set value, variable " + m_name + " is readonly" + getPositionText());
}

void CVariable::assignInt(std::int32_t number, CContext* context) {
    VariableEntry* e = lookup(context);
    // The number is overwritten in place. An undeclared or read-only variable goes to the general
    // way, where assign raises the matching error.
    if (e && !e->readOnly && e->value->getType() == VT_INT) {
        static_cast<CIntValue*>(e->value)->value = number;
        return;
    }
    CAssignable::assignInt(number, context);
}

std::string& CVariable::appendText(std::string& text) const {
    text += m_name;
    return text;
}

// A variable has no children, so a call here means that the parent links of the tree are wrong.
void CVariable::replaceChild(CExpression*, CExpression*) {
    throw CScriptException("replaceChild method unsupported for CVariable.");
}

// ---- constant ----

CConstant::~CConstant() {
    delete m_value;
}

CValue* CConstant::evaluate(CContext*) {
    // The same constant is read at each evaluation, and callers may change what they get, so the
    // original is never given out.
    return g_valuePool->clone(m_value);
}

std::string& CConstant::appendText(std::string& text) const {
    return m_value->appendSourceText(text);
}

void CConstant::replaceChild(CExpression*, CExpression*) {
    throw CScriptException("replaceChild method unsupported for CConstant.");
}

// ---- folding ----

CExpression* FoldConstants(CExpression* root) {
    try {
        ExpressionSet set;
        root->collectConstants(set);
        // An empty context is enough, because the subtrees in the set are built from constants and
        // operators and look up no variable.
        CContext context;
        for (CExpression* node : set) {
            // A lone constant is already in its final form.
            if (dynamic_cast<CConstant*>(node))
                continue;
            // The operators run as they would in the script, so an error such as the one for 1 / 0
            // appears while folding.
            CValue* value = node->evaluate(&context);
            auto* constant = new CConstant(value);
            CExpression* parent = node->getParent();
            if (!parent || node == root) {
                // The new root gets no parent here; linking it is left to the caller.
                root = constant;
            } else {
                // The parent must drop its pointer before the node is deleted, or its destructor
                // would delete the node again. Subtrees in the set do not overlap, so deleting one
                // leaves the others whole.
                parent->replaceChild(constant, node);
                constant->setParent(parent);
            }
            delete node;
        }
        return root;
    } catch (...) {
        // On an error the whole tree goes, so the caller must not use or delete it after an
        // exception.
        delete root;
        throw;
    }
}

} // namespace scripts
