// The remote script debugger in whole sessions: a client thread speaks the protocol over loopback
// while the test's thread runs the script that the debugger stops.
#include "core/core.h"
#include "platform/input/injection.h"
#include "platform/input/scan_codes.h"
#include "platform/window/window.h"
#include "scripts/compiled_function.h"
#include "services/game_scripts.h"
#include "services/keyboard.h"
#include "services/message_server.h"
#include "services/script_debugger.h"
#include "support/memory_config.h"
#include "support/message_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using test::MessageClient;
using test::WireEntry;
using test::WireMessage;

// The client's side of a session: requests of type 2 and the replies that come back.
class DebugClient {
public:
    explicit DebugClient(std::uint16_t port) : m_port(port) {}
    // The client thread starts before the debugger opens its port, so the connection needs a time
    // limit generous enough to cover that gap.
    bool Connect() { return m_client.ConnectWithin(m_port, 10000); }
    void Close() { m_client.Close(); }
    // Sends a request: its type and further entries (texts unless given otherwise).
    void Send(int type, std::vector<WireEntry> entries = {}) {
        // The request type goes in front of the other entries as a number, and callers never add
        // it themselves.
        entries.insert(entries.begin(), WireEntry{"debugger_messagetype", 0, std::to_string(type)});
        EXPECT_TRUE(m_client.Send(2, entries));
    }
    // Takes the next message in order of arrival, whatever it answers. A reply left unread would
    // therefore be taken for the answer to a later request.
    WireMessage Next() {
        WireMessage m;
        EXPECT_TRUE(m_client.Read(m)) << "no reply";
        EXPECT_EQ(m.type, 2);
        return m;
    }
    // Fit for requests that are answered by exactly one message. After a silent request or a step
    // it would swallow the message meant for the next read.
    WireMessage Ask(int type, std::vector<WireEntry> entries = {}) {
        Send(type, std::move(entries));
        return Next();
    }
    // Where the script stopped: "function:line", from the call-stack message.
    std::string Stop() {
        // Frame 0 is the innermost function, so the result names the place where the script stands
        // and not its callers.
        WireMessage m = Next();
        EXPECT_EQ(m["debugger_messagetype"], "1");
        return m["0_name"] + ":" + m["0_line"];
    }
    bool WaitClosed() { return m_client.WaitClosed(); }

private:
    std::uint16_t m_port;
    MessageClient m_client;
};

WireEntry Text(const char* key, const std::string& value) {
    // The kind 2 marks an entry as text; the helper below uses 0 for numbers, which also travel as
    // text.
    return {key, 2, value};
}
WireEntry Int(const char* key, int value) {
    return {key, 0, std::to_string(value)};
}

// The entries of a reply without its fixed ones, as "key=value" in key order.
std::string Entries(const WireMessage& m) {
    // The map puts the keys in order, so the expected texts do not depend on the order of sending.
    // If a key came twice, its last value would stay.
    std::map<std::string, std::string> sorted;
    for (const WireEntry& e : m.entries)
        if (e.key != "debugger_messagetype" && e.key != "debugger_targettab" &&
            e.key != "debugger_targetproperty")
            sorted[e.key] = e.text;
    std::string text;
    for (auto& [k, v] : sorted)
        text += (text.empty() ? "" : " ") + k + "=" + v;
    return text;
}

// The tests name these lines by number, so adding or moving a line means changing the expected
// stops. The values run like this: outer(3) calls inner(3), which returns 3 * 2 + 1 = 7; outer
// adds 1 and returns 8; init adds 1 and prints k=9.
const char* const kScript = "int top = 5;\n"                            // 1
                            "inner(x)\n"                                // 2
                            "{\n"                                       // 3
                            "  int y = x * 2;\n"                        // 4
                            "  return y + 1;\n"                         // 5
                            "}\n"                                       // 6
                            "outer(a)\n"                                // 7
                            "{\n"                                       // 8
                            "  list l = {1, 2};\n"                      // 9
                            "  object v = createObject(\"CVector\");\n" // 10
                            "  v.add(7);\n"                             // 11
                            "  object mp = createObject(\"CMap\");\n"   // 12
                            "  mp.put(\"Key\", 4);\n"                   // 13
                            "  object o = create3DVector(1, 2, 3);\n"   // 14
                            "  int r = inner(a);\n"                     // 15
                            "\n"                                        // 16
                            "  r = r + 1;\n"                            // 17
                            "  return r;\n"                             // 18
                            "}\n"                                       // 19
                            "init()\n"                                  // 20
                            "{\n"                                       // 21
                            "  int before = 1;\n"                       // 22
                            "  int k = outer(3);\n"                     // 23
                            "  k = k + 1;\n"                            // 24
                            "  out(\"k=\" + k);\n"                      // 25
                            "}\n";                                      // 26

