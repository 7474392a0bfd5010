// The demo as the README's run command starts it without a display: its Data folder built from
// data/, its recorded input played back, its sound written to a wave file.
#include "platform/sound/wave_fixture.h"
#include "support/engine_run.h"
#include "support/screenshot.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using qaxtest::EngineRun;

namespace {

unsigned Brightness(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
}

// The mean brightness of a rectangle of the picture.
double MeanBrightness(const qaxtest::Screenshot& shot, unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
    double sum = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x)
            sum += Brightness(shot.Rgb(x, y));
    return sum / ((x1 - x0) * (y1 - y0));
}

TEST(EngineDemo, ThePlayerSelectsAUnitSendsItAcrossTheFieldAndQuits) {
    EngineRun run;
    const std::string command = "bash '" + std::string(QAX_SOURCE_DIR) + "/tools/build-data' '" +
                                std::string(QAX_TOOLS_DIR) + "/..' '" + run.DataFolder().string() +
                                "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    {
        std::ofstream conf(run.Folder() / "alsoft.conf");
        conf << "[general]\ndrivers = wave\n[wave]\nfile = " << (run.Folder() / "mix.wav").string() << "\n";
    }
    setenv("ALSOFT_CONF", (run.Folder() / "alsoft.conf").c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    setenv("QAX_INPUT_PLAYBACK", (std::string(QAX_SOURCE_DIR) + "/data/demo_input.txt").c_str(), 1);
    qaxtest::EngineResult r = run.Run({"start.vscr", "screenshot"}, std::chrono::seconds(120));
    unsetenv("QAX_INPUT_PLAYBACK");
    unsetenv("ALSOFT_CONF");
    ASSERT_FALSE(r.timedOut);
    const std::string log = run.ReadFile("console.txt");
    EXPECT_EQ(r.exitCode, 0) << qaxtest::CrashText(run);
    EXPECT_EQ(r.log.back(), "filesys done");
    for (const std::string& line : r.log)
        for (const char* error : {"Exiting with error", "Error", "WARNING", "Command not found"})
            EXPECT_EQ(line.find(error), std::string::npos) << line;

    // The beacon was selected and walked from its field to the one clicked, by the grid's path.
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Selected Beacon")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Beacon goes to 14, 12 in 8 steps")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Beacon arrived at 14, 12")) << log;
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Quit?"));
    EXPECT_TRUE(qaxtest::LogHas(r.log, "Goodbye"));

    // The picture: the top bar with the selected unit's name in light letters, the button bar,
    // and the field darker where no unit sees.
    const qaxtest::Screenshot shot(run.DataFolder() / "screenshot.png");
    ASSERT_EQ(shot.Width(), 1024u);
    int lit = 0;
    for (unsigned y = 10; y < 32; ++y)
        for (unsigned x = 16; x < 200; ++x)
            lit += Brightness(shot.Rgb(x, y)) > 600;
    EXPECT_GT(lit, 100) << "the label of the selected unit";
    EXPECT_LT(MeanBrightness(shot, 640, 16, 840, 30), 200) << "the top bar's dark back";
    EXPECT_LT(MeanBrightness(shot, 400, 745, 800, 760), 200) << "the button bar's dark back";
    EXPECT_GT(MeanBrightness(shot, 100, 450, 250, 550), 2 * MeanBrightness(shot, 780, 250, 830, 450))
        << "seen fields against fog";

    // The music plays from the start.
    const soundtest::Mix mix = soundtest::ReadMix(run.ReadFile("mix.wav"));
    ASSERT_GT(mix.Frames(), std::size_t{mix.rate} * 5);
    EXPECT_GT(soundtest::Db(mix.Level(std::size_t{mix.rate} * 2, std::size_t{mix.rate} * 5)), -40.0)
        << "the music, against full scale";
}

} // namespace
