#pragma once
// What the console logged, as tests of the in-process subsystems look at it.
#include "core/console.h"

#include <string>

namespace qaxtest {

// How many of the console's kept lines hold the text.
inline int CountLogged(const std::string& text) {
    int n = 0;
    for (const std::string& line : g_console->GetLines())
        n += line.find(text) != std::string::npos;
    return n;
}

inline bool Logged(const std::string& text) {
    return CountLogged(text) > 0;
}

// Whether the console's last line holds the text.
inline bool LoggedLast(const std::string& text) {
    const auto& lines = g_console->GetLines();
    return !lines.empty() && lines.back().find(text) != std::string::npos;
}

} // namespace qaxtest
