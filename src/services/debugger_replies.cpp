// The debugger's replies to its client: call stack, variables, expanded values, watches,
// breakpoints and the function list.
#include "services/script_debugger.h"

#include <algorithm>
#include <optional>
#include <set>

namespace game {

using scripts::CNamespace;
using scripts::g_valuePool;
using server::CMessage;

namespace {

constexpr std::uint16_t kDebuggerMessageType = 2;

// The kind tells the client how to read the reply: 1 call stack, 2 variables or watches, 3
// expanded value, 4 breakpoint set, 5 error, 6 function list.
CMessage* NewReply(int kind) {
    auto* m = new CMessage(kDebuggerMessageType);
    m->set("debugger_messagetype", g_valuePool->newInt(kind));
    return m;
}

// Hands whatever set returns to ReleaseValue, so callers can store under a key without dealing
// with a returned value.
void Put(CMessage* m, const std::string& key, scripts::CValue* value) {
    scripts::ReleaseValue(m->set(key, value));
}

CMessage* ErrorReply(const std::string& text) {
    CMessage* m = NewReply(5);
    Put(m, "error", g_valuePool->newString(text));
    return m;
}

// The fallback text is static because the function returns a reference; a local string would be
// gone by the time the caller read it.
const std::string& FunctionName(const scripts::CExecutable* statement) {
    static const std::string unknown = "<unknown>";
    return statement && statement->getOwner() ? statement->getOwner()->getName() : unknown;
}

// Null gives null, and a namespace without a parent is its own outermost one.
CNamespace* Outermost(CNamespace* ns) {
    while (ns && ns->getParent())
        ns = ns->getParent();
    return ns;
}

// The namespace of the k-th call frame counted from the innermost (k from 1), or null; `view`
// keeps what the namespace shows of the caller's locals while it is used.
CNamespace* FrameNamespace(int k, std::optional<scripts::CCallerScope>& view) {
    const auto& frames = scripts::g_interpreter->callStack;
    if (k < 1 || static_cast<std::size_t>(k) > frames.size())
        return nullptr;
    // With three frames, k = 1 picks frames[2], the newest, and k = 3 picks frames[0]; 0 and 4
    // were turned away above.
    const scripts::CallFrame& frame = frames[frames.size() - static_cast<std::size_t>(k)];
    return view.emplace(frame.ns(), frame.locals()).get();
}

CNamespace* GlobalNamespace() {
    return scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
}

// A context over a namespace it does not own.
struct BorrowedContext {
    explicit BorrowedContext(CNamespace* ns) { context.setNamespace(ns); }
    // This body runs before the context member is destroyed, so the context has already let go of
    // the borrowed namespace by then.
    ~BorrowedContext() { context.setNamespace(nullptr); }
    scripts::CContext context;
};

} // namespace

// Breakpoint conditions, watches and expanded expressions all compile here, so the remote call
// rule holds for each of them. A refused expression is freed by the unique_ptr during the throw;
// an accepted one belongs to the caller.
scripts::CExpression* CScriptDebugger::CompileCondition(const std::string& text) const {
    std::unique_ptr<scripts::CExpression> expression(scripts::CompileExpression(text));
    if (!m_remoteCalls && !scripts::IsReadOnlyExpression(expression.get()))
        throw scripts::CScriptException("Remote calls are disabled.");
    return expression.release();
}

CMessage* CScriptDebugger::MakeCallStackMessage() const {
    CMessage* m = NewReply(1);
    // Keys carry the entry number in front, such as "0_name", "0_line" and "0_filename".
    auto entry = [&](int k, const std::string& name, int line, const std::string& file) {
        const std::string prefix = FormatText("%d_", k);
        Put(m, prefix + "name", g_valuePool->newString(name));
        Put(m, prefix + "line", g_valuePool->newInt(line));
        Put(m, prefix + "filename", g_valuePool->newString(file));
    };
    // Entry 0 is the last recorded statement. Without one the entry is missing, but the frames
    // below still start at 1.
    if (m_lastStatement)
        entry(0, FunctionName(m_lastStatement), m_lastStatement->getLine(), m_lastStatement->getFile());
    const auto& frames = scripts::g_interpreter->callStack;
    int k = 1;
    // Walking backwards numbers the innermost frame 1, the same count FrameNamespace uses, so a
    // number from this reply can come back as the index of a later request.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it, ++k) {
        const scripts::CExpression* call = it->expression;
        entry(k, it->name(), call ? call->getLine() : 0, call ? call->getFile() : std::string());
    }
    return m;
}

