/*
 * Runs the debugging session between the interpreter and a client of the message server. Script
 * starts the server and the one debugger; FollowClient then places the debugger in
 * scripts::g_debugger while a client is connected and removes it afterwards. The interpreter's
 * onStatement call weighs the step mode, the breakpoints and the call depth to decide whether to
 * stop. A stop sends the call stack and stays in ProcessMessages, which hands requests to Serve
 * until a step or run command arrives or the client is gone. The flag m_serving keeps statements
 * run during that time from polling or stopping again.
 */
#include "services/script_debugger.h"

#include "platform/os/clock.h"
#include "services/keyboard.h"
#include "services/message_server.h"

#include <utility>

namespace game {

CScriptDebugger* g_scriptDebugger = nullptr;

namespace {

constexpr std::int32_t kSpaceBar = 57;
// Compared with a difference of TickCount values in onStatement, so that running scripts do not go
// to the message queue at every statement.
constexpr std::uint32_t kPollInterval = 1000;
constexpr std::uint16_t kDebuggerMessageType = 2;

// Four bytes wide, as a table's number members are: the settings reader is compiled for every
// kind of member, and GCC's bounds check cannot tell that those of numbers are never used here.
struct alignas(4) DebuggerSettings {
    // Off: the client's expressions may only read.
    bool remoteCalls = false;
};
constexpr config::Setting<DebuggerSettings> kDebuggerSettings[] = {
    {"DebuggerRemoteCalls", &DebuggerSettings::remoteCalls, config::Missing::KeepsDefault},
};

// A request's entry by integer or text conversion; false when it is missing or does not convert.
bool ReadInt(const server::CMessage& m, const char* key, int& number) {
    // The holder takes charge of the value from get, so it is given back on each of the ways out
    // below.
    scripts::ValueHolder v(m.get(key));
    if (!v.get())
        return false;
    // A failed conversion is turned into false here, so that Int reports it just like a missing
    // key.
    try {
        number = v->toInt();
    } catch (const COurException&) {
        return false;
    }
    return true;
}

bool ReadText(const server::CMessage& m, const char* key, std::string& text) {
    scripts::ValueHolder v(m.get(key));
    if (!v.get())
        return false;
    try {
        text = v->toString();
    } catch (const COurException&) {
        return false;
    }
    return true;
}

// Every request key with the name its error message gives it.
struct RequestKey {
    const char* key;
    const char* name;
};
constexpr RequestKey kMessageType{"debugger_messagetype", "messageType"};
constexpr RequestKey kCallStackIndex{"debugger_callstackindex", "callstackIndex"};
constexpr RequestKey kTargetTab{"debugger_targettab", "targetTab"};
constexpr RequestKey kTargetProperty{"debugger_targetproperty", "targetProperty"};
constexpr RequestKey kFileName{"filename", "filename"};
constexpr RequestKey kLineNumber{"linenumber", "linenumber"};
constexpr RequestKey kCondition{"condition", "condition"};

// A request that lacks a key (or holds one that does not convert) is answered and dropped.
struct InvalidRequest {
    // A reference is enough, because the keys thrown with it are constants that outlive the
    // exception.
    const RequestKey& key;
};

int Int(const server::CMessage& m, const RequestKey& k) {
    int n = 0;
    if (!ReadInt(m, k.key, n))
        throw InvalidRequest{k};
    return n;
}

std::string Text(const server::CMessage& m, const RequestKey& k) {
    std::string text;
    if (!ReadText(m, k.key, text))
        throw InvalidRequest{k};
    return text;
}

int CallDepth() {
    return static_cast<int>(scripts::g_interpreter->callStack.size());
}

} // namespace

CScriptDebugger* CScriptDebugger::Script(int port, bool wait, int bufferSize) {
    if (g_scriptDebugger)
        throw COurException("CScriptDebugger::Script debugger allready initialized.");
    // Read once, at the start: the debugger keeps the flag as a const member. Without a
    // configuration the default applies and remote calls stay off.
    const DebuggerSettings settings =
        config::g_config ? config::ReadSettings(*config::g_config, kDebuggerSettings) : DebuggerSettings();
    // The server starts before the debugger is created, so if this throws, g_scriptDebugger is
    // still null and Script can be called again.
    server::CServer* s = server::StartServer(port, bufferSize);
    // The messages show the port cut to 16 bits: 70000 would be printed as 4464.
    const unsigned port16 = static_cast<std::uint16_t>(port);
    if (wait) {
        g_console->Printf("Waiting for debugger on port %d, press SPACE to contine", port16);
        while (!s->isConnected()) {
            plat::os::Sleep(100);
            // This loop holds the thread, so it updates the keyboard itself for the key test below
            // to see a new press.
            if (TInputKey* keyboard = g_input ? g_input->GetKeyboard() : nullptr)
                keyboard->Update();
            if (g_keyboard && g_keyboard->IsKeyPressed(kSpaceBar, 0))
                break;
        }
    } else {
        g_console->Printf("Listening for debugger on port %d", port16);
    }
    auto* debugger = new CScriptDebugger(settings.remoteCalls);
    g_scriptDebugger = debugger;
    // Stepping from the start makes the script stop at its next statement, once a client was
    // waited for and came. Leaving the wait with the space bar gives RUN.
    debugger->m_stepMode = wait && s->isConnected() ? STEP_INTO : RUN;
    debugger->FollowClient();
    return debugger;
}

CScriptDebugger::~CScriptDebugger() {
    // Another debugger installed in the interpreter is left in place.
    if (scripts::g_debugger == this)
        scripts::g_debugger = nullptr;
}

void CScriptDebugger::OnFrame() {
    ProcessMessages(false);
}

void CScriptDebugger::FollowClient() {
    server::CServer* s = server::g_server;
    const bool connected = s && s->isConnected();
    // Writes only when the wanted and the actual state differ, so repeated calls are cheap, and a
    // different debugger is not removed when there is no client.
    if (connected != (scripts::g_debugger == this))
        scripts::g_debugger = connected ? this : nullptr;
}

void CScriptDebugger::onStatement(scripts::CExecutable* statement, scripts::CContext* context) {
    if (m_serving)
        return;
    server::CServer* s = server::GetServer();
    // Polling comes first because a request served here can change the step mode and the
    // breakpoints that the tests below use.
    if (plat::os::TickCount() - m_lastPoll > kPollInterval)
        ProcessMessages(false);
    if (!s->isConnected()) {
        // Without a client the debugger never stops: the scripts go back to their code without
        // statement hooks until one comes.
        FollowClient();
        return;
    }
    if (m_stepMode == STEP_INTO) {
        breakpoint(statement, context);
        return;
    }
    if (!m_breakpoints.empty()) {
        auto it = m_breakpoints.find(statement);
        // A breakpoint whose condition does not hold falls through to the step tests, so a step
        // over can still stop on the same statement.
        if (it != m_breakpoints.end() && ConditionHolds(*it->second, context)) {
            breakpoint(statement, context);
            return;
        }
    }
    const int depth = CallDepth();
    // With a step command given at depth 3, STEP_OVER stops at depth 3 or less and so passes over
    // a call that runs at depth 4, while STEP_OUT waits for depth 2 or less.
    if ((m_stepMode == STEP_OVER && depth <= m_savedDepth) ||
        (m_stepMode == STEP_OUT && depth < m_savedDepth))
        breakpoint(statement, context);
}

bool CScriptDebugger::ConditionHolds(const Breakpoint& b, scripts::CContext* context) const {
    // A condition that fails to evaluate never stops the script.
    try {
        scripts::ValueHolder v(b.condition->evaluate(context));
        // A condition that yields no value counts as false.
        return v.get() && v->toBool();
    } catch (const COurException&) {
        return false;
    }
}

void CScriptDebugger::breakpoint(scripts::CExecutable* statement, scripts::CContext* context) {
    if (!statement)
        throw scripts::CScriptException(
            "CScriptDebugger::breakpoint FATAL lastExecutable is missing or invalid type.");
    m_lastStatement = statement;
    m_lastContext = context;
    Reply(MakeCallStackMessage());
    ProcessMessages(true);
}

void CScriptDebugger::Reply(server::CMessage* reply) {
    // Ownership is taken before sending, so the message is deleted whether send returns or throws.
    std::unique_ptr<server::CMessage> owned(reply);
    if (!owned)
        return;
    try {
        server::GetServer()->send(*owned);
    } catch (const COurException& e) {
        g_console->Print(e.GetMessage(), false, true);
    }
}

void CScriptDebugger::ProcessMessages(bool wait) {
    // Set before the connection test, so the poll interval starts again even when there is no
    // client.
    m_lastPoll = plat::os::TickCount();
    server::CServer* s = server::GetServer();
    if (!s->isConnected())
        return;
    // The former value is kept and put back on every return or exception. A nested call therefore
    // leaves the flag true for the outer one instead of clearing it.
    const bool serving = std::exchange(m_serving, true);
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_serving, serving};
    for (;;) {
        std::unique_ptr<server::CMessage> request(s->popMessage(kDebuggerMessageType));
        if (request) {
            try {
                // A step or run command ends the loop at once; messages queued behind it wait for
                // the next poll or stop.
                if (Serve(*request))
                    return;
            } catch (const InvalidRequest& invalid) {
                // A malformed request does not end the loop: the client is told which key was
                // missing, and a stopped script stays stopped.
                const std::string text = std::string("CScriptDebugger::Invalid message arrived, missing ") +
                                         invalid.key.name + ".";
                g_console->Print(text, false, true);
                auto* reply = new server::CMessage(kDebuggerMessageType);
                reply->set("debugger_messagetype", scripts::g_valuePool->newInt(5));
                reply->set("error", scripts::g_valuePool->newString(text));
                Reply(reply);
            }
        } else if (!wait) {
            return;
        } else {
            // Gives up the processor between looks at an empty queue.
            plat::os::Sleep(2);
        }
        // Tested after each round, so a client that goes away releases a stopped script.
        if (!s->isConnected())
            return;
    }
}

