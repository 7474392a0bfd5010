// The message server and the remote debugger in the running engine, talked to over loopback.
#include "support/engine_run.h"
#include "support/message_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using qaxtest::EngineResult;
using qaxtest::EngineRun;
using test::MessageClient;

namespace {

// Serves type 1 messages: logs the type and value of "v"; "quit" ends the pass with its code.
// Type 2 messages are only taken on request ("take2").
const char* const kEchoScript =
    "init()\n{\n"
    "  int port = getGlobalVariable(\"CmdParams\")[0];\n"
    "  print(\"restarted: \" + getGlobalVariable(\"wasRestarted\"));\n"
    "  startServer(port);\n"
    "  print(\"no client: \" + getType(receiveMessage(1)));\n"
    "  print(\"listening\");\n"
    "  while (true)\n  {\n"
    "    object m = receiveMessage(1);\n"
    "    if (getAddres(m) == \"0\")\n    {\n      sleep(5);\n    }\n"
    "    else if (m.contains(\"quit\"))\n    {\n      exit(m.get(\"quit\"));\n      return;\n    }\n"
    "    else if (m.contains(\"take2\"))\n    {\n"
    "      object t = receiveMessage(2);\n"
    "      print(\"type 2: \" + t.get(\"v\"));\n    }\n"
    "    else if (m.contains(\"long\"))\n    {\n      print(\"got long \" + LENGTH(m.get(\"long\")));\n    "
    "}\n"
    "    else\n    {\n      print(\"got \" + getType(m.get(\"v\")) + \" \" + m.get(\"v\"));\n    }\n"
    "  }\n}\n";

// Gives a run the three files these tests need: error messages, the standard settings and the
// script as start.vscr. Call it before Start.
void WriteGame(EngineRun& run, const std::string& script) {
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", script);
}

// Reduces the log to what the echo script printed for received messages, in log order. Calling
// rfind with position 0 matches only at the start of the line, so "got " further along does not
// count.
std::vector<std::string> Got(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    for (const std::string& l : log)
        if (l.rfind("got ", 0) == 0 || l.rfind("type 2: ", 0) == 0)
            lines.push_back(l);
    return lines;
}

// Drives the echo script through three clients and two passes of the engine, then compares
// everything it received as one list. The waits for log lines keep the steps apart: each shows
// that the script has come far enough before the connection is cut, replaced or the engine
// restarted.
TEST(EngineMessageServer, TypedMessagesInOrderAcrossNoiseReconnectsAndARestart) {
    EngineRun run;
    WriteGame(run, kEchoScript);
    const std::uint16_t port = test::FreePort();
    // The default buffer size, 256000: a body of 255999 bytes is taken ("1", "long", the type byte
    // and the 0 bytes take 9), one as long as the buffer is dropped.
    const std::string fits(255999 - 9, 's'), tooLong(256000 - 9, 'S');
    run.Start({std::to_string(port)});
    ASSERT_TRUE(run.WaitForLogLine("listening"));
    {
        MessageClient client;
        ASSERT_TRUE(client.Connect(port));
        // Sent first but not logged yet: the script's loop asks for type 1, so this one stays
        // queued until "take2" arrives.
        ASSERT_TRUE(client.Send(2, {{"v", 2, "kept"}}));
        // The middle number is the value's type, as the expected log shows: 0 arrives as int, 1 as
        // float, 2 as string and 3 as boolean.
        ASSERT_TRUE(client.Send(1, {{"v", 0, "12"}}));
        ASSERT_TRUE(client.Send(1, {{"v", 1, "2.5"}}));
        // The capital "V" is still found by the script's m.get("v"), and "True" is printed as
        // "true".
        ASSERT_TRUE(client.Send(1, {{"V", 3, "True"}}));
        // The oversized one goes first, so the "got long 255990" that follows also shows that the
        // connection survived the drop. 255990 is 255999 less the 9 bytes of framing.
        ASSERT_TRUE(client.Send(1, {{"long", 2, tooLong}}));
        ASSERT_TRUE(client.Send(1, {{"long", 2, fits}}));
        // Noise and frames cut in the middle of a body end nothing.
        std::mt19937 random(7);
        // The fixed seed gives the same 200 bodies in each run. About a third of the bytes are
        // forced to 0, and every third body starts with "3" and a 0 byte, the others with "x".
        for (int i = 0; i < 200; ++i) {
            std::string body(random() % 40, '\0');
            for (char& c : body)
                c = static_cast<char>(random() % 3 == 0 ? 0 : random() & 0xff);
            // Never a message of type 1, which the script would take.
            body.insert(0, i % 3 == 0 ? std::string("3\0", 2) : std::string("x"));
            ASSERT_TRUE(client.SendBody(body));
        }
        ASSERT_TRUE(client.Send(1, {{"v", 2, "after noise"}}));
        // Waiting here makes sure that the noise has been worked through before the connection is
        // cut.
        ASSERT_TRUE(run.WaitForLogLine("got string after noise"));
        // The header announces 30 bytes but a single one follows, and the client goes out of scope
        // with the rest unsent.
        ASSERT_TRUE(client.SendRaw(test::WireHeader(30) + "1"));
    }
    // A new client: the queue of type 2 outlived the first connection.
    MessageClient second;
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(second.Send(1, {{"take2", 0, "1"}}));
    ASSERT_TRUE(run.WaitForLogLine("type 2: kept"));
    // Exit code 100 makes the engine start another pass instead of ending, with wasRestarted set
    // to true.
    ASSERT_TRUE(second.Send(1, {{"quit", 0, "100"}}));
    // The next pass opens the same port again.
    ASSERT_TRUE(run.WaitForLogLine("restarted: true"));
    MessageClient third;
    // The script prints "restarted" before it calls startServer, so the port may not be open yet
    // when that line is seen; hence the time limit of 20 seconds instead of a plain Connect.
    ASSERT_TRUE(third.ConnectWithin(port, 20000));
    ASSERT_TRUE(third.Send(1, {{"v", 0, "3"}}));
    ASSERT_TRUE(run.WaitForLogLine("got int 3"));
    ASSERT_TRUE(third.Send(1, {{"quit", 0, "0"}}));
    EngineResult r = run.Wait();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // The log covers both passes, so "got int 3" from the second follows the lines of the first.
    // The oversized message would show up here as a second "got long" line.
    EXPECT_EQ(Got(r.log),
              (std::vector<std::string>{"got int 12", "got float 2.5", "got boolean true", "got long 255990",
                                        "got string after noise", "type 2: kept", "got int 3"}));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "no client: null"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Message server: malformed message dropped"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Exiting OK"));
    // The idle third client sees the connection end with the program.
    EXPECT_TRUE(third.WaitClosed(5000));
}