// Index -2 means the global namespace, -1 the outermost one of the last context, 0 the last
// context's own, and a positive index a call frame. Anything below -2 also goes to FrameNamespace,
// which gives null, so the reply then holds only the tab.
CMessage* CScriptDebugger::MakeVariablesMessage(int index, const std::string& tab) const {
    CMessage* m = NewReply(2);
    Put(m, "debugger_targettab", g_valuePool->newString(tab));
    CNamespace* last = m_lastContext ? m_lastContext->getNamespace() : nullptr;
    CNamespace* chosen = nullptr;
    std::optional<scripts::CCallerScope> view;
    bool chain = true;
    if (index == -2) {
        chosen = GlobalNamespace();
        chain = false;
    } else if (index == -1) {
        chosen = Outermost(last);
        chain = false;
    } else if (index == 0) {
        chosen = last;
    } else {
        chosen = FrameNamespace(index, view);
    }
    if (!chosen)
        return m;
    // The chain without its outermost namespace (the script's top level), which is detached while
    // the names are collected; a namespace without a parent stands alone.
    CNamespace* outermost = nullptr;
    CNamespace* holder = nullptr;
    if (chain && chosen->getParent()) {
        // For a chain block, function, top level, the loop stops at the function, because its
        // parent has no parent. Cutting the function's parent leaves block and function linked.
        holder = chosen;
        while (holder->getParent()->getParent())
            holder = holder->getParent();
        outermost = holder->getParent();
        holder->setParent(nullptr);
    } else if (!chain) {
        // The one namespace alone.
        outermost = chosen->getParent();
        holder = chosen;
        chosen->setParent(nullptr);
    }
    // Restores the parent on every way out, exceptions included; a null holder means nothing was
    // detached. It is declared after the view, so it is destroyed first, while a namespace held
    // through the view still exists.
    struct Reattach {
        CNamespace* holder;
        CNamespace* parent;
        ~Reattach() {
            if (holder)
                holder->setParent(parent);
        }
    } reattach{holder, outermost};
    std::unique_ptr<std::set<std::string>> names(chosen->getVariableNames());
    for (const std::string& name : *names) {
        // Read-only names are left out of the reply.
        if (chosen->isReadOnly(name))
            continue;
        Put(m, name, chosen->getValue(name));
    }
    return m;
}

// Every negative index means the global namespace here, unlike in MakeVariablesMessage, where -1
// picks the outermost namespace of the last context.
CNamespace* CScriptDebugger::ExpressionNamespace(int index,
                                                 std::optional<scripts::CCallerScope>& view) const {
    if (index < 0)
        return GlobalNamespace();
    if (index == 0)
        return m_lastContext ? m_lastContext->getNamespace() : nullptr;
    return FrameNamespace(index, view);
}

