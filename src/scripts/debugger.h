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

// The debugger attached, or none: used as a pointer to it. Attaching one turns the calls in
// progress that run without statement hooks to the code that has them.
class CDebuggerSlot {
public:
    CDebuggerSlot& operator=(CDebuggerInterface* debugger);
    operator CDebuggerInterface*() const { return m_debugger; }
    CDebuggerInterface* operator->() const { return m_debugger; }

private:
    CDebuggerInterface* m_debugger = nullptr;
};

extern CDebuggerSlot g_debugger;

} // namespace scripts
