/*
 * Runs a script's statement tree. Each node's execute returns a control record: none lets the
 * enclosing list go on, while a return, break or continue travels up through blocks and ifs until
 * a loop or the caller takes it. A script error passing through gets its trace from the innermost
 * node that catches it. Parents own their children and delete them, and the editing methods raise
 * the interpreter's edit counters so that compiled forms made earlier are not used again.
 * Positioned statements also enter themselves in a map by file and line and leave it when
 * destroyed.
 */
#include "scripts/statement.h"

#include "scripts/call_stack.h"
#include "scripts/debugger.h"
#include "scripts/executor.h"
#include "scripts/expression.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <algorithm>

namespace scripts {

CDebuggerSlot g_debugger;

// Only going from no debugger to one, or back, switches the code and raises the counter. Replacing
// one debugger by another just changes the pointer.
CDebuggerSlot& CDebuggerSlot::operator=(CDebuggerInterface* debugger) {
    bool attaching = debugger && !m_debugger;
    bool leaving = !debugger && m_debugger;
    if (g_interpreter && (attaching || leaving))
        ++g_interpreter->directCalls;
    m_debugger = debugger;
    if (attaching)
        TurnToHookedCode();
    else if (leaving)
        TurnToQuickCode();
    return *this;
}
// Statements may outlive the cleared map: their destructors look themselves up and stop when they
// find nothing.
void ClearStatementMap() {
    if (g_interpreter)
        g_interpreter->statementMap.clear();
}

namespace {
// Compiled forms made before the change no longer stand for the statements.
void NoteScriptEdit() {
    if (g_interpreter) {
        ++g_interpreter->scriptEdits;
        ++g_interpreter->directCalls;
    }
}
} // namespace

// The record is reset after the release, so dropping it again can't give the same value back
// twice.
void DropRecord(ControlRecord& record) {
    ReleaseValue(record.value);
    record = ControlRecord();
}

// ---- base ----

CExecutable::~CExecutable() {
    // Statements that were never positioned, or were parsed without an interpreter, have nothing
    // to take out.
    if (!m_inMap || !g_interpreter)
        return;
    StatementMap& map = g_interpreter->statementMap;
    auto it = map.find(m_file);
    if (it == map.end())
        return;
    auto lit = it->second.find(m_line);
    // Another statement on the same line may hold the entry by now, and it must keep it.
    if (lit != it->second.end() && lit->second.statement == this)
        it->second.erase(lit);
}

void CExecutable::setPosition(int line, int column, const std::string& file) {
    CBase::setPosition(line, column, file);
    // A text parsed with no interpreter set up (a syntax check) has no debugger to serve.
    if (!g_interpreter)
        return;
    auto& lines = g_interpreter->statementMap[file];
    auto [it, inserted] = lines.try_emplace(line, StatementMapEntry{column, this});
    // One statement is kept per line, the one with the greatest column: of two on a line at
    // columns 5 and 20, the second stays whichever is positioned first. At equal columns the
    // earlier one stays.
    if (!inserted && it->second.column < column)
        it->second = StatementMapEntry{column, this};
    // Set even when another statement holds the entry; the destructor compares pointers before it
    // erases.
    m_inMap = true;
}

// The answer of statements that have no child to replace.
void CExecutable::replaceChild(CExecutable*, CExecutable*) {
    throw CScriptException("replaceChild unsupported.");
}

void CExecutable::hook(CContext* context) {
    if (g_debugger)
        g_debugger->onStatement(this, context);
}

// Call this only inside a catch block: the bare throw needs an exception in flight and ends the
// program without one. Script errors get this node's trace unless they have one already, and other
// exceptions pass through unchanged.
void CExecutable::rethrowWithTrace() {
    try {
        throw;
    } catch (CScriptException& e) {
        e.FillTrace(this);
        throw;
    }
}

// An expression is tied to its statement, which is why the setOwner methods below hand a new
// command to child statements only.
void CExecutable::adopt(CExpression* e) {
    if (e)
        e->setOwner(this);
}

// The child takes the owner this node has now; one set later reaches it through setOwner.
void CExecutable::adopt(CExecutable* s) {
    if (s) {
        s->setParent(this);
        s->setOwner(m_owner);
    }
}

// ---- compound statement and block ----

CCompoundStatement::~CCompoundStatement() {
    for (CExecutable* s : m_statements)
        delete s;
}

// For building a list: unlike appendChanged it neither hands on the owner nor tells a running
// loop, so setOwner has to follow.
void CCompoundStatement::append(CExecutable* statement) {
    NoteScriptEdit();
    // The new statement may declare a name, so what was worked out about the list's declarations
    // no longer holds.
    m_declares = -1;
    m_statements.push_back(statement);
    statement->setParent(this);
}

bool CCompoundStatement::childrenDeclare() const {
    for (const CExecutable* s : m_statements)
        if (s->declaresInScope())
            return true;
    return false;
}

void CCompoundStatement::insertBefore(CExecutable* statement, CExecutable* existing) {
    NoteScriptEdit();
    m_declares = -1;
    // When `existing` is not in the list, the search gives the end and the statement is appended.
    auto it = std::find(m_statements.begin(), m_statements.end(), existing);
    m_statements.insert(it, statement);
    adopt(statement);
    // Tells executeStatements, which may be running this very list, that its index may be off.
    m_changed = true;
}

void CCompoundStatement::appendChanged(CExecutable* statement) {
    NoteScriptEdit();
    m_declares = -1;
    m_statements.push_back(statement);
    adopt(statement);
    m_changed = true;
}

void CCompoundStatement::setOwner(CScriptCommand* owner) {
    m_owner = owner;
    for (CExecutable* s : m_statements)
        s->setOwner(owner);
}

// The old child is not deleted here or in the other replaceChild methods; it passes to the caller.
// No position shifts, so a running loop needs no notice.
void CCompoundStatement::replaceChild(CExecutable* newChild, CExecutable* oldChild) {
    NoteScriptEdit();
    bool found = false;
    for (auto& s : m_statements)
        if (s == oldChild) {
            s = newChild;
            found = true;
        }
    m_declares = -1;
    if (!found)
        throw CScriptException("CCompoundStatement::replaceChild invalid parameters.");
    adopt(newChild);
}

ControlRecord CCompoundStatement::executeStatements(CContext* context, std::size_t first) {
    m_changed = false;
    for (std::size_t i = first; i < m_statements.size(); ++i) {
        CExecutable* s = m_statements[i];
        ControlRecord record = s->execute(context);
        // Anything but none ends the list at once and goes up, value included.
        if (!record.isNone())
            return record;
        if (m_changed) {
            // The list changed under the statement that just ran: go on after it.
            m_changed = false;
            // In the list A, B, C, let B insert X before itself: A, X, B, C. The index is still 1,
            // so the next step would run B again; finding B at 2 makes C the next.
            auto it = std::find(m_statements.begin(), m_statements.end(), s);
            // The statement that ran has been taken out, so there is no place to go on from and
            // the list ends.
            if (it == m_statements.end())
                break;
            i = static_cast<std::size_t>(it - m_statements.begin());
        }
    }
    return ControlRecord();
}

ControlRecord CCompoundStatement::execute(CContext* context) {
    return executeStatements(context);
}

std::string& CCompoundStatement::appendText(std::string& text) const {
    for (CExecutable* s : m_statements) {
        s->appendText(text);
        text += ";\n";
    }
    return text;
}

namespace {
// Makes a scope under the context's current one for its lifetime.
class ScopeGuard {
public:
    // The new namespace is built from m_saved, so m_saved must stay declared before m_ns: members
    // are initialized in the order of their declaration.
    explicit ScopeGuard(CContext* context)
        : m_context(context), m_saved(context->getNamespace()), m_ns(m_saved) {
        m_ns.markCallScope();
        context->setNamespace(&m_ns);
    }
    // The context gets its old scope back before m_ns is destroyed, also when an error unwinds
    // through here.
    ~ScopeGuard() { m_context->setNamespace(m_saved); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    CContext* m_context;
    CNamespace* m_saved;
    CNamespace m_ns;
};
} // namespace

ControlRecord CBlock::execute(CContext* context) {
    try {
        // A block that declares nothing at its own level needs no scope of its own.
        if (declaresNothing())
            return executeStatements(context);
        // The scope is opened only when a declaration runs, by CDeclaration::declare. A block
        // whose declarations are skipped never opens it.
        CLazyScope scope(context);
        return executeStatements(context);
    } catch (...) {
        rethrowWithTrace();
    }
}

// Makes no scope of its own: declarations from `first` on land in whichever scope the context has.
ControlRecord CBlock::executeFrom(CContext* context, std::size_t first) {
    try {
        return executeStatements(context, first);
    } catch (...) {
        rethrowWithTrace();
    }
}

std::string& CBlock::appendText(std::string& text) const {
    text += "{\n";
    CCompoundStatement::appendText(text);
    text += "}\n";
    return text;
}

// ---- declarations ----

CDeclaration::CDeclaration(const std::string& name, ValueType type, CExpression* init, bool isConst)
    : m_name(name), m_key(name), m_type(type), m_init(init), m_const(isConst) {
    adopt(init);
}

CDeclaration::~CDeclaration() {
    delete m_init;
}

void CDeclaration::declare(CContext* context, CValue* value) {
    // The scope takes the value once the declaration succeeds.
    ValueHolder held(value);
    // Opening comes before the namespace is read, so that the name lands in the block's own scope
    // and not in the enclosing one.
    if (CLazyScope* scope = context->getLazyScope())
        scope->openFor(context->getNamespace());
    CNamespace* ns = context->getNamespace();
    if (!ns)
        throw CScriptException("Can't set value, unknown variable " + m_name);
    ns->declareLower(m_key, m_name, m_const, value);
    held.release();
}

// Takes over the value and returns one of the declared type. Without an initializer that is a new
// value of the type.
CValue* CDeclaration::typedValue(CValue* value) const {
    if (!value)
        return g_valuePool->newValue(m_type);
    ValueHolder result(value);
    // An object or list variable may start as null, so null is passed on unconverted.
    if (result->getType() == VT_NULL && (m_type == VT_OBJECT || m_type == VT_LIST))
        return result.release();
    if (result->getType() == m_type)
        return result.release();
    // A float declared with an int initializer gets a new float that is assigned from the int. The
    // holders give back the original, and both values if the assignment throws.
    ValueHolder typed(g_valuePool->newValue(m_type));
    typed->assign(*result.get());
    return typed.release();
}

ControlRecord CDeclaration::execute(CContext* context) {
    hook(context);
    try {
        // The initializer is evaluated before the name exists, so in "int x = x" the right side
        // reads an x declared earlier.
        declare(context, typedValue(m_init ? m_init->evaluate(context) : nullptr));
    } catch (...) {
        rethrowWithTrace();
    }
    return ControlRecord();
}

std::string& CDeclaration::appendText(std::string& text) const {
    if (m_const)
        text += "const ";
    text += g_typeNames[m_type];
    text += ' ';
    text += m_name;
    if (m_init) {
        text += '=';
        m_init->appendText(text);
    }
    text += ";\n";
    return text;
}

// The size expression goes to the base as its initializer, which owns and deletes it; the constant
// is this class's own.
CListDeclaration::CListDeclaration(const std::string& name, CExpression* size, CListValue* constant,
                                   bool isConst)
    : CDeclaration(name, VT_LIST, size, isConst), m_constant(constant) {}

CListDeclaration::~CListDeclaration() {
    delete m_constant;
}

// A size takes precedence over a constant: 3 gives a list of three int zeros, and zero or a
// negative size gives an empty list.
CValue* CListDeclaration::makeList(const CValue* size) const {
    if (size) {
        std::int32_t n = size->toInt();
        auto* values = new ValueList;
        CListValue* list = g_valuePool->newList(new CListWrapper(values));
        if (n > 0) {
            values->reserve(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i)
                values->push_back(g_valuePool->newInt(0));
        }
        return list;
    }
    if (m_constant && m_constant->get()) {
        auto* values = new ValueList;
        CListValue* list = g_valuePool->newList(new CListWrapper(values));
        values->reserve(m_constant->get()->values->size());
        // The elements are cloned because the declaration may run many times, and each run must
        // start from the constant as it was written.
        for (CValue* v : *m_constant->get()->values)
            values->push_back(g_valuePool->clone(v));
        return list;
    }
    // With neither a size nor a constant, the variable is a list value that refers to no list.
    return g_valuePool->newList(nullptr);
}

ControlRecord CListDeclaration::execute(CContext* context) {
    hook(context);
    try {
        CValue* value;
        if (m_init) {
            ValueHolder size(m_init->evaluate(context));
            value = makeList(size.get());
        } else {
            value = makeList(nullptr);
        }
        // No typedValue is needed, since makeList already answers with a list.
        declare(context, value);
    } catch (...) {
        rethrowWithTrace();
    }
    return ControlRecord();
}

std::string& CListDeclaration::appendText(std::string& text) const {
    if (m_const)
        text += "const ";
    text += "list ";
    text += m_name;
    if (m_init) {
        text += '[';
        m_init->appendText(text);
        text += ']';
    } else if (m_constant) {
        text += '=';
        m_constant->appendSourceText(text);
    }
    text += ";\n";
    return text;
}

// ---- expression statement ----

CExpressionStatement::CExpressionStatement(CExpression* e) : m_expression(e) {
    adopt(e);
    if (e)
        e->setResultUnused();
}
CExpressionStatement::~CExpressionStatement() {
    delete m_expression;
}

ControlRecord CExpressionStatement::execute(CContext* context) {
    hook(context);
    // An empty statement does nothing, but the debugger has already been told of it.
    if (!m_expression)
        return ControlRecord();
    try {
        // What the expression returns goes back to the pool here, as no other code will take it.
        g_valuePool->release(m_expression->evaluate(context));
    } catch (...) {
        rethrowWithTrace();
    }
    return ControlRecord();
}

std::string& CExpressionStatement::appendText(std::string& text) const {
    if (m_expression)
        m_expression->appendText(text);
    text += ";\n";
    return text;
}

// ---- if, while, for ----

CIf::CIf(CExpression* condition, CExecutable* thenPart, CExecutable* elsePart)
    : m_condition(condition), m_then(thenPart), m_else(elsePart) {
    adopt(condition);
    adopt(thenPart);
    adopt(elsePart);
}

CIf::~CIf() {
    delete m_condition;
    delete m_then;
    delete m_else;
}

ControlRecord CIf::execute(CContext* context) {
    hook(context);
    try {
        // The branch's record is returned as it is, so a break inside an if still reaches the loop
        // around it.
        if (m_condition->evaluateCondition(context))
            return m_then->execute(context);
        if (m_else)
            return m_else->execute(context);
        return ControlRecord();
    } catch (...) {
        rethrowWithTrace();
    }
}

// An if makes no scope, so an unbraced declaration in a branch lands in the surrounding block,
// which must know to provide one.
bool CIf::declaresInScope() const {
    return m_then->declaresInScope() || (m_else && m_else->declaresInScope());
}

std::string& CIf::appendText(std::string& text) const {
    text += "if (";
    m_condition->appendText(text);
    text += ")\n";
    m_then->appendText(text);
    if (m_else) {
        text += "else\n";
        m_else->appendText(text);
    }
    return text;
}

void CIf::setOwner(CScriptCommand* owner) {
    m_owner = owner;
    m_then->setOwner(owner);
    if (m_else)
        m_else->setOwner(owner);
}

void CIf::replaceChild(CExecutable* newChild, CExecutable* oldChild) {
    NoteScriptEdit();
    if (m_then == oldChild)
        m_then = newChild;
    else if (m_else && m_else == oldChild)
        m_else = newChild;
    else
        throw CScriptException("CIf::replaceChild invalid parameters.");
    adopt(newChild);
}

CWhile::CWhile(CExpression* condition, CExecutable* body, bool isDo)
    : m_condition(condition), m_body(body), m_do(isDo) {
    adopt(condition);
    adopt(body);
}

CWhile::~CWhile() {
    delete m_condition;
    delete m_body;
}

ControlRecord CWhile::execute(CContext* context) {
    hook(context);
    try {
        // A do loop skips the test before its first pass only; later passes are tested unless
        // continue ended the one before.
        bool skipTest = m_do;
        for (;;) {
            if (!skipTest && !m_condition->evaluateCondition(context))
                break;
            ControlRecord record = m_body->execute(context);
            if (record.kind == ControlRecord::RETURN)
                return record;
            // Break is used up here: the loop then answers none, so an outer loop goes on.
            if (record.kind == ControlRecord::BREAK)
                break;
            // In a do loop, continue starts the body again without testing the condition.
            skipTest = m_do && record.kind == ControlRecord::CONTINUE;
        }
    } catch (...) {
        rethrowWithTrace();
    }
    return ControlRecord();
}

std::string& CWhile::appendText(std::string& text) const {
    if (m_do) {
        text += "do\n";
        m_body->appendText(text);
        text += "while (";
        m_condition->appendText(text);
        text += ")\n";
    } else {
        text += "while (";
        m_condition->appendText(text);
        text += ")\n";
        m_body->appendText(text);
    }
    return text;
}

void CWhile::setOwner(CScriptCommand* owner) {
    m_owner = owner;
    m_body->setOwner(owner);
}

void CWhile::replaceChild(CExecutable* newChild, CExecutable* oldChild) {
    NoteScriptEdit();
    if (m_body != oldChild)
        throw CScriptException("CWhile::replaceChild invalid parameters.");
    m_body = newChild;
    adopt(newChild);
}

CFor::CFor(CExecutable* init, CExpression* condition, CExecutable* step, CExecutable* body)
    : m_init(init), m_condition(condition), m_step(step), m_body(body) {
    adopt(init);
    adopt(condition);
    adopt(step);
    adopt(body);
}

CFor::~CFor() {
    delete m_init;
    delete m_condition;
    delete m_step;
    delete m_body;
}

ControlRecord CFor::execute(CContext* context) {
    hook(context);
    try {
        // One scope serves the whole loop. A variable declared in the init part keeps its value
        // from pass to pass and is gone once the loop ends.
        ScopeGuard scope(context);
        if (m_init) {
            ControlRecord r = m_init->execute(context);
            DropRecord(r);
        }
        for (;;) {
            // Without a condition the loop runs until a break, a return or an error.
            if (m_condition && !m_condition->evaluateCondition(context))
                break;
            ControlRecord record = m_body->execute(context);
            if (record.kind == ControlRecord::RETURN)
                return record;
            if (record.kind == ControlRecord::BREAK)
                break;
            // Continue comes through here like a normal end of the body, so the step still runs.
            // Skipping it would leave a counting loop stuck on the same value.
            if (m_step) {
                ControlRecord r = m_step->execute(context);
                DropRecord(r);
            }
        }
    } catch (...) {
        rethrowWithTrace();
    }
    return ControlRecord();
}

namespace {
// A statement's text without its closing ";\n".
std::string Inline(const CExecutable* s) {
    if (!s)
        return std::string();
    std::string t = s->text();
    // Every trailing semicolon and newline goes, so "i=0;\n" becomes "i=0" and fits between the
    // separators of the for header.
    while (!t.empty() && (t.back() == '\n' || t.back() == ';'))
        t.pop_back();
    return t;
}
} // namespace

std::string& CFor::appendText(std::string& text) const {
    text += "for (";
    // Absent parts give empty text while both semicolons stay, so a loop with none of the three
    // reads "for (;;)".
    text += Inline(m_init);
    text += ';';
    if (m_condition)
        m_condition->appendText(text);
    text += ';';
    text += Inline(m_step);
    text += ")\n";
    m_body->appendText(text);
    return text;
}

void CFor::setOwner(CScriptCommand* owner) {
    m_owner = owner;
    if (m_init)
        m_init->setOwner(owner);
    if (m_step)
        m_step->setOwner(owner);
    m_body->setOwner(owner);
}

void CFor::replaceChild(CExecutable* newChild, CExecutable* oldChild) {
    NoteScriptEdit();
    // The null tests keep a null `oldChild` from matching an init or step part that the loop
    // doesn't have.
    if (m_init && m_init == oldChild)
        m_init = newChild;
    else if (m_step && m_step == oldChild)
        m_step = newChild;
    else if (m_body == oldChild)
        m_body = newChild;
    else
        throw CScriptException("CFor::replaceChild invalid parameters.");
    adopt(newChild);
}

// ---- return, break, continue ----

CReturn::CReturn(CExpression* e) : m_expression(e) {
    adopt(e);
}
CReturn::~CReturn() {
    delete m_expression;
}

ControlRecord CReturn::execute(CContext* context) {
    hook(context);
    ControlRecord record;
    record.kind = ControlRecord::RETURN;
    try {
        // A bare return yields the int 0, not null. The record carries the value up, and whoever
        // takes the record must release it.
        record.value = m_expression ? m_expression->evaluate(context) : g_valuePool->newInt(0);
    } catch (...) {
        rethrowWithTrace();
    }
    return record;
}

std::string& CReturn::appendText(std::string& text) const {
    if (!m_expression)
        return text += "return;\n";
    text += "return ";
    m_expression->appendText(text);
    text += ";\n";
    return text;
}

// Only the kind is set. Lists and ifs hand the record up to the nearest loop, which acts on it.
ControlRecord CLoopReturn::execute(CContext* context) {
    hook(context);
    ControlRecord record;
    record.kind = m_kind;
    return record;
}

std::string& CLoopReturn::appendText(std::string& text) const {
    text += m_kind == ControlRecord::BREAK ? "break;\n" : "continue;\n";
    return text;
}

} // namespace scripts
