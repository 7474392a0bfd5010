/*
 * Collects log lines and passes them to a file, a short screen history and the current output,
 * which is a text box or a rendered overlay. Print is the centre: the formatting variants, the
 * mode switches and the key handler go through it, and it rebuilds the screen text that both
 * outputs show. Lines printed before OpenLog wait in memory and are written when the file opens.
 */
#include "core/console.h"

#include "core/clock_zero.h"
#include "core/graphic_console_target.h"
#include "platform/os/clock.h"
#include "platform/os/files_rename.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <cstdarg>
#include <vector>

namespace {
constexpr const char* kLogName = "console.txt";
CConsole s_console(false);

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // The first pass measures the text and uses up its argument list, hence the copy; 5 characters
    // need a buffer of 6 for the closing zero.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}
} // namespace

CConsole* g_console = &s_console;

CConsole::CConsole(bool openLog) {
    Print("Console started", true, true);
    if (openLog)
        OpenLog();
}

void CConsole::OpenLog() {
    if (m_logOpened)
        return;
    // Set even when the open fails, so that Print stops queueing lines that no file would take.
    m_logOpened = true;
    m_log = std::fopen(kLogName, "w");
    if (m_log) {
        for (const std::string& line : m_pendingFileLines) {
            std::fputs(line.c_str(), m_log);
            std::fputc('\n', m_log);
        }
        std::fflush(m_log);
    }
    m_pendingFileLines.clear();
}

CConsole::~CConsole() {
    if (m_log)
        std::fclose(m_log);
    m_log = nullptr;
}

// 3,725,004 ms gives "[01:02:05.004] ": 1 hour leaves 125,004 ms, 2 minutes leave 5,004 ms, and
// that is 5 seconds and 4 ms.
std::string CConsole::FormatStamp(std::uint32_t m) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "[%02lu:%02lu:%02lu.%03lu] ",
                  static_cast<unsigned long>(m / 3600000), static_cast<unsigned long>((m % 3600000) / 60000),
                  static_cast<unsigned long>((m % 60000) / 1000), static_cast<unsigned long>(m % 1000));
    return buffer;
}

std::string CConsole::CrashName(int year, int month, int day, int hour, int minute, int second) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "crash%02u%02u%02u_%02u%02u%02u.txt",
                  static_cast<unsigned>(year - 2000), static_cast<unsigned>(month),
                  static_cast<unsigned>(day), static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                  static_cast<unsigned>(second));
    return buffer;
}

void CConsole::Print(const std::string& text, bool refresh, bool newLine) {
    std::string stamp = g_clockFrequency > 0 ? FormatStamp(MillisecondsSinceStart()) : std::string();
    std::string line = stamp + text;
    // Without newLine the text replaces the last screen line and skips the file.
    if (!newLine && !m_lines.empty())
        m_lines.pop_back();
    std::size_t start = 0;
    // Splits at line breaks and drops empty pieces, so two breaks in a row add no blank line. The
    // stamp stands before the first piece alone.
    while (start <= line.size()) {
        std::size_t end = line.find('\n', start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start)
            m_lines.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    while (m_lines.size() > kScreenLines)
        m_lines.pop_front();
    if (newLine) {
        if (m_log) {
            std::fputs(line.c_str(), m_log);
            std::fputc('\n', m_log);
            // Flushed per line, so that the lines written so far survive if the process dies.
            std::fflush(m_log);
        } else if (!m_logOpened) {
            m_pendingFileLines.push_back(line);
        }
    }
    m_screenText.clear();
    for (const std::string& l : m_lines) {
        m_screenText += l;
        m_screenText += "\r\n";
    }
    // Hidden output still keeps its history and file, so the text is current when it is shown
    // again.
    if (!m_visible)
        return;
    if (m_outputMode == OUTPUT_WINDOW) {
        if (m_outputBox)
            m_outputBox->SetText(m_screenText);
        plat::window::DrainMessages();
    } else if (m_outputMode == OUTPUT_GRAPHIC && refresh && m_target) {
        m_target->RenderFrame();
        plat::window::DrainMessages();
    }
}

void CConsole::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    Print(text, true, true);
}

void CConsole::PrintfNoRefresh(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    Print(text, false, true);
}

void CConsole::SwitchToWindow(plat::window::Window* mainWindow, plat::window::Window* outputBox,
                              plat::window::Window* inputBox) {
    if (m_target) {
        // The overlay points into this object, so the link is cleared before the target is
        // forgotten.
        m_target->SetOverlayText(nullptr, nullptr, nullptr);
        if (m_target->IsWindowed()) {
            if (plat::window::Window* w = m_target->GetWindowHandle())
                w->SetPosition(400, 0);
        }
        m_target = nullptr;
    }
    m_mainWindow = mainWindow;
    m_outputBox = outputBox;
    m_inputBox = inputBox;
    m_outputMode = OUTPUT_WINDOW;
    Print("Switching console to window output", true, true);
}

void CConsole::SwitchToGraphic(CGraphicConsoleTarget* target) {
    m_target = target;
    m_outputMode = OUTPUT_GRAPHIC;
    if (m_outputBox)
        m_outputBox->SetText("");
    if (m_inputBox)
        m_inputBox->SetText("");
    if (m_mainWindow)
        m_mainWindow->Hide();
    if (target && target->IsWindowed())
        if (plat::window::Window* w = target->GetWindowHandle())
            w->SetPosition(0, 0);
    Print("Switching console to graphic output", true, true);
    // Passes addresses, not copies: later prints and visibility changes reach the overlay, and
    // this object must outlive the link.
    if (target)
        target->SetOverlayText(&m_visible, &m_screenText, &m_inputText);
}

std::string CConsole::KeepCrashCopy() {
    if (!m_log)
        return {};
    std::fclose(m_log);
    // m_logOpened stays true, so later lines are neither written nor queued, and OpenLog cannot
    // truncate the file if the rename fails.
    m_log = nullptr;
    plat::os::LocalTime t = plat::os::GetLocalTime();
    std::string name = CrashName(t.year, t.month, t.day, t.hour, t.minute, t.second);
    // The copy never replaces an existing file; when the rename fails, no name is reported.
    if (!plat::os::RenameNoReplace(kLogName, name))
        return {};
    return name;
}

bool CConsole::OnKeyDown(event::CEvent*) {
    return true;
}

bool CConsole::OnKeyUp(event::CEvent* event) {
    if (!event || !event->data)
        return true;
    int key = *static_cast<const int*>(event->data);
    if (key == 1) {
        if (m_quitOnEscape)
            plat::window::PostQuitMessage(0);
    } else if (key == 15) {
        // The flag flips before printing: the "silent" line is logged but not displayed, while the
        // "verbose" line can redraw the whole kept history.
        m_visible = !m_visible;
        if (!m_visible) {
            Print("Going to silent mode", true, true);
            if (m_outputBox)
                m_outputBox->SetText("");
            if (m_inputBox)
                m_inputBox->SetText("");
        } else {
            Print("Going to verbose mode", true, true);
        }
    }
    return true;
}

bool CConsole::OnCursorMove(event::CEvent* event) {
    if (event && event->data) {
        // The data is two ints, x then y.
        const int* xy = static_cast<const int*>(event->data);
        m_cursorX = xy[0];
        m_cursorY = xy[1];
    }
    return true;
}
