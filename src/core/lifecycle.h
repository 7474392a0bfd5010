#pragma once
// The start-up and shutdown of the core's services. Each is a pair that the entry point or the
// application calls at its place in the order; each logs its own start-up or shutdown line.
#include <cstdint>

namespace plat::window {
class Window;
}

// For the whole process: "Initializing filesys": the file system over the "Data" folder and the
// file cache; the patches and packs ("Loading patches", "Loading packs"; one that cannot be opened
// is logged and skipped); the message bundle. False when the file system or the bundle cannot be
// made (the reason is logged); StopFileServices then frees what was made.
bool StartFileServices();
// Deletes the bundle, closes the packs, deletes the file system and the file cache.
void StopFileServices();

// For one application pass:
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
