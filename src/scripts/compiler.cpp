#include "scripts/compiler.h"

#include "scripts/call_helpers.h"
#include "scripts/debugger.h"
#include "scripts/expression.h"
#include "scripts/number_ops.h"
#include "scripts/script_command.h"
#include "scripts/statement.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace scripts {

namespace {

// A construct the compiler does not know: the function then runs on its tree.
struct CannotCompile : std::runtime_error {
    CannotCompile() : std::runtime_error("cannot compile") {}
};

// The function compiles again, with the name (or, when there is none, every name) in scopes.
struct KeepInScopes {
    std::string name;
};

// A block or for statement (or, first, the function's parameters) and the names declared at
// its level, with their locals.
struct StaticScope {
    static constexpr std::uint16_t kInScope = 0xffff;
    struct Name {
        const PreparedName* key;
        // The name's local, or kInScope.
        std::uint16_t local = kInScope;
    };
    std::vector<Name> names;
    // Whether a name of the scope stays in scopes: the scope is then made when the code runs.
    bool made = false;

    const Name* find(const std::string& key) const {
        for (const Name& n : names)
            if (n.key->key == key)
                return &n;
        return nullptr;
    }
    void add(const PreparedName& key) {
        if (!find(key.key))
            names.push_back(Name{&key});
    }
};

// The names declared at the level of each block and for statement, the scopes numbered in the
// order the compiler meets them.
class CScopeCollector {
public:
    explicit CScopeCollector(std::vector<StaticScope>& scopes) : m_scopes(scopes) {}

    void statement(CExecutable* s, std::size_t scope) {
        if (auto* d = dynamic_cast<CDeclaration*>(s)) {
            m_scopes[scope].add(d->getKey());
        } else if (auto* b = dynamic_cast<CBlock*>(s)) {
            std::size_t own = open();
            for (CExecutable* child : b->statements())
                statement(child, own);
        } else if (auto* c = dynamic_cast<CCompoundStatement*>(s)) {
            for (CExecutable* child : c->statements())
                statement(child, scope);
        } else if (auto* i = dynamic_cast<CIf*>(s)) {
            statement(i->getThen(), scope);
            if (i->getElse())
                statement(i->getElse(), scope);
        } else if (auto* w = dynamic_cast<CWhile*>(s)) {
            statement(w->getBody(), scope);
        } else if (auto* f = dynamic_cast<CFor*>(s)) {
            std::size_t own = open();
            if (f->getInit())
                statement(f->getInit(), own);
            statement(f->getBody(), own);
            if (f->getStep())
                statement(f->getStep(), own);
        }
    }

private:
    std::size_t open() {
        m_scopes.emplace_back();
        return m_scopes.size() - 1;
    }

    std::vector<StaticScope>& m_scopes;
};

// How an expression's result is wanted: as a value of the register's own (or a number), or
// also as a value read in place, for a reader that uses it before anything else can run.
enum class Mode { kValue, kRead };

class CCompiler {
public:
    // With `locals`, the names not in `inScopes` become locals where they can.
    CCompiler(CCompiledFunction& function, bool locals, const std::set<std::string>& inScopes)
        : m_f(function), m_locals(locals), m_inScopes(inScopes) {}

    void body(const CScriptCommand& function) {
        placeVariables(function);
        m_active.push_back(Active{0, kNoScopeSlot});
        statement(function.getBody());
        emit(Op::End);
        for (Instruction& i : m_f.code)
            i.modes = static_cast<std::uint8_t>(i.modeB * 4 + i.modeC);
        const std::vector<PreparedName>& keys = function.getParameterKeys();
        for (std::size_t i = 0; i < keys.size() && i < std::numeric_limits<std::uint16_t>::max(); ++i) {
            auto it = m_slots.find(keys[i].key);
            if (it != m_slots.end())
                m_f.parameterSlots.push_back({it->second, static_cast<std::uint16_t>(i)});
        }
    }

private:
    static constexpr std::size_t kNoScopeSlot = static_cast<std::size_t>(-1);

    struct Loop {
        // The static scopes open around the loop.
        std::size_t activeDepth;
        std::vector<std::size_t> breaks;
        std::vector<std::size_t> continues;
    };
    // A static scope open where the compiler is, with its scope slot when it is made.
    struct Active {
        std::size_t scope;
        std::size_t scopeSlot;
    };

    // Decides where each declared name lives: the parameters first, then each scope's names in
    // turn, so that a scope's locals follow one another and an inner scope's come after those
    // of the scopes around it.
    void placeVariables(const CScriptCommand& function) {
        m_scopes.emplace_back();
        const std::vector<PreparedName>& parameters = function.getParameterKeys();
        for (const PreparedName& key : parameters) {
            if (m_scopes[0].find(key.key))
                // A second parameter of one name is an error of every call, as the tree makes it.
                m_locals = false;
            m_scopes[0].add(key);
        }
        CScopeCollector collector(m_scopes);
        collector.statement(function.getBody(), 0);
        for (StaticScope& scope : m_scopes)
            for (StaticScope::Name& name : scope.names) {
                if (!m_locals || m_inScopes.count(name.key->key)) {
                    scope.made = true;
                    continue;
                }
                if (m_f.localKeys.size() >= kLocalSlot)
                    throw KeepInScopes{};
                name.local = static_cast<std::uint16_t>(m_f.localKeys.size());
                m_f.localKeys.push_back(name.key);
            }
        // Parameters kept in scopes need the call's scope.
        if (m_locals && m_scopes[0].made)
            throw KeepInScopes{};
        m_f.usesLocals = m_locals;
        // A call gives every parameter a value.
        m_declared.assign(m_f.localKeys.size(), false);
        if (m_locals)
            std::fill_n(m_declared.begin(), parameters.size(), true);
    }

    // The local a use of the name stands for, or none: the declaration of the name in the
    // innermost open scope that declares it, when no scope further out declares it too.
    const StaticScope::Name* localFor(const std::string& key) {
        if (!m_locals || m_inScopes.count(key))
            return nullptr;
        const StaticScope::Name* found = nullptr;
        for (auto it = m_active.rbegin(); it != m_active.rend(); ++it)
            if (const StaticScope::Name* n = m_scopes[it->scope].find(key)) {
                if (found)
                    // Two declarations may stand for the name here, as they run or not.
                    throw KeepInScopes{key};
                found = n;
            }
        return found;
    }

