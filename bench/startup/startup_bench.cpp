// Start-up against its floor: the engine on a Data folder whose start script opens a file on its
// first line, against bench_gl_floor, which makes an SDL2 window with an OpenGL 3.3 core context
// and then opens the same file. The file is a FIFO, so the moment a process opens it is the moment
// the bench's write end opens. Both run headless, five rounds taking turns; prints the best and
// the median of each and the ratio of the bests. Pin the bench (taskset -c N): the processes it
// starts run on the same CPU.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Seconds from the start of the program to its opening of the FIFO; negative when it ended or
// hung without opening it.
double TimeToOpen(const fs::path& folder, const std::vector<std::string>& command, const fs::path& fifo) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv;
        for (const std::string& a : command)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    double seconds = -1;
    // The write end opens only once a reader has it open.
    while (Clock::now() - start < std::chrono::seconds(30)) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            close(fd);
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (seconds < 0)
        kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return seconds;
}

double Best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / ("qax_startup_bench_" + std::to_string(getpid()));
    const fs::path data = folder / "Data";
    fs::create_directories(data);
    fs::create_directories(folder / "runtime");
    fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path source = fs::path(QAX_SOURCE_DIR) / "data";
    for (const char* name : {"qax-qv.ini", "font.vfn", "font.dds"})
        fs::copy_file(source / name, data / name);
    WriteText(data / "errorMessages.dat", "ERROR_MULTIPLE_INSTANCES=Already running.\r\n"
                                          "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\r\n");
    WriteText(data / "start.vscr", "object f;\r\ninit()\r\n{\r\n  f = openFile(\"ready\", false);\r\n"
                                   "  exit(0);\r\n}\r\n");
    const fs::path fifo = data / "ready";
    if (mkfifo(fifo.c_str(), 0600) != 0) {
        std::perror("mkfifo");
        return 1;
    }
    fs::create_symlink(QAX_BINARY, folder / "qax");

    std::vector<double> floor, engine;
    for (int round = 0; round < kRounds; ++round) {
        const double f = TimeToOpen(folder, {QAX_GL_FLOOR, fifo.string()}, fifo);
        const double e = TimeToOpen(folder, {"./qax"}, fifo);
        if (f < 0 || e < 0) {
            std::fprintf(stderr, "round %d: a process ended without opening the file\n", round);
            return 1;
        }
        floor.push_back(f);
        engine.push_back(e);
    }
    std::printf("start-up to the first script line (%d rounds, best / median)\n", kRounds);
    std::printf("  %-34s %8.1f / %8.1f ms\n", "SDL2 offscreen GL 3.3 context", Best(floor) * 1e3,
                Median(floor) * 1e3);
    std::printf("  %-34s %8.1f / %8.1f ms\n", "engine, empty start script", Best(engine) * 1e3,
                Median(engine) * 1e3);
    std::printf("  ratio %.2f\n", Best(engine) / Best(floor));
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
