#include "app/vantrell_app.h"

#include "app/script_mouse_caller.h"
#include "audio/audio.h"
#include "core/core.h"
#include "objects/objects.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "services/services.h"
#include "world/world.h"

using plat::window::Window;

CVantrellApp* g_application = nullptr;

namespace {
constexpr int kConsoleWidth = 400;
constexpr int kConsoleHeight = 420;
std::vector<Window*> g_consoleWindows;
CScriptMouseCaller g_scriptMouseCaller;
constexpr unsigned short kLargeIcon = 107;
constexpr unsigned short kSmallIcon = 108;
} // namespace

void CVantrellApp::ReleaseConsoleWindows() {
    g_console->DetachWindows();
    for (Window* w : g_consoleWindows)
        w->Destroy();
    g_consoleWindows.clear();
    plat::window::ResetQueue();
}

CVantrellApp::CVantrellApp() {
    g_application = this;
    m_active = true;
    m_mainWindow = nullptr;
    plat::os::Srand(static_cast<std::uint32_t>(plat::os::TimeOfDaySeconds()));
}

std::intptr_t CVantrellApp::ConsoleWindowProc(Window& window, std::uint32_t message, std::uintptr_t,
                                              std::intptr_t lParam) {
    using namespace plat::window;
    switch (message) {
    case WM_CREATE: {
        // The output box, then the input box: plain child windows holding their texts.
        WindowDesc box;
        box.parent = &window;
        box.visible = true;
        Window::Create(box, nullptr);
        Window::Create(box, nullptr);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE: {
        const int w = LowWord(lParam), h = HighWord(lParam);
        const auto& boxes = window.GetChildren();
        if (boxes.size() >= 2) {
            boxes[0]->Move(0, 0, w, h - 25);
            boxes[1]->Move(0, h - 20, w, h);
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Start-up and shutdown of a pass. Every subsystem has one start-up and one shutdown function
// (or owner object), called below in a fixed order; each logs its own lines ("Initializing ...",
// "... done"). A new subsystem adds its pair at its place in both lists:
// - its start-up after the subsystems it uses, before BeginGame (the start script may use it);
// - its shutdown after EndGame (the scripts let go of their values first, while everything still
//   stands) and, when it holds script values or objects, before scripts::StopScripts (the
//   interpreter goes only after every holder of its values);
// - settings it needs are read by its start-up, once, from its own table (core/settings_table.h).
// The slots marked below are where the subsystems being built take their place.
bool CVantrellApp::Init(const std::string& scriptName, int argumentCount,
                        const std::vector<std::string>& arguments, bool firstIsScript, bool restarted) {
    if (!CreateConsoleWindow())
        return false;
    config::StartConfiguration(IsSafeMode(argumentCount, arguments));
    event::StartEvents();
    if (!graphic::StartGraphics(kLargeIcon, kSmallIcon))
        return false; // a pass that could not start ends as an error
    g_console->SwitchToGraphic(graphic::g_graphic);
    m_active = graphic::g_graphic->IsActive();
    graphic::g_graphic->RenderFrame();
    // The mouse's area is the window's size, as the renderer read it.
    int width = 0, height = 0;
    graphic::g_graphic->GetConfiguredWindowSize(width, height);
    StartInput(graphic::g_graphic->GetWindowHandle(), static_cast<std::uint32_t>(width),
               static_cast<std::uint32_t>(height));
    ConnectInput();
    m_playback = CInputPlayback::FromEnvironment();
    scripts::StartScripts();
    game::StartGameServices();
    game::StartObjects();
    abstractModel::StartWorld(
        [](const char* name, abstractModel::ObjectMaker make) { game::g_classTable->Register(name, make); });
    Audio::StartAudio(); // no player yet: the scripts' audio player object makes it
    game::g_clickSoundMaker = &m_clickSounds;
    BeginGame(scriptName, argumentCount, arguments, firstIsScript, restarted);
    return true;
}

CVantrellApp::~CVantrellApp() {
    EndGame();
    game::StopObjects();
    game::StopGameServices();
    abstractModel::ShutdownWorld();
    if (game::g_clickSoundMaker == &m_clickSounds)
        game::g_clickSoundMaker = nullptr;
    Audio::StopAudio();
    g_timeUtils->Clear();
    scripts::StopScripts();
    g_console->SwitchToWindow(m_mainWindow, m_outputBox, m_inputBox);
    graphic::StopGraphics();
    DisconnectInput();
    config::StopConfiguration();
    StopInput();
    event::StopEvents();
    if (g_application == this)
        g_application = nullptr;
}

bool CVantrellApp::CreateConsoleWindow() {
    g_console->Print("Creating main window", true, true);
    plat::window::WindowDesc desc;
    desc.title = "Vantrell";
    desc.width = kConsoleWidth;
    desc.height = kConsoleHeight;
    m_mainWindow = Window::Create(desc, &CVantrellApp::ConsoleWindowProc);
    if (!m_mainWindow) {
        g_console->Print("Creation of main window failed", true, true);
        plat::window::PostQuitMessage(0);
        return false;
    }
    g_consoleWindows.push_back(m_mainWindow);
    m_outputBox = m_mainWindow->GetChildren()[0];
    m_inputBox = m_mainWindow->GetChildren()[1];
    m_mainWindow->Send(plat::window::WM_SIZE, plat::window::SIZE_RESTORED,
                       plat::window::MakeSizeParam(kConsoleWidth, kConsoleHeight));
    g_console->SwitchToWindow(m_mainWindow, m_outputBox, m_inputBox);
    return true;
}

bool CVantrellApp::IsSafeMode(int argumentCount, const std::vector<std::string>& arguments) {
    for (int i = 0; i < argumentCount; ++i)
        if (arguments[static_cast<std::size_t>(i)] == "/safe")
            return true;
    return false;
}

// The input reaches the renderer (the cursor), the mouse bridge reaches the forms and the scripts,
// and the handlers of the keyboard, the mouse and the console are registered.
void CVantrellApp::ConnectInput() {
    graphic::g_graphic->SetInputMouse(g_input);
    g_mouse->SetFormDoubleClickFlag(&graphic::g_formDoubleClick);
    g_mouse->SetScriptCaller(&g_scriptMouseCaller);
    RegisterHandlers();
}

void CVantrellApp::DisconnectInput() {
    UnregisterHandlers();
}

void CVantrellApp::RegisterHandlers() {
    using event::CEventHandler;
    event::RegisterEventHandler(game::g_keyboard, &CEventHandler::OnKeyDown, event::EVENT_KEY_DOWN);
    event::RegisterEventHandler(game::g_keyboard, &CEventHandler::OnKeyRepeat, event::EVENT_KEY_REPEAT);
    event::RegisterEventHandler(game::g_keyboard, &CEventHandler::OnKeyUp, event::EVENT_KEY_UP);
    event::RegisterEventHandler(g_mouse, &CEventHandler::OnMouseDown, event::EVENT_MOUSE_DOWN);
    event::RegisterEventHandler(g_mouse, &CEventHandler::OnMouseUp, event::EVENT_MOUSE_UP);
    event::RegisterEventHandler(g_mouse, &CEventHandler::OnMouseScroll, event::EVENT_MOUSE_SCROLL);
    event::RegisterEventHandler(g_console, &CEventHandler::OnKeyDown, event::EVENT_KEY_DOWN);
    event::RegisterEventHandler(g_console, &CEventHandler::OnKeyUp, event::EVENT_KEY_UP);
    event::RegisterEventHandler(g_console, &CEventHandler::OnKeyDown, event::EVENT_KEY_REPEAT);
    event::RegisterEventHandler(g_console, &CEventHandler::OnCursorMove, event::EVENT_CURSOR_MOVE);
    event::RegisterEventHandler(g_console, &CEventHandler::OnMouseDown, event::EVENT_MOUSE_DOWN);
}

void CVantrellApp::UnregisterHandlers() {
    event::UnregisterEventHandler(game::g_keyboard, event::EVENT_KEY_DOWN);
    event::UnregisterEventHandler(game::g_keyboard, event::EVENT_KEY_REPEAT);
    event::UnregisterEventHandler(game::g_keyboard, event::EVENT_KEY_UP);
    event::UnregisterEventHandler(g_mouse, event::EVENT_MOUSE_DOWN);
    event::UnregisterEventHandler(g_mouse, event::EVENT_MOUSE_UP);
    event::UnregisterEventHandler(g_mouse, event::EVENT_MOUSE_SCROLL);
    event::UnregisterEventHandler(g_mouse, event::EVENT_SEGMENT_START);
    event::UnregisterEventHandler(g_console, event::EVENT_KEY_DOWN);
    event::UnregisterEventHandler(g_console, event::EVENT_KEY_UP);
    event::UnregisterEventHandler(g_console, event::EVENT_KEY_REPEAT);
    event::UnregisterEventHandler(g_console, event::EVENT_CURSOR_MOVE);
    event::UnregisterEventHandler(g_console, event::EVENT_MOUSE_DOWN);
}

// The pass's game: the variables that tell the scripts how they were started, then the start
// script with its "init".
void CVantrellApp::BeginGame(const std::string& scriptName, int argumentCount,
                             const std::vector<std::string>& arguments, bool firstIsScript, bool restarted) {
    auto* params = new scripts::ValueList();
    for (int i = firstIsScript ? 1 : 0; i < argumentCount; ++i)
        if (arguments[static_cast<std::size_t>(i)] != "/safe")
            params->push_back(scripts::g_valuePool->newString(arguments[static_cast<std::size_t>(i)]));
    scripts::CNamespace* globals = scripts::g_globalContext->getNamespace();
    globals->declareVariable("CmdParams", false,
                             scripts::g_valuePool->newList(new scripts::CListWrapper(params)));
    globals->declareVariable("CmdParamsCount", false,
                             scripts::g_valuePool->newInt(firstIsScript ? argumentCount - 1 : argumentCount));
    globals->declareVariable("CmdLine", false, scripts::g_valuePool->newString(scriptName));
    globals->declareVariable("wasRestarted", false, scripts::g_valuePool->newBool(restarted));
    RunStartScript(scriptName);
}

// The game ends first, while every subsystem still stands: the scripts let go of their values.
void CVantrellApp::EndGame() {
    scripts::EndScripts();
    game::ClearFormListeners();
}

void CVantrellApp::RunStartScript(const std::string& scriptName) {
    const std::string name = ToLower(scriptName);
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(name);
    try {
        scripts::LoadScript(stream.get(), name);
    } catch (const COurException& e) {
        // The start script's compile errors end the pass as plain errors.
        throw COurException(e.GetMessage());
    }
    stream.reset();
    scripts::ValueHolder result(scripts::g_commandRepository->findCommand("init")->call(nullptr));
}

int CVantrellApp::Run() {
    plat::window::Message message;
    while (true) {
        if (plat::window::PeekMessage(message)) {
            if (message.message == plat::window::WM_QUIT)
                return static_cast<int>(static_cast<std::intptr_t>(message.wParam));
            plat::window::DispatchMessage(message);
        } else {
            OnIdle();
        }
    }
}

void CVantrellApp::OnIdle() {
    graphic::CGraphic* renderer = graphic::g_graphic;
    if (m_playback) {
        // Played-back input stands for a user at the window: it has the focus the devices need.
        if (renderer && renderer->GetWindowHandle())
            renderer->GetWindowHandle()->SetFocusedFlag(true);
        m_playback->Step();
    }
    TInputMouse* mouse = g_input ? g_input->GetMouse() : nullptr;
    TInputKey* keyboard = g_input ? g_input->GetKeyboard() : nullptr;
    bool a = renderer && renderer->IsActive();
    if (a) {
        std::uint32_t mouseResult = kInputOk;
        bool activationFailed = false;
        if (!m_active) {
            if (mouse) {
                mouseResult = mouse->Activate();
                activationFailed = InputFailed(mouseResult);
            }
            if (keyboard)
                keyboard->Activate();
            game::g_keyboard->Clear();
        }
        if (mouse && !activationFailed)
            mouseResult = mouse->Update();
        if (InputFailed(mouseResult))
            a = false; // the next step activates the devices again
        if (keyboard)
            keyboard->Update();
    } else if (m_active) {
        if (mouse)
            mouse->Deactivate();
        if (keyboard)
            keyboard->Deactivate();
        game::g_keyboard->Clear();
    }
    m_active = a;

    if (renderer && renderer->IsVisible()) {
        g_timeUtils->Update();
        try {
            game::RunFrameCalls();
        } catch (const scripts::CScriptException& e) {
            g_console->Print("Error from frame call " + e.GetMessage(), false, true);
            if (e.HasTrace())
                g_console->Print(e.GetTrace(), false, true);
        }
        Audio::ProcessNotifications();
        game::g_keyboard->ExpireBufferedKeys();
        // A video that has each of its frames drawn asks for them here, rendering on or off.
        const bool frameRequested = renderer->TakeFrameRequest();
        if (renderer->IsRenderingEnabled() || frameRequested) {
            renderer->RenderFrame();
            return;
        }
    }
    plat::os::Sleep(100);
}
