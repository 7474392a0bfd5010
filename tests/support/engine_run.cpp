/*
 * Runs the engine binary as a child process in a temporary folder of its own and hands back its
 * exit code, log lines and error output. A test first writes the data files, then calls Run, or
 * Start and Wait with WaitForLogLine between them. Spawn forks the child and Collect polls until
 * it ends, then reads console.txt. m_pid holds the child from Start until Wait, so that the
 * destructor can kill one that is still running. The free functions at the end pick lines out of a
 * collected log.
 */
#include "support/engine_run.h"

#include "support/text_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qaxtest {

EngineRun::EngineRun() {
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
    // zero, and the real folder name is read back from that buffer.
    std::string pattern = (fs::temp_directory_path() / "qax_engine_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    m_folder = buffer.data();
    // Spawn passes this folder as XDG_RUNTIME_DIR, which keeps separate runs apart unless
    // ShareRuntimeWith joins them.
    m_runtime = m_folder / "run";
    fs::create_directories(DataFolder());
    fs::create_directories(m_runtime);
    // Started through a link beside its own Data folder, as a user would start a copy.
    fs::create_symlink(QAX_BINARY, m_folder / "qax");
}

EngineRun::~EngineRun() {
    if (m_pid > 0) {
        // The child is killed and reaped before its folder goes, so it can't write there during
        // the removal and leaves no zombie.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    // The overload with an error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    if (!std::getenv("QAX_KEEP_TEST_FOLDERS"))
        fs::remove_all(m_folder, ec);
}

void EngineRun::WriteData(const std::string& relativePath, const std::string& content, bool raw) {
    WriteFile(DataFolder() / relativePath, raw ? content : ToCrlf(content));
}

void EngineRun::WriteText(const std::string& relative, const std::string& content) {
    WriteTextFile(m_folder / relative, content);
}

void EngineRun::WriteGame(const std::string& script, const std::string& messages,
                          const std::string& scriptName) {
    WriteData("errorMessages.dat", messages);
    WriteStandardConfig();
    WriteData(scriptName, script);
}

// Call this before starting a process, since Spawn reads the path at that moment. The folder still
// belongs to the other run and goes with it, so that run has to live longer.
void EngineRun::ShareRuntimeWith(const EngineRun& other) {
    m_runtime = other.m_runtime;
}

// Carriage returns are dropped so that the text has plain line ends when extraLines are joined to
// it.
std::string EngineRun::StandardConfig() {
    std::string text;
    for (char c : qaxtest::ReadFile(fs::path(QAX_SOURCE_DIR) / "data" / "qax-qv.ini"))
        if (c != '\r')
            text += c;
    return text;
}

void EngineRun::WriteStandardConfig(const std::string& name, const std::string& extraLines) {
    WriteData(name, StandardConfig() + extraLines);
    WriteStandardFont();
}

void EngineRun::WriteStandardFont() {
    fs::create_directories(DataFolder());
    // Overwriting lets the font be written again into the same folder, where copy_file would
    // otherwise throw.
    for (const char* name : {"font.vfn", "font.dds"})
        fs::copy_file(fs::path(QAX_SOURCE_DIR) / "data" / name, DataFolder() / name,
                      fs::copy_options::overwrite_existing);
}

void EngineRun::CopySampleData() {
    fs::copy(fs::path(QAX_SOURCE_DIR) / "data", DataFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Only the parent returns from here. The child either becomes the engine or leaves through _exit,
// which skips the exit handlers and buffered output it inherited from the test process.
int EngineRun::Spawn(const std::vector<std::string>& arguments, const std::string& stderrName) {
    fs::path errPath = m_folder / stderrName;
    int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int pid = fork();
    if (pid == 0) {
        // From here on ./qax is the link in the run's folder, and the engine's relative paths
        // start there too.
        if (chdir(m_folder.c_str()) != 0)
            _exit(127);
        dup2(errFd, 2);
        // An empty m_display takes DISPLAY away, so the child can't open a window on the desktop
        // of whoever runs the tests. The Wayland variable goes in either case.
        if (m_display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", m_display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (m_fileSizeLimit > 0) {
            // By default a write past the size limit kills the process. With the signal ignored,
            // which lasts through execv, the write fails with an error the engine can handle.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {m_fileSizeLimit, m_fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<std::string> args{"./qax"};
        args.insert(args.end(), arguments.begin(), arguments.end());
        // argv points into the strings of args, so args must not change once these pointers are
        // taken.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("./qax", argv.data());
        // Reached only when execv fails; 127 is also what a shell reports for a command it can't
        // find.
        _exit(127);
    }
    close(errFd);
    return pid;
}

EngineResult EngineRun::Collect(int pid, const std::string& stderrName, std::chrono::milliseconds limit) {
    EngineResult result;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        // A child past the deadline is killed and then reaped with a blocking wait. exitCode is
        // not set in that case, so check timedOut first.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!result.timedOut)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The files are read only after the child has ended, so its last lines are in them.
    result.log = StripStamps(ReadFile("console.txt"));
    result.stderrText = ReadFile(stderrName);
    return result;
}

void EngineRun::Start(const std::vector<std::string>& arguments) {
    // m_pid holds one child, so Wait has to come before another Start, or the first process is
    // lost to the destructor.
    m_pid = Spawn(arguments, "stderr.txt");
}

EngineResult EngineRun::Wait(std::chrono::milliseconds limit) {
    EngineResult r = Collect(m_pid, "stderr.txt", limit);
    // A reaped process id may be given to another process, so it is forgotten here and the
    // destructor won't signal it.
    m_pid = -1;
    return r;
}

EngineResult EngineRun::RunSecond(const std::vector<std::string>& arguments,
                                  std::chrono::milliseconds limit) {
    // The second process has its own error file, so it does not truncate the first one's, and
    // m_pid still names the first. The log is read from the same console.txt.
    return Collect(Spawn(arguments, "stderr2.txt"), "stderr2.txt", limit);
}

bool EngineRun::WaitForLogLine(const std::string& line, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is read afresh each round and compared by whole lines without stamps, so a line
        // still being written matches in a later round. A child that has ended is not noticed; the
        // wait then lasts to the limit.
        for (const std::string& l : StripStamps(ReadFile("console.txt")))
            if (l == line)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

EngineResult EngineRun::Run(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    Start(arguments);
    return Wait(limit);
}

std::string EngineRun::ReadFile(const std::string& relative) const {
    return qaxtest::ReadFile(m_folder / relative);
}

std::vector<std::string> EngineRun::CrashCopies() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_folder)) {
        std::string n = e.path().filename().string();
        if (n.rfind("crash", 0) == 0)
            names.push_back(n);
    }
    return names;
}

std::vector<std::string> EngineRun::StripStamps(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "[hh:mm:ss.mmm] " is 15 characters.
        if (line.size() >= 15 && line[0] == '[' && line[3] == ':' && line[6] == ':' && line[9] == '.' &&
            line[13] == ']' && line[14] == ' ')
            line = line.substr(15);
        lines.push_back(line);
    }
    return lines;
}

bool LogHas(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& l : log)
        if (l == line)
            return true;
    return false;
}

// The result begins with the matching line itself and is empty when there is none.
std::vector<std::string> LinesFrom(const std::vector<std::string>& log, const std::string& from) {
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i] == from)
            return std::vector<std::string>(log.begin() + static_cast<long>(i), log.end());
    return {};
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& log, const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& l : log)
        if (l.rfind(text, 0) == 0)
            lines.push_back(l);
    return lines;
}

