#pragma once
// The one log of the program: every line goes to "console.txt" at once, stamped with the time
// since start-up, and the last 20 lines are kept for the screen.
#include "core/event.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

class CGraphicConsoleTarget;
namespace plat::window {
class Window;
}

class CConsole : public event::CEventHandler {
public:
    static constexpr std::size_t kScreenLines = 20;

    // With openLog false the file lines are kept in memory until OpenLog: the process's own
    // console waits until it knows it is the only instance, so a refused second start never
    // touches the log of the running one.
    explicit CConsole(bool openLog = true);
    virtual ~CConsole();

    // Opens "console.txt" (dropping what it held) and writes the lines kept so far.
    void OpenLog();
    // The file lines kept while the log was not open yet.
    const std::vector<std::string>& GetPendingFileLines() const { return m_pendingFileLines; }

    void Print(const std::string& text, bool refresh, bool newLine);
    void PrintNoRefresh(const std::string& text, bool newLine) { Print(text, false, newLine); }
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintfNoRefresh(const char* format, ...) __attribute__((format(printf, 2, 3)));

    void SwitchToWindow(plat::window::Window* mainWindow, plat::window::Window* outputBox,
                        plat::window::Window* inputBox);
    void SwitchToGraphic(CGraphicConsoleTarget* target);
    // Forgets the console window and its boxes without logging (they are about to go away).
    void DetachWindows() { m_mainWindow = m_outputBox = m_inputBox = nullptr; }

    // Closes the log and renames it to its crash name; answers the new name, or the empty text
    // when the log was not open or the rename failed.
    std::string KeepCrashCopy();

    bool OnKeyDown(event::CEvent* event) override;
    bool OnKeyUp(event::CEvent* event) override;
    bool OnCursorMove(event::CEvent* event) override;

    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool GetQuitOnEscape() const { return m_quitOnEscape; }
    void SetQuitOnEscape(bool quit) { m_quitOnEscape = quit; }
    int GetCursorX() const { return m_cursorX; }
    int GetCursorY() const { return m_cursorY; }
    const std::deque<std::string>& GetLines() const { return m_lines; }
    const std::string& GetScreenText() const { return m_screenText; }

    enum OutputMode { OUTPUT_WINDOW = 0, OUTPUT_GRAPHIC = 1, OUTPUT_NONE = 2 };
    OutputMode GetOutputMode() const { return m_outputMode; }

    // The time stamp for a number of milliseconds since start-up, "[hh:mm:ss.mmm] ".
    static std::string FormatStamp(std::uint32_t milliseconds);
    // The crash-copy name for a local time.
    static std::string CrashName(int year, int month, int day, int hour, int minute, int second);

private:
    int m_cursorX = 0, m_cursorY = 0;
    std::FILE* m_log = nullptr;
    bool m_logOpened = false;
    std::vector<std::string> m_pendingFileLines;
    std::deque<std::string> m_lines;
    std::string m_screenText;
    std::string m_inputText;
    plat::window::Window* m_mainWindow = nullptr;
    plat::window::Window* m_outputBox = nullptr;
    plat::window::Window* m_inputBox = nullptr;
    CGraphicConsoleTarget* m_target = nullptr;
    OutputMode m_outputMode = OUTPUT_NONE;
    bool m_visible = true;
    bool m_quitOnEscape = false;
};

// The console, built before the entry point runs.
extern CConsole* g_console;
