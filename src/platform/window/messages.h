#pragma once
// Window messages with the numbers the engine's window procedures know them by.
#include <cstdint>

namespace plat::window {

class Window;

constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_SETCURSOR = 0x0020;
constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;

// wParam of WM_SIZE.
constexpr std::uintptr_t SIZE_RESTORED = 0;
constexpr std::uintptr_t SIZE_MINIMIZED = 1;
constexpr std::uintptr_t SIZE_MAXIMIZED = 2;
constexpr std::uintptr_t SIZE_MAXHIDE = 4;

// Low word of wParam of WM_ACTIVATE.
constexpr std::uintptr_t WA_INACTIVE = 0;
constexpr std::uintptr_t WA_ACTIVE = 1;
constexpr std::uintptr_t WA_CLICKACTIVE = 2;

struct Message {
    Window* window = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Packs a width and a height into an lParam as WM_SIZE carries them.
constexpr std::intptr_t MakeSizeParam(int width, int height) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(height) << 16) |
                                      (static_cast<std::uint32_t>(width) & 0xFFFF));
}
constexpr int LowWord(std::intptr_t v) {
    return static_cast<int>(v & 0xFFFF);
}
constexpr int HighWord(std::intptr_t v) {
    return static_cast<int>((v >> 16) & 0xFFFF);
}

} // namespace plat::window
