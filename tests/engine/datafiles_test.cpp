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