    // Opens the next static scope, made when the code runs if one of its names stays in scopes.
    std::size_t openStatic(Op enter) {
        std::size_t scope = m_nextScope++;
        std::size_t scopeSlot = kNoScopeSlot;
        if (m_scopes[scope].made) {
            scopeSlot = m_scopeDepth;
            enterScope(enter);
        }
        m_active.push_back(Active{scope, scopeSlot});
        return scope;
    }
    // Ends the innermost static scope.
    void closeStatic() {
        for (const StaticScope::Name& n : m_scopes[m_active.back().scope].names)
            if (n.local != StaticScope::kInScope)
                m_declared[n.local] = false;
        leave(m_active.back());
        if (m_active.back().scopeSlot != kNoScopeSlot)
            m_scopeDepth = m_active.back().scopeSlot;
        m_active.pop_back();
    }
    // The code that ends a static scope: its locals, then its scope.
    void leave(const Active& active) {
        const StaticScope& scope = m_scopes[active.scope];
        std::uint16_t first = StaticScope::kInScope;
        std::int32_t count = 0;
        for (const StaticScope::Name& n : scope.names)
            if (n.local != StaticScope::kInScope) {
                if (first == StaticScope::kInScope)
                    first = n.local;
                ++count;
            }
        if (count) {
            Instruction& i = emit(Op::ClearLocals);
            i.x = first;
            i.y = count;
        }
        if (active.scopeSlot != kNoScopeSlot)
            emit(Op::Leave).x = static_cast<std::int32_t>(active.scopeSlot);
    }

    // Errors inside report at this statement or call for as long as it lives.
    class TraceRegion {
    public:
        TraceRegion(CCompiler& compiler, const CBase* node, bool methodFrame)
            : m_compiler(compiler), m_node(compiler.m_traceNode), m_inMethodFrame(compiler.m_inMethodFrame) {
            compiler.m_traceNode = node;
            compiler.m_inMethodFrame = methodFrame;
        }
        ~TraceRegion() {
            m_compiler.m_traceNode = m_node;
            m_compiler.m_inMethodFrame = m_inMethodFrame;
        }
        TraceRegion(const TraceRegion&) = delete;
        TraceRegion& operator=(const TraceRegion&) = delete;

    private:
        CCompiler& m_compiler;
        const CBase* m_node;
        bool m_inMethodFrame;
    };

    Instruction& emit(Op op) {
        m_f.code.push_back(instruction(op));
        return m_f.code.back();
    }
    std::int32_t here() const { return static_cast<std::int32_t>(m_f.code.size()); }
    // Points a jump at the next instruction to come.
    void patchHere(std::size_t at) { target(at) = here(); }
    std::int32_t& target(std::size_t at) {
        Instruction& i = m_f.code[at];
        return IsTest(i.op) ? i.y : i.x;
    }

    std::uint16_t allocate() {
        if (m_top >= std::numeric_limits<std::uint16_t>::max())
            throw CannotCompile();
        std::uint16_t r = static_cast<std::uint16_t>(m_top++);
        if (m_top > m_f.registerCount)
            m_f.registerCount = m_top;
        return r;
    }
    // A fresh register at the top for the expression's result; the registers above it are free
    // again afterwards.
    std::uint16_t operand(CExpression* e, Mode mode) {
        std::uint16_t r = allocate();
        expression(e, r, mode);
        m_top = r + 1u;
        return r;
    }
    void free(std::uint16_t r) { m_top = r; }

    // The variable slot of the name: one per name, as a name means the same wherever the
    // function uses it until a declaration or a scope changes what it means.
    // Whether the expression is a local that every run reaching this place has declared.
    bool declaredLocal(CExpression* e) {
        auto* v = dynamic_cast<CVariable*>(e);
        if (!v)
            return false;
        std::uint16_t s = slot(v);
        return s >= kLocalSlot && m_declared[s - kLocalSlot];
    }

    std::uint16_t slot(CVariable* v) {
        if (const StaticScope::Name* n = localFor(v->getKey().key); n && n->local != StaticScope::kInScope)
            return static_cast<std::uint16_t>(kLocalSlot + n->local);
        auto [it, added] = m_slots.try_emplace(v->getKey().key, static_cast<std::uint16_t>(m_slots.size()));
        if (added && m_slots.size() >= std::numeric_limits<std::uint16_t>::max())
            throw CannotCompile();
        m_f.slotCount = m_slots.size();
        return it->second;
    }

    // ---- statements ----

    void hook(CExecutable* s) { emit(Op::Hook).node = s; }

    void statement(CExecutable* s) {
        bool inSequence = std::exchange(m_inSequence, false);
        if (auto* d = dynamic_cast<CListDeclaration*>(s))
            return declaration(d, Op::DeclareList, Op::DeclareLocalList, inSequence);
        if (auto* d = dynamic_cast<CDeclaration*>(s))
            return declaration(d, Op::Declare, Op::DeclareLocal, inSequence);
        if (auto* b = dynamic_cast<CBlock*>(s))
            return block(b);
        if (auto* c = dynamic_cast<CCompoundStatement*>(s)) {
            for (CExecutable* child : c->statements()) {
                m_inSequence = inSequence;
                statement(child);
            }
            return;
        }
        if (auto* e = dynamic_cast<CExpressionStatement*>(s))
            return expressionStatement(e);
        if (auto* i = dynamic_cast<CIf*>(s))
            return ifStatement(i);
        if (auto* w = dynamic_cast<CWhile*>(s))
            return whileStatement(w);
        if (auto* f = dynamic_cast<CFor*>(s))
            return forStatement(f);
        if (auto* r = dynamic_cast<CReturn*>(s))
            return returnStatement(r);
        if (auto* l = dynamic_cast<CLoopReturn*>(s))
            return loopControl(l);
        throw CannotCompile();
    }

    void block(CBlock* b) {
        TraceRegion region(*this, b, false);
        // A block that declares nothing at its own level, or only locals, needs no scope.
        openStatic(Op::EnterBlock);
        for (CExecutable* child : b->statements()) {
            m_inSequence = true;
            statement(child);
        }
        closeStatic();
    }

