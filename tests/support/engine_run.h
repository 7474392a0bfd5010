#pragma once
// Runs the real engine headless in a folder of its own: a Data folder made for the case, its own
// runtime folder (so parallel runs do not refuse each other as second instances), and a time
// limit. The results are the exit code, the log without time stamps and what the run wrote.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qaxtest {

struct EngineResult {
    int exitCode = -1;
    bool timedOut = false;
    std::vector<std::string> log; // console.txt lines, time stamps stripped
    std::string stderrText;
};

class EngineRun {
public:
    EngineRun();
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path DataFolder() const { return m_folder / "Data"; }

    // Writes a file under Data (text files get CRLF line ends unless raw is set).
    void WriteData(const std::string& relativePath, const std::string& content, bool raw = false);
    // Writes a text file (CRLF line ends) anywhere under the run's folder.
    void WriteText(const std::string& relativeToFolder, const std::string& content);
    // Copies the sample Data folder of the repository (data/) in.
    void CopySampleData();
    // A Data folder for a game of one start script: the message file (keys and texts as lines
    // of KEY=text), the standard configuration and the script.
    void WriteGame(const std::string& script, const std::string& messages = kDefaultMessages,
                   const std::string& scriptName = "start.vscr");
    static constexpr const char* kDefaultMessages = "ERROR_MULTIPLE_INSTANCES=Already running.\n"
                                                    "INTERNAL_ERROR_OCCURED_P1=Internal error, see {0}.\n";
    // Writes a complete configuration (the sample game's settings) under the given name, with
    // `extraLines` appended.
    void WriteStandardConfig(const std::string& name = "qax-qv.ini", const std::string& extraLines = "");
    // Copies the sample data's default font ("font.vfn" and its texture), which the renderer
    // needs to start; WriteStandardConfig does it too.
    void WriteStandardFont();
    // The sample game's settings as lines of key=value (LF line ends).
    static std::string StandardConfig();

    // Limits the size of every file the engine writes, as a disk with that much room would: a
    // write beyond it fails (the process is not stopped for it). 0 is no limit.
    void SetFileSizeLimit(std::uint64_t bytes) { m_fileSizeLimit = bytes; }
    // Runs the engine on an X display (":N") instead of headless.
    void SetDisplay(const std::string& display) { m_display = display; }

    // Starts the engine with the arguments and waits for it to end (killed after the limit).
    EngineResult Run(const std::vector<std::string>& arguments = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Starts the engine without waiting; Wait() collects it.
    void Start(const std::vector<std::string>& arguments = {});
    EngineResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Makes this run's processes share the other run's runtime folder, where the instance lock
    // lives: a copy of the engine started from another folder on the same desktop.
    void ShareRuntimeWith(const EngineRun& other);

    // Runs a second process in the same folder while the first (Start) may still be running.
    EngineResult RunSecond(const std::vector<std::string>& arguments = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(60));

    // Waits until the log holds a line equal to `line`; false after the limit.
    bool WaitForLogLine(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(60));

    std::string ReadFile(const std::string& relativeToFolder) const;
    std::vector<std::string> CrashCopies() const;

    static std::vector<std::string> StripStamps(const std::string& text);

private:
    int Spawn(const std::vector<std::string>& arguments, const std::string& stderrName);
    EngineResult Collect(int pid, const std::string& stderrName, std::chrono::milliseconds limit);

    std::filesystem::path m_folder;
    std::filesystem::path m_runtime;
    int m_pid = -1;
    std::uint64_t m_fileSizeLimit = 0;
    std::string m_display;
};

// Runs the game with the lines of an input playback file (QAX_INPUT_PLAYBACK) fed to its devices.
EngineResult RunWithInput(EngineRun& run, const std::string& input);

// Whether the log holds a line equal to `line`.
bool LogHas(const std::vector<std::string>& log, const std::string& line);

// The lines of a run's log, from the first line equal to `from` (inclusive), for comparisons of
// sequences that do not depend on the banner.
std::vector<std::string> LinesFrom(const std::vector<std::string>& log, const std::string& from);

// The lines of the log that start with the text, in log order.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& log, const std::string& text);

// The lines of the log that equal one of `wanted`, in log order.
std::vector<std::string> OnlyLines(const std::vector<std::string>& log,
                                   const std::vector<std::string>& wanted);

// The lines a script printed after its line "start" and before its line "end".
std::vector<std::string> Printed(const std::vector<std::string>& log);

// What a run that failed left in its log and in its crash copies.
std::string CrashText(const EngineRun& run);

} // namespace qaxtest
