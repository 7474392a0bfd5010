/*
 * Implements windows that are either native, backed by an SDL window, or purely logical, with
 * position and size kept in fields. Create allocates a window and Destroy frees it, taking its
 * children along. The map from SDL ids to windows lets the message queue find the target of an
 * event. Video starts on demand through EnsureVideo, whose outcome, together with the offscreen
 * flag, decides whether the cursor and mouse functions reach SDL.
 */
#include "platform/window/window.h"

#include "platform/os/process.h"
#include "platform/window/message_queue.h"

#include <SDL.h>
#include <algorithm>
#include <map>

namespace plat::window {

namespace {
// A function-local static is built on first use, so it exists even if a window is created during
// static initialisation.
std::map<std::uint32_t, Window*>& SdlWindows() {
    static std::map<std::uint32_t, Window*> windows;
    return windows;
}
bool g_videoReady = false;
bool g_offscreen = false;
Window* g_relativeMouseWindow = nullptr;
} // namespace

bool IsOffscreen() {
    return g_offscreen;
}

bool EnsureVideo() {
    if (g_videoReady)
        return true;
    if (plat::os::IsHeadless()) {
        // SDL reads the hint while the video subsystem starts, so it must be set before that.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        g_offscreen = true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The driver SDL really chose has the last word, since offscreen can also be selected outside
    // this function.
    g_offscreen = driver && std::string(driver) == "offscreen";
    g_videoReady = true;
    return true;
}

Window* Window::Create(const WindowDesc& desc, WindowProc proc) {
    auto* w = new Window();
    w->m_proc = std::move(proc);
    w->m_title = desc.title;
    w->m_x = desc.x;
    w->m_y = desc.y;
    w->m_width = desc.width;
    w->m_height = desc.height;
    w->m_parent = desc.parent;
    if (desc.native) {
        if (!EnsureVideo()) {
            delete w;
            return nullptr;
        }
        // Created hidden so that WM_CREATE is handled before anything appears; Show follows below
        // if asked for.
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (desc.openGL)
            flags |= SDL_WINDOW_OPENGL;
        if (desc.borderless)
            flags |= SDL_WINDOW_BORDERLESS;
        if (desc.resizable)
            flags |= SDL_WINDOW_RESIZABLE;
        // SDL needs a size of at least 1, so 0 becomes 1 here while m_width and m_height keep the
        // requested value.
        w->m_sdl = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, std::max(1, desc.width),
                                    std::max(1, desc.height), flags);
        if (!w->m_sdl) {
            // The parent is not linked yet, so deleting here leaves no stale child pointer.
            delete w;
            return nullptr;
        }
        SdlWindows()[SDL_GetWindowID(w->m_sdl)] = w;
    }
    if (w->m_parent)
        w->m_parent->m_children.push_back(w);
    w->Send(WM_CREATE);
    if (desc.visible)
        w->Show();
    return w;
}

Window::~Window() {
    // The global must not outlive the window it points to.
    if (g_relativeMouseWindow == this)
        SetRelativeMouseMode(this, false);
    if (m_sdl) {
        // The id is read from the SDL window, so the map entry has to go before the window is
        // destroyed.
        SdlWindows().erase(SDL_GetWindowID(m_sdl));
        SDL_DestroyWindow(m_sdl);
    }
}

void Window::Destroy() {
    // The window hears of its end before its children do, while they all still exist.
    Send(WM_DESTROY);
    // Each child takes itself out of m_children in its own Destroy, which is what ends this loop.
    while (!m_children.empty())
        m_children.back()->Destroy();
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    // Runs after WM_DESTROY so that messages posted by that handler are dropped too. The pointer
    // is invalid once Destroy returns.
    ForgetWindow(this);
    delete this;
}

std::intptr_t Window::Send(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!m_proc)
        return 0;
    // Keep the procedure alive even if it replaces itself while running.
    WindowProc proc = m_proc;
    return proc(*this, message, wParam, lParam);
}

void Window::Show() {
    m_shown = true;
    if (m_sdl) {
        SDL_ShowWindow(m_sdl);
        if (IsOffscreen()) {
            // The offscreen driver has no window manager that would hand out focus: a shown
            // window counts as the active one, as on a desktop where the game is started.
            m_focused = true;
            // Posted, not sent, so the procedure sees them when the queue is next dispatched and
            // not inside Show.
            PostMessage(this, WM_SIZE, SIZE_RESTORED, MakeSizeParam(m_width, m_height));
            PostMessage(this, WM_ACTIVATE, WA_ACTIVE, 0);
        }
    }
}