    void enterScope(Op op) {
        emit(op).x = static_cast<std::int32_t>(m_scopeDepth);
        ++m_scopeDepth;
        if (m_scopeDepth > m_f.scopeCount)
            m_f.scopeCount = m_scopeDepth;
    }
    // Ends the static scopes opened since the given depth, for a jump out of them.
    void leaveScopesDownTo(std::size_t depth) {
        for (std::size_t a = m_active.size(); a > depth; --a)
            leave(m_active[a - 1]);
    }

    // `inSequence`: the declaration is a statement of its scope's own sequence, so that what
    // follows it in the scope runs only once it has declared.
    void declaration(CDeclaration* d, Op op, Op local, bool inSequence) {
        TraceRegion region(*this, d, false);
        hook(d);
        // The declaration goes into the innermost scope, as the tree's does.
        const StaticScope::Name* n = m_scopes[m_active.back().scope].find(d->getKey().key);
        bool isLocal = n && n->local != StaticScope::kInScope;
        std::uint16_t r = 0;
        bool valued = d->getInit() != nullptr;
        // A local's declaration makes the value its own copy from one read in place.
        if (valued)
            r = operand(d->getInit(), isLocal && local == Op::DeclareLocal ? Mode::kRead : Mode::kValue);
        Instruction& i = emit(isLocal ? local : op);
        i.a = r;
        i.x = valued ? 1 : 0;
        i.node = d;
        if (isLocal)
            i.slot = n->local;
        if (valued)
            free(r);
        if (isLocal && inSequence)
            m_declared[n->local] = true;
    }

    void expressionStatement(CExpressionStatement* s) {
        TraceRegion region(*this, s, false);
        hook(s);
        if (CExpression* e = s->getExpression()) {
            std::uint16_t r = operand(e, Mode::kValue);
            // Stores whose result nobody uses leave their register empty.
            const Instruction& last = m_f.code.back();
            bool empty =
                (last.flags & kUnused) &&
                (last.op == Op::AssignVar || last.op == Op::CompoundVar || last.op == Op::Increment ||
                 last.op == Op::PropertySet || last.op == Op::IndexSet || last.op == Op::IndexSetLocals ||
                 IsBinary(last.op) || last.op == Op::MethodCall || last.op == Op::CallMethod);
            if (!empty)
                emit(Op::Drop).a = r;
            free(r);
        }
    }

    // A condition: the register is released by the jump that tests it.
    std::size_t jumpUnless(CExpression* condition, Op jump) {
        auto* b = dynamic_cast<CBinaryOperator*>(condition);
        if (b && !dynamic_cast<CAssignment*>(b) && b->getOperator() != OP_AND && b->getOperator() != OP_OR &&
            b->getOperator() != OP_COMMA) {
            // The operator and the test in one: a comparison of numbers makes no boolean.
            std::uint16_t r = allocate();
            Instruction test = binaryOperands(b, r);
            test.op = nullTest(test) ? Op::TestNull : Op::TestJump;
            if (jump == Op::JumpIfTrue)
                test.flags |= kJumpIfTrue;
            if (belowNumber(test))
                test.flags |= kBelowNumber;
            std::size_t at = m_f.code.size();
            m_f.code.push_back(test);
            free(r);
            return at;
        }
        std::uint16_t r = operand(condition, Mode::kRead);
        std::size_t at = m_f.code.size();
        emit(jump).a = r;
        free(r);
        return at;
    }

    void ifStatement(CIf* s) {
        TraceRegion region(*this, s, false);
        std::size_t hookAt = m_f.code.size();
        hook(s);
        std::size_t toElse = jumpUnless(s->getCondition(), Op::JumpIfFalse);
        if (toElse == hookAt + 1 && m_f.code.size() == toElse + 1 && IsTest(m_f.code[toElse].op)) {
            // A condition of one test shows the debugger the statement itself; nothing jumps
            // past the hook yet.
            m_f.code.erase(m_f.code.begin() + static_cast<std::ptrdiff_t>(hookAt));
            toElse = hookAt;
            m_f.code[toElse].flags |= kShowsStatement;
        }
        statement(s->getThen());
        if (CExecutable* elsePart = s->getElse()) {
            std::size_t toEnd = m_f.code.size();
            emit(Op::Jump);
            patchHere(toElse);
            statement(elsePart);
            patchHere(toEnd);
        } else {
            patchHere(toElse);
        }
    }

    void whileStatement(CWhile* s) {
        TraceRegion region(*this, s, false);
        hook(s);
        m_loops.push_back(Loop{m_active.size(), {}, {}});
        if (s->isDo()) {
            // In a do loop, continue starts the body again without testing the condition.
            std::int32_t top = here();
            statement(s->getBody());
            std::size_t back = jumpUnless(s->getCondition(), Op::JumpIfTrue);
            target(back) = top;
            endLoop(top, here());
            return;
        }
        // The condition is tested at the bottom, after a first jump to it: one jump a round.
        std::size_t toTest = m_f.code.size();
        emit(Op::Jump);
        std::int32_t top = here();
        statement(s->getBody());
        std::int32_t test = here();
        patchHere(toTest);
        target(jumpUnless(s->getCondition(), Op::JumpIfTrue)) = top;
        endLoop(test, here());
    }

    void forStatement(CFor* s) {
        TraceRegion region(*this, s, false);
        hook(s);
        openStatic(Op::EnterFor);
        if (CExecutable* init = s->getInit()) {
            m_inSequence = true;
            statement(init);
        }
        m_loops.push_back(Loop{m_active.size(), {}, {}});
        // As in a while loop, the condition is tested at the bottom.
        bool tested = s->getCondition() != nullptr;
        std::size_t toTest = m_f.code.size();
        if (tested)
            emit(Op::Jump);
        std::int32_t top = here();
        statement(s->getBody());
        std::int32_t step = here();
        if (CExecutable* stepStatement = s->getStep())
            statement(stepStatement);
        if (tested) {
            patchHere(toTest);
            target(jumpUnless(s->getCondition(), Op::JumpIfTrue)) = top;
            fuseStep(static_cast<std::size_t>(step), toTest);
        } else {
            emit(Op::Jump).x = top;
        }
        endLoop(step, here());
        closeStatic();
    }