// Runs the same script without and with a connected client and checks that a running server does
// not hold up the exit.
TEST(EngineMessageServer, ExitEndsAtOnceWithAnIdleClientOrWithNone) {
    for (bool withClient : {false, true}) {
        EngineRun run;
        WriteGame(run, "init()\n{\n  startServer(getGlobalVariable(\"CmdParams\")[0]);\n  print(\"up\");\n"
                       "  if (getGlobalVariable(\"CmdParamsCount\") > 1)\n  {\n    sleep(1500);\n  }\n"
                       "  exit(0);\n}\n");
        const std::uint16_t port = test::FreePort();
        std::vector<std::string> args{std::to_string(port)};
        // The value does not matter: a second parameter raises CmdParamsCount above 1, and the
        // script then sleeps 1500 ms, which gives the client time to connect before the exit.
        if (withClient)
            args.push_back("client");
        run.Start(args);
        // Declared outside the branch so that the connection stays open, and silent, while the
        // engine exits.
        MessageClient client;
        if (withClient) {
            ASSERT_TRUE(run.WaitForLogLine("up"));
            ASSERT_TRUE(client.Connect(port));
        }
        const auto t0 = std::chrono::steady_clock::now();
        // The wait allows more than the 15 seconds checked below, so an exit that takes 20 seconds
        // fails on its duration and not as a timeout.
        EngineResult r = run.Wait(std::chrono::seconds(30));
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
        EXPECT_TRUE(qaxtest::LogHas(r.log, "Exiting OK"));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    }
}

} // namespace

