/*
 * Runs the real program with tiny start scripts and checks how a pass ends: by exit with 0, with
 * an error code or with the restart code 100, by a script error, or by a failed start. Each test
 * writes its files through EngineRun, then calls Run, and judges the EngineResult by exit code,
 * log and stderr. The files must be written before Run, since the program reads them as it starts.
 * After exit(3) and after script errors the log is taken from the crash copy instead of
 * console.txt.
 */
#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

TEST(EnginePasses, ExitZeroEndsWithTheShutdownSequence) {
    EngineRun run;
    run.WriteGame("init()\n{\n  print(\"hello\");\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    auto tail = qaxtest::LinesFrom(r.log, "Initialization done");
    ASSERT_FALSE(tail.empty());
    EXPECT_TRUE(qaxtest::LogHas(r.log, "hello"));
    EXPECT_TRUE(qaxtest::LogHas(tail, "scripts done"));
    EXPECT_EQ(tail.back(), "filesys done");
    // The file system is the last thing shut down, so its line comes even after "Exiting OK".
    EXPECT_EQ(tail[tail.size() - 2], "Exiting OK");
    EXPECT_TRUE(run.CrashCopies().empty());
}

TEST(EnginePasses, AnErrorCodeKeepsACrashCopyAndShowsItsName) {
    EngineRun run;
    run.WriteGame("init()\n{\n  exit(3);\n}\n");
    EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 3);
    auto copies = run.CrashCopies();
    ASSERT_EQ(copies.size(), 1u);
    // After an error the log is found in the copy alone; console.txt reads as empty.
    EXPECT_TRUE(run.ReadFile("console.txt").empty());
    auto log = EngineRun::StripStamps(run.ReadFile(copies[0]));
    EXPECT_EQ(log.back(), "Exiting with error");
    EXPECT_NE(r.stderrText.find("Internal error, see " + copies[0] + "."), std::string::npos) << r.stderrText;
}

TEST(EnginePasses, CodeHundredRestartsWithWasRestarted) {
    // One process runs both passes and the log holds both. The search therefore starts at "first
    // pass": a window line found after it must belong to the second pass.
    EngineRun run;
    // "exit" only posts the quit message: the script goes on to its end.
    run.WriteGame("init()\n{\n  if (getGlobalVariable(\"wasRestarted\"))\n  {\n    print(\"second "
                  "pass\");\n    exit(0);\n  }\n"
                  "  else\n  {\n    print(\"first pass\");\n    exit(100);\n  }\n}\n");
    EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    auto first = qaxtest::LinesFrom(r.log, "first pass");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(qaxtest::LogHas(first, "second pass"));
    EXPECT_TRUE(qaxtest::LogHas(first, "Creating main window")); // a fresh application object
}

TEST(EnginePasses, ParametersReachTheScripts) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Written out for the second case: the first argument names the script, the three after it
    // give the count 3, and "/safe" is counted but left out of the list, so the list has 2
    // entries, a and b. In the third case "/safe" comes first, so start.vscr runs and my.vscr is
    // an ordinary parameter.
    const Case cases[] = {
        {{}, "start.vscr 0 0"},
        {{"My.vscr", "a", "/safe", "b"}, "My.vscr 3 2 a b"},
        {{"/safe", "my.vscr"}, "start.vscr 2 1 my.vscr"},
    };
    for (const Case& c : cases) {
        EngineRun run;
        const std::string script =
            "init()\n{\n  list p = getGlobalVariable(\"CmdParams\");\n"
            "  string s = getGlobalVariable(\"CmdLine\") + \" \" + getGlobalVariable(\"CmdParamsCount\");\n"
            "  s = s + \" \" + #p;\n"
            "  for (int i = 0; i < #p; i++)\n    s = s + \" \" + p[i];\n"
            "  print(s);\n  exit(0);\n}\n";
        run.WriteGame(script);
        // The same text under both names, so the printed CmdLine tells which script was chosen.
        // The file is my.vscr while the argument says My.vscr: case does not matter.
        run.WriteData("my.vscr", script);
        run.WriteStandardConfig("qax-safe.ini");
        EngineResult r = run.Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_TRUE(qaxtest::LogHas(r.log, c.line)) << c.line << "\n" << run.ReadFile("console.txt");
    }
}

TEST(EnginePasses, ScriptErrorsEndThePassWithCodeOne) {
    struct Case {
        std::string script;
        std::string line;
    };
    const Case cases[] = {
        {"other()\n{\n}\n", "Command not found init"},
        {"init()\n{\n  int x = ;\n}\n", ""},
    };
    for (const Case& c : cases) {
        EngineRun run;
        run.WriteGame(c.script);
        EngineResult r = run.Run();
        EXPECT_EQ(r.exitCode, 1) << c.script;
        auto copies = run.CrashCopies();
        ASSERT_EQ(copies.size(), 1u);
        auto log = EngineRun::StripStamps(run.ReadFile(copies[0]));
        if (!c.line.empty()) {
            EXPECT_TRUE(qaxtest::LogHas(log, c.line)) << run.ReadFile(copies[0]);
        }
    }
}

TEST(EnginePasses, MissingMessageFileEndsWithCodeOne) {
    EngineRun run;
    // WriteData puts down the start script alone, without errorMessages.dat. The start then fails
    // after the file system is up and before a window exists.
    run.WriteData("start.vscr", "init()\n{\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Initializing filesys"));
    EXPECT_FALSE(qaxtest::LogHas(r.log, "Creating main window"));
}

} // namespace