    // A step that counts a local and a test that compares: one instruction does both, in front
    // of them, when the counter is a writable int and no debugger is attached; else they run.
    // Whether the test is a local < an int constant.
    static bool belowNumber(const Instruction& test) {
        return test.x == OP_LT && test.modeB == kFromVariable && test.b >= kLocalSlot &&
               test.modeC == kFromNumber && static_cast<const Number*>(test.nodeC)->type == VT_INT;
    }

    void fuseStep(std::size_t step, std::size_t toTest) {
        std::vector<Instruction>& code = m_f.code;
        if (code.size() != step + 3 || code[step].op != Op::Hook || code[step + 1].op != Op::Increment ||
            !(code[step + 1].flags & kUnused) || code[step + 1].slot < kLocalSlot ||
            code[step + 2].op != Op::TestJump)
            return;
        Instruction fused = code[step + 2];
        fused.op = Op::StepTest;
        fused.slot = static_cast<std::uint16_t>(code[step + 1].slot - kLocalSlot);
        if (code[step + 1].y < 0)
            fused.flags |= kDecrement;
        fused.flags &= static_cast<std::uint8_t>(~kBelowNumber);
        if (belowNumber(fused) && fused.b == code[step + 1].slot) {
            fused.flags |= kBelowNumber;
            if (code[step + 1].y > 0 && (fused.flags & kJumpIfTrue)) {
                fused.op = Op::StepBelow;
                fused.x = static_cast<const Number*>(fused.nodeC)->i;
            }
        }
        code.insert(code.begin() + static_cast<std::ptrdiff_t>(step), fused);
        // The first test runs before any step.
        target(toTest) = static_cast<std::int32_t>(step + 3);
    }

    // Points the loop's breaks at its end and its continues at the given place.
    void endLoop(std::int32_t continueAt, std::int32_t breakAt) {
        Loop loop = std::move(m_loops.back());
        m_loops.pop_back();
        for (std::size_t at : loop.breaks)
            target(at) = breakAt;
        for (std::size_t at : loop.continues)
            target(at) = continueAt;
    }

    void returnStatement(CReturn* s) {
        TraceRegion region(*this, s, false);
        if (auto* v = dynamic_cast<CVariable*>(s->getExpression())) {
            // The variable is read by the return itself, which also shows the debugger the
            // statement.
            Instruction& i = emit(Op::Return);
            i.node = s;
            i.modeB = kFromVariable;
            i.nodeB = v;
            i.b = slot(v);
            return;
        }
        hook(s);
        if (CExpression* e = s->getExpression()) {
            std::uint16_t r = operand(e, Mode::kValue);
            emit(Op::Return).a = r;
            free(r);
        } else {
            emit(Op::ReturnZero);
        }
    }

    void loopControl(CLoopReturn* s) {
        TraceRegion region(*this, s, false);
        hook(s);
        if (m_loops.empty()) {
            // Outside a loop, break and continue end the function without a result.
            emit(Op::Exit);
            return;
        }
        Loop& loop = m_loops.back();
        leaveScopesDownTo(loop.activeDepth);
        std::size_t at = m_f.code.size();
        emit(Op::Jump);
        (s->getKind() == ControlRecord::BREAK ? loop.breaks : loop.continues).push_back(at);
    }

    // ---- expressions ----

    void expression(CExpression* e, std::uint16_t r, Mode mode) {
        std::uint8_t copy = mode == Mode::kValue ? kCopy : 0;
        std::uint8_t unused = e->isResultUnused() ? kUnused : 0;
        if (auto* c = dynamic_cast<CConstant*>(e)) {
            Instruction& i = emit(Op::Constant);
            i.a = r;
            i.flags = copy;
            i.node = c;
            return;
        }
        if (auto* v = dynamic_cast<CVariable*>(e)) {
            std::uint16_t k = slot(v);
            Instruction& i = emit(Op::Variable);
            i.a = r;
            i.flags = copy;
            i.node = v;
            i.slot = k;
            return;
        }
        if (auto* a = dynamic_cast<CAssignment*>(e))
            return assignment(a, r, unused);
        if (auto* b = dynamic_cast<CBinaryOperator*>(e))
            return binary(b, r);
        if (auto* u = dynamic_cast<CSpecialUnaryOperator*>(e)) {
            if (!u->getOperand()->asVariable()) {
                // Only a variable takes ++ and -- after it.
                int op = u->getOperator();
                if (!u->getOperand()->asAssignable() || (op != UOP_PREINC && op != UOP_PREDEC))
                    return tree(e, r);
                return countElement(u, r, unused);
            }
            std::uint16_t k = slot(u->getOperand()->asVariable());
            Instruction& i = emit(Op::Increment);
            i.a = r;
            i.flags = unused;
            i.node = u;
            i.nodeB = u->getOperand()->asVariable();
            i.slot = k;
            int op = u->getOperator();
            i.y = op == UOP_PREINC || op == UOP_POSTINC ? 1 : -1;
            return;
        }
        if (auto* u = dynamic_cast<CUnaryOperator*>(e)) {
            expression(u->getOperand(), r, Mode::kValue);
            Instruction& i = emit(Op::Unary);
            i.a = r;
            i.x = u->getOperator();
            return;
        }
        if (auto* c = dynamic_cast<CCommandCall*>(e))
            return command(c, r, unused);
        if (auto* m = dynamic_cast<CMethodCall*>(e))
            return method(m, r, unused);
        if (auto* l = dynamic_cast<CListIndex*>(e)) {
            Instruction direct;
            if (directElement(l, direct)) {
                direct.op = direct.b >= kLocalSlot && direct.modeC == kFromVariable && direct.c >= kLocalSlot
                                ? Op::IndexGetLocals
                                : Op::IndexGet;
                direct.a = r;
                direct.flags = copy;
                m_f.code.push_back(direct);
                return;
            }
            listElement(l, r);
            Instruction& i = emit(Op::IndexGet);
            i.a = r;
            i.b = r;
            i.c = static_cast<std::uint16_t>(r + 1);
            i.flags = copy;
            i.node = l;
            m_top = r + 1u;
            return;
        }
        if (auto* p = dynamic_cast<CProperty*>(e)) {
            Instruction get = instruction(Op::PropertyGet);
            if (!variableOperand(p->getObject(), get.nodeB, get.modeB, get.b)) {
                expression(p->getObject(), r, Mode::kRead);
                get.b = r;
            }
            get.a = r;
            get.flags = copy;
            get.node = propertyInfo(p);
            m_f.code.push_back(get);
            return;
        }
        tree(e, r);
    }

