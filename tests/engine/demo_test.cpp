#include "support/engine_run.h"

#include <cstdlib>
#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

// The demo as the README's run command starts it without a display.
TEST(EngineDemo, SampleDataRunsOffscreenAndEndsByItself) {
    EngineRun run;
    // The demo's Data folder as the README's run command builds it: a pack and loose settings.
    const std::string command = "bash '" + std::string(QAX_SOURCE_DIR) + "/tools/build-data' '" +
                                std::string(QAX_TOOLS_DIR) + "/..' '" + run.DataFolder().string() +
                                "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    qaxtest::EngineResult r = run.Run({"start.vscr", "screenshot"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText << run.ReadFile("console.txt");
    EXPECT_EQ(r.log.back(), "filesys done");
}

} // namespace
