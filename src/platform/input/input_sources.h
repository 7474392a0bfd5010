#pragma once
// The live devices and how key and mouse input reaches them (shared by the SDL source and the
// injection functions).
#include <cstdint>

namespace plat::input {

class Device;

void AddLiveDevice(Device* device);
void RemoveLiveDevice(Device* device);

void DeliverKey(std::uint8_t scanCode, bool down);
void DeliverMouseMotion(std::int32_t dx, std::int32_t dy);
void DeliverMouseWheel(std::int32_t delta);
void DeliverMouseButton(int button, bool down);

// Starts and stops listening to the window system's events.
void StartSdlSource();
void StopSdlSource();

} // namespace plat::input