    // The tree evaluates what the compiled form leaves to it, in the same scopes.
    void tree(CExpression* e, std::uint16_t r) {
        // The tree looks every name up in the scopes.
        if (m_locals)
            throw KeepInScopes{};
        Instruction& i = emit(Op::Tree);
        i.a = r;
        i.node = e;
    }

    PropertyInfo* propertyInfo(CProperty* p) {
        PropertyInfo& info = m_f.properties.emplace_back();
        info.node = p;
        info.site.lowerName = p->getSite().lowerName;
        return &info;
    }

    // An instruction of the current place, not emitted yet.
    Instruction instruction(Op op) const {
        Instruction i;
        i.op = op;
        i.traceNode = m_traceNode;
        i.inMethodFrame = m_inMethodFrame;
        return i;
    }

    // An object or list read straight from a variable by the instruction that uses it.
    bool variableOperand(CExpression* e, void*& node, std::uint8_t& mode, std::uint16_t& index) {
        auto* v = dynamic_cast<CVariable*>(e);
        if (!v)
            return false;
        node = v;
        mode = kFromVariable;
        index = slot(v);
        return true;
    }

    // A list variable indexed by a variable or constant: read, checked and indexed by the one
    // instruction, in the tree's order.
    bool directElement(CListIndex* l, Instruction& i) {
        if (!dynamic_cast<CVariable*>(l->getList()) ||
            !(dynamic_cast<CVariable*>(l->getIndex()) || dynamic_cast<CConstant*>(l->getIndex())))
            return false;
        i = instruction(Op::IndexGet);
        i.node = l;
        variableOperand(l->getList(), i.nodeB, i.modeB, i.b);
        direct(l->getIndex(), i.nodeC, i.modeC, i.c);
        return true;
    }

    // The list into register `list`, checked, then the index into the register above it. The list is
    // read in place when the index cannot change what holds it.
    void listElement(CListIndex* l, std::uint16_t list) {
        m_top = list;
        std::uint16_t lr = allocate();
        expression(l->getList(), lr, l->getIndex()->isSideEffectFree() ? Mode::kRead : Mode::kValue);
        Instruction& check = emit(Op::ListCheck);
        check.b = lr;
        check.node = l;
        m_top = lr + 1u;
        std::uint16_t ir = allocate();
        expression(l->getIndex(), ir, Mode::kRead);
    }

    void binary(CBinaryOperator* b, std::uint16_t r) {
        int op = b->getOperator();
        if (op == OP_AND || op == OP_OR) {
            expression(b->getLeft(), r, Mode::kValue);
            std::size_t decide = m_f.code.size();
            Instruction& s = emit(Op::ShortCircuit);
            s.a = r;
            s.x = op;
            m_top = r + 1u;
            std::uint16_t right = allocate();
            expression(b->getRight(), right, Mode::kValue);
            Instruction& i = emit(Op::Logic);
            i.a = r;
            i.c = right;
            i.x = op;
            m_f.code[decide].y = here();
            m_top = r + 1u;
            return;
        }
        if (op == OP_COMMA) {
            expression(b->getLeft(), r, Mode::kValue);
            m_top = r + 1u;
            std::uint16_t right = allocate();
            expression(b->getRight(), right, Mode::kValue);
            Instruction& i = emit(Op::Comma);
            i.a = r;
            i.c = right;
            m_top = r + 1u;
            return;
        }
        Instruction i = binaryOperands(b, r);
        forNumbers(i);
        if (nullTest(i))
            i.op = Op::CompareNull;
        m_f.code.push_back(i);
        m_top = r + 1u;
    }

    // Whether the operator is == or != of a variable or register and the constant null.
    static bool nullTest(const Instruction& i) {
        if (i.x != OP_EQ && i.x != OP_NE)
            return false;
        auto isNull = [](std::uint8_t mode, const void* node) {
            return mode == kFromConstant &&
                   static_cast<const CConstant*>(node)->getValue()->getType() == VT_NULL;
        };
        auto other = [](std::uint8_t mode) { return mode == kFromVariable || mode == kFromRegister; };
        return (isNull(i.modeB, i.nodeB) && other(i.modeC)) || (isNull(i.modeC, i.nodeC) && other(i.modeB));
    }

    // Where an operand of Binary comes from, as the instructions for numbers name it; none for
    // the forms they leave to Binary (a variable in a scope, a constant that is not a number).
    static std::optional<Form> formOf(std::uint8_t mode, std::uint16_t index, const void* node) {
        switch (mode) {
        case kFromRegister:
            return Form::Register;
        case kFromVariable:
            return index >= kLocalSlot ? std::optional(Form::Local) : std::nullopt;
        case kFromNumber:
            switch (static_cast<const Number*>(node)->type) {
            case VT_INT:
                return Form::Int;
            case VT_FLOAT:
                return Form::Float;
            default:
                return std::nullopt;
            }
        default:
            return std::nullopt;
        }
    }

    // Binary becomes the instruction of its operator and operand forms, where there is one.
    static void forNumbers(Instruction& i) {
        std::optional<Form> left = formOf(i.modeB, i.b, i.nodeB);
        std::optional<Form> right = formOf(i.modeC, i.c, i.nodeC);
        if (!left || !right)
            return;
        // The instructions divide by an int constant as by one that is neither 0 nor -1.
        if ((i.x == OP_DIV || i.x == OP_MOD) && *right == Form::Int) {
            std::int32_t divisor = static_cast<const Number*>(i.nodeC)->i;
            if (divisor == 0 || divisor == -1)
                return;
        }
#define QAX_PICK(name, oper, leftForm, rightForm)                                                            \
    if (i.x == oper && *left == Form::leftForm && *right == Form::rightForm) {                               \
        i.op = Op::name;                                                                                     \
        return;                                                                                              \
    }
        QAX_NUMBER_INSTRUCTIONS(QAX_PICK)
#undef QAX_PICK
    }

