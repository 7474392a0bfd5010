/*
 * Brings the global renderer up and takes it down: a failed Init deletes it again and leaves
 * g_graphic null, and stopping destroys the callback delayer before the renderer.
 */
#include "renderer/graphic.h"

#include "core/core.h"

namespace graphic {

bool StartGraphics(unsigned short largeIcon, unsigned short smallIcon) {
    event::CEventDispatcher::SetAfterDispatchHook(&CFormCallbackDelayer::Flush);
    g_console->Print("Initializing graphics", true, true);
    g_graphic = CreateGraphic();
    if (g_graphic->Init(largeIcon, smallIcon) != 0) {
        delete g_graphic;
        g_graphic = nullptr;
        return false;
    }
    return true;
}

void StopGraphics() {
    CFormCallbackDelayer::DestroyInstance();
    delete g_graphic;
    g_graphic = nullptr;
    g_console->Print("graphics done", true, true);
}

} // namespace graphic
