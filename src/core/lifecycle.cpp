#include "core/lifecycle.h"

#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/file_config.h"
#include "core/input.h"

namespace config {

void StartConfiguration(bool safeMode) {
    g_console->Printf("Loading configuration from data\\%s",
                      safeMode ? CFileConfig::kSafeFileName : CFileConfig::kFileName);
    g_config = new CFileConfig(safeMode);
}

void StopConfiguration() {
    delete g_config;
    g_config = nullptr;
}

} // namespace config

namespace event {

void StartEvents() {
    g_console->Print("Initializing events", true, true);
    CreateEventDispatcher();
}

void StopEvents() {
    CEventDispatcher::SetAfterDispatchHook(nullptr);
    DeleteEventDispatcher();
    g_console->Print("event done", true, true);
}

} // namespace event

void StartInput(plat::window::Window* window, std::uint32_t areaWidth, std::uint32_t areaHeight) {
    g_console->Print("Initializing input", true, true);
    g_input = new TInput();
    g_input->Init();
    g_input->CreateKeyboard(window);
    g_input->CreateMouse(window);
    if (TInputMouse* mouse = g_input->GetMouse()) {
        mouse->SetArea(areaWidth, areaHeight);
        mouse->Activate();
    }
    if (TInputKey* keyboard = g_input->GetKeyboard())
        keyboard->Activate();
}

void StopInput() {
    delete g_input;
    g_input = nullptr;
    g_console->Print("input done", true, true);
}
