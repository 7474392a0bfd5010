/*
 * Checks the console by constructing it in a temporary working folder and then looking at its
 * screen lines, the console.txt it writes and the messages it leaves in the window queue. The
 * fixture also saves and zeroes the global clock frequency, so lines carry no time stamp until a
 * test takes the clock's zero point. Key and cursor input is simulated by calling the handlers
 * directly with hand-built events. Working folder, clock frequency and message queue are
 * process-wide, so they are put back after a test.
 */
#include "core/clock_zero.h"
#include "core/console.h"
#include "platform/window/message_queue.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test runs in a folder of its own, since the console writes into the working folder.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = fs::current_path();
        m_dir = fs::temp_directory_path() / ("qax_console_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name holds the process id and the test's name, so parallel runs stay apart. Anything
        // left under the same name goes first, or an old console.txt or crash file could satisfy a
        // check.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        fs::current_path(m_dir);
        m_savedFrequency = g_clockFrequency;
        g_clockFrequency = 0;
    }
    void TearDown() override {
        g_clockFrequency = m_savedFrequency;
        // The working folder must move back before the removal, so that the folder being deleted
        // is no longer the current one.
        fs::current_path(m_old);
        fs::remove_all(m_dir);
        // The queue outlives a test: a quit message still waiting would be found by the next test
        // that peeks.
        plat::window::ResetQueue();
    }
    static std::string ReadFile(const fs::path& p) {
        // Binary mode keeps line ends as written, so they compare byte for byte. A file that
        // cannot be opened gives an empty string, not an error.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path m_old, m_dir;
    std::int64_t m_savedFrequency = 0;
};

TEST_F(ConsoleTest, StampFormatAndCrashName) {
    // The argument is in milliseconds: 3723004 = 1 * 3600000 + 2 * 60000 + 3 * 1000 + 4, which
    // gives 01:02:03.004.
    EXPECT_EQ(CConsole::FormatStamp(3723004), "[01:02:03.004] ");
    EXPECT_EQ(CConsole::FormatStamp(0), "[00:00:00.000] ");
    EXPECT_EQ(CConsole::CrashName(2009, 3, 5, 14, 7, 9), "crash090305_140709.txt");
}

TEST_F(ConsoleTest, LinesBeforeTheZeroPointHaveNoStampAndFileGetsEachLine) {
    {
        // The inner scope destroys the console before the file is read below.
        CConsole c;
        c.Print("one", true, true);
        c.Print("two\nthree\n", true, true); // one file line, two screen lines
        c.Print("status", true, false);      // replaces the last screen line only
        // "status" takes the place of "three". The line end that closes the second text adds no
        // empty screen line, but in the file it stands before the console's own line end, hence
        // the two at the end there.
        EXPECT_EQ(c.GetLines(), (std::deque<std::string>{"Console started", "one", "two", "status"}));
    }
    EXPECT_EQ(ReadFile("console.txt"), "Console started\none\ntwo\nthree\n\n");
}

TEST_F(ConsoleTest, StampedLinesAfterTheZeroPoint) {
    // Taken before the console is made, so its lines are stamped.
    TakeClockZeroPoint();
    CConsole c;
    c.Print("x", true, true);
    const std::string& last = c.GetLines().back();
    // The stamp "[hh:mm:ss.mmm] " takes 15 characters and "x" one. Minutes and the rest depend on
    // the running time, so just the hour is compared.
    ASSERT_EQ(last.size(), 16u);
    EXPECT_EQ(last.substr(0, 4), "[00:");
    EXPECT_EQ(last.substr(15), "x");
}

TEST_F(ConsoleTest, KeepsTheLastTwentyLines) {
    CConsole c;
    for (int i = 0; i < 25; ++i)
        c.Print("line " + std::to_string(i), true, true);
    ASSERT_EQ(c.GetLines().size(), 20u);
    EXPECT_EQ(c.GetLines().front(), "line 5");
    EXPECT_EQ(c.GetLines().back(), "line 24");
    EXPECT_EQ(c.GetScreenText().substr(0, 8), "line 5\r\n");
}

