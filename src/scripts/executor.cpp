#include "scripts/executor.h"

#include "scripts/call_helpers.h"
#include "scripts/command.h"
#include "scripts/debugger.h"
#include "scripts/expression.h"
#include "scripts/number_ops.h"
#include "scripts/script_command.h"
#include "scripts/vector.h"

#include <cassert>
#include <iterator>
#include <optional>
#include <typeinfo>

namespace scripts {

CCompiledFunction::CCompiledFunction(const CScriptCommand& function, std::uint64_t edits)
    : name(function.getName()), parameterNames(function.getParameters()),
      parameterKeys(function.getParameterKeys()), m_edits(edits) {
    g_interpreter->compiledFunctions.insert(this);
}

CCompiledFunction::~CCompiledFunction() {
    // A form may outlive the state it was made in, which then knows it no more.
    if (g_interpreter)
        g_interpreter->compiledFunctions.erase(this);
    while (ExecutorFrame* frame = m_spareFrames) {
        m_spareFrames = frame->nextSpare;
        delete frame;
    }
}

ExecutorFrame* CCompiledFunction::newFrame() const {
    auto frame = std::make_unique<ExecutorFrame>();
    frame->registers = std::make_unique<Register[]>(registerCount ? registerCount : 1);
    for (std::size_t i = 0; i < (registerCount ? registerCount : 1); ++i)
        frame->registers[i].kind = Register::kEmpty;
    // Readers of a call that makes no scope see its locals in one of the call's own, as they
    // would see its scope.
    if (usesLocals || !localKeys.empty()) {
        frame->locals = std::make_unique<VariableEntry[]>(localKeys.size());
        if (usesLocals) {
            frame->parameterCount = parameterNames.size();
            for (std::size_t i = 0; i < frame->parameterCount; ++i)
                frame->locals[i].name = &parameterNames[i];
        }
        frame->localsView = std::make_unique<FrameLocals>(*this, frame->locals.get());
        frame->spareCount = localKeys.size();
        frame->spareValues = std::make_unique<CValue*[]>(frame->spareCount);
    }
    if (scopeCount)
        frame->scopes = std::make_unique<ScopeSlot[]>(scopeCount);
    if (slotCount)
        frame->variables = std::make_unique<VariableSlot[]>(slotCount);
    return frame.release();
}

ExecutorFrame::~ExecutorFrame() {
    for (std::size_t i = 0; i < parameterCount; ++i)
        ReleaseValue(locals[i].value);
    if (spareValues)
        for (std::size_t i = 0; i < spareCount; ++i)
            ReleaseValue(spareValues[i]);
}

void FrameLocals::copyInto(CNamespace& scope) const {
    copyInto(scope, nullptr);
}

void FrameLocals::copyInto(CNamespace& scope, std::vector<std::size_t>* copied) const {
    // An inner block's locals come after those of the blocks around it.
    for (std::size_t i = m_function.localKeys.size(); i-- > 0;) {
        const VariableEntry& e = m_entries[i];
        const PreparedName& key = *m_function.localKeys[i];
        if (!e.value || scope.findHereEntry(key))
            continue;
        scope.declareLower(key, *e.name, e.readOnly, g_valuePool->clone(e.value));
        if (copied)
            copied->push_back(i);
    }
}

namespace {

using Kind = Register::Kind;

// Inlined into the dispatch loop where the compiler optimizes; a debug build keeps the loop's
// frame small instead, as calls nest in it up to the call limit.
#if defined(__OPTIMIZE__)
#define QAX_LOOP_INLINE [[gnu::always_inline]] inline
#else
#define QAX_LOOP_INLINE [[gnu::noinline]]
#endif

// What the function's variable names stand for in one call: each slot holds the entry its name
// was found at, for as long as the epoch is the one it was found in.
class VariableSlots {
public:
    VariableSlots(ExecutorFrame& frame, CContext* context)
        : m_slots(frame.variables.get()), m_locals(frame.locals.get()), m_frame(frame), m_context(context) {
        // A function whose names are all locals has no slots to keep, nor an epoch.
        if (m_slots) {
            m_epoch = CallEpoch{frame.epoch + 1, g_interpreter->callEpochs};
            g_interpreter->callEpochs = &m_epoch;
        }
    }
    // The frame's epoch moves on with the call's, so that a later call on the frame finds what
    // its slots hold stale.
    ~VariableSlots() {
        if (m_slots) {
            g_interpreter->callEpochs = m_epoch.outer;
            m_frame.epoch = m_epoch.epoch;
        }
    }
    VariableSlots(const VariableSlots&) = delete;
    VariableSlots& operator=(const VariableSlots&) = delete;

    // The entry of the name, or none when no scope declares it.
    [[gnu::always_inline]] VariableEntry* find(std::uint16_t slot, const CVariable* node) {
        if (slot >= kLocalSlot) {
            VariableEntry& e = localOfSlot(slot);
            if (e.value) [[likely]]
                return &e;
            // Not declared (yet, or any more): the name as the scopes outside hold it.
            return node->lookup(m_context);
        }
        VariableSlot& s = m_slots[slot];
        if (s.epoch == m_epoch.epoch) [[likely]]
            return s.entry;
        s.entry = node->lookup(m_context);
        s.epoch = m_epoch.epoch;
        return s.entry;
    }
    // The entry, with the message and position of a read when no scope declares the name.
    [[gnu::always_inline]] VariableEntry* entry(std::uint16_t slot, const CVariable* node) {
        if (VariableEntry* e = find(slot, node)) [[likely]]
            return e;
        return node->entry(m_context);
    }
    // What the name stands for now, found without a search.
    void set(std::uint16_t slot, VariableEntry* entry) { m_slots[slot] = VariableSlot{entry, m_epoch.epoch}; }
    // The call declared something or opened or closed a scope: names may stand for other
    // entries now.
    void changed() { ++m_epoch.epoch; }

