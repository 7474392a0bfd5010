// Screenshots written by a headless run.
#include "support/engine_run.h"

#include <cstdlib>
#include <gtest/gtest.h>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

TEST(EngineServices, AScriptSavesAScreenshotUnderTheDataFolder) {
    EngineRun run;
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n");
    run.WriteStandardConfig();
    // The frame call counts frames and takes the picture in the second one, then ends the run from
    // the same call.
    run.WriteData("start.vscr", "int frames = 0;\n"
                                "frame()\n{\n  frames++;\n  if (frames == 2)\n  {\n"
                                "    saveScreenToFile(\"Shot.PNG\", 0, 0, 320, 240);\n"
                                "    print(\"saved\");\n    exit(0);\n  }\n}\n"
                                "init()\n{\n  setBackgroundColor(0, 0, 1);\n"
                                "  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_TRUE(qaxtest::LogHas(r.log, "saved"));
    // The script asked for "Shot.PNG", and the file is found under its lower-case name. The four
    // bytes are the start of the PNG signature, so the format is checked but not the picture.
    EXPECT_EQ(run.ReadFile("Data/shot.png").substr(0, 4), "\x89PNG");
}

TEST(EngineServices, TheDemoTakesItsScreenshotAndEnds) {
    EngineRun run;
    run.CopySampleData();
    // The demo's own recorded input plays its mission to the end.
    setenv("QAX_INPUT_PLAYBACK", (std::string(QAX_SOURCE_DIR) + "/data/demo_input.txt").c_str(), 1);
    // The variable is set before the engine starts, and the limit of 120 seconds leaves time for
    // the whole mission.
    EngineResult r = run.Run({"start.vscr", "screenshot"}, std::chrono::seconds(120));
    // This stands ahead of the assertions because a failed ASSERT returns at once and would leave
    // the variable set for later tests.
    unsetenv("QAX_INPUT_PLAYBACK");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    EXPECT_EQ(run.ReadFile("Data/screenshot.png").substr(0, 4), "\x89PNG") << run.ReadFile("console.txt");
}

} // namespace