TEST_F(ConsoleTest, TabTogglesSilentModeAndEscapeNeedsPermission) {
    CConsole c;
    // The events carry a pointer to these key codes and their size of 4 bytes, so the variables
    // must live as long as the events are used.
    int tab = 15, esc = 1;
    event::CEvent tabEvent(nullptr, nullptr, 2, &tab, 4, true);
    event::CEvent escEvent(nullptr, nullptr, 2, &esc, 4, true);
    EXPECT_TRUE(c.OnKeyUp(&tabEvent));
    EXPECT_FALSE(c.IsVisible());
    EXPECT_TRUE(c.OnKeyUp(&tabEvent));
    EXPECT_TRUE(c.IsVisible());
    // Read while the console is still open, so this also requires that printed lines reach the
    // file without waiting for the destructor.
    std::string log = ReadFile("console.txt");
    EXPECT_NE(log.find("Going to silent mode\nGoing to verbose mode\n"), std::string::npos);

    plat::window::Message m;
    c.OnKeyUp(&escEvent);
    // Without the permission Escape posts nothing, so the queue must still be empty here.
    EXPECT_FALSE(plat::window::PeekMessage(m));
    c.SetQuitOnEscape(true);
    c.OnKeyUp(&escEvent);
    ASSERT_TRUE(plat::window::PeekMessage(m));
    EXPECT_EQ(m.message, plat::window::WM_QUIT);
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(ConsoleTest, PrintingDoesNotSwallowTheQuitMessage) {
    CConsole c;
    // Without this the test may not reach the message handling that Print does in window mode.
    c.SwitchToWindow(nullptr, nullptr, nullptr);
    plat::window::PostQuitMessage(7);
    c.Print("while quitting", true, true); // drains the queue
    plat::window::Message m;
    ASSERT_TRUE(plat::window::PeekMessage(m));
    EXPECT_EQ(m.message, plat::window::WM_QUIT);
    // The exit code has to survive the draining as well, not just the fact that a quit was asked
    // for.
    EXPECT_EQ(static_cast<int>(m.wParam), 7);
}

TEST_F(ConsoleTest, CursorMoveIsKept) {
    CConsole c;
    int xy[2] = {12, 34};
    // The data are two 4-byte integers, x before y, hence the size of 8.
    event::CEvent e(nullptr, nullptr, 5, xy, 8, true);
    EXPECT_TRUE(c.OnCursorMove(&e));
    EXPECT_EQ(c.GetCursorX(), 12);
    EXPECT_EQ(c.GetCursorY(), 34);
}

TEST_F(ConsoleTest, CrashCopyRenamesTheLogAndNeverReplacesAFile) {
    {
        CConsole c;
        c.Print("before crash", true, true);
        std::string name = c.KeepCrashCopy();
        ASSERT_FALSE(name.empty());
        // The log is moved, not copied: its old name is gone and the text is found under the new
        // one.
        EXPECT_FALSE(fs::exists("console.txt"));
        EXPECT_NE(ReadFile(name).find("before crash"), std::string::npos);
        c.Print("after", true, true); // screen only
        EXPECT_EQ(c.GetLines().back(), "after");
        EXPECT_EQ(c.KeepCrashCopy(), ""); // the log is no longer open
    }
    {
        // A crash copy of the same second exists already: nothing is replaced, no name given.
        CConsole c;
        std::string first;
        // Looks for the crash file of the first block by its prefix; rfind with position 0 matches
        // at the start of the name only.
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().rfind("crash", 0) == 0)
                first = entry.path().filename().string();
        ASSERT_FALSE(first.empty());
        std::string name = c.KeepCrashCopy();
        // Crash names are exact to the second, so the outcome depends on timing. Within the same
        // second the name is taken: the new log stays where it is and the first copy keeps its
        // text. In a later second the copy gets a name of its own and this branch is skipped.
        if (name.empty()) {
            EXPECT_TRUE(fs::exists("console.txt"));
            EXPECT_NE(ReadFile(first).find("before crash"), std::string::npos);
        }
    }
}

} // namespace
