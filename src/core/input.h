#pragma once
// The input object: the system's input object and the keyboard and mouse devices made in it.
#include "core/input_key.h"
#include "core/input_mouse.h"
#include "core/our_object.h"

#include <cstdint>
#include <memory>

namespace plat::window {
class Window;
}

class TInput : public COurObject {
public:
    const char* GetClassName() const override { return "TInput"; }
    ~TInput() override;

    // Drops any devices, reads the input's settings (a missing key throws
    // config::CNotFoundException) and makes the system's input object.
    std::uint32_t Init();
    // Makes the keyboard on the window and acquires it. With out given, the caller owns the
    // device; otherwise it becomes this object's keyboard.
    std::uint32_t CreateKeyboard(plat::window::Window* window, TInputKey** out = nullptr);
    // Makes the mouse on the window (not acquired); the cursor starts at the system cursor.
    std::uint32_t CreateMouse(plat::window::Window* window, TInputMouse** out = nullptr);

    TInputKey* GetKeyboard() const { return m_keyboard.get(); }
    TInputMouse* GetMouse() const { return m_mouse.get(); }
    const InputSettings& GetSettings() const { return m_settings; }

private:
    InputSettings m_settings;
    std::unique_ptr<plat::input::Input> m_input;
    std::unique_ptr<TInputKey> m_keyboard;
    std::unique_ptr<TInputMouse> m_mouse;
};

extern TInput* g_input;