void Window::Hide() {
    m_shown = false;
    if (m_sdl)
        SDL_HideWindow(m_sdl);
}

bool Window::IsMinimized() const {
    if (!m_sdl)
        return false;
    return (SDL_GetWindowFlags(m_sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void Window::Focus() {
    // Asks for focus only; m_focused follows when SDL reports the focus event.
    if (m_sdl)
        SDL_RaiseWindow(m_sdl);
}

void Window::SetTitle(const std::string& title) {
    m_title = title;
    if (m_sdl)
        SDL_SetWindowTitle(m_sdl, title.c_str());
}

void Window::SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
    if (m_sdl)
        SDL_SetWindowPosition(m_sdl, x, y);
}

void Window::GetPosition(int& x, int& y) const {
    // SDL is asked because the user may have moved the window since m_x and m_y were set.
    if (m_sdl) {
        SDL_GetWindowPosition(m_sdl, &x, &y);
        return;
    }
    x = m_x;
    y = m_y;
}

void Window::SetClientSize(int width, int height) {
    m_width = width;
    m_height = height;
    if (m_sdl)
        SDL_SetWindowSize(m_sdl, std::max(1, width), std::max(1, height));
}

void Window::GetClientSize(int& width, int& height) const {
    if (m_sdl) {
        SDL_GetWindowSize(m_sdl, &width, &height);
        return;
    }
    width = m_width;
    height = m_height;
}

Rect Window::GetClientRectOnScreen() const {
    int x = 0, y = 0, w = 0, h = 0;
    GetPosition(x, y);
    GetClientSize(w, h);
    // Right and bottom lie one past the last pixel: a 640x480 client area at 100,50 gives
    // 100,50,740,530.
    return Rect{x, y, x + w, y + h};
}

void Window::Move(int x, int y, int width, int height) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    if (m_sdl) {
        SDL_SetWindowPosition(m_sdl, x, y);
        SDL_SetWindowSize(m_sdl, std::max(1, width), std::max(1, height));
    }
}

Window* Window::FromSdlId(std::uint32_t id) {
    auto it = SdlWindows().find(id);
    // Null for an id that was not registered or whose window is gone; callers must check.
    return it == SdlWindows().end() ? nullptr : it->second;
}

void GetScreenSize(int& width, int& height) {
    SDL_DisplayMode mode{};
    // May start the video subsystem as a side effect. If that or the query for the first display
    // fails, 1024x768 is reported.
    if (EnsureVideo() && SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0) {
        width = mode.w;
        height = mode.h;
        return;
    }
    width = 1024;
    height = 768;
}

void GetCursorScreenPosition(int& x, int& y) {
    // Reports 0,0 until video is up, and unlike GetScreenSize does not start it.
    x = y = 0;
    if (g_videoReady)
        SDL_GetGlobalMouseState(&x, &y);
}

bool SetRelativeMouseMode(Window* window, bool on) {
    if (!on) {
        // A named window can release only its own hold; a null window releases whichever one has
        // it.
        if (window && g_relativeMouseWindow != window)
            return true; // another window holds the mode (or none does): nothing to release
        g_relativeMouseWindow = nullptr;
        if (g_videoReady && !g_offscreen)
            SDL_SetRelativeMouseMode(SDL_FALSE);
        return true;
    }
    if (!window || !window->IsNative())
        return false;
    // Recorded before the offscreen test, so GetRelativeMouseWindow names this window even when
    // the call returns false because SDL's mode was not switched on.
    g_relativeMouseWindow = window;
    if (!g_videoReady || g_offscreen)
        return false;
    return SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
}

Window* GetRelativeMouseWindow() {
    return g_relativeMouseWindow;
}

void ShowSystemCursor(bool show) {
    if (g_videoReady)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool IsSystemCursorShown() {
    // SDL_QUERY reads the state without changing it. Before video starts the cursor counts as
    // shown, since ShowSystemCursor has no effect then.
    return !g_videoReady || SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

} // namespace plat::window
