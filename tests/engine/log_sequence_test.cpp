/*
 * Runs the engine on small scripts and compares the order of chosen log lines with a fixed list,
 * once for a clean start and exit and once for a start-up that fails. A list of milestones cuts
 * the log down to the lines of interest, so other output may change freely while a missing,
 * repeated or misplaced milestone fails the test. The first test takes the log from the run's
 * result. The second takes it from the crash copy left by the failed pass and strips the time
 * stamps before comparing.
 */
#include "support/engine_run.h"

#include <gtest/gtest.h>
#include <sstream>

using qaxtest::EngineRun;

namespace {

TEST(EngineLog, StartUpAndShutdownFollowTheirFixedOrder) {
    EngineRun run;
    run.WriteData("errorMessages.dat", "INTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteStandardConfig();
    run.WriteData("start.vscr", "init()\n{\n  print(\"in init\");\n  exit(0);\n}\n");
    qaxtest::EngineResult r = run.Run();
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> milestones = {"Console started",
                                                 "Initializing filesys",
                                                 "Loading patches",
                                                 "Loading packs",
                                                 "Creating main window",
                                                 "Switching console to window output",
                                                 "Loading configuration from data\\qax-qv.ini",
                                                 "Initializing events",
                                                 "Initializing graphics",
                                                 "Switching console to graphic output",
                                                 "Initializing input",
                                                 "Initializing scripts",
                                                 "in init",
                                                 "Initialization done",
                                                 "scripts done",
                                                 "graphics done",
                                                 "input done",
                                                 "event done",
                                                 "Exiting OK",
                                                 "filesys done"};
    // The filter list names each line once, but the sequence holds one of them twice, so the
    // expected order is a separate copy. Index 15 is "graphics done", which puts the second switch
    // to window output between "scripts done" and "graphics done".
    std::vector<std::string> expected = milestones;
    // The console returns to window output at shutdown as well.
    expected.insert(expected.begin() + 15, "Switching console to window output");
    EXPECT_EQ(qaxtest::OnlyLines(r.log, milestones), expected) << run.ReadFile("console.txt");
    // Lines before the clock's zero point have no stamp; the first stamped one is the console window.
    const std::string raw = run.ReadFile("console.txt");
    // The newline directly before the text is what shows that no stamp precedes it; in the next
    // check the "] " is the end of a stamp.
    EXPECT_NE(raw.find("\nLoading packs\n"), std::string::npos);
    EXPECT_NE(raw.find("] Creating main window\n"), std::string::npos);
}

// A pass whose start-up stops half-way (here the input's settings lack a key) still shuts down
// every subsystem in order, those that never started included.
TEST(EngineLog, AStartUpThatStopsHalfWayStillShutsDownInOrder) {
    EngineRun run;
    std::string config;
    std::istringstream standard(EngineRun::StandardConfig());
    // getline drops the line ends, so each kept line gets its own back; the one starting with
    // "Sensitivity=" is left out.
    for (std::string line; std::getline(standard, line);)
        if (line.rfind("Sensitivity=", 0) != 0)
            config += line + "\n";
    run.WriteGame("init()\n{\n  print(\"in init\");\n}\n",
                  "ERROR_INI_DAMAGED=The settings are damaged.\nINTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteData("qax-qv.ini", config);
    qaxtest::EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    auto copies = run.CrashCopies();
    // Must stop the test here, since copies[0] is read next.
    ASSERT_EQ(copies.size(), 1u);
    const auto log = EngineRun::StripStamps(run.ReadFile(copies[0]));
    // "Initializing scripts" and "in init" are in the filter but not in the expected list, so if
    // either were logged the comparison would fail. That is how the test shows that the scripts
    // never started.
    const std::vector<std::string> milestones = {"Initializing graphics",
                                                 "Initializing input",
                                                 "The settings are damaged.",
                                                 "CFileConfig::findOrThrow::Sensitivity not found",
                                                 "Initializing scripts",
                                                 "in init",
                                                 "scripts done",
                                                 "graphics done",
                                                 "input done",
                                                 "event done",
                                                 "Exiting with error"};
    EXPECT_EQ(
        qaxtest::OnlyLines(log, milestones),
        (std::vector<std::string>{"Initializing graphics", "Initializing input", "The settings are damaged.",
                                  "CFileConfig::findOrThrow::Sensitivity not found", "scripts done",
                                  "graphics done", "input done", "event done", "Exiting with error"}))
        << run.ReadFile(copies[0]);
    EXPECT_EQ(r.stderrText.find("ERROR: "), std::string::npos) << r.stderrText;
}

} // namespace
