#pragma once
// The hook of the remote script debugger, called before each statement runs.
namespace scripts {

class CExecutable;
class CContext;

class CDebuggerInterface {
public:
    virtual ~CDebuggerInterface() = default;
    virtual void onStatement(CExecutable* statement, CContext* context) = 0;
};

extern CDebuggerInterface* g_debugger;

} // namespace scripts
