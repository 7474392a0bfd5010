#pragma once
// The calls in progress, most recent last, and the trace text made from them.
#include <string>
#include <vector>

namespace scripts {

class CBase;
class CExpression;
class CNamespace;

struct CallFrame {
    CExpression* expression = nullptr;
    std::string name;
    CNamespace* ns = nullptr;
};

extern std::vector<CallFrame> g_callStack;

// Script calls nest at most this deep: a runaway recursion ends in a script error instead of
// overflowing the thread's stack.
constexpr std::size_t kMaxCallDepth = 1000;

void PushCallFrame(const std::string& name, CExpression* expression, CNamespace* ns);
void PopCallFrame();
// Where the node is (when given), then every call site in progress, innermost first.
std::string CallStackText(const CBase* node);

} // namespace scripts