namespace {

// The first pass opens the debugger without waiting and exits with 100 to restart; the second
// opens it on the same port and waits until a client connects and tells it to go on.
TEST(EngineDebugger, StopsAfterARestartOnTheSamePortAndGoesOnWhenTold) {
    EngineRun run;
    WriteGame(run, "init()\n{\n  int port = getGlobalVariable(\"CmdParams\")[0];\n"
                   "  if (getGlobalVariable(\"wasRestarted\"))\n  {\n"
                   "    startDebugger(port, true);\n"
                   "    print(\"debugged\");\n"
                   "    exit(0);\n    return;\n  }\n"
                   "  startDebugger(port, false);\n  print(\"first pass\");\n  exit(100);\n}\n");
    const std::uint16_t port = test::FreePort();
    run.Start({std::to_string(port)});
    const std::string waiting =
        "Waiting for debugger on port " + std::to_string(port) + ", press SPACE to contine";
    ASSERT_TRUE(run.WaitForLogLine(waiting));
    MessageClient client;
    ASSERT_TRUE(client.ConnectWithin(port, 10000));
    test::WireMessage stop;
    ASSERT_TRUE(client.Read(stop));
    EXPECT_EQ(stop.type, 2);
    EXPECT_EQ(stop["debugger_messagetype"], "1");
    EXPECT_EQ(stop["0_name"] + " " + stop["0_line"] + " " + stop["0_filename"], "init 7 start.vscr");
    // Type 103 lets the script run on; until then it does not reach its exit(0).
    ASSERT_TRUE(client.Send(2, {{"debugger_messagetype", 0, "103"}}));
    EngineResult r = run.Wait();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Listening for debugger on port " + std::to_string(port)));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "debugged"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Exiting OK"));
}

} // namespace

namespace {

// Runs once with remote calls off and once with them on. The watched expression is itself a call
// that deletes a file, so evaluating it has an effect that can be seen on disk.
TEST(EngineDebugger, AWatchDeletesAFileOnlyWhenRemoteCallsAreOn) {
    for (bool allowed : {false, true}) {
        EngineRun run;
        run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
        run.WriteStandardConfig("qax-qv.ini", allowed ? "DebuggerRemoteCalls=true\n" : "");
        run.WriteData("victim.txt", "still here\n");
        run.WriteData("start.vscr", "init()\n{\n  startDebugger(getGlobalVariable(\"CmdParams\")[0], true);\n"
                                    "  print(\"went on\");\n  exit(0);\n}\n");
        const std::uint16_t port = test::FreePort();
        run.Start({std::to_string(port)});
        MessageClient client;
        ASSERT_TRUE(client.ConnectWithin(port, 20000));
        test::WireMessage stop, watch;
        // The stop message comes first and has to be read before the watch is sent, or the next
        // Read would return it in place of the watch's answer.
        ASSERT_TRUE(client.Read(stop));
        const std::string call = "deletefile(\"victim.txt\")";
        ASSERT_TRUE(client.Send(2, {{"debugger_messagetype", 0, "109"},
                                    {"debugger_callstackindex", 0, "0"},
                                    {"debugger_targettab", 2, "w"},
                                    {"watch1", 2, call}}));
        ASSERT_TRUE(client.Read(watch));
        // The answer is keyed by the text of the expression. Comparing two truth values checks
        // both rounds: the refusal must be there when calls are off and must not be there when
        // they are on.
        EXPECT_EQ(watch[call] == "Error: Remote calls are disabled.", !allowed) << watch[call];
        ASSERT_TRUE(client.Send(2, {{"debugger_messagetype", 0, "103"}}));
        EngineResult r = run.Wait();
        ASSERT_FALSE(r.timedOut);
        EXPECT_TRUE(qaxtest::LogHas(r.log, "went on"));
        EXPECT_EQ(std::filesystem::exists(run.DataFolder() / "victim.txt"), !allowed);
    }
}

} // namespace