    VariableEntry& local(std::uint16_t index) { return m_locals[index]; }
    // The local of a slot from kLocalSlot on, with the offset folded into the address.
    VariableEntry& localOfSlot(std::uint16_t slot) { return m_locals[std::size_t{slot} - kLocalSlot]; }

private:
    VariableSlot* m_slots;
    VariableEntry* m_locals;
    ExecutorFrame& m_frame;
    // Moved on by the call itself and by declarations in scopes no call owns.
    CallEpoch m_epoch{0, nullptr};
    CContext* m_context;
};

CValue* ValueIn(const Register& r) {
    return static_cast<CValue*>(r.pointer);
}

[[gnu::noinline]] void ReleaseHeld(Register& r) {
    if (r.kind == Register::kOwned)
        ReleaseValue(ValueIn(r));
    else
        ObjectHold::Release(static_cast<CScriptObject*>(r.pointer));
}

[[gnu::always_inline]] inline void Clear(Register& r) {
    if (r.kind == Register::kOwned || r.kind == Register::kHold)
        ReleaseHeld(r);
    r.kind = Register::kEmpty;
}

// Field by field, as HeldNumber reads them: a number often comes from a few stores just made
// (an operator's result), which one copy of the whole would have to wait for.
void SetNumber(Register& r, const Number& n) {
    r.kind = Register::kNumber;
    r.number.type = n.type;
    r.number.i = n.i;
}

// The number a register holds, copied field by field as SetNumber writes them: one load of the
// whole would wait until those stores are done instead of taking their values from them.
[[gnu::always_inline]] inline Number HeldNumber(const Register& r) {
    Number n;
    n.type = r.number.type;
    n.i = r.number.i;
    return n;
}

// Ints, floats and booleans live in registers as plain numbers; other values are read in place
// or copied, as the reader asks.
[[gnu::always_inline]] inline void Load(Register& r, const CValue* v, bool copy) {
    ValueType type = v->getType();
    if (IsNumberType(type)) [[likely]] {
        r.kind = Register::kNumber;
        r.number.type = type;
        r.number.i = NumberBits(v, type);
        return;
    }
    switch (type) {
    case VT_BOOL:
        SetNumber(r, Number::Bool(static_cast<const CBoolValue*>(v)->value));
        return;
    default:
        if (copy) {
            r.pointer = g_valuePool->clone(v);
            r.kind = Register::kOwned;
        } else {
            r.pointer = const_cast<CValue*>(v);
            r.kind = Register::kRead;
        }
    }
}

// Takes a value of the caller's own into the register (none leaves it empty).
void Put(Register& r, CValue* v) {
    if (!v) {
        r.kind = Register::kEmpty;
        return;
    }
    ValueType type = v->getType();
    if (type == VT_INT || type == VT_FLOAT || type == VT_BOOL) {
        Load(r, v, false);
        g_valuePool->release(v);
        return;
    }
    r.pointer = v;
    r.kind = Register::kOwned;
}

// The register's value as one of the caller's own; the register is empty afterwards.
CValue* Take(Register& r) {
    Kind kind = r.kind;
    r.kind = Register::kEmpty;
    switch (kind) {
    case Register::kNumber:
        return NewValueFor(r.number);
    case Register::kOwned:
        return ValueIn(r);
    case Register::kRead:
        return g_valuePool->clone(ValueIn(r));
    default:
        // Only results nobody uses leave a register empty, and nobody takes those.
        return g_valuePool->newNull();
    }
}

// The register's value for reading; a number gets a value made in `owned`.
const CValue* View(const Register& r, ValueHolder& owned) {
    if (r.kind == Register::kNumber) {
        owned.reset(NewValueFor(r.number));
        return owned.get();
    }
    if (r.kind == Register::kEmpty) {
        owned.reset(g_valuePool->newNull());
        return owned.get();
    }
    return ValueIn(r);
}

bool ToBool(const Register& r) {
    if (r.kind == Register::kNumber)
        return r.number.toBool();
    ValueHolder owned;
    return View(r, owned)->toBool();
}

// The int or float a register holds, for the number operators.
[[gnu::always_inline]] inline bool NumberIn(const Register& r, Number& n) {
    if (r.kind == Register::kNumber) {
        n = r.number;
        return n.type != VT_BOOL;
    }
    return false;
}

// An operator's result, taken from the holder of the operand it was made in (if any).
CValue* TakeResult(CValue* result, ValueHolder& left, ValueHolder& right) {
    if (result == left.get())
        left.release();
    if (result == right.get())
        right.release();
    return result;
}

// A copy of an error from a property access with the node's position appended.
CScriptException WithPosition(const CScriptException& e, const CBase* node) {
    return CScriptException(e.GetMessage() + node->getPositionText(), e.GetTrace());
}

[[gnu::noinline]] void BinaryOperator(Register& out, Register& left, Register& right, int op) {
    Number l;
    Number r;
    if (NumberIn(left, l) && NumberIn(right, r)) {
        Number result;
        switch (NumberBinary(op, l, r, result)) {
        case NumberOutcome::Done:
            SetNumber(out, result);
            return;
        case NumberOutcome::DivisionByZero:
            throw CScriptException("Division by zero");
        case NumberOutcome::NotNumbers:
            break;
        }
    }
    // Text and an int, as keys of maps are made: the int is appended with no value made for it.
    if (op == OP_ADD && right.kind == Register::kNumber && right.number.type == VT_INT &&
        (left.kind == Register::kRead || left.kind == Register::kOwned) &&
        ValueIn(left)->getType() == VT_STRING) {
        std::int32_t i = right.number.i;
        auto* text = static_cast<CStringValue*>(Take(left));
        right.kind = Register::kEmpty;
        Put(out, text->addInt(i));
        return;
    }
    // The value operations change their operands: they get values of their own.
    ValueHolder lv(Take(left));
    ValueHolder rv(Take(right));
    CValue* result = TakeResult(CBinaryOperator::apply(op, lv.get(), rv.get()), lv, rv);
    Put(out, result);
}

// An operand of Binary or TestJump: its register, or `temp` loaded with the variable's value
// (read in place) or the constant.
[[gnu::always_inline]] inline Register& Operand(std::uint8_t mode, std::uint16_t index, void* node,
                                                Register* regs, Register& temp, VariableSlots& slots) {
    switch (mode) {
    case kFromVariable: {
        const CValue* v = slots.entry(index, static_cast<const CVariable*>(node))->value;
        if (v->getType() == VT_INT) [[likely]] {
            temp.kind = Register::kNumber;
            temp.number.type = VT_INT;
            temp.number.i = static_cast<const CIntValue*>(v)->value;
        } else {
            Load(temp, v, false);
        }
        return temp;
    }
    case kFromConstant:
        Load(temp, static_cast<const CConstant*>(node)->getValue(), false);
        return temp;
    case kFromNumber:
        SetNumber(temp, *static_cast<const Number*>(node));
        return temp;
    default:
        return regs[index];
    }
}

// The operand when it is an int; false otherwise (the operand is then read the general way,
// which finds the same errors first).
[[gnu::always_inline]] inline bool IntOperand(std::uint8_t mode, std::uint16_t index, void* node,
                                              Register* regs, VariableSlots& slots, std::int32_t& out) {
    switch (mode) {
    case kFromVariable: {
        const CValue* v = slots.entry(index, static_cast<const CVariable*>(node))->value;
        if (v->getType() != VT_INT)
            return false;
        out = static_cast<const CIntValue*>(v)->value;
        return true;
    }
    case kFromNumber: {
        const Number& n = *static_cast<const Number*>(node);
        out = n.i;
        return n.type == VT_INT;
    }
    case kFromRegister: {
        const Register& r = regs[index];
        out = r.number.i;
        return r.kind == Register::kNumber && r.number.type == VT_INT;
    }
    default:
        return false;
    }
}

// The operand when it is an int or a float; false otherwise.
[[gnu::always_inline]] inline bool NumberOperand(std::uint8_t mode, std::uint16_t index, void* node,
                                                 Register* regs, VariableSlots& slots, Number& out) {
    switch (mode) {
    case kFromVariable: {
        const Number n = NumberOf(slots.entry(index, static_cast<const CVariable*>(node))->value);
        if (n.type == VT_NULL)
            return false;
        out = n;
        return true;
    }
    case kFromNumber:
        out = *static_cast<const Number*>(node);
        return out.type != VT_BOOL;
    case kFromRegister: {
        const Register& r = regs[index];
        out = r.number;
        return r.kind == Register::kNumber && out.type != VT_BOOL;
    }
    default:
        return false;
    }
}

// Calls `read.template operator()<B, C>()` for the modes B and C of an instruction's two
// operands, so that each pair of modes gets code of its own on one dispatch; false when an operand
// is a constant that is not a number.
template <class Read>
[[gnu::always_inline]] inline bool OnOperandModes(std::uint8_t modes, const Read& read) {
    constexpr std::uint8_t R = kFromRegister;
    constexpr std::uint8_t V = kFromVariable;
    constexpr std::uint8_t N = kFromNumber;
    switch (modes) {
    case R * 4 + R:
        return read.template operator()<R, R>();
    case R * 4 + V:
        return read.template operator()<R, V>();
    case R * 4 + N:
        return read.template operator()<R, N>();
    case V * 4 + R:
        return read.template operator()<V, R>();
    case V * 4 + V:
        return read.template operator()<V, V>();
    case V * 4 + N:
        return read.template operator()<V, N>();
    case N * 4 + R:
        return read.template operator()<N, R>();
    case N * 4 + V:
        return read.template operator()<N, V>();
    case N * 4 + N:
        return read.template operator()<N, N>();
    default:
        return false;
    }
}

// Both operands of Binary or TestJump when they are ints, read on one dispatch on their modes.
QAX_LOOP_INLINE bool IntOperands(const Instruction& in, Register* regs, VariableSlots& slots, std::int32_t& l,
                                 std::int32_t& r) {
    return OnOperandModes(
        in.modes, [&]<std::uint8_t B, std::uint8_t C>() __attribute__((always_inline)) {
            return IntOperand(B, in.b, in.nodeB, regs, slots, l) &&
                   IntOperand(C, in.c, in.nodeC, regs, slots, r);
        });
}

// Both operands when they are ints or floats, as IntOperands reads them.
QAX_LOOP_INLINE bool NumberOperands(const Instruction& in, Register* regs, VariableSlots& slots, Number& l,
                                    Number& r) {
    return OnOperandModes(
        in.modes, [&]<std::uint8_t B, std::uint8_t C>() __attribute__((always_inline)) {
            return NumberOperand(B, in.b, in.nodeB, regs, slots, l) &&
                   NumberOperand(C, in.c, in.nodeC, regs, slots, r);
        });
}

// Stores a number into a value of the same type in place; false when the types differ.
[[gnu::always_inline]] inline bool StoreInPlace(CValue* v, const Number& n) {
    if (v->getType() != n.type)
        return false;
    if (IsNumberType(n.type)) [[likely]]
        PutNumberBits(v, n.type, n.i);
    else
        static_cast<CBoolValue*>(v)->value = n.i != 0;
    return true;
}

// The number an operator worked out into register a, or stored in place into the writable
// variable of its type of a statement that assigns it; false, with nothing changed, when it
// cannot be stored so.
[[gnu::always_inline]] inline bool PutNumberResult(const Instruction& in, Register* regs,
                                                   VariableSlots& slots, const Number& result) {
    if (!(in.flags & kAssignToVariable)) {
        SetNumber(regs[in.a], result);
        return true;
    }
    VariableEntry* e =
        slots.find(in.slot, static_cast<const CVariable*>(static_cast<CAssignment*>(in.node)->getLeft()));
    return e && !e->readOnly && StoreInPlace(e->value, result);
}

// An operand of an instruction for numbers, when it is a plain number; false when there is none
// to read here. A boolean, or a local's value that is no number (a Number of type null), the
// operator finds not to be numbers of its own.
template <Form kForm>
[[gnu::always_inline]] inline bool NumberFrom(std::uint16_t index, const void* node, const Register* regs,
                                              VariableSlots& slots, Number& out) {
    if constexpr (kForm == Form::Int || kForm == Form::Float) {
        // The compiler gives these forms to constants of their type.
        out.type = kForm == Form::Int ? VT_INT : VT_FLOAT;
        out.i = static_cast<const Number*>(node)->i;
        return true;
    } else if constexpr (kForm == Form::Register) {
        const Register& r = regs[index];
        out = HeldNumber(r);
        return r.kind == Register::kNumber;
    } else {
        // A local not declared here stands for a name outside: Binary looks it up.
        const CValue* v = slots.localOfSlot(index).value;
        if (!v)
            return false;
        out = NumberOf(v);
        return true;
    }
}

// The instruction of operator `kOperator` with operands of the given forms: the result into
// register a, or stored in place into the variable of a statement that assigns it; false, with
// nothing changed, when Binary must work it out.
template <int kOperator, Form kLeft, Form kRight>
QAX_LOOP_INLINE bool NumberInstruction(const Instruction& in, Register* regs, VariableSlots& slots) {
    Number l;
    Number r;
    Number result;
    if (!NumberFrom<kLeft>(in.b, in.nodeB, regs, slots, l) ||
        !NumberFrom<kRight>(in.c, in.nodeC, regs, slots, r)) [[unlikely]]
        return false;
    // The compiler gives these forms no int divisor 0 or -1: the quotient needs no test of them.
    if constexpr (kRight == Form::Int && (kOperator == OP_DIV || kOperator == OP_MOD))
        if (r.i == 0 || r.i == -1)
            __builtin_unreachable();
    if (NumberBinary(kOperator, l, r, result) != NumberOutcome::Done) [[unlikely]]
        return false;
    return PutNumberResult(in, regs, slots, result);
}

// The operator of Binary or TestJump on its operands into `out`.
[[gnu::always_inline]] inline void Operate(const Instruction& in, Register& out, Register* regs,
                                           VariableSlots& slots) {
    std::int32_t li;
    std::int32_t ri;
    if (IntOperand(in.modeB, in.b, in.nodeB, regs, slots, li) &&
        IntOperand(in.modeC, in.c, in.nodeC, regs, slots, ri)) [[likely]] {
        Number result;
        if (IntBinary(in.x, li, ri, result) == NumberOutcome::Done) {
            SetNumber(out, result);
            return;
        }
    }
    Number ln;
    Number rn;
    if (NumberOperand(in.modeB, in.b, in.nodeB, regs, slots, ln) &&
        NumberOperand(in.modeC, in.c, in.nodeC, regs, slots, rn)) {
        Number result;
        if (NumberBinary(in.x, ln, rn, result) == NumberOutcome::Done) {
            SetNumber(out, result);
            return;
        }
    }
    Register leftTemp;
    Register rightTemp;
    Register& l = Operand(in.modeB, in.b, in.nodeB, regs, leftTemp, slots);
    Register& r = Operand(in.modeC, in.c, in.nodeC, regs, rightTemp, slots);
    BinaryOperator(out, l, r, in.x);
}

[[gnu::noinline]] void UnaryOperator(Register& r, int op) {
    if (op == UOP_NOT) {
        bool b = ToBool(r);
        Clear(r);
        SetNumber(r, Number::Bool(!b));
        return;
    }
    if (op == UOP_MINUS && r.kind == Register::kNumber && r.number.type != VT_BOOL) {
        if (r.number.type == VT_INT)
            r.number.i = WrapInt(-static_cast<std::int64_t>(r.number.i));
        else
            r.number.f = -r.number.f;
        return;
    }
    ValueHolder v(Take(r));
    CValue* result = CUnaryOperator::Apply(op, v.get());
    if (result == v.get())
        v.release();
    Put(r, result);
}

// Stores a value of the caller's own into the variable, with the messages of an assignment.
void Store(VariableEntry* e, CVariable* variable, CValue* value, CContext* context) {
    if (e && !e->readOnly) {
        CValue* old = e->value;
        e->value = value;
        ReleaseValue(old);
        return;
    }
    // The entry may be a local, which the variable's own lookup does not see.
    if (e)
        variable->throwReadOnly();
    variable->assign(value, context);
}

// ++ and -- on a variable.
[[gnu::noinline]] void Increment(Register& out, CSpecialUnaryOperator* node, VariableSlots& slots,
                                 std::uint16_t slot, CContext* context, bool unused) {
    CVariable* variable = node->getOperand()->asVariable();
    int op = node->getOperator();
    bool inc = op == UOP_PREINC || op == UOP_POSTINC;
    bool prefix = op == UOP_PREINC || op == UOP_PREDEC;
    VariableEntry* entry = slots.entry(slot, variable);
    ValueType type = entry->value->getType();
    if (!entry->readOnly && type == VT_INT) {
        auto* counter = static_cast<CIntValue*>(entry->value);
        std::int32_t before = counter->value;
        counter->value = WrapInt(static_cast<std::int64_t>(before) + (inc ? 1 : -1));
        if (!unused)
            SetNumber(out, Number::Int(prefix ? counter->value : before));
        return;
    }
    if (!entry->readOnly && type == VT_FLOAT) {
        auto* counter = static_cast<CFloatValue*>(entry->value);
        float before = counter->value;
        if (inc)
            counter->increment();
        else
            counter->decrement();
        if (!unused)
            SetNumber(out, Number::Float(prefix ? counter->value : before));
        return;
    }
    ValueHolder v(g_valuePool->clone(entry->value));
    ValueHolder result;
    if (!prefix && !unused)
        result.reset(g_valuePool->clone(v.get()));
    if (inc)
        v->increment();
    else
        v->decrement();
    if (prefix && !unused)
        result.reset(g_valuePool->clone(v.get()));
    Store(entry, variable, v.get(), context);
    v.release();
    Put(out, result.release());
}

// ++ and -- on a value in a register, into register `out`, as the tree counts the value it read.
[[gnu::noinline]] void CountValue(Register& out, Register& from, std::int32_t by) {
    if (from.kind == Register::kNumber && from.number.type == VT_INT) {
        SetNumber(out, Number::Int(WrapInt(static_cast<std::int64_t>(from.number.i) + by)));
        return;
    }
    if (from.kind == Register::kNumber && from.number.type == VT_FLOAT) {
        SetNumber(out, Number::Float(from.number.f + (by > 0 ? 1.0f : -1.0f)));
        return;
    }
    ValueHolder v(Take(from));
    if (by > 0)
        v->increment();
    else
        v->decrement();
    Put(out, v.release());
}

[[gnu::noinline]] void AssignVariable(Register& out, Register& right, CAssignment* node, VariableSlots& slots,
                                      std::uint16_t slot, CContext* context, bool unused) {
    CVariable* variable = node->getLeft()->asVariable();
    if (right.kind == Register::kNumber) {
        Number n = right.number;
        right.kind = Register::kEmpty;
        VariableEntry* e = slots.find(slot, variable);
        if (!(e && !e->readOnly && StoreInPlace(e->value, n))) {
            ValueHolder value(NewValueFor(n));
            Store(e, variable, value.get(), context);
            value.release();
        }
        if (!unused)
            SetNumber(out, n);
        return;
    }
    ValueHolder stored(Take(right));
    CValue* copy = unused ? nullptr : g_valuePool->clone(stored.get());
    ValueHolder copyHolder(copy);
    Store(slots.find(slot, variable), variable, stored.get(), context);
    stored.release();
    Put(out, copyHolder.release());
}

[[gnu::noinline]] void CompoundVariable(Register& out, Register& right, CAssignment* node,
                                        VariableSlots& slots, std::uint16_t slot, bool unused) {
    CVariable* variable = node->getLeft()->asVariable();
    int op = node->getOperator();
    int base = BaseOperator(op);
    VariableEntry* entry = slots.entry(slot, variable);
    if (!entry->readOnly) {
        CValue* left = entry->value;
        Number r;
        if (NumberIn(right, r)) {
            Number result;
            switch (NumberBinary(base, NumberOf(left), r, result)) {
            case NumberOutcome::Done:
                right.kind = Register::kEmpty;
                if (!StoreInPlace(left, result)) {
                    entry->value = NewValueFor(result);
                    ReleaseValue(left);
                }
                if (!unused)
                    SetNumber(out, result);
                return;
            case NumberOutcome::DivisionByZero:
                throw CScriptException("Division by zero");
            case NumberOutcome::NotNumbers:
                break;
            }
        }
        // The operator works on the stored value itself, so s += "x" appends in place.
        ValueHolder owned(Take(right));
        CValue* result = CBinaryOperator::apply(op, left, owned.get());
        if (result == owned.get())
            owned.release();
        if (result != left) {
            entry->value = result;
            ReleaseValue(left);
        }
        if (!unused)
            Put(out, g_valuePool->clone(result));
        return;
    }
    // A read-only variable: computed on a copy, then refused by the store.
    ValueHolder stored(Take(right));
    ValueHolder leftValue(g_valuePool->clone(entry->value));
    stored.reset(TakeResult(CBinaryOperator::apply(op, leftValue.get(), stored.get()), leftValue, stored));
    variable->throwReadOnly();
}

// The object of a register that holds no object value: null, or the conversion's error.
[[gnu::noinline]] CScriptObject* ConvertToObject(const Register& r) {
    ValueHolder owned;
    return View(r, owned)->toObject();
}

// The object a register holds for a method call or a property; none for null.
[[gnu::always_inline]] inline CScriptObject* ObjectIn(const Register& r) {
    if (r.kind == Register::kRead || r.kind == Register::kOwned)
        if (const CValue* v = ValueIn(r); v->getType() == VT_OBJECT) [[likely]]
            return static_cast<const CObjectValue*>(v)->get();
    return ConvertToObject(r);
}

// The object of a variable's value; none for anything but an object value (null included).
[[gnu::always_inline]] inline CScriptObject* ObjectOfValue(const CValue* v) {
    return v->getType() == VT_OBJECT ? static_cast<const CObjectValue*>(v)->get() : nullptr;
}

// Tells the object of the change as setProperty does, holding it: the handler may run script code
// that lets go of it.
[[gnu::noinline]] void NotifyProperty(CScriptObject* object, PropertyInfo& info, PropertyEntry& entry) {
    ObjectHold hold(object);
    try {
        object->onPropertySet(*info.site.key, entry.value);
    } catch (const CScriptException& e) {
        throw WithPosition(e, info.node);
    }
}

// An int or float stored into the object's own property of the same type, in place, as
// setProperty stores it; false, with nothing done, for anything else.
[[gnu::always_inline]] inline bool StoreNumberProperty(CScriptObject* object, PropertyInfo& info,
                                                       const Number& n) {
    if (n.type != VT_INT && n.type != VT_FLOAT)
        return false;
    PropertyEntry* entry = object->numberEntry(info.site, n.type);
    if (!entry)
        return false;
    // A change is told when the property notifies and the object has a handler to tell.
    bool tell = entry->notify && object->hasPropertyHandler();
    if (n.type == VT_FLOAT) {
        auto* f = static_cast<CFloatValue*>(entry->value);
        tell = tell && !(static_cast<double>(f->value) == static_cast<double>(n.f));
        f->value = n.f;
    } else {
        auto* i = static_cast<CIntValue*>(entry->value);
        tell = tell && i->value != n.i;
        i->value = n.i;
    }
    if (tell) [[unlikely]]
        NotifyProperty(object, info, *entry);
    return true;
}

[[gnu::noinline]] void PropertyGet(Register& out, Register& objectRegister, PropertyInfo& info, bool copy) {
    CScriptObject* object = ObjectIn(objectRegister);
    if (!object)
        throw CScriptException("Object is null", info.node);
    try {
        // An object held only by a temporary may go with it: its value is then copied, and a
        // number read before the object goes.
        if (const CValue* value = object->peekProperty(info.site)) {
            if (objectRegister.kind == Register::kRead) {
                Load(out, value, copy);
                return;
            }
            if (Number n = NumberOf(value); n.type != VT_NULL) {
                Clear(objectRegister);
                SetNumber(out, n);
                return;
            }
        }
        CValue* value = object->getProperty(info.site, info.node->getName());
        Clear(objectRegister);
        Put(out, value);
    } catch (const CScriptException& e) {
        throw WithPosition(e, info.node);
    }
}

[[gnu::noinline]] void PropertySet(Register& out, Register& value, Register& objectRegister,
                                   PropertyInfo& info, bool unused) {
    CScriptObject* object = ObjectIn(objectRegister);
    if (!object)
        throw CScriptException("Object is null", info.node);
    if (value.kind == Register::kNumber)
        if (Number n = HeldNumber(value); StoreNumberProperty(object, info, n)) {
            value.kind = Register::kEmpty;
            Clear(objectRegister);
            if (!unused)
                SetNumber(out, n);
            return;
        }
    // A property handler may run script code that lets go of the object.
    ObjectHold hold(object);
    ValueHolder stored(Take(value));
    ValueHolder copy(unused ? nullptr : g_valuePool->clone(stored.get()));
    try {
        object->setProperty(info.site, info.node->getName(), stored.get());
        stored.release();
    } catch (const CScriptException& e) {
        throw WithPosition(e, info.node);
    }
    Clear(objectRegister);
    Put(out, copy.release());
}

[[gnu::noinline]] void ListCheck(const Register& r, CListIndex* node) {
    ValueHolder owned;
    const CValue* v = View(r, owned);
    CListWrapper* list = v->getType() == VT_LIST ? static_cast<const CListValue*>(v)->get() : v->toList();
    if (!list)
        throw CScriptException("List is null", node);
}

// The element slot a checked list and an index name, with the messages of a read.
CValue** Element(const Register& list, const Register& index, CListIndex* node) {
    CListWrapper* wrapper = static_cast<const CListValue*>(ValueIn(list))->get();
    std::int32_t i;
    if (index.kind == Register::kNumber && index.number.type == VT_INT) {
        i = index.number.i;
    } else {
        ValueHolder owned;
        i = View(index, owned)->toInt();
    }
    std::int32_t size = static_cast<std::int32_t>(wrapper->values->size());
    if (i < 0 || i >= size)
        throw CScriptException(FormatText("List index %d out of bounds. listsize:%d", i, size), node);
    return &(*wrapper->values)[static_cast<std::size_t>(i)];
}

[[gnu::noinline]] void IndexGet(Register& out, Register& list, Register& index, CListIndex* node, bool copy) {
    CValue* v = *Element(list, index, node);
    Clear(index);
    // An element of a list that only a temporary holds goes with it: that one is copied.
    if (list.kind == Register::kOwned) {
        CValue* value = g_valuePool->clone(v);
        Clear(list);
        Put(out, value);
        return;
    }
    Load(out, v, copy);
}

[[gnu::noinline]] void IndexSet(Register& out, Register& value, Register& list, Register& index,
                                CListIndex* node, bool unused) {
    CValue** slot = Element(list, index, node);
    if (value.kind == Register::kNumber) {
        Number n = HeldNumber(value);
        value.kind = Register::kEmpty;
        if (!StoreInPlace(*slot, n)) {
            CValue* old = *slot;
            *slot = NewValueFor(n);
            ReleaseValue(old);
        }
        Clear(index);
        Clear(list);
        if (!unused)
            SetNumber(out, n);
        return;
    }
    CValue* stored = Take(value);
    CValue* copy = unused ? nullptr : g_valuePool->clone(stored);
    CValue* old = *slot;
    *slot = stored;
    ReleaseValue(old);
    Clear(index);
    Clear(list);
    Put(out, copy);
}

// Looks the command up again when the repository changed since it was last found.
[[gnu::noinline]] void RefindCommand(CommandInfo& info) {
    try {
        if (!g_commandRepository)
            throw CScriptException("Command not found " + info.node->getName());
        info.command = g_commandRepository->findCommand(info.node->getName());
        info.script = dynamic_cast<CScriptCommand*>(info.command);
        info.direct = nullptr;
        info.directCalls = 0;
        info.generation = g_commandRepository->getGeneration();
    } catch (CScriptException& e) {
        e.FillTrace(info.node);
        throw;
    }
}

[[gnu::noinline]] CValue* CallCommand(Register* args, std::size_t count, CommandInfo& info, CContext* context,
                                      const std::string& caller, bool unused) {
    CCommandCall* node = info.node;
    if (CScriptCommand* script = info.script; script && count <= kInlineArguments) {
        InlineArguments values;
        for (std::size_t i = 0; i < count; ++i) {
            values.values[i] = Take(args[i]);
            ++values.count;
        }
        CheckCallDepth(node);
        return CallInFrame(caller, node, context, unused,
                           [&] { return script->callTaking(values.values, values.count); });
    }
    ArgumentList values;
    values.values().reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        values.values().push_back(Take(args[i]));
    CheckCallDepth(node);
    CCommandInterface* command = info.command;
    return CallInFrame(caller, node, context, unused, [&] { return command->callTaking(&values.values()); });
}

// A number value on the stack, for a native call that reads its arguments in place.
union NumberStorage {
    NumberStorage() {}
    ~NumberStorage() {}
    CIntValue i;
    CFloatValue f;
    CBoolValue b;
};
[[gnu::always_inline]] inline CValue* MakeNumber(NumberStorage& s, const Number& n) {
    switch (n.type) {
    case VT_INT:
        return new (&s.i) CIntValue(n.i);
    case VT_FLOAT:
        return new (&s.f) CFloatValue(n.f);
    default:
        return new (&s.b) CBoolValue(n.i != 0);
    }
}

// The argument list of a native method call: the call site's own list, or a spare one while
// the site's is in use by a call in progress. The callee only reads its arguments, so numbers,
// and copies of texts read in place (from variables and constants), are values on the stack for
// the call's duration; anything else is a value of the list's own, given back when the call is
// over.
class NativeArguments {
public:
    explicit NativeArguments(MethodInfo& info) {
        if (!info.argumentsInUse) [[likely]] {
            info.argumentsInUse = true;
            m_values = &info.argumentList;
            m_site = &info;
            return;
        }
        m_values = TakeSpareArguments();
    }
    ~NativeArguments() {
        if (m_owned || m_texts)
            giveBack();
        m_values->clear();
        if (m_site) [[likely]] {
            m_site->argumentsInUse = false;
            return;
        }
        GiveBackSpareArguments(m_values);
    }
    NativeArguments(const NativeArguments&) = delete;
    NativeArguments& operator=(const NativeArguments&) = delete;

