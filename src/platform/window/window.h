#pragma once
// Windows. A native window is an SDL window (it can carry an OpenGL context); a plain window
// exists only in memory, as the hidden console window and its text boxes do: they are never
// shown, but keep their texts and geometry and receive their messages like any other window.
#include "platform/window/messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace plat::window {

using WindowProc = std::function<std::intptr_t(Window& window, std::uint32_t message, std::uintptr_t wParam,
                                               std::intptr_t lParam)>;

struct WindowDesc {
    std::string title;
    int x = 0, y = 0;
    int width = 0, height = 0; // client size for native windows
    bool visible = false;
    bool native = false;     // an SDL window
    bool openGL = false;     // native windows only: usable for an OpenGL context
    bool borderless = false; // native windows only
    bool resizable = true;   // native windows only
    Window* parent = nullptr;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class Window {
public:
    // Creates the window and sends it WM_CREATE. Returns null when a native window cannot be
    // made.
    static Window* Create(const WindowDesc& desc, WindowProc proc);
    // Sends WM_DESTROY, destroys the children, then the window itself.
    void Destroy();

    std::intptr_t Send(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    void Show();
    void Hide();
    bool IsShown() const { return m_shown; }
    bool IsMinimized() const;
    bool HasFocus() const { return m_focused; }
    void Focus();

    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return m_title; }
    // Text of a plain window (the console's text boxes).
    void SetText(const std::string& text) { m_text = text; }
    const std::string& GetText() const { return m_text; }

    // Outer position on the screen.
    void SetPosition(int x, int y);
    void GetPosition(int& x, int& y) const;
    // Client size.
    void SetClientSize(int width, int height);
    void GetClientSize(int& width, int& height) const;
    // Client rectangle in screen coordinates.
    Rect GetClientRectOnScreen() const;
    // Moves and sizes a plain child window (client coordinates of the parent).
    void Move(int x, int y, int width, int height);

    SDL_Window* GetSdlWindow() const { return m_sdl; }
    Window* GetParent() const { return m_parent; }
    // Child windows in creation order.
    const std::vector<Window*>& GetChildren() const { return m_children; }
    bool IsNative() const { return m_sdl != nullptr; }

    // The window belonging to an SDL window id, or null.
    static Window* FromSdlId(std::uint32_t id);

    void SetFocusedFlag(bool focused) { m_focused = focused; }

private:
    Window() = default;
    ~Window();

    WindowProc m_proc;
    SDL_Window* m_sdl = nullptr;
    Window* m_parent = nullptr;
    std::vector<Window*> m_children;
    std::string m_title;
    std::string m_text;
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    bool m_shown = false;
    bool m_focused = false;
};

// Whether SDL video runs on its offscreen driver (no display available).
bool IsOffscreen();
// Initialises SDL's video (choosing the offscreen driver without a display); true on success.
bool EnsureVideo();

// Screen size in pixels.
void GetScreenSize(int& width, int& height);
// Cursor position in screen coordinates.
void GetCursorScreenPosition(int& x, int& y);

// Relative mouse mode for a native window: the system pointer is hidden and held over the
// window, and mouse motion arrives as device motion that does not stop at the window's or the
// screen's edge. Only a native window on a display gets it (without a display there is no pointer
// to hold); switching it off, or on for another window, releases the window that had it. Answers
// whether the window system runs in the asked mode now.
bool SetRelativeMouseMode(Window* window, bool on);
// The window that asked for relative mode and still has it asked, or null.
Window* GetRelativeMouseWindow();
// Shows or hides the system pointer while it is over the engine's windows (the engine draws its
// own cursor).
void ShowSystemCursor(bool show);
bool IsSystemCursorShown();

} // namespace plat::window
