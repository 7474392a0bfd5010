/*
 * Keeps one queue of window messages, fed by PostMessage and by SDL events. PeekMessage pumps SDL
 * when the queue is empty: Translate shows each event to the listeners and then posts the matching
 * message, which DispatchMessage later sends to the window. Quit is a flag with a code beside the
 * queue, which is how it stays behind waiting messages. The state is plain globals without a lock,
 * so callers must stay on one thread.
 */
#include "platform/window/message_queue.h"

#include "platform/window/window.h"

#include <SDL.h>
#include <algorithm>
#include <deque>
#include <map>

namespace plat::window {

namespace {
std::deque<Message> g_queue;
bool g_quitPosted = false;
int g_quitCode = 0;
// Ordered by id, so listeners run in the order in which they were added.
std::map<int, std::function<void(const SDL_Event&)>> g_listeners;
int g_nextListener = 1;

void Translate(const SDL_Event& e) {
    for (auto& [id, listener] : g_listeners)
        listener(e);
    if (e.type == SDL_QUIT) {
        PostQuitMessage(0);
        return;
    }
    if (e.type == SDL_MOUSEMOTION) {
        if (Window* w = Window::FromSdlId(e.motion.windowID))
            PostMessage(w, WM_SETCURSOR, 0, 0);
        return;
    }
    if (e.type != SDL_WINDOWEVENT)
        return;
    Window* w = Window::FromSdlId(e.window.windowID);
    // Events can still arrive for a window that has already left the SDL id map.
    if (!w)
        return;
    int width = 0, height = 0;
    w->GetClientSize(width, height);
    switch (e.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
        PostMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        PostMessage(w, WM_SIZE, SIZE_MAXHIDE, 0);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    // SDL sends this for sizes set by the program as well as by the user. A client area of
    // 1024x768 is packed as 0x03000400.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        PostMessage(w, WM_SIZE, SIZE_RESTORED, MakeSizeParam(width, height));
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        PostMessage(w, WM_SIZE, SIZE_MAXIMIZED, MakeSizeParam(width, height));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // The flag changes while events are pumped, so it can be ahead of the WM_ACTIVATE that
        // still waits in the queue.
        w->SetFocusedFlag(true);
        PostMessage(w, WM_ACTIVATE, WA_ACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        w->SetFocusedFlag(false);
        PostMessage(w, WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        PostMessage(w, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void Pump() {
    // Without SDL's event system posted messages still work; there is just nothing to poll.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}
} // namespace

bool PeekMessage(Message& out, bool takeQuit) {
    if (g_queue.empty())
        Pump();
    // Checked again because the pump may have added messages, or none if the events had no
    // counterpart.
    if (!g_queue.empty()) {
        out = g_queue.front();
        g_queue.pop_front();
        return true;
    }
    if (g_quitPosted && takeQuit) {
        g_quitPosted = false;
        // The code is widened with its sign, so -1 can be read back from wParam as -1.
        out =
            Message{nullptr, WM_QUIT, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(g_quitCode)), 0};
        return true;
    }
    return false;
}

void DispatchMessage(const Message& message) {
    if (message.window && message.message != WM_QUIT)
        message.window->Send(message.message, message.wParam, message.lParam);
}

void DrainMessages() {
    Message m;
    // Handlers may post more messages while this runs; those are taken too, and the loop ends once
    // the queue and SDL are both empty.
    while (PeekMessage(m, false))
        DispatchMessage(m);
}

void PostMessage(Window* window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    g_queue.push_back(Message{window, message, wParam, lParam});
}

void PostQuitMessage(int code) {
    g_quitPosted = true;
    // A second call before the quit message is taken replaces the code.
    g_quitCode = code;
}

void ResetQueue() {
    // Listeners stay registered.
    g_queue.clear();
    g_quitPosted = false;
    g_quitCode = 0;
}

void ForgetWindow(Window* window) {
    // Messages hold plain window pointers, so one left behind would be dispatched to a deleted
    // window.
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                 [window](const Message& m) { return m.window == window; }),
                  g_queue.end());
}

int AddEventListener(std::function<void(const SDL_Event&)> listener) {
    int id = g_nextListener++;
    g_listeners[id] = std::move(listener);
    return id;
}

void RemoveEventListener(int id) {
    g_listeners.erase(id);
}

} // namespace plat::window