    // Takes the register's value as the next argument; the register is empty afterwards.
    void push(Register& r) {
        if (r.kind == Register::kNumber && m_numbers < kInlineArguments) {
            r.kind = Register::kEmpty;
            m_values->push_back(MakeNumber(m_stack.numbers[m_numbers++], r.number));
            return;
        }
        if (r.kind == Register::kRead && ValueIn(r)->getType() == VT_STRING && m_texts < kStackTexts) {
            r.kind = Register::kEmpty;
            auto* text = new (&m_stack.texts[m_texts++].s) CStringValue();
            text->value = static_cast<const CStringValue*>(ValueIn(r))->value;
            m_values->push_back(text);
            return;
        }
        m_values->push_back(Take(r));
        ++m_owned;
    }
    ValueList* list() { return m_values; }

private:
    static constexpr std::size_t kStackTexts = 4;

    union TextStorage {
        TextStorage() {}
        ~TextStorage() {}
        CStringValue s;
    };
    struct Stack {
        NumberStorage numbers[kInlineArguments];
        TextStorage texts[kStackTexts];
    };
    bool OnStack(const CValue* v) const {
        auto p = reinterpret_cast<std::uintptr_t>(v);
        auto first = reinterpret_cast<std::uintptr_t>(&m_stack);
        return p - first < sizeof m_stack;
    }
    // Gives back the values of the list's own and ends the texts on the stack.
    [[gnu::noinline]] void giveBack() {
        if (m_owned)
            for (CValue* v : *m_values)
                if (!OnStack(v))
                    ReleaseValue(v);
        for (std::size_t i = 0; i < m_texts; ++i)
            m_stack.texts[i].s.CStringValue::~CStringValue();
    }

