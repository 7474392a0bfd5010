#pragma once
// The game command set with the game objects started, over a Data folder of the test's own.
// "out"(value) collects texts in Lines().
#include "core/data_folder.h"
#include "objects/objects.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace test {

class ObjectScripts {
public:
    ObjectScripts() { game::StartObjects(); }
    ~ObjectScripts() { game::StopObjects(); }
    ObjectScripts(const ObjectScripts&) = delete;
    ObjectScripts& operator=(const ObjectScripts&) = delete;

    std::string Eval(const std::string& expression) {
        try {
            return scripts.Eval(expression);
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
    // Runs a script's init; the collected lines, then "error: ..." when it failed.
    std::vector<std::string> Run(const std::string& text) {
        std::string error = scripts.runner.RunError(text);
        std::vector<std::string> lines = scripts.Lines();
        if (error != "<no error>")
            lines.push_back("error: " + error.substr(0, error.find('|')));
        scripts.Lines().clear();
        return lines;
    }

    DataFolder data;
    GameScripts scripts;
};

using Lines = std::vector<std::string>;

// While it stands, writes past a small file size fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit small = m_saved;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

} // namespace test
