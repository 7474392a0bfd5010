#pragma once
// The calls in progress, most recent last, and the trace text made from them.
#include "scripts/interpreter_state.h"

#include <cassert>
#include <string>
#include <vector>

namespace scripts {

class CBase;
class CContext;
class CExpression;
class CLocalsView;
class CNamespace;

struct CallFrame {
    CExpression* expression = nullptr;
    // The caller's name: the calling function's own, which outlives the call.
    const std::string* caller = nullptr;
    // The caller's context, if any, which outlives the call and stands still while it runs.
    const CContext* context = nullptr;
    const std::string& name() const { return *caller; }
    // The caller's scope, and the variables it keeps in registers (CCallerScope shows both).
    CNamespace* ns() const;
    const CLocalsView* locals() const;
};

// Script calls nest at most this deep: a runaway recursion ends in a script error instead of
// overflowing the thread's stack.
constexpr std::size_t kMaxCallDepth = 1000;

// `name` and `context` must outlive the frame.
inline void PushCallFrame(const std::string& name, CExpression* expression, const CContext* context) {
    InterpreterState& state = *g_interpreter;
    state.callStack.push_back(CallFrame{expression, &name, context});
    ++state.callDepth;
}
// Ends the frame the caller pushed itself.
[[gnu::always_inline]] inline void PopOwnCallFrame() {
    InterpreterState& state = *g_interpreter;
    assert(!state.callStack.empty());
    state.callStack.pop_back();
    --state.callDepth;
}
inline void PopCallFrame() {
    InterpreterState& state = *g_interpreter;
    if (!state.callStack.empty()) {
        state.callStack.pop_back();
        --state.callDepth;
    }
}
// Where the node is (when given), then every call site in progress, innermost first.
std::string CallStackText(const CBase* node);

} // namespace scripts