CMessage* CScriptDebugger::MakePropertyMessage(const std::string& expression, int index,
                                               const std::string& tab) const {
    CMessage* m = NewReply(3);
    Put(m, "debugger_targettab", g_valuePool->newString(tab));
    Put(m, "debugger_targetproperty", g_valuePool->newString(expression));
    // Declared before the borrowed context, so it is destroyed after the context has dropped the
    // namespace.
    std::optional<scripts::CCallerScope> view;
    CNamespace* ns = ExpressionNamespace(index, view);
    if (!ns)
        return m;
    BorrowedContext borrowed(ns);
    try {
        std::unique_ptr<scripts::CExpression> compiled(CompileCondition(expression));
        scripts::ValueHolder result(compiled->evaluate(&borrowed.context));
        // List elements are cloned, so the reply gets its own value and the list keeps the one it
        // holds.
        auto element = [&](std::size_t i, const scripts::CValue* v) {
            Put(m, FormatText("[%d]", static_cast<int>(i)), g_valuePool->clone(v));
        };
        // One level is expanded: vectors and lists under "[0]", "[1]" and so on, maps under their
        // keys, other objects under their property names. The vector and map tests must come
        // before the general object branch, which would otherwise take them.
        switch (result->getType()) {
        case scripts::VT_OBJECT: {
            scripts::CScriptObject* object = result->toObject();
            if (!object)
                break;
            if (auto* vector = dynamic_cast<scripts::CVector*>(object)) {
                for (std::size_t i = 0; i < vector->size(); ++i)
                    Put(m, FormatText("[%d]", static_cast<int>(i)), vector->get(static_cast<int>(i)));
            } else if (auto* map = dynamic_cast<scripts::CMap*>(object)) {
                std::vector<std::string> keys;
                map->getKeys(keys);
                for (const std::string& key : keys)
                    Put(m, key, map->get(key));
            } else {
                std::unique_ptr<std::vector<std::string>> names(object->getPropertyNames());
                for (const std::string& name : *names)
                    Put(m, name, object->getProperty(name));
            }
            break;
        }
        case scripts::VT_LIST: {
            scripts::CListWrapper* list = result->toList();
            if (list && list->values)
                for (std::size_t i = 0; i < list->values->size(); ++i)
                    element(i, (*list->values)[i]);
            break;
        }
        default:
            // A value that is neither object nor list has nothing to expand, so its type number is
            // reported as an error.
            Put(m, "error",
                g_valuePool->newString(FormatText("Unexpected value type %d", result->getType())));
        }
    } catch (const scripts::CScriptException& e) {
        // Entries stored before the exception stay in the reply beside the error.
        Put(m, "error", g_valuePool->newString(e.GetMessage()));
    }
    return m;
}

CMessage* CScriptDebugger::AddBreakpoint(const std::string& fileName, int line,
                                         const std::string& condition) {
    auto& map = scripts::g_interpreter->statementMap;
    auto file = map.find(fileName);
    if (file == map.end())
        return ErrorReply("Invalid breakpoint.");
    auto at = file->second.lower_bound(line);
    if (at == file->second.end() || !at->second.statement)
        return ErrorReply("Invalid breakpoint.");
    // Compiled before the table is touched, so a bad condition leaves an existing breakpoint on
    // that statement unchanged.
    std::unique_ptr<scripts::CExpression> compiled;
    try {
        compiled.reset(CompileCondition(condition));
    } catch (const scripts::CScriptException& e) {
        return ErrorReply("Invalid breakpoint condition: " + e.GetMessage());
    }
    const scripts::CExecutable* statement = at->second.statement;
    auto record = std::make_unique<Breakpoint>();
    record->fileName = fileName;
    record->line = at->first;
    record->condition = std::move(compiled);
    // The statement is the key: a second breakpoint on it replaces the first, condition included.
    m_breakpoints[statement] = std::move(record);

    CMessage* m = NewReply(4);
    Put(m, "filename", g_valuePool->newString(fileName));
    Put(m, "function", g_valuePool->newString(FunctionName(statement)));
    // Reports the line actually used, which the client needs for removing the breakpoint later.
    Put(m, "linenumber", g_valuePool->newInt(at->first));
    Put(m, "condition", g_valuePool->newString(condition));
    return m;
}

// Success returns null, not a reply. The line must be the one AddBreakpoint settled on: after a
// request for 11 that landed on 14, only 14 matches.
CMessage* CScriptDebugger::RemoveBreakpoint(const std::string& fileName, int line) {
    for (auto it = m_breakpoints.begin(); it != m_breakpoints.end(); ++it)
        if (it->second->fileName == fileName && it->second->line == line) {
            // Erasing invalidates the iterator, so the loop must end here.
            m_breakpoints.erase(it);
            return nullptr;
        }
    return ErrorReply(FormatText("Can't find breakpoint %s line %d", fileName.c_str(), line));
}