    // A variable or constant operand is read by the operator itself: one instruction less, and
    // no register.
    bool direct(CExpression* e, void*& node, std::uint8_t& mode, std::uint16_t& index) {
        if (auto* v = dynamic_cast<CVariable*>(e)) {
            node = v;
            mode = kFromVariable;
            index = slot(v);
            return true;
        }
        if (auto* c = dynamic_cast<CConstant*>(e)) {
            const CValue* v = c->getValue();
            switch (v->getType()) {
            case VT_INT:
                node = &m_f.numbers.emplace_back(Number::Int(static_cast<const CIntValue*>(v)->value));
                mode = kFromNumber;
                return true;
            case VT_FLOAT:
                node = &m_f.numbers.emplace_back(Number::Float(static_cast<const CFloatValue*>(v)->value));
                mode = kFromNumber;
                return true;
            case VT_BOOL:
                node = &m_f.numbers.emplace_back(Number::Bool(static_cast<const CBoolValue*>(v)->value));
                mode = kFromNumber;
                return true;
            default:
                node = c;
                mode = kFromConstant;
                return true;
            }
        }
        return false;
    }

    // Compiles the operands of an operator other than &&, || and the comma, and answers the
    // operator's instruction with result register `r`, to be emitted next. The operands are read
    // in the tree's order: the left one first, and in place only when the right one cannot
    // change it.
    Instruction binaryOperands(CBinaryOperator* b, std::uint16_t r) {
        CExpression* left = b->getLeft();
        CExpression* right = b->getRight();
        Instruction i = instruction(Op::Binary);
        i.a = r;
        i.x = b->getOperator();
        i.node = b;
        m_top = r + 1u;
        bool leftConstant = dynamic_cast<CConstant*>(left) != nullptr;
        bool rightDirect = dynamic_cast<CVariable*>(right) || dynamic_cast<CConstant*>(right);
        if (rightDirect) {
            // A variable on the right is read after the left operand, as the tree reads it.
            if (!direct(left, i.nodeB, i.modeB, i.b)) {
                expression(left, r, Mode::kRead);
                i.b = r;
            }
            direct(right, i.nodeC, i.modeC, i.c);
        } else if (leftConstant || (declaredLocal(left) && right->isSideEffectFree())) {
            // A constant, or a local that holds a value here and that the right operand cannot
            // change, reads the same after the right operand, and without an error.
            direct(left, i.nodeB, i.modeB, i.b);
            expression(right, r, Mode::kRead);
            i.c = r;
        } else {
            expression(left, r, right->isSideEffectFree() ? Mode::kRead : Mode::kValue);
            m_top = r + 1u;
            std::uint16_t rr = allocate();
            expression(right, rr, Mode::kRead);
            i.b = r;
            i.c = rr;
        }
        m_top = r + 1u;
        return i;
    }

    // `v op= e` on a local, in a statement that uses no result, as the instruction for numbers of
    // the operator with the local on the left: it reads the local after the right operand, as the
    // compound assignment does, and stores a result of the local's type in place. Anything else it
    // leaves to CompoundVar's way. False, with nothing emitted, where the operator and the right
    // operand have no such instruction.
    bool compoundOfNumbers(CAssignment* a, CVariable* v, std::uint16_t r) {
        std::uint16_t k = slot(v);
        if (k < kLocalSlot)
            return false;
        CExpression* right = a->getRight();
        Instruction i = instruction(Op::Binary);
        i.a = r;
        i.x = BaseOperator(a->getOperator());
        i.node = a;
        i.slot = k;
        i.modeB = kFromVariable;
        i.b = k;
        i.nodeB = v;
        bool inRegister = !direct(right, i.nodeC, i.modeC, i.c);
        if (inRegister)
            i.c = r;
        forNumbers(i);
        if (i.op == Op::Binary)
            return false;
        if (inRegister)
            expression(right, r, Mode::kRead);
        i.flags = kAssignToVariable | kUnused | kCompound;
        m_f.code.push_back(i);
        m_top = r + 1u;
        return true;
    }

    void assignment(CAssignment* a, std::uint16_t r, std::uint8_t unused) {
        CExpression* target = a->getLeft();
        int op = a->getOperator();
        if (CVariable* v = target->asVariable()) {
            auto* b = dynamic_cast<CBinaryOperator*>(a->getRight());
            if (op == OP_ASSIGN && unused && b && !dynamic_cast<CAssignment*>(b) &&
                b->getOperator() != OP_AND && b->getOperator() != OP_OR && b->getOperator() != OP_COMMA) {
                // The operator stores its result itself.
                Instruction i = binaryOperands(b, r);
                forNumbers(i);
                i.flags |= kAssignToVariable | kUnused;
                i.node = a;
                i.slot = slot(v);
                m_f.code.push_back(i);
                return;
            }
            if (op != OP_ASSIGN && unused && compoundOfNumbers(a, v, r))
                return;
            expression(a->getRight(), r, Mode::kRead);
            std::uint16_t k = slot(v);
            Instruction& i = emit(op == OP_ASSIGN ? Op::AssignVar : Op::CompoundVar);
            i.a = r;
            i.b = r;
            i.flags = unused;
            i.node = a;
            i.nodeB = v;
            i.slot = k;
            return;
        }
        if (!target->asAssignable())
            return tree(a, r);
        if (op != OP_ASSIGN)
            return compoundElement(a, r, unused);
        // The value is made before the target is evaluated, which may run anything.
        expression(a->getRight(), r, Mode::kValue);
        m_top = r + 1u;
        store(target, r, r, unused);
    }

