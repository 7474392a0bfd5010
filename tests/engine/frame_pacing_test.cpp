// A script that asks to wait for the vertical blank gets frames at the refresh rate, not as fast
// as the machine draws them: headless, where presents are kept a refresh period apart, and on an
// X display (Xvfb, when it is installed), where the swap interval or the same pacing does it.
#include "support/engine_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

// The standard configuration asks for 60 Hz; a frame counter over half a second may run a frame
// or so over.
constexpr double kMostFps = 66;

constexpr const char* kScript = "report(c)\n{\n  print(\"fps \" + GetFPS());\n  exit(0);\n}\n"
                                "init()\n{\n  waitForRefresh(true);\n"
                                "  createTimedCall(\"report\", 2000, true).start();\n}\n";

double ReportedFps(EngineRun& run) {
    run.WriteGame(kScript);
    EngineResult r = run.Run();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    auto lines = qaxtest::LinesStartingWith(r.log, "fps ");
    if (lines.empty()) {
        ADD_FAILURE() << "no fps line";
        return -1;
    }
    return std::atof(lines.back().c_str() + 4);
}

// An X server of its own on a free display, for as long as the object lives.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char text[16] = {};
        const ssize_t n = m_pid > 0 ? read(fds[0], text, sizeof text - 1) : -1;
        close(fds[0]);
        if (n > 0)
            m_display = ":" + std::to_string(std::atoi(text));
    }
    ~Xvfb() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

TEST(EngineFramePacing, HeadlessFramesComeAtTheRefreshRate) {
    EngineRun run;
    const double fps = ReportedFps(run);
    EXPECT_GT(fps, 0);
    EXPECT_LE(fps, kMostFps);
}

TEST(EngineFramePacing, OnAnXDisplayFramesComeAtTheRefreshRate) {
    Xvfb server;
    if (server.Display().empty())
        GTEST_SKIP() << "no Xvfb";
    EngineRun run;
    run.SetDisplay(server.Display());
    const double fps = ReportedFps(run);
    EXPECT_GT(fps, 0);
    EXPECT_LE(fps, kMostFps);
}

} // namespace
