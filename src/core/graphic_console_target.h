#pragma once
// What the console needs of the renderer to draw its lines over the game.
#include <string>

namespace plat::window {
class Window;
}

class CGraphicConsoleTarget {
public:
    virtual int RenderFrame() = 0;
    virtual void ExecuteConsoleCommand(const char* command) = 0;
    virtual void OnConsoleCommand(const std::string& command) = 0;
    virtual plat::window::Window* GetWindowHandle() = 0;
    virtual bool IsWindowed() = 0;
    virtual void SetOverlayText(bool* visible, std::string* screenText, std::string* inputText) = 0;

protected:
    ~CGraphicConsoleTarget() = default;
};
