// The window system's keys and mouse as device input.
#include "platform/input/input_sources.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/scan_codes.h"
#include "platform/input/sdl_scan_codes.h"
#include "platform/window/message_queue.h"

#include <SDL.h>

namespace plat::input {

namespace {
int g_listener = 0;

void OnSdlEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The devices report changes only; the window system's auto-repeat is not one.
        if (e.key.repeat)
            return;
        DeliverKey(SdlScancodeToScanCode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        // The window system knows the lock's real state (it may have changed while unfocused).
        SetCapsLockToggle((e.key.keysym.mod & KMOD_CAPS) != 0);
        break;
    case SDL_MOUSEMOTION:
        DeliverMouseMotion(e.motion.xrel, e.motion.yrel);
        break;
    case SDL_MOUSEWHEEL: {
        std::int32_t y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        DeliverMouseWheel(y * kWheelDelta);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = -1;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT:
            button = 0;
            break;
        case SDL_BUTTON_RIGHT:
            button = 1;
            break;
        case SDL_BUTTON_MIDDLE:
            button = 2;
            break;
        case SDL_BUTTON_X1:
            button = 3;
            break;
        default:
            return;
        }
        DeliverMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    default:
        break;
    }
}
} // namespace

void StartSdlSource() {
    if (g_listener == 0)
        g_listener = plat::window::AddEventListener(&OnSdlEvent);
}

void StopSdlSource() {
    if (g_listener != 0)
        plat::window::RemoveEventListener(g_listener);
    g_listener = 0;
}

} // namespace plat::input
