/*
 * Prints one formatted line and flushes it at once, so lines already traced survive a crash.
 */
#include "audio/debug_log.h"

#include "core/core.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace Audio {

void CDebugLog::Print(const char* format, ...) {
    // Longer messages are cut to 1023 characters.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Without a clock frequency no time can be worked out, so the stamp stays empty.
    std::string line =
        g_clockFrequency != 0 ? CConsole::FormatStamp(MillisecondsSinceStart()) : std::string();
    line += ' ';
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace Audio