// Lines keep the order and repeats of the log, not the order of wanted.
std::vector<std::string> OnlyLines(const std::vector<std::string>& log,
                                   const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        for (const std::string& w : wanted)
            if (l == w)
                out.push_back(l);
    return out;
}

EngineResult RunWithInput(EngineRun& run, const std::string& input) {
    run.WriteText("input.txt", input);
    const std::string path = (run.Folder() / "input.txt").string();
    // Spawn's child inherits the test's environment, so the variable has to be set before Run and
    // removed afterwards, or later runs would play the same input.
    setenv("QAX_INPUT_PLAYBACK", path.c_str(), 1);
    EngineResult r = run.Run();
    unsetenv("QAX_INPUT_PLAYBACK");
    return r;
}

// Testing for "end" first and "start" last keeps both markers out of the result. Without an "end"
// the lines run to the end of the log.
std::vector<std::string> Printed(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& l : log) {
        if (l == "end")
            break;
        if (in)
            lines.push_back(l);
        if (l == "start")
            in = true;
    }
    return lines;
}

// The text is raw, with its time stamps, and the crash files follow in directory order, which is
// not sorted.
std::string CrashText(const EngineRun& run) {
    std::string text = run.ReadFile("console.txt");
    for (const std::string& name : run.CrashCopies())
        text += run.ReadFile(name);
    return text;
}

} // namespace qaxtest