bool CScriptDebugger::Serve(const server::CMessage& request) {
    const int type = Int(request, kMessageType);
    switch (type) {
    case STEP_OVER:
    case STEP_INTO:
    case STEP_OUT:
    case RUN:
        // The request numbers of these four commands are the StepMode values, so the type is
        // stored as it is. The depth is taken at the same moment, as the mark that later
        // statements are compared with.
        m_stepMode = type;
        m_savedDepth = CallDepth();
        return true;
    case 104: {
        const int index = Int(request, kCallStackIndex);
        Reply(MakeVariablesMessage(index, Text(request, kTargetTab)));
        break;
    }
    case 105: {
        // The index and the tab are read into locals first because C++ leaves the order of
        // argument evaluation open; this fixes which key is reported when several are missing.
        const int index = Int(request, kCallStackIndex);
        const std::string tab = Text(request, kTargetTab);
        Reply(MakePropertyMessage(Text(request, kTargetProperty), index, tab));
        break;
    }
    case 106: {
        const std::string file = Text(request, kFileName);
        const int line = Int(request, kLineNumber);
        Reply(AddBreakpoint(file, line, Text(request, kCondition)));
        break;
    }
    case 107: {
        const std::string file = Text(request, kFileName);
        Reply(RemoveBreakpoint(file, Int(request, kLineNumber)));
        break;
    }
    case 108:
        // The client gets no reply to this request.
        ClearBreakpoints();
        break;
    case 109: {
        const int index = Int(request, kCallStackIndex);
        Reply(MakeWatchMessage(request, index, Text(request, kTargetTab)));
        break;
    }
    case 110:
        Reply(MakeFunctionListMessage());
        break;
    // Unknown request types are dropped without an answer, and the loop goes on.
    default:
        break;
    }
    return false;
}

void DestroyScriptDebugger() {
    // The destructor takes the debugger out of the interpreter. Clearing the pointer afterwards
    // lets Script start a new one; the message server is not stopped here.
    delete g_scriptDebugger;
    g_scriptDebugger = nullptr;
}

} // namespace game
