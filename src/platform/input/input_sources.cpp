/*
 * Passes each key or mouse event, from SDL or injected, to the live devices of the matching kind.
 * The Deliver functions drop empty input, draw a sequence number and go through QueueOn; the
 * Inject functions call them directly, so both sources share one path. The device list also
 * decides when the SDL source runs: adding the first device starts it, removing the last stops it.
 */
#include "platform/input/input_sources.h"

#include "platform/input/device.h"
#include "platform/input/injection.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/scan_codes.h"
#include "platform/os/clock.h"

#include <algorithm>
#include <vector>

namespace plat::input {

namespace {
// Holds plain pointers without owning them, so a device has to be removed before it is destroyed.
std::vector<Device*>& LiveDevices() {
    static std::vector<Device*> devices;
    return devices;
}
std::uint32_t g_sequence = 0;

void QueueOn(DeviceKind kind, std::uint32_t offset, std::uint32_t data, std::uint32_t sequence) {
    const std::uint32_t now = plat::os::TickCount();
    // Copy: a device may not go away while queuing, but keep the walk independent of the list.
    std::vector<Device*> devices = LiveDevices();
    for (Device* d : devices)
        if (d->GetKind() == kind)
            d->Queue(offset, data, now, sequence);
}
} // namespace

void AddLiveDevice(Device* device) {
    auto& devices = LiveDevices();
    if (devices.empty())
        StartSdlSource();
    devices.push_back(device);
}

void RemoveLiveDevice(Device* device) {
    auto& devices = LiveDevices();
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
    if (devices.empty())
        StopSdlSource();
}

void DeliverKey(std::uint8_t scanCode, bool down) {
    // SdlScancodeToScanCode answers 0 for keys without a scan code.
    if (scanCode == 0)
        return;
    // The keyboard state follows every key, even when no device takes the record.
    TrackKey(scanCode, down);
    QueueOn(DeviceKind::Keyboard, scanCode, down ? kPressed : 0, ++g_sequence);
}

void DeliverMouseMotion(std::int32_t dx, std::int32_t dy) {
    if (dx == 0 && dy == 0)
        return;
    // A move of (3, -2) after sequence 7 gives two records numbered 8, with data 3 and 0xFFFFFFFE.
    const std::uint32_t sequence = ++g_sequence;
    if (dx != 0)
        QueueOn(DeviceKind::Mouse, kMouseX, static_cast<std::uint32_t>(dx), sequence);
    if (dy != 0)
        QueueOn(DeviceKind::Mouse, kMouseY, static_cast<std::uint32_t>(dy), sequence);
}

void DeliverMouseWheel(std::int32_t delta) {
    if (delta != 0)
        QueueOn(DeviceKind::Mouse, kMouseWheel, static_cast<std::uint32_t>(delta), ++g_sequence);
}

void DeliverMouseButton(int button, bool down) {
    if (button < 0 || button > 3)
        return;
    QueueOn(DeviceKind::Mouse, kMouseButton0 + static_cast<std::uint32_t>(button), down ? kPressed : 0,
            ++g_sequence);
}

void InjectKey(std::uint8_t scanCode, bool down) {
    DeliverKey(scanCode, down);
}
void InjectMouseMotion(std::int32_t dx, std::int32_t dy) {
    DeliverMouseMotion(dx, dy);
}
void InjectMouseWheel(std::int32_t delta) {
    DeliverMouseWheel(delta);
}
void InjectMouseButton(int button, bool down) {
    DeliverMouseButton(button, down);
}

} // namespace plat::input
