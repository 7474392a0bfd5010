#include "app/vantrell_app.h"

#include "app/script_mouse_caller.h"
#include "core/config.h"
#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/exceptions.h"
#include "core/file_config.h"
#include "core/file_system.h"
#include "core/input.h"
#include "core/input_key.h"
#include "core/input_mouse.h"
#include "core/mouse.h"
#include "core/string_helpers.h"
#include "core/time_utils.h"
#include "forms/form_callback_delayer.h"
#include "forms/form_double_click.h"
#include "objects/objects.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"
#include "renderer/graphic.h"
#include "scripts/command.h"
#include "scripts/debugger.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/loader.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"
#include "scripts/timer_keep_alive.h"
#include "scripts/value_pool.h"
#include "services/class_table.h"
#include "services/frame_calls.h"
#include "services/game_command_wrapper.h"
#include "services/keyboard.h"
#include "services/message_server.h"
#include "services/script_debugger.h"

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

bool CVantrellApp::Init(const std::string& scriptName, int argumentCount,
                        const std::vector<std::string>& arguments, bool firstIsScript, bool restarted) {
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

    bool safeMode = false;
    for (int i = 0; i < argumentCount; ++i)
        if (arguments[static_cast<std::size_t>(i)] == "/safe")
            safeMode = true;
    g_console->Printf("Loading configuration from data\\%s", safeMode ? "qax-safe.ini" : "qax-qv.ini");
    config::g_config = new config::CFileConfig(safeMode);

    g_console->Print("Initializing events", true, true);
    event::CreateEventDispatcher();
    event::CEventDispatcher::SetAfterDispatchHook(&graphic::CFormCallbackDelayer::Flush);

    g_console->Print("Initializing graphics", true, true);
    graphic::g_graphic = new graphic::CGraphic();
    if (graphic::g_graphic->Init(kLargeIcon, kSmallIcon) != 0) {
        // The renderer has shown why; a pass that could not start ends as an error.
        delete graphic::g_graphic;
        graphic::g_graphic = nullptr;
        return false;
    }
    g_console->SwitchToGraphic(graphic::g_graphic);
    m_active = graphic::g_graphic->IsActive();
    std::uint32_t width = 0, height = 0;
    config::g_config->getUInt("Width", width);
    config::g_config->getUInt("Height", height);
    graphic::g_graphic->RenderFrame();

    g_console->Print("Initializing input", true, true);
    g_input = new TInput();
    g_input->Init();
    g_input->CreateKeyboard(graphic::g_graphic->GetWindowHandle());
    g_input->CreateMouse(graphic::g_graphic->GetWindowHandle());
    if (TInputMouse* mouse = g_input->GetMouse()) {
        mouse->SetArea(width, height);
        mouse->Activate();
    }
    if (TInputKey* keyboard = g_input->GetKeyboard())
        keyboard->Activate();
    graphic::g_graphic->SetInputMouse(g_input);
    g_mouse->SetFormDoubleClickFlag(&graphic::g_formDoubleClick);
    g_mouse->SetScriptCaller(&g_scriptMouseCaller);

    RegisterHandlers();
    InitScripts(scriptName, argumentCount, arguments, firstIsScript, restarted);
    RunStartScript(scriptName);
    return true;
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

void CVantrellApp::InitScripts(const std::string& scriptName, int argumentCount,
                               const std::vector<std::string>& arguments, bool firstIsScript,
                               bool restarted) {
    g_console->Print("Initializing scripts", true, true);
    scripts::g_valuePool = new scripts::CValuePool();
    scripts::g_commandRepository = new scripts::CCommandRepository();
    game::StartClassTable();
    game::StartObjects();
    scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
    scripts::RegisterCommandWrapper(new game::CGameCommandWrapper());
    scripts::g_globalContext = new scripts::CContext();
    scripts::g_globalContext->setNamespace(new scripts::CNamespace());
    scripts::InstallTimerKeepAlive();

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
        game::g_keyboard->ExpireBufferedKeys();
        if (renderer->IsRenderingEnabled()) {
            renderer->RenderFrame();
            return;
        }
    }
    plat::os::Sleep(100);
}

CVantrellApp::~CVantrellApp() {
    if (scripts::g_globalContext) {
        std::string statistics;
        scripts::g_valuePool->printStatistics(statistics);
        g_console->Print(statistics, true, true);
        delete scripts::g_globalContext->getNamespace();
        scripts::g_globalContext->setNamespace(nullptr);
        game::DestroyFrameCalls();
        delete scripts::g_commandRepository;
        scripts::g_commandRepository = nullptr;
        scripts::ShutdownScripts();
    }
    game::ShutdownObjects();
    game::ShutdownClassTable();
    scripts::ClearLoadedScripts();
    g_console->Print("scripts done", true, true);
    game::DestroyScriptDebugger();
    server::DestroyServer();
    scripts::g_debugger = nullptr;
    g_timeUtils->Clear();
    scripts::ClearStatementMap();
    if (scripts::g_globalContext) {
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_globalContext;
        scripts::g_globalContext = nullptr;
    }
    graphic::CFormCallbackDelayer::DestroyInstance();
    g_console->SwitchToWindow(m_mainWindow, m_outputBox, m_inputBox);
    delete graphic::g_graphic;
    graphic::g_graphic = nullptr;
    g_console->Print("graphics done", true, true);
    UnregisterHandlers();
    delete config::g_config;
    config::g_config = nullptr;
    delete g_input;
    g_input = nullptr;
    g_console->Print("input done", true, true);
    event::CEventDispatcher::SetAfterDispatchHook(nullptr);
    event::DeleteEventDispatcher();
    g_console->Print("event done", true, true);
    if (g_application == this)
        g_application = nullptr;
}
