#pragma once
// The start-up and shutdown of the core's services that live for one application pass. Each is a
// pair that the application calls at its place in the order; each logs its own start-up or
// shutdown line. (The file system, the packs and the message bundle live for the whole process.)
#include <cstdint>

namespace plat::window {
class Window;
}

namespace config {
// "Loading configuration from data\..." with the file read: the configuration of the pass.
void StartConfiguration(bool safeMode);
// Writes the configuration back and deletes it.
void StopConfiguration();
} // namespace config

namespace event {
// "Initializing events": the event dispatcher.
void StartEvents();
// Deletes the dispatcher (and forgets its after-dispatch hook): "event done".
void StopEvents();
} // namespace event

// "Initializing input": the keyboard and the mouse on the window, the mouse's area the given size
// (the window's), both acquired.
void StartInput(plat::window::Window* window, std::uint32_t areaWidth, std::uint32_t areaHeight);
// Deletes the devices: "input done". The timer queue must hold no key-repeat timer any more.
void StopInput();
