#include "engine/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

// The demo as the README's run command starts it without a display.
TEST(EngineDemo, SampleDataRunsOffscreenAndEndsByItself) {
    EngineRun run;
    run.CopySampleData();
    qaxtest::EngineResult r = run.Run({"start.vscr", "screenshot"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText << run.ReadFile("console.txt");
    EXPECT_EQ(r.log.back(), "filesys done");
}

} // namespace
