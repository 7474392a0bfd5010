#pragma once
// What every call of a command or method does around the call itself, shared by the statement
// tree and the compiled form so that both check, frame and trace calls alike.
#include "core/string_helpers.h"
#include "scripts/call_stack.h"
#include "scripts/expression.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"

namespace scripts {

[[noreturn, gnu::noinline]] inline void ThrowCallStackOverflow(const CExpression* node) {
    throw CScriptException(
        FormatText("Call stack overflow, more than %d calls in progress", static_cast<int>(kMaxCallDepth)),
        node);
}

inline void CheckCallDepth(const CExpression* node) {
    if (g_interpreter->callDepth >= kMaxCallDepth) [[unlikely]]
        ThrowCallStackOverflow(node);
}

// The argument vectors of calls in progress are reused, so that a call allocates none: a spare
// one for a call, and back (empty) when the call is over.
inline ValueList* TakeSpareArguments() {
    std::vector<ValueList*>& spare = g_interpreter->spareArgumentLists;
    if (spare.empty())
        return new ValueList;
    ValueList* values = spare.back();
    spare.pop_back();
    return values;
}
inline void GiveBackSpareArguments(ValueList* values) {
    constexpr std::size_t kMaxSpare = 64;
    std::vector<ValueList*>& spare = g_interpreter->spareArgumentLists;
    if (spare.size() < kMaxSpare)
        spare.push_back(values);
    else
        delete values;
}

// The argument vector of a call in progress, owning its values.
class ArgumentList {
public:
    ArgumentList() : m_values(TakeSpareArguments()) {}
    ~ArgumentList() {
        ReleaseValues(*m_values);
        GiveBackSpareArguments(m_values);
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    ValueList& values() { return *m_values; }

private:
    ValueList* m_values;
};

// Script functions take few arguments: a call to one holds their values on the stack. Values the
// callee did not take go back when the call ends.
constexpr std::size_t kInlineArguments = 8;
struct InlineArguments {
    CValue* values[kInlineArguments];
    std::size_t count = 0;
    InlineArguments() = default;
    InlineArguments(const InlineArguments&) = delete;
    InlineArguments& operator=(const InlineArguments&) = delete;
    ~InlineArguments() {
        for (std::size_t i = 0; i < count; ++i)
            ReleaseValue(values[i]);
    }
};

// Runs a call in the call frame opened for it and closes the frame, also when the call throws:
// a script error leaving it takes the call stack as it stood inside.
template <class Call> [[gnu::always_inline]] inline CValue* FinishInFrame(const Call& call) {
    CValue* result;
    try {
        result = call();
    } catch (CScriptException& e) {
        if (!e.HasTrace())
            e.SetTrace(CallStackText(nullptr));
        PopCallFrame();
        throw;
    } catch (...) {
        PopCallFrame();
        throw;
    }
    PopOwnCallFrame();
    return result;
}

// Runs a call with its frame on the call stack; an error leaving it without a trace gets the
// trace of the calls in progress. A result nobody takes may be none, any other missing result
// is null.
template <class Call>
CValue* CallInFrame(const std::string& caller, CExpression* node, CContext* context, bool resultUnused,
                    const Call& call) {
    PushCallFrame(caller, node, context);
    CValue* result = FinishInFrame(call);
    return result || resultUnused ? result : g_valuePool->newNull();
}

// Keeps an object alive while one of its methods runs, whatever the script does meanwhile with
// the values that refer to it.
class ObjectHold {
public:
    explicit ObjectHold(CScriptObject* object) : m_object(object) { m_object->addRef(); }
    // Takes over a reference the caller took with addRef; none holds nothing.
    enum Taken { kTaken };
    ObjectHold(CScriptObject* object, Taken) : m_object(object) {}
    ~ObjectHold() {
        if (m_object)
            Release(m_object);
    }
    ObjectHold(const ObjectHold&) = delete;
    ObjectHold& operator=(const ObjectHold&) = delete;
    // Lets go of a reference taken with addRef, deleting the object when it was the last.
    static void Release(CScriptObject* object) {
        object->release();
        if (!object->isReferenced())
            delete object;
    }

private:
    CScriptObject* m_object;
};

} // namespace scripts