class ScriptDebuggerTest : public ::testing::Test {
protected:
    // The debugger goes before the server it talks through. Doing this in the destructor also
    // cleans up when a test ends early.
    ~ScriptDebuggerTest() override {
        game::DestroyScriptDebugger();
        server::DestroyServer();
    }
    // Starts the debugger waiting for the client, which the thread runs, then runs "init".
    void Session(const std::function<void(DebugClient&)>& conversation) {
        const std::uint16_t port = test::FreePort();
        // The client has to run on its own thread and start first, because the debugger below
        // blocks this thread until somebody connects.
        std::thread client([&] {
            DebugClient c(port);
            // A failed assertion leaves just this lambda. The test's thread carries on and still
            // joins the client.
            ASSERT_TRUE(c.Connect());
            conversation(c);
        });
        game::CScriptDebugger::Script(port, true, server::kDefaultBufferSize);
        // With a client present the debugger starts in the stepping mode, so the first statement
        // of the script stops it and the client gets a message at once.
        EXPECT_EQ(game::g_scriptDebugger->getStepMode(), game::CScriptDebugger::STEP_INTO);
        try {
            // The script runs on the test's thread and is halted there at each stop, while the
            // client talks to the debugger.
            scripts.runner.Call("init");
        } catch (const COurException& e) {
            // The exception must not leave this function: the thread below would then be destroyed
            // unjoined, which ends the whole program.
            ADD_FAILURE() << e.GetMessage();
        }
        // Waits for the conversation to finish, so the checks made after a session see its final
        // state.
        client.join();
    }
    test::GameScripts scripts;
};

