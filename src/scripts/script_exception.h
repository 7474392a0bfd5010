#pragma once
// The error of every script-level failure: a message and the script call-stack text, filled once
// by the innermost statement or call that sees the error.
#include "core/exceptions.h"

#include <string>

namespace scripts {

class CBase;

class CScriptException : public COurException {
public:
    explicit CScriptException(std::string message) : COurException(std::move(message)) {}
    CScriptException(std::string message, std::string trace)
        : COurException(std::move(message)), m_trace(std::move(trace)) {}
    // The trace is taken at once from the node's position and the calls in progress.
    CScriptException(std::string message, const CBase* node);

    const std::string& GetTrace() const { return m_trace; }
    bool HasTrace() const { return !m_trace.empty(); }
    void SetTrace(std::string trace) { m_trace = std::move(trace); }
    // Fills the trace from the node when it is still empty.
    void FillTrace(const CBase* node);

private:
    std::string m_trace;
};

} // namespace scripts
