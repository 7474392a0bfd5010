#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

// The data-file classes are made by "createObject" and see the engine's configuration.
TEST(EngineDataFiles, ScriptsCreateTheDataFileClasses) {
    EngineRun run;
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", "init()\n{\n"
                                "  object s = createObject(\"CSystemConfig\");\n"
                                "  print(\"width \" + s.width);\n"
                                "  object c = createObject(\"cscriptconfig\");\n"
                                "  print(getType(c));\n"
                                "  object f = createObject(\"CObjectFactory\");\n"
                                "  print(getType(f));\n"
                                "  exit(0);\n}\n");
    qaxtest::EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "width 1024")) << run.ReadFile("console.txt");
}

} // namespace

namespace {

// A script that saves a configuration on a disk without room for it gets a script error with the
// reason, and finds its previous file as it was.
TEST(EngineDataFiles, ASaveOnAFullDiskIsAScriptErrorAndKeepsTheOldFile) {
    EngineRun run;
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteStandardConfig();
    run.WriteData("settings.txt", "settings\r\n{\r\n    volume 3\r\n}\r\n", true);
    run.WriteData("start.vscr",
                  "init()\n{\n"
                  "  object c = createObject(\"CScriptConfig\");\n"
                  "  int i = 0;\n"
                  "  while (i < 4000) {\n"
                  "    c.writeValue(\"settings.key\" + i, \"a value long enough to fill the disk\");\n"
                  "    i = i + 1;\n"
                  "  }\n"
                  "  print(\"saving\");\n"
                  "  c.save(\"settings.txt\");\n"
                  "  print(\"saved\");\n"
                  "  exit(0);\n}\n");
    run.SetFileSizeLimit(64 * 1024);
    qaxtest::EngineResult r = run.Run();
    // The error ends the pass, so the log is kept as a crash copy.
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    ASSERT_EQ(run.CrashCopies().size(), 1u);
    const std::string log = run.ReadFile(run.CrashCopies()[0]);
    EXPECT_NE(log.find("] saving\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("] saved\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CReplacingFile::Write::Cannot write settings.txt error 27 (File too large)"),
              std::string::npos)
        << log;
    EXPECT_EQ(run.ReadFile("Data/settings.txt"), "settings\r\n{\r\n    volume 3\r\n}\r\n");
    EXPECT_FALSE(std::filesystem::exists(run.DataFolder() / "settings.txt.tmp"));
}

} // namespace