TEST_F(ScriptDebuggerTest, AWholeSession) {
    scripts.runner.Load(kScript, "dbg.vscr");
    Session([](DebugClient& c) {
        // Started with a client there: the first statement stops.
        EXPECT_EQ(c.Stop(), "init:22");
        WireMessage functions = c.Ask(110);
        EXPECT_EQ(Entries(functions),
                  "0_f=0 0_i=dbg.vscr 0_l=21 0_n=init 1_f=0 1_l=3 1_n=inner 2_f=0 2_l=8 2_n=outer");
        // A breakpoint on a blank line moves to the next statement.
        WireMessage set =
            c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 16), Text("condition", "r > 0")});
        EXPECT_EQ(set["debugger_messagetype"], "4");
        EXPECT_EQ(set["linenumber"], "17");
        EXPECT_EQ(set["function"], "outer");
        EXPECT_EQ(set["condition"], "r > 0");
        // Conditions that are false or fail never stop.
        EXPECT_EQ(c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 4),
                              Text("condition", "x == 99")})["linenumber"],
                  "4");
        EXPECT_EQ(c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 5),
                              Text("condition", "nothing")})["linenumber"],
                  "5");
        // A block's "{" is no statement either; a second breakpoint on a statement replaces the first.
        WireMessage replaced =
            c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 3), Text("condition", "x == 98")});
        EXPECT_EQ(replaced["linenumber"] + " " + replaced["function"] + " " + replaced["condition"],
                  "4 inner x == 98");
        struct Refused {
            const char* file;
            int line;
            const char* condition;
            const char* error;
        } refused[] = {
            {"dbg.vscr", 200, "1", "Invalid breakpoint."},
            {"other.vscr", 1, "1", "Invalid breakpoint."},
            {"dbg.vscr", 17, "out(1)", "Invalid breakpoint condition: Remote calls are disabled."},
            {"dbg.vscr", 17, "r = 1", "Invalid breakpoint condition: Remote calls are disabled."},
        };
        for (const Refused& r : refused) {
            WireMessage m = c.Ask(
                106, {Text("filename", r.file), Int("linenumber", r.line), Text("condition", r.condition)});
            EXPECT_EQ(m["debugger_messagetype"], "5");
            EXPECT_EQ(m["error"], r.error) << r.condition;
        }
        // Only the beginning of the message is compared, because the rest is the parser's own
        // wording.
        EXPECT_EQ(
            c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 17), Text("condition", "(")})["error"]
                .rfind("Invalid breakpoint condition: ", 0),
            0u);
        // A missing condition entry is an error of the message itself and has its own text, apart
        // from a condition that cannot be used.
        EXPECT_EQ(c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 17)})["error"],
                  "CScriptDebugger::Invalid message arrived, missing condition.");

        // Step into the call, then step over to the call of inner, over it, to the breakpoint.
        c.Send(101);
        EXPECT_EQ(c.Stop(), "init:23");
        c.Send(101);
        WireMessage stack = c.Next();
        EXPECT_EQ(stack["0_name"] + ":" + stack["0_line"] + " " + stack["1_name"] + ":" + stack["1_line"] +
                      " " + stack["1_filename"],
                  "outer:9 init:23 dbg.vscr");
        for (int line : {10, 11, 12, 13, 14, 15}) {
            c.Send(100);
            EXPECT_EQ(c.Stop(), "outer:" + std::to_string(line));
        }
        // Request 103 lets the script run. It passes both breakpoints in inner, as x is 3 and not
        // 98 and the other condition fails, and stops at 17 because r is 7.
        c.Send(103);
        EXPECT_EQ(c.Stop(), "outer:17");

        // Variables of the frames.
        WireMessage locals =
            c.Ask(104, {Int("debugger_callstackindex", 0), Text("debugger_targettab", "locals")});
        EXPECT_EQ(locals["debugger_targettab"], "locals");
        EXPECT_EQ(locals["a"], "3");
        EXPECT_EQ(locals["r"], "7");
        EXPECT_TRUE(locals.has("mp") && locals.has("v") && locals.has("o") && locals.has("l"));
        EXPECT_FALSE(locals.has("top"));
        // Index -1 stands for the global variables, and top is the one this script declares.
        EXPECT_EQ(
            Entries(c.Ask(104, {Text("debugger_callstackindex", "-1"), Text("debugger_targettab", "t")})),
            "top=5");
        // Index -2 is another special value: its answer holds the command line, not the variables
        // of a frame.
        EXPECT_EQ(
            c.Ask(104, {Int("debugger_callstackindex", -2), Text("debugger_targettab", "t")})["cmdline"],
            "start.vscr");
        EXPECT_EQ(Entries(c.Ask(104, {Int("debugger_callstackindex", 1), Text("debugger_targettab", "t")})),
                  "before=1");
        // The stack has the frames 0 and 1. An index past the end gives an empty answer and no
        // error.
        EXPECT_EQ(Entries(c.Ask(104, {Int("debugger_callstackindex", 2), Text("debugger_targettab", "t")})),
                  "");
        EXPECT_EQ(c.Ask(104, {Text("debugger_targettab", "t")})["error"],
                  "CScriptDebugger::Invalid message arrived, missing callstackIndex.");

        // Expanded values.
        auto expand = [&](const char* expression, int index = 0) {
            // Asks for the contents of one expression in a chosen frame. The reply repeats the
            // expression, so a client can tell which value it belongs to.
            WireMessage m =
                c.Ask(105, {Int("debugger_callstackindex", index), Text("debugger_targettab", "x"),
                            Text("debugger_targetproperty", expression)});
            EXPECT_EQ(m["debugger_messagetype"], "3");
            EXPECT_EQ(m["debugger_targetproperty"], expression);
            return Entries(m);
        };
        EXPECT_EQ(expand("v"), "[0]=7");
        // The script stored the entry as "Key", and it comes back in lower case.
        EXPECT_EQ(expand("mp"), "key=4");
        EXPECT_EQ(expand("o"), "x=1 y=2 z=3");
        EXPECT_EQ(expand("l"), "[0]=1 [1]=2");
        // A plain number has nothing inside to expand, and the debugger says so with an error
        // entry instead of an empty answer.
        EXPECT_EQ(expand("a"), "error=Unexpected value type 0");
        EXPECT_EQ(expand("before", 1), "error=Unexpected value type 0");
        // Even a harmless method such as size() counts as a call and is refused with the default
        // settings.
        EXPECT_EQ(expand("v.size()"), "error=Remote calls are disabled.");
        EXPECT_EQ(expand("missing").rfind("error=", 0), 0u);

        // Watches: sorted keys, one entry per expression text, errors as texts.
        WireMessage watch =
            c.Ask(109, {Int("debugger_callstackindex", 0), Text("debugger_targettab", "w"),
                        Text("watch2", "r * 2"), Text("watch1", "r * 2"), Text("watchB", "nope"),
                        Text("watchC", "r = 100"), Text("other", "r")});
        // The texts of watch1 and watch2 are equal and the answer is keyed by the text, so they
        // share one entry: 7 * 2 = 14.
        EXPECT_EQ(watch["r * 2"], "14");
        EXPECT_EQ(watch["nope"].rfind("Error: ", 0), 0u);
        // An unknown name must fail for its own reason and not be mistaken for a forbidden call.
        EXPECT_NE(watch["nope"], "Error: Remote calls are disabled.");
        EXPECT_EQ(watch["r = 100"], "Error: Remote calls are disabled.");
        // Three different watched texts and the two fixed entries make five. The entry named
        // "other" does not begin with "watch" and is left out.
        EXPECT_EQ(watch.entries.size(), 5u);

        // Remove needs the reported line; ignored request types answer nothing.
        EXPECT_EQ(c.Ask(107, {Text("filename", "dbg.vscr"), Int("linenumber", 16)})["error"],
                  "Can't find breakpoint dbg.vscr line 16");
        // A successful removal sends nothing back, nor do the two requests after it. The next
        // reply read is therefore the one to the last request, which also shows that file names
        // are compared with regard to case.
        c.Send(107, {Text("filename", "dbg.vscr"), Int("linenumber", 17)});
        c.Send(99);
        c.Send(111);
        EXPECT_EQ(c.Ask(107, {Text("filename", "DBG.vscr"), Int("linenumber", 4)})["error"],
                  "Can't find breakpoint DBG.vscr line 4");

        // Step out returns to the caller; step over goes on there.
        c.Send(102);
        EXPECT_EQ(c.Stop(), "init:24");
        c.Send(108);
        c.Send(100);
        EXPECT_EQ(c.Stop(), "init:25");
        // The client must let the script go on before it ends, so that init can print its line.
        c.Send(103);
    });
    // The output shows that stopping, watching and the refused assignments changed no value: r =
    // 100 would have given another number.
    EXPECT_EQ(scripts.Lines(), (std::vector<std::string>{"k=9"}));
    EXPECT_EQ(game::g_scriptDebugger->getBreakpointCount(), 0u);
}

