#pragma once
// The application of one pass of the entry point: it builds the engine's services in a fixed
// order, runs the main loop with its idle step, and tears everything down again.
#include "app/click_sound_maker.h"
#include "app/input_playback.h"
#include "renderer/graphic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::window {
class Window;
}

class CVantrellApp : public graphic::CFormCallbackObject {
public:
    CVantrellApp();
    ~CVantrellApp() override;

    bool Init(const std::string& scriptName, int argumentCount, const std::vector<std::string>& arguments,
              bool firstIsScript, bool restarted);
    int Run();
    void OnIdle();

    // The hidden console windows stay until the process ends (a restarted pass makes another);
    // the entry point frees them last.
    static void ReleaseConsoleWindows();

private:
    // The console window's procedure needs no application object: the window outlives its pass.
    static std::intptr_t ConsoleWindowProc(plat::window::Window& window, std::uint32_t message,
                                           std::uintptr_t wParam, std::intptr_t lParam);
    static bool IsSafeMode(int argumentCount, const std::vector<std::string>& arguments);
    // "Creating main window": the hidden console window, which takes the console's output.
    bool CreateConsoleWindow();
    void ConnectInput();
    void DisconnectInput();
    void RegisterHandlers();
    void UnregisterHandlers();
    void BeginGame(const std::string& scriptName, int argumentCount,
                   const std::vector<std::string>& arguments, bool firstIsScript, bool restarted);
    void RunStartScript(const std::string& scriptName);
    void EndGame();

    plat::window::Window* m_mainWindow = nullptr;
    plat::window::Window* m_outputBox = nullptr;
    plat::window::Window* m_inputBox = nullptr;
    bool m_active = true;
    CAudioClickSoundMaker m_clickSounds;
    std::unique_ptr<CInputPlayback> m_playback;
};

// The application of the running pass.
extern CVantrellApp* g_application;
