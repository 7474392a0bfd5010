/*
 * Wraps a playback in an event and dispatches it, or drops it while no dispatcher exists.
 */
#include "audio/event_sender.h"

namespace Audio {

void CEventSender::Send(std::uint32_t number, CPlayback* playback) {
    if (!event::g_eventDispatcher)
        return;
    event::CEvent e(nullptr, nullptr, number, playback, 0, true);
    event::g_eventDispatcher->Dispatch(e);
}

} // namespace Audio