TEST_F(ScriptDebuggerTest, ALostClientLetsTheScriptGoOn) {
    scripts.runner.Load(kScript, "dbg.vscr");
    Session([](DebugClient& c) {
        EXPECT_EQ(c.Stop(), "init:22");
        // The reply is awaited before closing, so the breakpoint is certain to be set when the
        // connection goes away.
        c.Ask(106, {Text("filename", "dbg.vscr"), Int("linenumber", 17), Text("condition", "true")});
        c.Close();
    });
    // No client: the breakpoint no longer stops, and nothing waits.
    EXPECT_EQ(scripts.Lines(), (std::vector<std::string>{"k=9"}));
    // Losing the client does not delete its breakpoints; they just stop having an effect.
    EXPECT_EQ(game::g_scriptDebugger->getBreakpointCount(), 1u);
}

// Whether every compiled form begins its calls on the code without statement hooks.
bool AllOnQuickCode() {
    // A function is on the quick code when its calls enter at the start of that code and it is not
    // marked as turned.
    for (const scripts::CCompiledFunction* f : scripts::g_interpreter->compiledFunctions)
        if (f->entry != f->quickCode.data() || f->quickTurned)
            return false;
    // An empty list counts as a failure, otherwise the check would pass without having looked at a
    // single function.
    return !scripts::g_interpreter->compiledFunctions.empty();
}

// One round of tick calls work(3), which computes 3 * 2 + 1 = 7 and prints w7. The call sits in
// the last statement of tick, which matters for the step out below.
const char* const kTickScript = "work(n)\n"                 // 1
                                "{\n"                       // 2
                                "  int s = n * 2;\n"        // 3
                                "  s = s + 1;\n"            // 4
                                "  return s;\n"             // 5
                                "}\n"                       // 6
                                "tick()\n"                  // 7
                                "{\n"                       // 8
                                "  sleep(1);\n"             // 9
                                "  out(\"w\" + work(3));\n" // 10
                                "}\n";                      // 11

