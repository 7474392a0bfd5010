#pragma once
// A console of the test's own in place of the global one: it keeps every line it is given, and
// answers those logged since the last mark without their time stamps.
#include "core/console.h"

#include <memory>
#include <string>
#include <vector>

class ConsoleCapture {
public:
    ConsoleCapture() : m_console(std::make_unique<CConsole>(false)), m_previous(g_console) {
        g_console = m_console.get();
    }
    ~ConsoleCapture() { g_console = m_previous; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    void Mark() { m_mark = m_console->GetPendingFileLines().size(); }
    std::vector<std::string> Logged() const {
        std::vector<std::string> out;
        const auto& lines = m_console->GetPendingFileLines();
        for (std::size_t i = m_mark; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            const std::size_t end = l.find("] ");
            out.push_back(end == std::string::npos ? l : l.substr(end + 2));
            while (!out.back().empty() && (out.back().back() == '\n' || out.back().back() == '\r'))
                out.back().pop_back();
        }
        return out;
    }

private:
    std::unique_ptr<CConsole> m_console;
    CConsole* m_previous;
    std::size_t m_mark = 0;
};
