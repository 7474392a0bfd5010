#include "support/engine_run.h"

#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

// A start script that keeps the engine running until it is stopped.
constexpr const char* kIdleGame = "init()\n{\n}\n";

TEST(EngineStartup, ASecondInstanceIsRefusedAndLeavesTheFirstOnesLogAlone) {
    EngineRun run;
    run.WriteGame(kIdleGame);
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

// A copy started from another folder while the first runs keeps its own log, which tells why it
// ended; the running copy's log is not touched.
TEST(EngineStartup, ASecondInstanceFromAnotherFolderWritesItsOwnLog) {
    EngineRun first;
    first.WriteGame(kIdleGame);
    first.Start();
    ASSERT_TRUE(first.WaitForLogLine("Initialization done"));
    const std::string before = first.ReadFile("console.txt");

    EngineRun elsewhere;
    elsewhere.ShareRuntimeWith(first);
    elsewhere.WriteGame(kIdleGame);
    qaxtest::EngineResult second = elsewhere.Run();
    EXPECT_EQ(second.exitCode, 1) << second.stderrText;
    ASSERT_FALSE(second.log.empty());
    EXPECT_EQ(second.log.front(), "Console started");
    EXPECT_EQ(second.log.back(), "ERROR_MULTIPLE_INSTANCES");
    EXPECT_FALSE(qaxtest::LogHas(second.log, "Creating main window"));
    EXPECT_EQ(first.ReadFile("console.txt"), before);

    first.Wait(std::chrono::milliseconds(1)); // killed
}

TEST(EngineStartup, BannerComesFirstWithoutAStamp) {
    EngineRun run;
    run.WriteGame(kIdleGame);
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
