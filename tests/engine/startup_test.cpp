#include "engine/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

// A Data folder whose start script keeps the engine running until it is stopped.
void WriteIdleGame(EngineRun& run) {
    run.WriteData("errorMessages.dat", "ERROR_MULTIPLE_INSTANCES=Already running.\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", "init()\n{\n}\n");
}

TEST(EngineStartup, ASecondInstanceIsRefusedAndLeavesTheFirstOnesLogAlone) {
    EngineRun run;
    WriteIdleGame(run);
    run.Start();
    ASSERT_TRUE(run.WaitForLogLine("Initialization done"));
    const std::string before = run.ReadFile("console.txt");

    qaxtest::EngineResult second = run.RunSecond();
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.stderrText.find("[Error] Already running."), std::string::npos) << second.stderrText;
    EXPECT_EQ(run.ReadFile("console.txt"), before);

    qaxtest::EngineResult first = run.Wait(std::chrono::milliseconds(1)); // killed
    EXPECT_TRUE(first.timedOut);
}

TEST(EngineStartup, BannerComesFirstWithoutAStamp) {
    EngineRun run;
    WriteIdleGame(run);
    run.Start();
    ASSERT_TRUE(run.WaitForLogLine("Initialization done"));
    const std::string raw = run.ReadFile("console.txt");
    run.Wait(std::chrono::milliseconds(1));
    auto lines = EngineRun::StripStamps(raw);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Console started");
    // "Mmm dd yyyy, hh:mm:ss" after the version.
    const std::string prefix = "Qax:Quorvanthi game engine v 1.05 - ";
    ASSERT_EQ(lines[1].substr(0, prefix.size()), prefix);
    const std::string stamp = lines[1].substr(prefix.size());
    ASSERT_EQ(stamp.size(), 21u) << stamp;
    EXPECT_EQ(stamp[11], ',');
    EXPECT_EQ(stamp[15], ':');
    EXPECT_EQ(raw.substr(0, 16), "Console started\n"); // no stamp, LF line ends
}

} // namespace