    // Stores the value in register `value` into a property or list element, evaluating what the
    // target names; a result, when used, goes into register `r`.
    void store(CExpression* target, std::uint16_t r, std::uint16_t value, std::uint8_t unused) {
        std::uint16_t above = static_cast<std::uint16_t>(std::max(r, value) + 1);
        m_top = above;
        if (auto* p = dynamic_cast<CProperty*>(target)) {
            Instruction set = instruction(Op::PropertySet);
            if (!variableOperand(p->getObject(), set.nodeC, set.modeC, set.c)) {
                std::uint16_t object = allocate();
                expression(p->getObject(), object, Mode::kRead);
                set.c = object;
            }
            set.a = r;
            set.b = value;
            set.flags = unused;
            set.node = propertyInfo(p);
            m_f.code.push_back(set);
            m_top = r + 1u;
            return;
        }
        auto* l = static_cast<CListIndex*>(target);
        Instruction set;
        if (directElement(l, set)) {
            set.op = Op::IndexSet;
            set.a = r;
            // IndexSet reads the value from b, the list from c and the index from y.
            set.y = set.c;
            set.c = set.b;
            set.b = value;
            set.flags = unused;
            if (set.c >= kLocalSlot && set.modeC == kFromVariable && set.y >= kLocalSlot)
                set.op = Op::IndexSetLocals;
            m_f.code.push_back(set);
            m_top = r + 1u;
            return;
        }
        listElement(l, above);
        Instruction& i = emit(Op::IndexSet);
        i.a = r;
        i.b = value;
        i.c = above;
        i.y = above + 1;
        i.flags = unused;
        i.node = l;
        m_top = r + 1u;
    }

    // `target op= right` on a property or list element, as the tree runs it: the right operand
    // first, then the target read, the operator, and the target evaluated again for the store.
    // A constant, or a local that holds a value here, the operator reads itself: reading it
    // later can neither fail nor find another value.
    void compoundElement(CAssignment* a, std::uint16_t r, std::uint8_t unused) {
        CExpression* right = a->getRight();
        Instruction i = instruction(Op::Binary);
        i.x = BaseOperator(a->getOperator());
        i.node = a;
        m_top = r + 1u;
        std::uint16_t left = r;
        bool rightDirect =
            dynamic_cast<CConstant*>(right) || (declaredLocal(right) && targetSideEffectFree(a->getLeft()));
        if (rightDirect) {
            direct(right, i.nodeC, i.modeC, i.c);
        } else {
            expression(right, r, Mode::kValue);
            m_top = r + 1u;
            i.c = r;
            left = allocate();
        }
        expression(a->getLeft(), left, Mode::kRead);
        i.a = left;
        i.b = left;
        forNumbers(i);
        m_f.code.push_back(i);
        store(a->getLeft(), r, left, unused);
    }

    // Whether evaluating what a property or list element names changes nothing.
    static bool targetSideEffectFree(CExpression* target) {
        if (auto* p = dynamic_cast<CProperty*>(target))
            return p->getObject()->isSideEffectFree();
        return target->isSideEffectFree();
    }

    // ++ and -- before a property or list element, as the tree runs them: the target read into a
    // value of the register's own, counted, and stored into the target evaluated again.
    void countElement(CSpecialUnaryOperator* u, std::uint16_t r, std::uint8_t unused) {
        int op = u->getOperator();
        expression(u->getOperand(), r, Mode::kValue);
        m_top = r + 1u;
        Instruction& i = emit(Op::Count);
        i.a = r;
        i.b = r;
        i.y = op == UOP_PREINC ? 1 : -1;
        store(u->getOperand(), r, r, unused);
    }

    void command(CCommandCall* c, std::uint16_t r, std::uint8_t unused) {
        CommandInfo& info = m_f.commands.emplace_back();
        info.node = c;
        const std::vector<CExpression*>& arguments = c->getArguments();
        info.findsAtCall = std::all_of(arguments.begin(), arguments.end(),
                                       [](const CExpression* a) { return a->isSideEffectFree(); });
        {
            // Errors in finding the command and in the arguments report at the call.
            TraceRegion region(*this, c, false);
            if (!info.findsAtCall)
                emit(Op::FindCommand).node = &info;
            m_top = r;
            for (CExpression* argument : c->getArguments()) {
                std::uint16_t ar = allocate();
                expression(argument, ar, Mode::kValue);
                m_top = ar + 1u;
            }
        }
        Instruction& i = emit(Op::Command);
        i.a = r;
        i.b = r;
        i.x = static_cast<std::int32_t>(c->getArguments().size());
        i.flags = unused;
        i.node = &info;
        if (m_top <= r)
            allocate();
        m_top = r + 1u;
    }

    void method(CMethodCall* m, std::uint16_t r, std::uint8_t unused) {
        MethodInfo& info = m_f.methods.emplace_back();
        info.node = m;
        info.site.name = &m->getName();
        info.site.lowerName = m->getSite().lowerName;
        const std::vector<CExpression*>& arguments = m->getArguments();
        info.vector = VectorMethodOf(info.site.lowerName, arguments.size());
        if (directArguments(arguments)) {
            // One instruction holds the object, opens the frame, reads the arguments and calls.
            Instruction call = instruction(Op::CallMethod);
            if (!variableOperand(m->getObject(), call.nodeC, call.modeC, call.c)) {
                expression(m->getObject(), r, Mode::kRead);
                call.c = r;
            }
            for (CExpression* argument : arguments) {
                DirectOperand& d = info.arguments.emplace_back();
                direct(argument, d.node, d.mode, d.index);
                if (auto* c = dynamic_cast<CConstant*>(argument))
                    d.constant = c->getValue();
            }
            call.a = r;
            call.flags = unused;
            call.node = &info;
            m_f.code.push_back(call);
            m_top = r + 1u;
            return;
        }
        // The value that yields the object stays until the call is over.
        Instruction begin = instruction(Op::MethodBegin);
        if (!variableOperand(m->getObject(), begin.nodeC, begin.modeC, begin.c)) {
            expression(m->getObject(), r, Mode::kRead);
            begin.c = r;
        }
        m_top = r + 1u;
        std::uint16_t hold = allocate();
        begin.a = r;
        begin.b = hold;
        begin.node = &info;
        m_f.code.push_back(begin);
        std::uint16_t first = static_cast<std::uint16_t>(hold + 1);
        {
            // The arguments are evaluated inside the call's frame. A constant is read in place:
            // the call takes a copy of it.
            TraceRegion region(*this, m, true);
            for (CExpression* argument : m->getArguments()) {
                std::uint16_t ar = allocate();
                expression(argument, ar, dynamic_cast<CConstant*>(argument) ? Mode::kRead : Mode::kValue);
                m_top = ar + 1u;
            }
        }
        Instruction& i = emit(Op::MethodCall);
        i.a = r;
        i.b = hold;
        i.c = first;
        i.x = static_cast<std::int32_t>(m->getArguments().size());
        i.flags = unused;
        i.node = &info;
        m_top = r + 1u;
    }

