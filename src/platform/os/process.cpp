/*
 * Works out where the program lives and what it was started with. SetCommandLine fills two
 * file-wide variables that the getters read afterwards, so it has to run first. ExecutablePath
 * falls back on the kernel's own link when no path was recorded, and ExecutableFolder cuts its
 * answer from that result.
 */
#include "platform/os/process.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

namespace plat::os {

namespace {
std::vector<std::string> g_arguments;
std::string g_programPath;

// Tries the PATH entries in order, as a shell would. A leading, trailing or doubled colon yields
// an empty entry, so "/bin:" gives "/bin" and then the working folder.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return {};
    const std::string_view all(path);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view dir = all.substr(start, end - start);
        // An empty entry means the working folder.
        const std::filesystem::path candidate =
            (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::absolute(candidate).lexically_normal().string();
        start = end + 1;
    }
    return {};
}
} // namespace

void SetCommandLine(int argc, char** argv) {
    g_arguments.clear();
    for (int i = 1; i < argc; ++i)
        g_arguments.emplace_back(argv[i]);
    std::string program = argc > 0 && argv[0] ? argv[0] : "";
    // A name with a slash is relative to the working folder of this moment, so a later change of
    // folder does not disturb the stored path. "./game" started in /opt/x becomes /opt/x/game.
    if (program.find('/') != std::string::npos)
        g_programPath = std::filesystem::absolute(program).lexically_normal().string();
    else if (!program.empty())
        g_programPath = FindInPath(program);
}

const std::vector<std::string>& CommandLineArguments() {
    return g_arguments;
}

std::string ExecutablePath() {
    if (!g_programPath.empty())
        return g_programPath;
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ExecutableFolder() {
    std::string path = ExecutablePath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool IsHeadless() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as unset.
    return (!x || !*x) && (!w || !*w);
}

} // namespace plat::os