    ValueList* m_values;
    MethodInfo* m_site = nullptr;
    std::size_t m_numbers = 0;
    std::size_t m_texts = 0;
    std::size_t m_owned = 0;
    Stack m_stack;
};

// The object of a method call, held while the call runs unless `hold` says something else does,
// with the call's frame opened.
[[gnu::always_inline]] inline CScriptObject* BeginMethod(CScriptObject* object, MethodInfo& info,
                                                         CContext* context, const std::string& caller,
                                                         bool hold = true) {
    if (!object)
        throw CScriptException("Object is null", info.node);
    if (hold)
        object->addRef();
    if (g_interpreter->callDepth >= kMaxCallDepth) [[unlikely]] {
        if (hold)
            ObjectHold::Release(object);
        CheckCallDepth(info.node);
    }
    // The compiled form runs in a context of its own call, always given.
    PushCallFrame(caller, info.node, context);
    return object;
}

// Calls the method in the frame BeginMethod opened, with the arguments `read` pushes, and closes
// the frame. A result nobody takes may be none, any other missing result is null.
template <class Read>
[[gnu::always_inline]] inline CValue* InvokeMethod(CScriptObject* object, MethodInfo& info, bool unused,
                                                   const Read& read) {
    CValue* result;
    {
        NativeArguments args(info);
        result = FinishInFrame([&] {
            read(args);
            return object->invokeAt(info.site, info.node->getName(), args.list());
        });
    }
    if (!result && !unused)
        result = g_valuePool->newNull();
    return result;
}

// A plain answer of a method (CScriptObject::invokePlain) into the call's register.
[[gnu::always_inline]] inline void PlainResult(Register& out, const Number& result, bool unused) {
    Clear(out);
    if (unused)
        return;
    if (result.type == VT_NULL)
        Put(out, g_valuePool->newNull());
    else
        SetNumber(out, result);
}

// The call's result into its register, or given back at once when nobody uses it. An int
// goes in as a number; an int, float, boolean or null given back goes straight to its free list.
[[gnu::always_inline]] inline void MethodResult(Register& out, CValue* result, bool unused) {
    Clear(out);
    if (!result)
        return;
    ValueType type = result->getType();
    if (!unused) {
        if (type != VT_INT) {
            Put(out, result);
            return;
        }
        SetNumber(out, Number::Int(static_cast<const CIntValue*>(result)->value));
    }
    if (type == VT_INT || type == VT_FLOAT || type == VT_BOOL || type == VT_NULL)
        g_valuePool->releasePlain(result);
    else
        ReleaseValue(result);
}

void EnterBlock(ScopeSlot& slot, CContext* context) {
    slot.lazy.emplace(context);
}

void EnterFor(ScopeSlot& slot, CContext* context) {
    slot.saved = context->getNamespace();
    slot.ns.emplace(slot.saved);
    slot.ns->markCallScope();
    context->setNamespace(&*slot.ns);
}

void Leave(ScopeSlot& slot, CContext* context) {
    if (slot.lazy) {
        slot.lazy.reset();
    } else if (slot.ns) {
        context->setNamespace(slot.saved);
        slot.ns.reset();
    }
}

// Gives back what the registers of a call that an error ended still hold.
[[gnu::noinline]] void ClearRegisters(ExecutorFrame& frame, const CCompiledFunction& function) {
    for (Register *r = frame.registers.get(), *end = r + function.registerCount; r != end; ++r) {
        if (r->kind == Register::kOwned || r->kind == Register::kHold)
            ReleaseHeld(*r);
        r->kind = Register::kEmpty;
    }
}

// Whether no register holds a value of its own, as none does when a call has ended.
[[maybe_unused]] bool RegistersHoldNothing(const ExecutorFrame& frame, const CCompiledFunction& function) {
    for (std::size_t i = 0; i < function.registerCount; ++i)
        if (frame.registers[i].kind == Register::kOwned || frame.registers[i].kind == Register::kHold)
            return false;
    return true;
}

// A parameter's value that stays with the frame between calls: a plain number.
[[gnu::always_inline]] inline bool StaysWithFrame(const CValue* v) {
    constexpr unsigned kPlain = 1u << VT_INT | 1u << VT_FLOAT | 1u << VT_BOOL;
    return (1u << (static_cast<unsigned>(v->getType()) & 31u)) & kPlain;
}

// Ends what a call still has open, innermost scope first.
void Unwind(ExecutorFrame& frame, const CCompiledFunction& function, CContext* context) {
    VariableEntry* locals = frame.locals.get();
    if (!function.parametersOnly) {
        for (std::size_t i = function.scopeCount; i > 0; --i)
            Leave(frame.scopes[i - 1], context);
        // Inner blocks' locals first, the parameters last, as the scopes would go.
        for (std::size_t i = function.localKeys.size(); i-- > frame.parameterCount;)
            if (CValue* v = std::exchange(locals[i].value, nullptr))
                ReleaseValue(v);
    }
    // A parameter's number stays with the frame for the next call.
    if (frame.parametersInPlace)
        return;
    for (std::size_t i = frame.parameterCount; i-- > 0;)
        if (CValue* v = locals[i].value; v && !StaysWithFrame(v)) [[unlikely]] {
            locals[i].value = nullptr;
            ReleaseValue(v);
        }
}

// The value of the parameter's local for a call: a number argument is stored into the number
// the local kept from the last call when their types agree.
// Whether the number was stored in place.
[[gnu::always_inline]] inline bool SetParameter(VariableEntry& e, Register& argument) {
    CValue* old = e.value;
    if (argument.kind == Register::kNumber && old && StoreInPlace(old, argument.number)) [[likely]] {
        argument.kind = Register::kEmpty;
        return true;
    }
    e.value = Take(argument);
    if (old)
        g_valuePool->releasePlain(old);
    return false;
}
[[gnu::always_inline]] inline void SetParameter(VariableEntry& e, CValue* v) {
    if (CValue* old = std::exchange(e.value, v))
        g_valuePool->releasePlain(old);
}

// The frame of a call, back to the function when the call ends however it ends.
class FrameLease {
public:
    FrameLease(CCompiledFunction& function, CContext* context)
        : m_function(function), m_context(context), m_frame(function.acquireFrame()) {}
    ~FrameLease() {
        assert(RegistersHoldNothing(*m_frame, m_function));
        Unwind(*m_frame, m_function, m_context);
        m_function.releaseFrame(m_frame);
    }
    FrameLease(const FrameLease&) = delete;
    FrameLease& operator=(const FrameLease&) = delete;
    ExecutorFrame& frame() { return *m_frame; }

private:
    CCompiledFunction& m_function;
    CContext* m_context;
    ExecutorFrame* m_frame;
};

// What the steps of a call work on.
struct Machine {
    Register* regs;
    VariableSlots& slots;
    CContext* context;
    const CCompiledFunction& function;
};

// The steps that make values, call out or hold temporaries run out of line, so that the loop
// that dispatches instructions keeps a small frame: calls nest up to the call limit.

// A compound assignment's instruction for numbers that could not work out or store its result:
// CompoundVar's way, with the right operand read again from where the instruction read it.
[[gnu::noinline]] void CompoundStep(const Instruction& in, Machine& m) {
    Register temp;
    Register& right = Operand(in.modeC, in.c, in.nodeC, m.regs, temp, m.slots);
    CompoundVariable(m.regs[in.a], right, static_cast<CAssignment*>(in.node), m.slots, in.slot, true);
}

[[gnu::noinline]] void BinaryStep(const Instruction& in, Machine& m) {
    if (in.flags & kCompound)
        return CompoundStep(in, m);
    Register& out = m.regs[in.a];
    Operate(in, out, m.regs, m.slots);
    if (!(in.flags & kAssignToVariable))
        return;
    auto* node = static_cast<CAssignment*>(in.node);
    if (out.kind == Register::kNumber) {
        VariableEntry* e = m.slots.find(in.slot, static_cast<const CVariable*>(node->getLeft()));
        if (e && !e->readOnly && StoreInPlace(e->value, out.number)) {
            out.kind = Register::kEmpty;
            return;
        }
    }
    AssignVariable(out, out, node, m.slots, in.slot, m.context, true);
}

[[gnu::noinline]] bool TestStep(const Instruction& in, Machine& m) {
    Register& out = m.regs[in.a];
    Operate(in, out, m.regs, m.slots);
    bool b = ToBool(out);
    Clear(out);
    return b;
}

// TestBelow's test the general way: it keeps its bound where TestJump keeps its operator.
[[gnu::noinline]] bool TestBelowStep(const Instruction& in, Machine& m) {
    Instruction test = in;
    test.x = OP_LT;
    return TestStep(test, m);
}

// Whether the operand of TestNull or CompareNull that is not the constant null is null as == finds
// it: 1 or 0 for an object, a list or null, whose register is cleared then; -1, with nothing
// done, for anything else, which the operator's own test works out.
[[gnu::always_inline]] inline int IsNullOperand(const Instruction& in, Register* regs, VariableSlots& slots) {
    bool left = in.modeC == kFromConstant;
    std::uint8_t mode = left ? in.modeB : in.modeC;
    std::uint16_t index = left ? in.b : in.c;
    const CValue* v;
    if (mode == kFromVariable) {
        VariableEntry* e = slots.find(index, static_cast<const CVariable*>(left ? in.nodeB : in.nodeC));
        if (!e)
            return -1;
        v = e->value;
    } else {
        const Register& r = regs[index];
        if (r.kind != Register::kRead && r.kind != Register::kOwned)
            return -1;
        v = ValueIn(r);
    }
    int isNull;
    switch (v->getType()) {
    case VT_OBJECT:
        isNull = static_cast<const CObjectValue*>(v)->get() == nullptr;
        break;
    case VT_LIST:
        isNull = static_cast<const CListValue*>(v)->get() == nullptr;
        break;
    case VT_NULL:
        isNull = 1;
        break;
    default:
        return -1;
    }
    if (mode == kFromRegister)
        Clear(regs[index]);
    return isNull;
}

[[gnu::noinline]] void LogicStep(const Instruction& in, Machine& m) {
    ValueHolder left(Take(m.regs[in.a]));
    ValueHolder right(Take(m.regs[in.c]));
    Put(m.regs[in.a], TakeResult(CBinaryOperator::apply(in.x, left.get(), right.get()), left, right));
}

[[gnu::noinline]] void PropertyGetStep(const Instruction& in, Machine& m) {
    Register temp;
    PropertyGet(m.regs[in.a], Operand(in.modeB, in.b, in.nodeB, m.regs, temp, m.slots),
                *static_cast<PropertyInfo*>(in.node), in.flags & kCopy);
}

[[gnu::noinline]] void PropertySetStep(const Instruction& in, Machine& m) {
    Register temp;
    PropertySet(m.regs[in.a], m.regs[in.b], Operand(in.modeC, in.c, in.nodeC, m.regs, temp, m.slots),
                *static_cast<PropertyInfo*>(in.node), in.flags & kUnused);
}

[[gnu::noinline]] void IndexGetStep(const Instruction& in, Machine& m) {
    Register listTemp;
    Register indexTemp;
    auto* node = static_cast<CListIndex*>(in.node);
    // A list read straight from a variable is checked before the index is read.
    Register& list = Operand(in.modeB, in.b, in.nodeB, m.regs, listTemp, m.slots);
    if (in.modeB != kFromRegister)
        ListCheck(list, node);
    Register& index = Operand(in.modeC, in.c, in.nodeC, m.regs, indexTemp, m.slots);
    IndexGet(m.regs[in.a], list, index, node, in.flags & kCopy);
}

[[gnu::noinline]] void IndexSetStep(const Instruction& in, Machine& m) {
    Register listTemp;
    Register indexTemp;
    auto* node = static_cast<CListIndex*>(in.node);
    Register& list = Operand(in.modeB, in.c, in.nodeB, m.regs, listTemp, m.slots);
    if (in.modeB != kFromRegister)
        ListCheck(list, node);
    Register& index =
        Operand(in.modeC, static_cast<std::uint16_t>(in.y), in.nodeC, m.regs, indexTemp, m.slots);
    IndexSet(m.regs[in.a], m.regs[in.b], list, index, node, in.flags & kUnused);
}

ControlRecord Execute(CCompiledFunction& function, CContext* context, ExecutorFrame& frame, Register* result);

// A compiled call of a script function that keeps its parameters in locals: the arguments go
// from the caller's registers into the callee's locals and the result comes back in `out`,
// with the call's frame, depth check and trace as any call has them. Part of the command step
// where the compiler optimizes.
QAX_LOOP_INLINE void CallScript(Register& out, Register* args, std::size_t count, CCompiledFunction& callee,
                                const CScriptCommand& script, const Instruction& in, Machine& m) {
    auto* node = static_cast<CommandInfo*>(in.node)->node;
    CheckCallDepth(node);
    PushCallFrame(m.function.name, node, m.context);
    FinishInFrame([&]() __attribute__((always_inline))->CValue * {
        CContext context(script.getScriptNamespace());
        FrameLease lease(callee, &context);
        ExecutorFrame& frame = lease.frame();
        context.setLocals(frame.localsView.get());
        VariableEntry* parameter = frame.locals.get();
        bool inPlace = callee.keepsParameters;
        for (Register *argument = args, *end = args + count; argument != end; ++argument, ++parameter)
            inPlace &= SetParameter(*parameter, *argument);
        frame.parametersInPlace = inPlace;
        // The arguments' registers are empty now: the result may go into the first.
        if (Execute(callee, &context, frame, &out).kind != ControlRecord::RETURN && !(in.flags & kUnused))
            Put(out, g_valuePool->newNull());
        return nullptr;
    });
}

// Whether the repository changed since the call found its command.
[[gnu::always_inline]] inline bool CommandStale(const CommandInfo& info) {
    return !g_commandRepository || info.generation != g_commandRepository->getGeneration();
}

// The compiled form the call may run directly (see CScriptCommand::directForm), or none; asked
// again only when something that could change the answer happened since the form was found
// (see InterpreterState::directCalls). A call that finds its command itself finds it first.
[[gnu::noinline]] CCompiledFunction* FindDirectForm(CommandInfo& info, std::size_t count) {
    if (info.findsAtCall && CommandStale(info))
        RefindCommand(info);
    info.direct = info.script ? info.script->directForm(count) : nullptr;
    info.directCalls = info.direct ? g_interpreter->directCalls : 0;
    return info.direct;
}

// The error of a call's command not found, when the error of the instruction `at` comes from the
// arguments of a call that finds its command after them (see CommandInfo::findsAtCall): the
// tree finds the command before it evaluates them.
[[gnu::noinline]] std::optional<CScriptException> CommandNotFoundFirst(const Instruction& at,
                                                                       CCompiledFunction& function) {
    auto* call = dynamic_cast<const CCommandCall*>(at.traceNode);
    if (!call)
        return std::nullopt;
    for (CommandInfo& info : function.commands)
        if (info.node == call && info.findsAtCall && CommandStale(info)) {
            try {
                RefindCommand(info);
            } catch (const CScriptException& notFound) {
                return notFound;
            }
            break;
        }
    return std::nullopt;
}

// A call of a native command, or of a script function the call cannot run directly.
[[gnu::noinline]] void CommandStep(const Instruction& in, Machine& m) {
    Put(m.regs[in.a],
        CallCommand(m.regs + in.b, static_cast<std::size_t>(in.x), *static_cast<CommandInfo*>(in.node),
                    m.context, m.function.name, in.flags & kUnused));
}

// The call answered by the object's invokePlain (see CScriptObject::invokePlainAt), with the
// arguments read in place. A vector, the class known here, answers the methods loops call on it
// through its own code: its methods' names and what they do are its own.
[[gnu::always_inline]] inline bool AnswerPlain(CScriptObject* object, MethodInfo& info,
                                               const CValue* const* args, std::size_t count, Number& result) {
    if (info.vector != VectorMethod::None && &typeid(*object) == &typeid(CVector)) [[likely]] {
        auto* vector = static_cast<CVector*>(object);
        switch (info.vector) {
        case VectorMethod::Get:
            return vector->getPlain(args[0], result);
        case VectorMethod::Set:
            return vector->setPlain(args[0], args[1], result);
        case VectorMethod::Add:
            result.type = VT_NULL;
            return vector->addPlain(args[0]);
        case VectorMethod::Size:
            result = Number::Int(static_cast<std::int32_t>(vector->size()));
            return true;
        case VectorMethod::Remove:
            return vector->removePlain(args[0], result);
        case VectorMethod::None:
            break;
        }
    }
    return object->invokePlainAt(info.site, args, count, result);
}

// MethodCall answered by the object's invokePlain, with the arguments read in place from their
// registers; false, with nothing done, when the object does not answer so. The arguments go and
// the frame closes as InvokeMethod has them go, then the object is let go of.
[[gnu::always_inline]] inline bool PlainMethodCall(const Instruction& in, Machine& m, CScriptObject* object,
                                                   Register* args, std::size_t count) {
    if (count > kInlineArguments)
        return false;
    const CValue* values[kInlineArguments];
    NumberStorage numbers[kInlineArguments];
    for (std::size_t i = 0; i < count; ++i) {
        Register& r = args[i];
        if (r.kind == Register::kNumber)
            values[i] = MakeNumber(numbers[i], r.number);
        else if (r.kind == Register::kRead || r.kind == Register::kOwned)
            values[i] = ValueIn(r);
        else
            return false;
    }
    auto& info = *static_cast<MethodInfo*>(in.node);
    Number result;
    if (!AnswerPlain(object, info, values, count, result))
        return false;
    PopCallFrame();
    for (std::size_t i = 0; i < count; ++i)
        Clear(args[i]);
    Register& hold = m.regs[in.b];
    hold.kind = Register::kEmpty;
    ObjectHold::Release(object);
    PlainResult(m.regs[in.a], result, in.flags & kUnused);
    return true;
}

// CallMethod answered by the object's invokePlain: as that runs no script code and throws
// nothing, the call opens no frame and need not hold the object. False, with nothing done, when
// the object does not answer so; the object and the arguments are read here without an error, so
// that the general path meets every error as it would have.
QAX_LOOP_INLINE bool PlainDirectCall(const Instruction& in, Machine& m, MethodInfo& info) {
    const CValue* objectValue;
    if (in.modeC == kFromVariable) {
        VariableEntry* e = m.slots.find(in.c, static_cast<const CVariable*>(in.nodeC));
        if (!e)
            return false;
        objectValue = e->value;
    } else {
        const Register& r = m.regs[in.c];
        if (r.kind != Register::kRead && r.kind != Register::kOwned)
            return false;
        objectValue = ValueIn(r);
    }
    if (objectValue->getType() != VT_OBJECT)
        return false;
    CScriptObject* object = static_cast<const CObjectValue*>(objectValue)->get();
    // A call beyond the limit is refused the general way.
    if (!object || g_interpreter->callDepth >= kMaxCallDepth)
        return false;
    const CValue* values[kInlineArguments];
    const CValue** value = values;
    for (const DirectOperand& a : info.arguments) {
        if (a.constant) {
            *value++ = a.constant;
            continue;
        }
        VariableEntry* e = m.slots.find(a.index, static_cast<const CVariable*>(a.node));
        if (!e)
            return false;
        *value++ = e->value;
    }
    Number result;
    if (!AnswerPlain(object, info, values, static_cast<std::size_t>(value - values), result))
        return false;
    if (in.modeC != kFromVariable)
        Clear(m.regs[in.c]);
    PlainResult(m.regs[in.a], result, in.flags & kUnused);
    return true;
}

[[gnu::noinline]] void MethodBeginStep(const Instruction& in, Machine& m) {
    Register temp;
    Register& objectRegister = Operand(in.modeC, in.c, in.nodeC, m.regs, temp, m.slots);
    Register& hold = m.regs[in.b];
    hold.pointer =
        BeginMethod(ObjectIn(objectRegister), *static_cast<MethodInfo*>(in.node), m.context, m.function.name);
    hold.kind = Register::kHold;
}

// A method call whose arguments are in registers, called once they are all there: the object
// is held and the frame opened (MethodBegin) while they were evaluated.
[[gnu::noinline]] void MethodCallStep(const Instruction& in, Machine& m) {
    Register& hold = m.regs[in.b];
    auto* object = static_cast<CScriptObject*>(hold.pointer);
    Register* args = m.regs + in.c;
    auto count = static_cast<std::size_t>(in.x);
    bool unused = in.flags & kUnused;
    if (PlainMethodCall(in, m, object, args, count)) [[likely]]
        return;
    CValue* result =
        InvokeMethod(object, *static_cast<MethodInfo*>(in.node), unused, [&](NativeArguments& values) {
            for (std::size_t i = 0; i < count; ++i)
                values.push(args[i]);
        });
    hold.kind = Register::kEmpty;
    ObjectHold::Release(object);
    MethodResult(m.regs[in.a], result, unused);
}

// A method call whose arguments are variables and constants, read by the call itself: the
// object is held, the frame opened, the arguments read and the method called in one step.
// (PlainDirectCall answers the calls it can before this runs.)
[[gnu::noinline]] void CallMethodStep(const Instruction& in, Machine& m) {
    auto& info = *static_cast<MethodInfo*>(in.node);
    // The object of a variable is read in place, any other from its register. A local of this
    // call keeps the object alive by itself: only the call's own instructions change its locals,
    // and none of them runs until the method has returned.
    bool fromVariable = in.modeC == kFromVariable;
    bool heldByLocal = false;
    CScriptObject* object;
    if (fromVariable) {
        VariableEntry* e = m.slots.entry(in.c, static_cast<const CVariable*>(in.nodeC));
        heldByLocal = in.c >= kLocalSlot && e == &m.slots.localOfSlot(in.c);
        if (e->value->getType() == VT_OBJECT) [[likely]] {
            object = static_cast<const CObjectValue*>(e->value)->get();
        } else {
            // Anything else is converted, or refused, as a register holding it would be; it is
            // read in place, so there is nothing to give back.
            Register temp;
            Load(temp, e->value, false);
            object = ObjectIn(temp);
        }
    } else {
        object = ObjectIn(m.regs[in.c]);
    }
    object = BeginMethod(object, info, m.context, m.function.name, !heldByLocal);
    bool unused = in.flags & kUnused;
    CValue* result;
    {
        ObjectHold hold(heldByLocal ? nullptr : object, ObjectHold::kTaken);
        result = InvokeMethod(object, info, unused, [&](NativeArguments& values) {
            for (const DirectOperand& a : info.arguments) {
                Register argument;
                values.push(Operand(a.mode, a.index, a.node, m.regs, argument, m.slots));
            }
        });
    }
    if (!fromVariable)
        Clear(m.regs[in.c]);
    MethodResult(m.regs[in.a], result, unused);
}

[[gnu::noinline]] void TreeStep(const Instruction& in, Machine& m) {
    Put(m.regs[in.a], static_cast<CExpression*>(in.node)->evaluate(m.context));
}

[[gnu::noinline]] void DeclareStep(const Instruction& in, Machine& m) {
    auto* d = static_cast<CDeclaration*>(in.node);
    d->declare(m.context, d->typedValue(in.x ? Take(m.regs[in.a]) : nullptr));
    m.slots.changed();
}

// The error of a second declaration of a local that is declared.
[[noreturn]] void ThrowDeclared(const CDeclaration* d) {
    throw CScriptException("Variable " + d->getName() + " already exists.");
}

void DeclareLocal(VariableEntry& e, const CDeclaration* d, CValue* value) {
    if (e.value) {
        ReleaseValue(value);
        ThrowDeclared(d);
    }
    e.value = value;
    e.readOnly = d->isConst();
    e.name = &d->getName();
}

// DeclareLocal of a number of the declared type, or of an object into an object local: the
// register's value becomes the local's own with no conversion; false, with nothing done, for
// anything else, and for a local that is declared.
// A local's value of its own for a declaration: the spare its block's last end kept when it has
// the type, else a new one.
[[gnu::always_inline]] inline CValue* SpareOr(CValue*& spare, ValueType type) {
    if (CValue* v = spare; v && v->getType() == type) [[likely]] {
        spare = nullptr;
        return v;
    }
    return g_valuePool->newValue(type);
}

// DeclareLocal of a number of the declared type, or of an object into an object local: the
// register's value becomes the local's own with no conversion; false, with nothing done, for
// anything else, and for a local that is declared.
[[gnu::always_inline]] inline bool DeclareLocalAsIs(const Instruction& in, Register& r, VariableEntry& e,
                                                    CValue*& spare) {
    if (e.value || !in.x)
        return false;
    auto* d = static_cast<const CDeclaration*>(in.node);
    ValueType type = d->getType();
    CValue* v;
    if (r.kind == Register::kNumber) {
        if (r.number.type != type || type == VT_BOOL)
            return false;
        v = SpareOr(spare, type);
        PutNumberBits(v, type, r.number.i);
    } else if (type == VT_OBJECT && (r.kind == Register::kRead || r.kind == Register::kOwned) &&
               ValueIn(r)->getType() == VT_OBJECT) {
        if (r.kind == Register::kOwned) {
            v = ValueIn(r);
        } else {
            v = SpareOr(spare, VT_OBJECT);
            static_cast<CObjectValue*>(v)->set(static_cast<const CObjectValue*>(ValueIn(r))->get());
        }
    } else {
        return false;
    }
    r.kind = Register::kEmpty;
    e.value = v;
    e.readOnly = d->isConst();
    e.name = &d->getName();
    return true;
}

// The end of a local whose block ends: an int, a float or an object value (let go of its object
// first, as the end of the block lets go of it) stays with the frame for the local's next
// declaration; anything else goes.
[[gnu::always_inline]] inline void EndLocal(VariableEntry& e, CValue*& spare) {
    CValue* v = std::exchange(e.value, nullptr);
    if (!v)
        return;
    ValueType type = v->getType();
    if (spare || (type != VT_INT && type != VT_FLOAT && type != VT_OBJECT)) {
        ReleaseValue(v);
        return;
    }
    if (type == VT_OBJECT)
        static_cast<CObjectValue*>(v)->set(nullptr);
    spare = v;
}

[[gnu::noinline]] void DeclareLocalStep(const Instruction& in, Machine& m) {
    auto* d = static_cast<CDeclaration*>(in.node);
    DeclareLocal(m.slots.local(in.slot), d, d->typedValue(in.x ? Take(m.regs[in.a]) : nullptr));
}

[[gnu::noinline]] void DeclareLocalListStep(const Instruction& in, Machine& m) {
    auto* d = static_cast<CListDeclaration*>(in.node);
    CValue* list;
    if (in.x) {
        ValueHolder owned;
        list = d->makeList(View(m.regs[in.a], owned));
        Clear(m.regs[in.a]);
    } else {
        list = d->makeList(nullptr);
    }
    DeclareLocal(m.slots.local(in.slot), d, list);
}

[[gnu::noinline]] void ClearLocalsStep(const Instruction& in, Machine& m) {
    for (std::int32_t i = 0; i < in.y; ++i)
        if (CValue* v = std::exchange(m.slots.local(static_cast<std::uint16_t>(in.x + i)).value, nullptr))
            ReleaseValue(v);
}

// The statement hook of a call that keeps locals, when a debugger was attached after the call
// began: the debugger sees the locals in a scope and what it changes there comes back.
[[gnu::noinline]] void LocalsHookStep(CExecutable* statement, Machine& m, const FrameLocals& locals) {
    CNamespace view(m.context->getNamespace());
    view.markCallScope();
    std::vector<std::size_t> copied;
    locals.copyInto(view, &copied);
    CContext context(&view);
    g_debugger->onStatement(statement, &context);
    for (std::size_t i : copied)
        if (VariableEntry* e = view.findHereEntry(*m.function.localKeys[i]))
            std::swap(e->value, m.slots.local(static_cast<std::uint16_t>(i)).value);
}

// The debugger sees the statement.
[[gnu::noinline]] void HookStep(const CBase* node, Machine& m, ExecutorFrame& frame) {
    auto* statement = const_cast<CExecutable*>(static_cast<const CExecutable*>(node));
    if (const FrameLocals* locals = frame.localsView.get()) {
        // The debugger may change the parameters.
        frame.parametersInPlace = false;
        LocalsHookStep(statement, m, *locals);
        return;
    }
    g_debugger->onStatement(statement, m.context);
}

[[gnu::noinline]] void DeclareListStep(const Instruction& in, Machine& m) {
    auto* d = static_cast<CListDeclaration*>(in.node);
    CValue* list;
    if (in.x) {
        ValueHolder owned;
        list = d->makeList(View(m.regs[in.a], owned));
        Clear(m.regs[in.a]);
    } else {
        list = d->makeList(nullptr);
    }
    d->declare(m.context, list);
    m.slots.changed();
}

// The result of `return x;`: the caller's register gets the variable's value, or a copy of it
// goes back in the record.
[[gnu::always_inline]] inline ControlRecord ReturnVariable(const Instruction& in, VariableSlots& slots,
                                                           Register* result) {
    const CValue* v = slots.entry(in.b, static_cast<const CVariable*>(in.nodeB))->value;
    ControlRecord record;
    record.kind = ControlRecord::RETURN;
    if (result)
        Load(*result, v, true);
    else
        record.value = g_valuePool->clone(v);
    return record;
}

[[gnu::noinline]] ControlRecord ReturnStep(Register& r) {
    ControlRecord record;
    record.kind = ControlRecord::RETURN;
    record.value = r.kind == Register::kNumber ? NewValueFor(r.number) : Take(r);
    r.kind = Register::kEmpty;
    return record;
}

// Fills in the trace of an error that leaves the call without one, as the statements and calls
// of the tree would have, and closes the method frames the call left open.
[[gnu::noinline]] void UnwindError(CScriptException* e, const Instruction& at, std::size_t frameBase) {
    if (e && !e->HasTrace()) {
        if (at.inMethodFrame)
            e->SetTrace(CallStackText(nullptr));
        else
            e->FillTrace(at.traceNode);
    }
    while (g_interpreter->callDepth > frameBase)
        PopCallFrame();
}

} // namespace

void TurnToHookedCode() {
    if (!g_interpreter)
        return;
    // Any form may have calls in progress.
    for (CCompiledFunction* function : g_interpreter->compiledFunctions) {
        function->entry = function->code.data();
        if (function->quickTurned)
            continue;
        for (Instruction& i : function->quickCode)
            i.op = Op::Resume;
        function->quickTurned = true;
    }
}

void TurnToQuickCode() {
    if (!g_interpreter)
        return;
    // A call in progress on the quick code goes on there; one that went over to the code with
    // hooks stays there, where the hooks see no debugger.
    for (CCompiledFunction* function : g_interpreter->compiledFunctions) {
        function->entry = function->quickCode.data();
        if (!function->quickTurned)
            continue;
        for (std::size_t i = 0; i < function->quickCode.size(); ++i)
            function->quickCode[i].op = function->quickOps[i];
        function->quickTurned = false;
    }
}

ControlRecord RunCompiled(CCompiledFunction& function, CContext* context, CValue** args, std::size_t count,
                          bool take) {
    FrameLease lease(function, context);
    lease.frame().parametersInPlace = false;
    if (function.usesLocals) {
        context->setLocals(lease.frame().localsView.get());
        // The arguments go straight into the parameters' locals.
        VariableEntry* locals = lease.frame().locals.get();
        for (std::size_t i = 0; i < count; ++i) {
            CValue* v = take ? std::exchange(args[i], nullptr) : g_valuePool->clone(args[i]);
            // A local that holds nothing is not declared: a missing value is null.
            SetParameter(locals[i], v ? v : g_valuePool->newNull());
        }
    }
    return Execute(function, context, lease.frame(), nullptr);
}

namespace {

// The instructions in the order of Op, for the dispatch table below.
// clang-format off
#define QAX_GENERAL_INSTRUCTIONS(X)                                                                          \
    X(Hook) X(Constant) X(Variable) X(Binary) X(TestJump) X(StepTest) X(StepBelow) X(TestBelow)             \
    X(TestNull) X(ShortCircuit) X(Logic) X(Comma) X(Unary) X(CompareNull) X(Increment) X(Count) X(AssignVar) X(CompoundVar) X(PropertyGet)      \
    X(PropertySet) X(ListCheck) X(IndexGet) X(IndexSet) X(IndexGetLocals) X(IndexSetLocals) X(FindCommand)  \
    X(Command) X(MethodBegin) X(MethodCall) X(CallMethod) X(Tree) X(Declare) X(DeclareList)                 \
    X(DeclareLocal) X(DeclareLocalList) X(ClearLocals) X(Drop) X(Jump) X(JumpIfFalse) X(JumpIfTrue)         \
    X(EnterBlock) X(EnterFor) X(Leave) X(Return) X(ReturnLocal) X(ReturnZero) X(Exit) X(End) X(Resume)
// clang-format on
#define QAX_OP_OF(name, ...) Op::name,
constexpr Op kOpOrder[] = {QAX_GENERAL_INSTRUCTIONS(QAX_OP_OF) QAX_NUMBER_INSTRUCTIONS(QAX_OP_OF)};
#undef QAX_OP_OF
constexpr bool ListedInOrder() {
    for (std::size_t i = 0; i < std::size(kOpOrder); ++i)
        if (kOpOrder[i] != static_cast<Op>(i))
            return false;
    return true;
}
static_assert(ListedInOrder(), "the list of instructions must follow Op");

// Each instruction of Execute is one case: QAX_CASE(name) { ... } binds `in` to it (the block is
// the else branch of an if whose init-statement declares `in`), QAX_NEXT goes on to the next
// instruction and QAX_DISPATCH to the one `ip` was set to; QAX_ENTER goes to the first. With GCC and
// clang every case ends in a jump of its own through the table of the cases' labels, which the
// processor predicts far better than the one jump of a switch; elsewhere the switch dispatches.
#if defined(__GNUC__)
#define QAX_THREADED_DISPATCH 1
#define QAX_CASE(name)                                                                                       \
    case Op::name:                                                                                           \
        op_##name : if ([[maybe_unused]] const Instruction& in = *ip; false) __builtin_unreachable();        \
        else
#define QAX_DISPATCH goto* kDispatch[static_cast<std::size_t>(ip->op)]
#define QAX_NEXT                                                                                             \
    do {                                                                                                     \
        ++ip;                                                                                                \
        QAX_DISPATCH;                                                                                        \
    } while (false)
#define QAX_ENTER QAX_DISPATCH
#else
#define QAX_THREADED_DISPATCH 0
#define QAX_CASE(name)                                                                                       \
    case Op::name:                                                                                           \
        if ([[maybe_unused]] const Instruction& in = *ip; false)                                             \
            __builtin_unreachable();                                                                         \
        else
#define QAX_DISPATCH continue
#define QAX_NEXT break
#define QAX_ENTER
#endif

// At the start of an instruction that reads a global no other instruction reads at its start:
// nothing read from memory before is taken as known from here on. Without it the compiler loads
// the global ahead at the dispatch of every other instruction, to have it at hand in case the
// next one is this one.
#if defined(__GNUC__)
#define QAX_FRESH_READS asm volatile("" ::: "memory")
#else
#define QAX_FRESH_READS
#endif

ControlRecord Execute(CCompiledFunction& function, CContext* context, ExecutorFrame& frame,
                      Register* result) {
#if QAX_THREADED_DISPATCH
#define QAX_LABEL_OF(name, ...) &&op_##name,
    static const void* const kDispatch[] = {QAX_GENERAL_INSTRUCTIONS(QAX_LABEL_OF)
                                                QAX_NUMBER_INSTRUCTIONS(QAX_LABEL_OF)};
#undef QAX_LABEL_OF
#endif
    VariableSlots slots(frame, context);
    // A call whose parameters are locals has no scope of its own (and its context shows its
    // locals); in any other the parameters are the first variables of the call's scope.
    assert(!function.usesLocals ||
           (function.parameterSlots.empty() && context->getLocals() == frame.localsView.get()));
    if (function.findsParameters)
        if (CNamespace* ns = context->getNamespace())
            for (const CCompiledFunction::ParameterSlot& p : function.parameterSlots)
                if (VariableEntry* e = ns->localEntryNamed(p.parameter, function.parameterKeys[p.parameter]))
                    slots.set(p.slot, e);
    Register* regs = frame.registers.get();
    ScopeSlot* scopes = frame.scopes.get();
    // Without a debugger the call runs the code without statement hooks, until one attaches.
    const Instruction* code = function.entry;
    Machine m{regs, slots, context, function};
    // The method frames this call opens sit above the frames there are now.
    const std::size_t frameBase = g_interpreter->callDepth;
    const Instruction* ip = code;
    try {
        QAX_ENTER;
        for (;;) {
            switch (ip->op) {
                QAX_CASE(Hook) {
                    if (g_debugger) [[unlikely]] {
                        HookStep(static_cast<const CExecutable*>(in.node), m, frame);
                    } else if (in.y >= 0) [[unlikely]] {
                        // The debugger went: the call goes on without hooks.
                        code = function.quickCode.data();
                        ip = code + in.y;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(Constant) {
                    Load(regs[in.a], static_cast<CConstant*>(in.node)->getValue(), in.flags & kCopy);
                    QAX_NEXT;
                }
                QAX_CASE(Variable) {
                    Load(regs[in.a], slots.entry(in.slot, static_cast<CVariable*>(in.node))->value,
                         in.flags & kCopy);
                    QAX_NEXT;
                }
                QAX_CASE(Binary) {
                    // Ints and floats, read once, worked out by their types.
                    Number ln;
                    Number rn;
                    Number result;
                    if (NumberOperands(in, regs, slots, ln, rn) &&
                        NumberBinary(in.x, ln, rn, result) == NumberOutcome::Done &&
                        PutNumberResult(in, regs, slots, result)) [[likely]]
                        QAX_NEXT;
                    // Anything else is worked out again the general way, which reads the same operands.
                    BinaryStep(in, m);
                    QAX_NEXT;
                }
#define QAX_NUMBER_CASE(name, op, left, right)                                                               \
    QAX_CASE(name) {                                                                                         \
        if (NumberInstruction<op, Form::left, Form::right>(in, regs, slots)) [[likely]]                      \
            QAX_NEXT;                                                                                        \
        BinaryStep(in, m);                                                                                   \
        QAX_NEXT;                                                                                            \
    }
                QAX_NUMBER_INSTRUCTIONS(QAX_NUMBER_CASE)
#undef QAX_NUMBER_CASE
                QAX_CASE(TestJump) {
                    if ((in.flags & kShowsStatement) && g_debugger) [[unlikely]]
                        HookStep(in.traceNode, m, frame);
                    std::int32_t li;
                    std::int32_t ri;
                    bool b;
                    int compared;
                    const CValue* local;
                    if ((in.flags & kBelowNumber) && (local = slots.localOfSlot(in.b).value) &&
                        local->getType() == VT_INT) [[likely]] {
                        // An int local against an int bound.
                        b = static_cast<const CIntValue*>(local)->value <
                            static_cast<const Number*>(in.nodeC)->i;
                    } else if (IntOperands(in, regs, slots, li, ri) &&
                               (compared = IntComparison(in.x, li, ri)) >= 0) [[likely]] {
                        b = compared == 1;
                    } else {
                        b = TestStep(in, m);
                    }
                    if (b == ((in.flags & kJumpIfTrue) != 0)) {
                        ip = code + in.y;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(StepTest) {
                    // The step and the test as written follow, for anything but a writable int counter.
                    VariableEntry& e = slots.local(in.slot);
                    if (g_debugger || !e.value || e.readOnly || e.value->getType() != VT_INT) [[unlikely]]
                        QAX_NEXT;
                    auto* counter = static_cast<CIntValue*>(e.value);
                    counter->value =
                        WrapInt(static_cast<std::int64_t>(counter->value) + (in.flags & kDecrement ? -1 : 1));
                    if (in.flags & kBelowNumber) {
                        bool below = counter->value < static_cast<const Number*>(in.nodeC)->i;
                        ip = below == ((in.flags & kJumpIfTrue) != 0) ? code + in.y : ip + 4;
                        QAX_DISPATCH;
                    }
                    std::int32_t li;
                    std::int32_t ri;
                    int compared;
                    if (IntOperands(in, regs, slots, li, ri) && (compared = IntComparison(in.x, li, ri)) >= 0)
                        [[likely]] {
                        ip = (compared == 1) == ((in.flags & kJumpIfTrue) != 0) ? code + in.y : ip + 4;
                        QAX_DISPATCH;
                    }
                    // The test the general way.
                    ip += 3;
                    QAX_DISPATCH;
                }
                QAX_CASE(StepBelow) {
                    // As StepTest, for the common for statement.
                    VariableEntry& e = slots.local(in.slot);
                    CValue* v = e.value;
                    if (g_debugger || !v || e.readOnly || v->getType() != VT_INT) [[unlikely]]
                        QAX_NEXT;
                    auto* counter = static_cast<CIntValue*>(v);
                    counter->value = WrapInt(static_cast<std::int64_t>(counter->value) + 1);
                    ip = counter->value < in.x ? code + in.y : ip + 4;
                    QAX_DISPATCH;
                }
                QAX_CASE(TestBelow) {
                    // An int local against an int bound; anything else is tested the general way.
                    const CValue* local = slots.local(in.slot).value;
                    bool below;
                    if (local && local->getType() == VT_INT) [[likely]]
                        below = static_cast<const CIntValue*>(local)->value < in.x;
                    else
                        below = TestBelowStep(in, m);
                    if (!below) {
                        ip = code + in.y;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(TestNull) {
                    if ((in.flags & kShowsStatement) && g_debugger) [[unlikely]]
                        HookStep(in.traceNode, m, frame);
                    int isNull = IsNullOperand(in, regs, slots);
                    bool b = isNull >= 0 ? (isNull == 1) == (in.x == OP_EQ) : TestStep(in, m);
                    if (b == ((in.flags & kJumpIfTrue) != 0)) {
                        ip = code + in.y;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(ShortCircuit) {
                    Register& r = regs[in.a];
                    bool b = ToBool(r);
                    if (in.x == OP_AND ? !b : b) {
                        Clear(r);
                        SetNumber(r, Number::Bool(b));
                        ip = code + in.y;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(Logic) {
                    LogicStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(Comma) {
                    Clear(regs[in.c]);
                    QAX_NEXT;
                }
                QAX_CASE(CompareNull) {
                    if (int isNull = IsNullOperand(in, regs, slots); isNull >= 0) [[likely]] {
                        SetNumber(regs[in.a], Number::Bool((isNull == 1) == (in.x == OP_EQ)));
                        QAX_NEXT;
                    }
                    BinaryStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(Unary) {
                    UnaryOperator(regs[in.a], in.x);
                    QAX_NEXT;
                }
                QAX_CASE(Increment) {
                    // A counter of a writable int variable counts in place.
                    if (in.flags & kUnused) {
                        VariableEntry* e = slots.find(in.slot, static_cast<const CVariable*>(in.nodeB));
                        if (e && !e->readOnly && e->value->getType() == VT_INT) {
                            auto* counter = static_cast<CIntValue*>(e->value);
                            counter->value = WrapInt(static_cast<std::int64_t>(counter->value) + in.y);
                            QAX_NEXT;
                        }
                    }
                    Increment(regs[in.a], static_cast<CSpecialUnaryOperator*>(in.node), slots, in.slot,
                              context, in.flags & kUnused);
                    QAX_NEXT;
                }
                QAX_CASE(Count) {
                    CountValue(regs[in.a], regs[in.b], in.y);
                    QAX_NEXT;
                }
                QAX_CASE(AssignVar) {
                    Register& right = regs[in.b];
                    if (right.kind == Register::kNumber && (in.flags & kUnused)) {
                        VariableEntry* e = slots.find(in.slot, static_cast<const CVariable*>(in.nodeB));
                        if (e && !e->readOnly && StoreInPlace(e->value, right.number)) {
                            right.kind = Register::kEmpty;
                            QAX_NEXT;
                        }
                    }
                    AssignVariable(regs[in.a], regs[in.b], static_cast<CAssignment*>(in.node), slots, in.slot,
                                   context, in.flags & kUnused);
                    QAX_NEXT;
                }
                QAX_CASE(CompoundVar) {
                    CompoundVariable(regs[in.a], regs[in.b], static_cast<CAssignment*>(in.node), slots,
                                     in.slot, in.flags & kUnused);
                    QAX_NEXT;
                }
                QAX_CASE(PropertyGet) {
                    // An object variable's own property is read in place.
                    if (in.modeB == kFromVariable) {
                        const CValue* v = slots.entry(in.b, static_cast<const CVariable*>(in.nodeB))->value;
                        if (CScriptObject* object = ObjectOfValue(v))
                            if (const CValue* p = object->peekProperty(
                                    static_cast<PropertyInfo*>(in.node)->site)) [[likely]] {
                                Load(regs[in.a], p, in.flags & kCopy);
                                QAX_NEXT;
                            }
                    }
                    PropertyGetStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(PropertySet) {
                    // A number into an object variable's own number property of its type, in place.
                    Register& value = regs[in.b];
                    if (in.modeC == kFromVariable && value.kind == Register::kNumber) {
                        const CValue* v = slots.entry(in.c, static_cast<const CVariable*>(in.nodeC))->value;
                        CScriptObject* object = ObjectOfValue(v);
                        Number n = HeldNumber(value);
                        if (object && StoreNumberProperty(object, *static_cast<PropertyInfo*>(in.node), n))
                            [[likely]] {
                            value.kind = Register::kEmpty;
                            if (!(in.flags & kUnused))
                                SetNumber(regs[in.a], n);
                            QAX_NEXT;
                        }
                    }
                    PropertySetStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(ListCheck) {
                    ListCheck(regs[in.b], static_cast<CListIndex*>(in.node));
                    QAX_NEXT;
                }
                QAX_CASE(IndexGet) {
                    if (in.modeB == kFromVariable) {
                        // A list variable and an int index in bounds: the element is read in place.
                        const CValue* lv = slots.entry(in.b, static_cast<const CVariable*>(in.nodeB))->value;
                        CListWrapper* wrapper =
                            lv->getType() == VT_LIST ? static_cast<const CListValue*>(lv)->get() : nullptr;
                        std::int32_t i;
                        if (wrapper && IntOperand(in.modeC, in.c, in.nodeC, regs, slots, i) && i >= 0 &&
                            static_cast<std::size_t>(i) < wrapper->values->size()) [[likely]] {
                            Load(regs[in.a], (*wrapper->values)[static_cast<std::size_t>(i)],
                                 in.flags & kCopy);
                            QAX_NEXT;
                        }
                    }
                    IndexGetStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(IndexSet) {
                    // A number into an element of its type of a list variable, at an int index in
                    // bounds, in place.
                    Register& value = regs[in.b];
                    if (in.modeB == kFromVariable && value.kind == Register::kNumber) {
                        const CValue* lv = slots.entry(in.c, static_cast<const CVariable*>(in.nodeB))->value;
                        CListWrapper* wrapper =
                            lv->getType() == VT_LIST ? static_cast<const CListValue*>(lv)->get() : nullptr;
                        std::int32_t i;
                        if (wrapper &&
                            IntOperand(in.modeC, static_cast<std::uint16_t>(in.y), in.nodeC, regs, slots,
                                       i) &&
                            i >= 0 && static_cast<std::size_t>(i) < wrapper->values->size() &&
                            StoreInPlace((*wrapper->values)[static_cast<std::size_t>(i)], value.number))
                            [[likely]] {
                            value.kind = Register::kEmpty;
                            if (!(in.flags & kUnused))
                                SetNumber(regs[in.a], HeldNumber(value));
                            QAX_NEXT;
                        }
                    }
                    IndexSetStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(IndexGetLocals) {
                    // An int index within the bounds of a list: the element is read in place.
                    const CValue* lv = slots.localOfSlot(in.b).value;
                    const CValue* iv = slots.localOfSlot(in.c).value;
                    if (lv && iv && lv->getType() == VT_LIST && iv->getType() == VT_INT) [[likely]] {
                        auto i = static_cast<std::uint32_t>(static_cast<const CIntValue*>(iv)->value);
                        if (CListWrapper* wrapper = static_cast<const CListValue*>(lv)->get();
                            wrapper && i < wrapper->values->size()) [[likely]] {
                            Load(regs[in.a], (*wrapper->values)[i], in.flags & kCopy);
                            QAX_NEXT;
                        }
                    }
                    IndexGetStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(IndexSetLocals) {
                    // A number into an element of its type, at an int index within the bounds of a
                    // list, in place.
                    Register& value = regs[in.b];
                    const CValue* lv = slots.localOfSlot(in.c).value;
                    const CValue* iv = slots.localOfSlot(static_cast<std::uint16_t>(in.y)).value;
                    if (value.kind == Register::kNumber && lv && iv && lv->getType() == VT_LIST &&
                        iv->getType() == VT_INT) [[likely]] {
                        auto i = static_cast<std::uint32_t>(static_cast<const CIntValue*>(iv)->value);
                        if (CListWrapper* wrapper = static_cast<const CListValue*>(lv)->get();
                            wrapper && i < wrapper->values->size() &&
                            StoreInPlace((*wrapper->values)[i], value.number)) [[likely]] {
                            value.kind = Register::kEmpty;
                            if (!(in.flags & kUnused))
                                SetNumber(regs[in.a], HeldNumber(value));
                            QAX_NEXT;
                        }
                    }
                    IndexSetStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(FindCommand) {
                    auto& info = *static_cast<CommandInfo*>(in.node);
                    if (!g_commandRepository || info.generation != g_commandRepository->getGeneration())
                        [[unlikely]]
                        RefindCommand(info);
                    QAX_NEXT;
                }
                QAX_CASE(Command) {
                    QAX_FRESH_READS;
                    auto& info = *static_cast<CommandInfo*>(in.node);
                    CCompiledFunction* callee = info.direct;
                    if (info.directCalls != g_interpreter->directCalls) [[unlikely]] {
                        callee = FindDirectForm(info, static_cast<std::size_t>(in.x));
                        if (!callee) {
                            CommandStep(in, m);
                            QAX_NEXT;
                        }
                    }
                    // The result register is the first argument's, or empty when there is none.
                    CallScript(regs[in.a], regs + in.b, static_cast<std::size_t>(in.x), *callee, *info.script,
                               in, m);
                    QAX_NEXT;
                }
                QAX_CASE(MethodBegin) {
                    MethodBeginStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(MethodCall) {
                    MethodCallStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(CallMethod) {
                    if (!PlainDirectCall(in, m, *static_cast<MethodInfo*>(in.node))) [[unlikely]]
                        CallMethodStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(Tree) {
                    TreeStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(Declare) {
                    DeclareStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(DeclareList) {
                    DeclareListStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(DeclareLocal) {
                    if (DeclareLocalAsIs(in, regs[in.a], slots.local(in.slot), frame.spareValues[in.slot]))
                        [[likely]]
                        QAX_NEXT;
                    DeclareLocalStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(DeclareLocalList) {
                    DeclareLocalListStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(ClearLocals) {
                    // The one local of a block, most often.
                    if (in.y == 1) {
                        auto local = static_cast<std::uint16_t>(in.x);
                        EndLocal(slots.local(local), frame.spareValues[local]);
                        QAX_NEXT;
                    }
                    ClearLocalsStep(in, m);
                    QAX_NEXT;
                }
                QAX_CASE(Drop) {
                    Clear(regs[in.a]);
                    QAX_NEXT;
                }
                QAX_CASE(Jump) {
                    ip = code + in.x;
                    QAX_DISPATCH;
                }
                QAX_CASE(JumpIfFalse) {
                    Register& r = regs[in.a];
                    bool b = r.kind == Register::kNumber ? r.number.toBool() : ToBool(r);
                    Clear(r);
                    if (!b) {
                        ip = code + in.x;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(JumpIfTrue) {
                    Register& r = regs[in.a];
                    bool b = r.kind == Register::kNumber ? r.number.toBool() : ToBool(r);
                    Clear(r);
                    if (b) {
                        ip = code + in.x;
                        QAX_DISPATCH;
                    }
                    QAX_NEXT;
                }
                QAX_CASE(EnterBlock) {
                    EnterBlock(scopes[in.x], context);
                    QAX_NEXT;
                }
                QAX_CASE(EnterFor) {
                    EnterFor(scopes[in.x], context);
                    slots.changed();
                    QAX_NEXT;
                }
                QAX_CASE(Leave) {
                    Leave(scopes[in.x], context);
                    slots.changed();
                    QAX_NEXT;
                }
                QAX_CASE(Return) {
                    if (in.modeB == kFromVariable) {
                        if (g_debugger && in.node) [[unlikely]]
                            HookStep(static_cast<const CExecutable*>(in.node), m, frame);
                        return ReturnVariable(in, slots, result);
                    }
                    if (result) {
                        // The caller takes the register as it is; a value read in place becomes its own.
                        Register& r = regs[in.a];
                        if (r.kind == Register::kNumber) {
                            SetNumber(*result, HeldNumber(r));
                            r.kind = Register::kEmpty;
                        } else if (r.kind == Register::kOwned) {
                            result->pointer = r.pointer;
                            result->kind = Register::kOwned;
                            r.kind = Register::kEmpty;
                        } else {
                            Put(*result, Take(r));
                        }
                        ControlRecord record;
                        record.kind = ControlRecord::RETURN;
                        return record;
                    }
                    return ReturnStep(regs[in.a]);
                }
                QAX_CASE(ReturnLocal) {
                    // A local that holds a value goes to the caller's register.
                    if (const CValue* v = slots.local(in.slot).value; v && result) [[likely]] {
                        Load(*result, v, true);
                        ControlRecord record;
                        record.kind = ControlRecord::RETURN;
                        return record;
                    }
                    return ReturnVariable(in, slots, result);
                }
                QAX_CASE(ReturnZero) {
                    ControlRecord record;
                    record.kind = ControlRecord::RETURN;
                    if (result)
                        SetNumber(*result, Number::Int(0));
                    else
                        record.value = g_valuePool->newInt(0);
                    return record;
                }
                QAX_CASE(Exit) {
                    ControlRecord record;
                    record.kind = ControlRecord::BREAK;
                    return record;
                }
                QAX_CASE(End) {
                    return ControlRecord();
                }
                QAX_CASE(Resume) {
                    ip = function.code.data() + function.quickToFull[static_cast<std::size_t>(ip - code)];
                    code = function.code.data();
                    QAX_DISPATCH;
                }
            default:
                // Every instruction has its case above: the dispatch needs no range check.
                __builtin_unreachable();
            }
            // Only the switch comes here, after a case that went on to the next instruction.
            ++ip;
        }
    } catch (CScriptException& e) {
        std::optional<CScriptException> notFound = CommandNotFoundFirst(*ip, function);
        UnwindError(notFound ? &*notFound : &e, *ip, frameBase);
        ClearRegisters(frame, function);
        if (notFound)
            throw *notFound;
        throw;
    } catch (...) {
        UnwindError(nullptr, *ip, frameBase);
        ClearRegisters(frame, function);
        throw;
    }
}

#undef QAX_CASE
#undef QAX_FRESH_READS
#undef QAX_DISPATCH
#undef QAX_NEXT
#undef QAX_ENTER
#undef QAX_THREADED_DISPATCH

} // namespace

} // namespace scripts
