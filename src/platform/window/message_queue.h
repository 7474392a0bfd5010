#pragma once
// The thread's message queue: SDL events turned into window messages, messages posted by the
// engine, and the quit message with its code.
#include "platform/window/messages.h"

#include <functional>

union SDL_Event;

namespace plat::window {

// Takes one message without waiting. The quit message is returned only when nothing else is
// waiting; with takeQuit false it stays queued (the console drains the queue while printing and
// must not swallow it). Returns false when nothing is waiting.
bool PeekMessage(Message& out, bool takeQuit = true);
// Sends the message to its window's procedure (nothing for the quit message).
void DispatchMessage(const Message& message);
// Drains every waiting message except the quit message.
void DrainMessages();

void PostMessage(Window* window, std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);
void PostQuitMessage(int code);
// Drops a posted quit message and any queued messages (between application passes).
void ResetQueue();
// Drops the queued messages addressed to a window that is going away.
void ForgetWindow(Window* window);

// Raw SDL events are offered to these listeners before they are turned into messages (the input
// devices read keys and mouse here). Returns an id for RemoveEventListener.
int AddEventListener(std::function<void(const SDL_Event&)> listener);
void RemoveEventListener(int id);

} // namespace plat::window
