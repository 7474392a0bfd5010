#pragma once
// The remote script debugger: while its client is connected, the interpreter calls it before every
// statement. It stops scripts at breakpoints and after step commands, reports where, and while
// stopped serves its client's requests over the message server until the client lets the script
// go on. While no client is connected it stays out of the interpreter, so scripts run on their
// code without statement hooks, as fast as with no debugger; it attaches when a client comes.
#include "core/core.h"
#include "scripts/scripts.h"
#include "services/frame_calls.h"
#include "services/message.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace game {

class CScriptDebugger : public COurObject, public CFrameCallBack, public scripts::CDebuggerInterface {
public:
    enum StepMode { STEP_OVER = 100, STEP_INTO = 101, STEP_OUT = 102, RUN = 103 };

    struct Breakpoint {
        std::string fileName; // as the client sent it
        int line = 0;         // of the statement it sits on
        std::unique_ptr<scripts::CExpression> condition;
    };

    // Starts the message server and the debugger; with `wait`, first waits for a client or the
    // space bar. Errors are COurExceptions.
    static CScriptDebugger* Script(int port, bool wait, int bufferSize);

    const char* GetClassName() const override { return "game::CScriptDebugger"; }
    ~CScriptDebugger() override;
    CScriptDebugger(const CScriptDebugger&) = delete;
    CScriptDebugger& operator=(const CScriptDebugger&) = delete;

    // Serves queued messages without waiting (the debugger is not among the frame calls).
    void OnFrame() override;
    // Attaches the debugger to the interpreter when a client has connected, and takes it out when
    // the client is gone. Called on the main thread where scripts give it control: each frame,
    // each game command, and the statement hook, which is how a client is seen within a frame.
    void FollowClient();
    void onStatement(scripts::CExecutable* statement, scripts::CContext* context) override;
    // Stops at the statement until a step or run command arrives or the client is gone.
    void breakpoint(scripts::CExecutable* statement, scripts::CContext* context);
    // Serves the client's requests; with `wait`, until a step or run command or the client's end.
    void ProcessMessages(bool wait);

    // Parses a condition or expression of the client; with remote calls off, one that would call
    // or assign is refused with "Remote calls are disabled.".
    scripts::CExpression* CompileCondition(const std::string& text) const;

    // The replies to the client's requests (new messages of type 2).
    server::CMessage* MakeCallStackMessage() const;
    server::CMessage* MakeVariablesMessage(int index, const std::string& tab) const;
    server::CMessage* MakePropertyMessage(const std::string& expression, int index,
                                          const std::string& tab) const;
    server::CMessage* AddBreakpoint(const std::string& fileName, int line, const std::string& condition);
    server::CMessage* RemoveBreakpoint(const std::string& fileName, int line);
    server::CMessage* MakeWatchMessage(const server::CMessage& request, int index,
                                       const std::string& tab) const;
    server::CMessage* MakeFunctionListMessage() const;
    void ClearBreakpoints() { m_breakpoints.clear(); }

    int getStepMode() const { return m_stepMode; }
    std::size_t getBreakpointCount() const { return m_breakpoints.size(); }

private:
    explicit CScriptDebugger(bool remoteCalls) : m_remoteCalls(remoteCalls) {}

    // Serves one request; true when it was a step or run command.
    bool Serve(const server::CMessage& request);
    // Sends and deletes a reply; a failed send is logged and the client counts as gone.
    void Reply(server::CMessage* reply);
    // The namespace a request's call-stack index names for expressions, or null; `view` keeps
    // what it shows of a caller's locals while it is used.
    scripts::CNamespace* ExpressionNamespace(int index, std::optional<scripts::CCallerScope>& view) const;
    bool ConditionHolds(const Breakpoint& b, scripts::CContext* context) const;

    std::unordered_map<const scripts::CExecutable*, std::unique_ptr<Breakpoint>> m_breakpoints;
    int m_stepMode = RUN;
    int m_savedDepth = 0;
    scripts::CExecutable* m_lastStatement = nullptr;
    scripts::CContext* m_lastContext = nullptr;
    std::uint32_t m_lastPoll = 0;
    // Whether the client's expressions may call and assign.
    const bool m_remoteCalls;
    // Set while requests are served: statements that their evaluations run neither poll nor stop.
    bool m_serving = false;
};

// The one debugger, null when none was started.
extern CScriptDebugger* g_scriptDebugger;

// Deletes the debugger and takes it out of the interpreter.
void DestroyScriptDebugger();

// FollowClient of the one debugger, if there is one.
inline void FollowDebuggerClient() {
    if (g_scriptDebugger) [[unlikely]]
        g_scriptDebugger->FollowClient();
}

} // namespace game
