/*
 * Builds the trace text that script errors carry from the interpreter's stack of open calls.
 * CScriptException takes it on construction, while the frames are still there; FillTrace supplies
 * one later if that came out empty.
 */
#include "scripts/call_stack.h"

#include "core/string_helpers.h"
#include "scripts/expression.h"
#include "scripts/namespace.h"
#include "scripts/script_command.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"

namespace scripts {

namespace {
const char* FunctionName(const CExecutable* statement) {
    if (statement && statement->getOwner())
        return statement->getOwner()->getName().c_str();
    return "<unknown>";
}
} // namespace

CNamespace* CallFrame::ns() const {
    return context ? context->getNamespace() : nullptr;
}
const CLocalsView* CallFrame::locals() const {
    return context ? context->getLocals() : nullptr;
}

std::string CallStackText(const CBase* node) {
    std::string text;
    if (node) {
        // An expression reaches its function in two steps, through its statement; a statement's
        // owner is the function itself.
        if (auto* e = dynamic_cast<const CExpression*>(node))
            text += FormatText("    %s %s\n", FunctionName(e->getOwner()), node->getPositionText().c_str());
        else if (auto* s = dynamic_cast<const CExecutable*>(node))
            text += FormatText("    %s %s\n", FunctionName(s), node->getPositionText().c_str());
        else
            text += FormatText("    <%s> %s\n", node->GetClassName(), node->getPositionText().c_str());
    }
    // Errors can come from values and objects that are used without an interpreter.
    if (!g_interpreter)
        return text;
    const std::vector<CallFrame>& calls = g_interpreter->callStack;
    // A frame names the caller and the place of the call. If main calls f, f calls g and g fails,
    // the frames give f, then main; g appears only through the node.
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        text += FormatText("    %s %s\n", it->name().c_str(),
                           it->expression ? it->expression->getPositionText().c_str() : "");
    return text;
}

CScriptException::CScriptException(std::string message, const CBase* node)
    : COurException(std::move(message)), m_trace(CallStackText(node)) {}

void CScriptException::FillTrace(const CBase* node) {
    // An earlier trace is kept, since it was taken closer to the error.
    if (m_trace.empty())
        m_trace = CallStackText(node);
}

} // namespace scripts
