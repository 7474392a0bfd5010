#include "app/vantrell_app.h"

#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/time_utils.h"
#include "forms/form_callback_delayer.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

using plat::window::Window;

CVantrellApp* g_application = nullptr;

namespace {
constexpr int kConsoleWidth = 400;
constexpr int kConsoleHeight = 420;
std::vector<Window*> g_consoleWindows;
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

std::intptr_t CVantrellApp::ConsoleWindowProc(Window& window, std::uint32_t message, std::uintptr_t wParam,
                                              std::intptr_t lParam) {
    using namespace plat::window;
    switch (message) {
    case WM_CREATE: {
        WindowDesc box;
        box.parent = &window;
        box.visible = true;
        m_outputBox = Window::Create(box, nullptr);
        m_inputBox = Window::Create(box, nullptr);
        return 0;
    }
    case WM_DESTROY:
        m_outputBox = m_inputBox = nullptr;
        PostQuitMessage(0);
        return 0;
    case WM_SIZE: {
        int w = LowWord(lParam), h = HighWord(lParam);
        if (m_outputBox)
            m_outputBox->Move(0, 0, w, h - 25);
        if (m_inputBox)
            m_inputBox->Move(0, h - 20, w, h);
        return 0;
    }
    case WM_ACTIVATE:
    default:
        (void)wParam;
        return 0;
    }
}

bool CVantrellApp::Init(const std::string& scriptName, int argumentCount, const std::vector<std::string>& arguments,
                        bool firstIsScript, bool restarted) {
    (void)scriptName;
    (void)argumentCount;
    (void)arguments;
    (void)firstIsScript;
    (void)restarted;

    g_console->Print("Creating main window", true, true);
    plat::window::WindowDesc desc;
    desc.title = "Vantrell";
    desc.width = kConsoleWidth;
    desc.height = kConsoleHeight;
    m_mainWindow = Window::Create(desc, [this](Window& w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
        return ConsoleWindowProc(w, m, wp, lp);
    });
    if (!m_mainWindow) {
        g_console->Print("Creation of main window failed", true, true);
        plat::window::PostQuitMessage(0);
        return false;
    }
    g_consoleWindows.push_back(m_mainWindow);
    m_mainWindow->Send(plat::window::WM_SIZE, plat::window::SIZE_RESTORED,
                       plat::window::MakeSizeParam(kConsoleWidth, kConsoleHeight));

    g_console->SwitchToWindow(m_mainWindow, m_outputBox, m_inputBox);

    g_console->Print("Initializing events", true, true);
    event::CreateEventDispatcher();
    event::CEventDispatcher::SetAfterDispatchHook(&graphic::CFormCallbackDelayer::Flush);

    event::RegisterEventHandler(g_console, &event::CEventHandler::OnKeyDown, event::EVENT_KEY_DOWN);
    event::RegisterEventHandler(g_console, &event::CEventHandler::OnKeyUp, event::EVENT_KEY_UP);
    event::RegisterEventHandler(g_console, &event::CEventHandler::OnKeyDown, event::EVENT_KEY_REPEAT);
    event::RegisterEventHandler(g_console, &event::CEventHandler::OnCursorMove, event::EVENT_CURSOR_MOVE);
    event::RegisterEventHandler(g_console, &event::CEventHandler::OnMouseDown, event::EVENT_MOUSE_DOWN);
    return true;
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

bool CVantrellApp::IsRendererActive() const { return true; }
bool CVantrellApp::IsRendererVisible() const { return true; }
bool CVantrellApp::IsRenderingEnabled() const { return false; }

void CVantrellApp::OnIdle() {
    bool a = IsRendererActive();
    m_active = a;
    if (IsRendererVisible()) {
        g_timeUtils->Update();
        if (IsRenderingEnabled())
            return;
    }
    plat::os::Sleep(100);
}

CVantrellApp::~CVantrellApp() {
    g_timeUtils->Clear();
    graphic::CFormCallbackDelayer::DestroyInstance();
    g_console->SwitchToWindow(m_mainWindow, m_outputBox, m_inputBox);
    g_console->Print("graphics done", true, true);
    event::UnregisterEventHandler(g_console, event::EVENT_KEY_DOWN);
    event::UnregisterEventHandler(g_console, event::EVENT_KEY_UP);
    event::UnregisterEventHandler(g_console, event::EVENT_KEY_REPEAT);
    event::UnregisterEventHandler(g_console, event::EVENT_CURSOR_MOVE);
    event::UnregisterEventHandler(g_console, event::EVENT_MOUSE_DOWN);
    g_console->Print("input done", true, true);
    event::DeleteEventDispatcher();
    g_console->Print("event done", true, true);
    if (g_application == this)
        g_application = nullptr;
}