CMessage* CScriptDebugger::MakeWatchMessage(const CMessage& request, int index,
                                            const std::string& tab) const {
    CMessage* m = NewReply(2);
    Put(m, "debugger_targettab", g_valuePool->newString(tab));
    std::optional<scripts::CCallerScope> view;
    CNamespace* ns = ExpressionNamespace(index, view);
    if (!ns)
        return m;
    std::vector<std::string> keys;
    request.getKeys(keys);
    // Watches share one scope, so an earlier one can affect a later one; sorting fixes their
    // order. It is text order, so "watch10" runs before "watch2".
    std::sort(keys.begin(), keys.end());
    // Variables that watches declare go with this scope; assignments to the frame's stay.
    CNamespace scope(ns);
    BorrowedContext borrowed(&scope);
    for (const std::string& key : keys) {
        // Only keys that start with "watch" hold expressions; the request's other fields are
        // skipped.
        if (key.rfind("watch", 0) != 0)
            continue;
        scripts::ValueHolder text(request.get(key));
        const std::string expression = text->toString();
        try {
            std::unique_ptr<scripts::CExpression> compiled(CompileCondition(expression));
            scripts::CValue* value = compiled->evaluate(&borrowed.context);
            // The result is stored under the expression's own text, not its watch key. A null
            // pointer becomes a script null, so the entry still appears.
            Put(m, expression, value ? value : g_valuePool->newNull());
        } catch (const scripts::CScriptException& e) {
            // A failing watch reports its error in its own entry, and the remaining watches still
            // run.
            Put(m, expression, g_valuePool->newString("Error: " + e.GetMessage()));
        }
    }
    // Unlinks the temporary scope from the frame's namespace before it is destroyed.
    scope.setParent(nullptr);
    return m;
}

// Functions and files are numbered separately: "0_n", "0_f" and "0_l" give the first function's
// name, file number and line, while "0_i" names the file whose number is 0.
CMessage* CScriptDebugger::MakeFunctionListMessage() const {
    CMessage* m = NewReply(6);
    std::unique_ptr<std::vector<std::string>> names(scripts::g_commandRepository->getCommandNames());
    // Null for a command that is not a script function, which keeps such commands out of both
    // lists.
    auto scriptFunction = [](const std::string& name) {
        return dynamic_cast<scripts::CScriptCommand*>(scripts::g_commandRepository->findCommand(name));
    };
    auto fileOf = [](const scripts::CScriptCommand* f) {
        return f->getBody() ? f->getBody()->getFile() : f->getScriptName();
    };
    // Files are numbered in the repository's order, functions in the names' sorted order.
    std::vector<std::string> files;
    for (const std::string& name : *names)
        if (const scripts::CScriptCommand* f = scriptFunction(name))
            if (std::find(files.begin(), files.end(), fileOf(f)) == files.end())
                files.push_back(fileOf(f));
    std::vector<std::string> sorted(*names);
    std::sort(sorted.begin(), sorted.end());
    int k = 0;
    for (const std::string& name : sorted) {
        const scripts::CScriptCommand* f = scriptFunction(name);
        if (!f)
            continue;
        // The counter moves only for script functions, so the numbers have no gaps.
        const std::string prefix = FormatText("%d_", k++);
        // This search finds a match, because the file list was filled from the same names through
        // the same fileOf.
        const auto file = std::find(files.begin(), files.end(), fileOf(f)) - files.begin();
        Put(m, prefix + "n", g_valuePool->newString(f->getName()));
        Put(m, prefix + "f", g_valuePool->newInt(static_cast<std::int32_t>(file)));
        Put(m, prefix + "l", g_valuePool->newInt(f->getBody() ? f->getBody()->getLine() : 0));
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        Put(m, FormatText("%d_i", static_cast<int>(i)), g_valuePool->newString(files[i]));
    return m;
}

} // namespace game
