/*
 * Creates the input system and its keyboard and mouse devices. Init must come first, because both
 * Create methods fail without m_input and the mouse takes the settings that Init reads.
 * CreateKeyboard also acquires its device, whereas CreateMouse leaves that to others.
 */
#include "core/input.h"

#include "platform/window/window.h"

TInput* g_input = nullptr;

TInput::~TInput() {
    // The devices go before the input object they were created from.
    m_keyboard.reset();
    m_mouse.reset();
    m_input.reset();
}

std::uint32_t TInput::Init() {
    m_keyboard.reset();
    m_mouse.reset();
    m_settings = ReadInputSettings();
    m_input = plat::input::Input::Create(0x0800);
    return m_input ? kInputOk : kInputFailed;
}

std::uint32_t TInput::CreateKeyboard(plat::window::Window* window, TInputKey** out) {
    auto keyboard = std::make_unique<TInputKey>();
    TInputKey* k = keyboard.get();
    // With out given, the caller owns the device even when a later step fails; otherwise it
    // replaces the member. The raw pointer k serves both cases.
    if (out)
        *out = keyboard.release();
    else
        m_keyboard = std::move(keyboard);
    if (!m_input || InputFailed(k->CreateDevice(*m_input, plat::input::DeviceKind::Keyboard, window)))
        return kInputFailed;
    return k->Acquire();
}

std::uint32_t TInput::CreateMouse(plat::window::Window* window, TInputMouse** out) {
    auto mouse = std::make_unique<TInputMouse>(m_settings);
    TInputMouse* m = mouse.get();
    if (out)
        *out = mouse.release();
    else
        m_mouse = std::move(mouse);
    int x = 0, y = 0;
    plat::window::GetCursorScreenPosition(x, y);
    m->SetCursor(x, y);
    if (!m_input || InputFailed(m->CreateDevice(*m_input, plat::input::DeviceKind::Mouse, window)))
        return kInputFailed;
    int width = 0, height = 0;
    plat::window::GetScreenSize(width, height);
    m->SetScreenSize(width, height);
    return kInputOk;
}