// A debugger started without waiting stays out of the scripts until a client connects: they run
// on the code without statement hooks. The client that comes later sets its breakpoint, stops
// there and steps; once it is gone the scripts are back on the quick code.
TEST_F(ScriptDebuggerTest, AClientThatComesLaterStopsAndStepsAndItsLeavingGivesTheQuickCodeBack) {
    scripts.runner.Load(kTickScript, "tick.vscr");
    const std::uint16_t port = test::FreePort();
    // The false means that this call returns at once instead of waiting for a client.
    game::CScriptDebugger::Script(port, false, server::kDefaultBufferSize);
    scripts.runner.Call("tick");
    EXPECT_EQ(scripts::g_debugger, nullptr);
    EXPECT_TRUE(AllOnQuickCode());

    // The client thread writes this flag while the test's thread reads it in its loop, so it has
    // to be atomic.
    std::atomic<bool> gone{false};
    std::thread client([&] {
        DebugClient c(port);
        if (c.Connect()) {
            WireMessage set = c.Ask(
                106, {Text("filename", "tick.vscr"), Int("linenumber", 3), Text("condition", "n == 3")});
            EXPECT_EQ(set["debugger_messagetype"], "4");
            // The loop below calls tick again and again, so the breakpoint is met in whichever
            // round follows its setting.
            EXPECT_EQ(c.Stop(), "work:3");
            EXPECT_EQ(c.Ask(104, {Int("debugger_callstackindex", 0), Text("debugger_targettab", "t")})["n"],
                      "3");
            c.Send(100);
            EXPECT_EQ(c.Stop(), "work:4");
            c.Send(100);
            EXPECT_EQ(c.Stop(), "work:5");
            c.Send(102);
            EXPECT_EQ(c.Stop(), "tick:9");
            // The breakpoint is removed before the script is let go, otherwise the same round
            // would stop at it again.
            c.Send(107, {Text("filename", "tick.vscr"), Int("linenumber", 3)});
            c.Send(103);
            c.Close();
        } else {
            // The failure is recorded here and the flag is still set below, so the loop of the
            // other thread does not have to wait for its deadline.
            ADD_FAILURE() << "no connection";
        }
        gone = true;
    });
    // The scripts run on as a game's frames would call them, until the client is gone and seen gone.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Both conditions are needed. At the start no debugger is attached either, so its absence
    // alone would end the loop before the client came; and once the client is gone, the scripts
    // have to run a little longer until the debugger lets go. The deadline of 30 seconds keeps a
    // fault from hanging the test.
    while (!(gone && !scripts::g_debugger) && std::chrono::steady_clock::now() < until) {
        try {
            scripts.runner.Call("tick");
        } catch (const COurException& e) {
            ADD_FAILURE() << e.GetMessage();
            // Leaves the loop after the first error, which would otherwise be reported again in
            // each round.
            break;
        }
    }
    // Joining before the final checks makes sure that no request can still arrive while they run.
    client.join();
    EXPECT_EQ(scripts::g_debugger, nullptr);
    EXPECT_TRUE(AllOnQuickCode());
    // One more round shows that the state lasts and that running a script does not attach the
    // debugger again.
    scripts.runner.Call("tick");
    EXPECT_EQ(scripts::g_debugger, nullptr);
    EXPECT_TRUE(AllOnQuickCode());
    ASSERT_FALSE(scripts.Lines().empty());
    EXPECT_EQ(scripts.Lines().back(), "w7");
}

TEST_F(ScriptDebuggerTest, RemoteCallsOnlyWhenTheSettingAllowsThem) {
    scripts.runner.Load("init()\n{\n  int n = 1;\n  out(\"done\");\n}\n", "calls.vscr");
    // The forbidden round comes first: a global variable made in the allowed round would still be
    // there and spoil the check for its absence.
    for (bool allowed : {false, true}) {
        MemoryConfig settings;
        if (allowed)
            settings.values["debuggerremotecalls"] = "true";
        // The settings are installed before the session starts the debugger, in both rounds.
        settings.Install();
        // The output of the first round is dropped, so each round can expect exactly one line.
        scripts.Lines().clear();
        Session([allowed](DebugClient& c) {
            EXPECT_EQ(c.Stop(), "init:3");
            // The answer uses the expression as its key, so the same text serves for the request
            // and for the lookup.
            const std::string call = "createglobalvariable(\"ran\", 1)";
            WireMessage watch = c.Ask(109, {Int("debugger_callstackindex", 0),
                                            Text("debugger_targettab", "w"), Text("watch1", call)});
            // A permitted call that returns nothing is shown as an empty text, while a refused one
            // carries the error.
            EXPECT_EQ(watch[call], allowed ? "" : "Error: Remote calls are disabled.");
            c.Send(103);
        });
        scripts::CNamespace* globals = scripts::g_globalContext->getNamespace();
        // The reply alone could mislead; the variable itself proves whether the call was really
        // carried out.
        EXPECT_EQ(globals->hasVariable("ran"), allowed);
        EXPECT_EQ(scripts.Lines(), (std::vector<std::string>{"done"}));
        // A second debugger cannot be started while one exists, so each round takes down its own,
        // and the server with it.
        game::DestroyScriptDebugger();
        server::DestroyServer();
    }
}