    static VectorMethod VectorMethodOf(const std::string& lowerName, std::size_t count) {
        struct Named {
            const char* name;
            std::size_t count;
            VectorMethod method;
        };
        static const Named kMethods[] = {{"get", 1, VectorMethod::Get},
                                         {"set", 2, VectorMethod::Set},
                                         {"add", 1, VectorMethod::Add},
                                         {"size", 0, VectorMethod::Size},
                                         {"remove", 1, VectorMethod::Remove}};
        for (const Named& n : kMethods)
            if (lowerName == n.name && count == n.count)
                return n.method;
        return VectorMethod::None;
    }

    // Whether a method call's arguments can all be read by the call itself: variables and
    // constants, which reading them in turn at the call evaluates in the tree's order.
    static bool directArguments(const std::vector<CExpression*>& arguments) {
        if (arguments.size() > kInlineArguments)
            return false;
        for (CExpression* a : arguments)
            if (!dynamic_cast<CVariable*>(a) && !dynamic_cast<CConstant*>(a))
                return false;
        return true;
    }

    CCompiledFunction& m_f;
    bool m_locals;
    const std::set<std::string>& m_inScopes;
    std::vector<StaticScope> m_scopes;
    std::vector<Active> m_active;
    std::size_t m_nextScope = 1;
    std::unordered_map<std::string, std::uint16_t> m_slots;
    std::size_t m_top = 0;
    std::size_t m_scopeDepth = 0;
    std::vector<Loop> m_loops;
    // The locals every run reaching the place being compiled has declared.
    std::vector<bool> m_declared;
    // The next statement is one of its scope's own sequence (not a branch of an if or a loop's
    // body without a block).
    bool m_inSequence = false;
    const CBase* m_traceNode = nullptr;
    bool m_inMethodFrame = false;
};

// Whether no instruction stores into a parameter's local.
bool KeepsParameters(const CCompiledFunction& f) {
    const std::size_t end = kLocalSlot + f.parameterNames.size();
    return std::none_of(f.code.begin(), f.code.end(), [end](const Instruction& i) {
        bool stores = i.op == Op::AssignVar || i.op == Op::CompoundVar || i.op == Op::Increment ||
                      ((IsBinary(i.op) || i.op == Op::CompareNull) && (i.flags & kAssignToVariable));
        return stores && i.slot >= kLocalSlot && i.slot < end;
    });
}

// The function's code without statement hooks. The hook of a for statement's step stays: the
// step instructions skip it by their place.
void MakeQuickCode(CCompiledFunction& f) {
    const std::vector<Instruction>& code = f.code;
    std::vector<std::int32_t> fullToQuick(code.size() + 1);
    std::int32_t firstHook = -1;
    for (std::size_t i = 0; i < code.size(); ++i) {
        fullToQuick[i] = static_cast<std::int32_t>(f.quickCode.size());
        bool afterStep = i > 0 && (code[i - 1].op == Op::StepTest || code[i - 1].op == Op::StepBelow);
        if (code[i].op == Op::Hook && !afterStep) {
            if (firstHook < 0)
                firstHook = static_cast<std::int32_t>(i);
            continue;
        }
        f.quickCode.push_back(code[i]);
        f.quickToFull.push_back(firstHook >= 0 ? firstHook : static_cast<std::int32_t>(i));
        firstHook = -1;
    }
    fullToQuick[code.size()] = static_cast<std::int32_t>(f.quickCode.size());
    // A call left on the code with hooks by a debugger that went goes back at its next hook.
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i].op == Op::Hook)
            f.code[i].y = fullToQuick[i];
    for (Instruction& i : f.quickCode) {
        if (i.op == Op::Hook)
            i.y = -1;
        // No debugger sees the statements of quick code: one attaching turns it to the code with
        // hooks before its next instruction.
        i.flags &= static_cast<std::uint8_t>(~kShowsStatement);
        switch (i.op) {
        case Op::Jump:
        case Op::JumpIfFalse:
        case Op::JumpIfTrue:
            i.x = fullToQuick[static_cast<std::size_t>(i.x)];
            break;
        case Op::TestJump:
        case Op::TestNull:
        case Op::StepTest:
        case Op::StepBelow:
        case Op::ShortCircuit:
            i.y = fullToQuick[static_cast<std::size_t>(i.y)];
            break;
        default:
            break;
        }
        // The common test of an if or a while statement, with nothing to show.
        if (i.op == Op::TestJump && (i.flags & kBelowNumber) && !(i.flags & kJumpIfTrue)) {
            i.op = Op::TestBelow;
            i.slot = static_cast<std::uint16_t>(i.b - kLocalSlot);
            i.x = static_cast<const Number*>(i.nodeC)->i;
        }
        // The return of a local, with nothing to show.
        if (i.op == Op::Return && i.modeB == kFromVariable && i.b >= kLocalSlot) {
            i.op = Op::ReturnLocal;
            i.slot = static_cast<std::uint16_t>(i.b - kLocalSlot);
        }
        f.quickOps.push_back(i.op);
    }
    f.entry = g_debugger ? f.code.data() : f.quickCode.data();
}

} // namespace

std::unique_ptr<CCompiledFunction> CompileFunction(const CScriptCommand& function, bool locals) {
    CBlock* body = function.getBody();
    if (!body)
        return nullptr;
    std::set<std::string> inScopes;
    for (;;) {
        auto compiled = std::make_unique<CCompiledFunction>(function, g_interpreter->scriptEdits);
        try {
            CCompiler compiler(*compiled, locals, inScopes);
            compiler.body(function);
            MakeQuickCode(*compiled);
            compiled->findsParameters = !compiled->parameterSlots.empty();
            compiled->keepsParameters = compiled->usesLocals && KeepsParameters(*compiled);
            compiled->parametersOnly =
                compiled->scopeCount == 0 &&
                compiled->localKeys.size() == (compiled->usesLocals ? compiled->parameterNames.size() : 0);
            return compiled;
        } catch (const CannotCompile&) {
            return nullptr;
        } catch (const KeepInScopes& keep) {
            if (keep.name.empty())
                locals = false;
            else
                inScopes.insert(keep.name);
        }
    }
}

} // namespace scripts
