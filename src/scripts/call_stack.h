#pragma once
// The calls in progress, most recent last, and the trace text made from them.
#include "scripts/interpreter_state.h"

#include <string>
#include <vector>

namespace scripts {

class CBase;
class CExpression;
class CNamespace;

struct CallFrame {
    CExpression* expression = nullptr;
    // The caller's name: the calling function's own, which outlives the call.
    const std::string* caller = nullptr;
    CNamespace* ns = nullptr;
    const std::string& name() const { return *caller; }
};

// Script calls nest at most this deep: a runaway recursion ends in a script error instead of
// overflowing the thread's stack.
constexpr std::size_t kMaxCallDepth = 1000;

// `name` must outlive the frame.
inline void PushCallFrame(const std::string& name, CExpression* expression, CNamespace* ns) {
    g_interpreter->callStack.push_back(CallFrame{expression, &name, ns});
}
inline void PopCallFrame() {
    std::vector<CallFrame>& calls = g_interpreter->callStack;
    if (!calls.empty())
        calls.pop_back();
}
// Where the node is (when given), then every call site in progress, innermost first.
std::string CallStackText(const CBase* node);

} // namespace scripts