TEST_F(ScriptDebuggerTest, StartErrorsAndTheSpaceBarEndingTheWait) {
    // Only one debugger, and not over a server the script opened itself.
    scripts.runner.Load("init()\n{\n  out(\"ran\");\n}\n");
    EXPECT_EQ(scripts.EvalError("startDebugger(1)"),
              "Invalid parameter count for command startDebugger expected  2 or 3 found:1");
    // Opens a server without a debugger, so the start that follows finds one it does not own.
    server::StartServer(0, 1000);
    EXPECT_EQ(scripts.EvalError("startDebugger(0, false)"), "Server is allready initialized.");
    server::DestroyServer();
    // With the server gone the same call succeeds, which shows that the server was the sole
    // obstacle.
    EXPECT_EQ(scripts.Eval("startDebugger(0, false)"), "null");
    // Now both a server and a debugger exist, and the message about the debugger is the one
    // reported.
    EXPECT_EQ(scripts.EvalError("startDebugger(0, false)"),
              "CScriptDebugger::Script debugger allready initialized.");
    game::DestroyScriptDebugger();
    server::DestroyServer();
    EXPECT_EQ(scripts::g_debugger, nullptr);

    // Waiting with nobody connecting: the space bar ends the wait, and the debugger runs freely.
    plat::window::Window* window = plat::window::Window::Create(plat::window::WindowDesc{}, nullptr);
    // The window is marked as focused by hand, as no user brings it to the front in a test.
    window->SetFocusedFlag(true);
    event::CreateEventDispatcher();
    // The dispatcher has to exist before the handler is registered. Through it the key events
    // reach the keyboard that is asked about the space bar.
    event::RegisterEventHandler(game::g_keyboard, &event::CEventHandler::OnKeyDown, event::EVENT_KEY_DOWN);
    MemoryConfig settings{{"Width", "800"}, {"Height", "600"}, {"Sensitivity", "100"}, {"Format", "1"}};
    // The settings have to be in place before the input is created and started.
    settings.Install();
    g_input = new TInput();
    ASSERT_EQ(g_input->Init(), kInputOk);
    ASSERT_EQ(g_input->CreateKeyboard(window), kInputOk);
    // The key is pressed beforehand because the next call blocks this thread until the wait ends.
    plat::input::InjectKey(plat::input::KEY_SPACE, true);
    game::CScriptDebugger::Script(test::FreePort(), true, 1000);
    // Without a client nothing could answer a stop, so the debugger must not be stepping when init
    // runs.
    EXPECT_EQ(game::g_scriptDebugger->getStepMode(), game::CScriptDebugger::RUN);
    scripts.runner.Call("init");
    EXPECT_EQ(scripts.Lines(), (std::vector<std::string>{"ran"}));
    // The key is released and the keyboard updated once more, so that no later test finds the
    // space bar held down.
    plat::input::InjectKey(plat::input::KEY_SPACE, false);
    g_input->GetKeyboard()->Update();
    // Everything is taken down in reverse order: input first, then the event dispatcher and at
    // last the window the keyboard was made for.
    delete g_input;
    g_input = nullptr;
    game::g_keyboard->Clear();
    event::DeleteEventDispatcher();
    window->Destroy();
    const auto& log = g_console->GetLines();
    bool waited = false;
    // Searches the console for the line about waiting. Without it the checks above would also pass
    // if the debugger had never waited at all.
    for (const std::string& l : log)
        waited = waited || l.find("Waiting for debugger on port ") != std::string::npos;
    EXPECT_TRUE(waited);
}

} // namespace
