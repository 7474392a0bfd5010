/*
 * Runs the engine on data folders filled in different ways and checks which copy of a file it
 * uses, and what it does when a pack or a configuration file is bad or absent. Each test owns an
 * EngineRun, writes its files first, then calls Run and judges the exit code, the log, the
 * standard error text or a file left behind. The start scripts print a distinct text and exit, so
 * the log shows which copy ran.
 */
#include "support/engine_run.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

// The text is pasted into the script unescaped, so it must hold no double quote or backslash.
std::string PrintingScript(const std::string& text) {
    return "init()\n{\n  print(\"" + text + "\");\n  exit(0);\n}\n";
}

// Builds a pack from a folder of the run with the pack tool.
void MakePack(EngineRun& run, const std::string& folder, const std::string& pack) {
    std::string command = std::string(QAX_TOOLS_DIR) + "/qaxpack '" + (run.Folder() / folder).string() +
                          "' '" + (run.DataFolder() / pack).string() + "' > /dev/null";
    // ASSERT_EQ returns from this helper only, which therefore has to be void; the calling test
    // goes on with the failure recorded.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void WriteBasics(EngineRun& run) {
    run.WriteData("errorMessages.dat",
                  "ERROR_SAFE_FAILED=No safe settings.\nINTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteStandardConfig();
}

TEST(EngineDataFolder, PatchesWinOverPacksAndPacksOverLooseFiles) {
    EngineRun run;
    WriteBasics(run);
    run.WriteData("start.vscr", PrintingScript("from disk"));
    run.WriteText("system/start.vscr", PrintingScript("from system pack"));
    run.WriteText("patch/start.vscr", PrintingScript("from patch"));
    MakePack(run, "system", "system.vbg");
    EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "from system pack")) << run.ReadFile("console.txt");

    // Added after the first run, so that run compared only pack and loose file, while this one has
    // all three copies to choose from.
    MakePack(run, "patch", "patch2.vbg");
    r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "from patch")) << run.ReadFile("console.txt");
}

TEST(EngineDataFolder, ABadPackIsLoggedAndSkipped) {
    EngineRun run;
    WriteBasics(run);
    run.WriteData("start.vscr", PrintingScript("still running"));
    run.WriteData("sound.vbg", "this is not a pack", true);
    EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "still running"));
    auto afterPacks = qaxtest::LinesFrom(r.log, "Loading packs");
    EXPECT_TRUE(qaxtest::LogHas(afterPacks, "CBigFile::CBigFile::Invalid header or version."))
        << run.ReadFile("console.txt");
}

TEST(EngineDataFolder, SafeModeReadsTheSafeFileAndWritesItBackAsTheMainOne) {
    struct Case {
        std::vector<std::string> args;
        bool mainFileThere;
    };
    for (const Case& c : {Case{{"/safe"}, true}, Case{{}, false}}) {
        EngineRun run;
        WriteBasics(run);
        if (!c.mainFileThere)
            fs::remove(run.DataFolder() / "qax-qv.ini");
        // SafeOnly stands only in the safe file, so finding it in the written file shows which one
        // was read.
        run.WriteStandardConfig("qax-safe.ini", "// comment\nSafeOnly=Yes\n");
        run.WriteData("start.vscr", PrintingScript("safe"));
        EngineResult r = run.Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        // Only the /safe case demands this line; with the main file missing the check passes
        // whatever the log says.
        EXPECT_TRUE(qaxtest::LogHas(r.log, "Loading configuration from data\\qax-safe.ini") ||
                    !c.mainFileThere);
        // Written back sorted, with lower-cased keys, without the comment.
        std::map<std::string, std::string> sorted;
        std::istringstream in(EngineRun::StandardConfig() + "SafeOnly=Yes\n");
        for (std::string line; std::getline(in, line);) {
            std::string key = line.substr(0, line.find('='));
            for (char& ch : key)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // Keys are lower-cased before the map sorts them: SafeOnly=Yes is expected back as
            // safeonly=Yes with a CR LF ending.
            sorted[key] = line.substr(line.find('=') + 1);
        }
        std::string expected;
        for (const auto& [key, value] : sorted)
            expected += key + "=" + value + "\r\n";
        EXPECT_EQ(run.ReadFile("Data/qax-qv.ini"), expected);
    }
}

TEST(EngineDataFolder, NoConfigurationAtAllEndsWithAnError) {
    EngineRun run;
    // WriteBasics would also write the configuration this test must lack, so only the messages are
    // written.
    run.WriteData("errorMessages.dat",
                  "ERROR_SAFE_FAILED=No safe settings.\nINTERNAL_ERROR_OCCURED_P1=Error {0}\n");
    run.WriteData("start.vscr", PrintingScript("unreachable"));
    EngineResult r = run.Run();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("No safe settings."), std::string::npos) << r.stderrText;
}

} // namespace
