#pragma once
// Keyboard and mouse devices read in buffered mode. Key and mouse input (from SDL or injected)
// is queued as records on every acquired device whose window has the focus; the engine takes
// them with GetDeviceData between frames.
#include "platform/input/result_codes.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace plat::window {
class Window;
}

namespace plat::input {

// One buffered record, 20 bytes as the engine's readers expect.
struct DeviceObjectData {
    std::uint32_t offset = 0;    // scan code, or mouse axis/wheel/button offset
    std::uint32_t data = 0;      // bit 7 pressed for keys and buttons, signed delta for axes
    std::uint32_t timeStamp = 0; // tick count in milliseconds
    std::uint32_t sequence = 0;  // grows over all devices; the two axes of one move share one
    std::uint32_t appData = 0;
};
static_assert(sizeof(DeviceObjectData) == 20);

enum class DeviceKind { Keyboard, Mouse };
enum class DataFormat { Keyboard, Mouse };

// Cooperative-level flags.
constexpr std::uint32_t kExclusive = 1;
constexpr std::uint32_t kNonExclusive = 2;
constexpr std::uint32_t kForeground = 4;
constexpr std::uint32_t kBackground = 8;

class Device {
public:
    explicit Device(DeviceKind kind);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    DeviceKind GetKind() const { return m_kind; }

    // The format has to fit the device's kind.
    Result SetDataFormat(DataFormat format);
    // One of exclusive/non-exclusive and one of foreground/background. A foreground device
    // takes input only while its window has the focus.
    Result SetCooperativeLevel(plat::window::Window* window, std::uint32_t flags);
    // Capacity of the record buffer; only while not acquired.
    Result SetBufferSize(std::uint32_t records);

    Result Acquire();
    Result Unacquire();
    bool IsAcquired() const { return m_acquired; }

    // Takes up to count records (in: room in out; out: records taken), oldest first.
    // kBufferOverflow when records were dropped since the last read.
    Result GetDeviceData(std::uint32_t recordSize, DeviceObjectData* out, std::uint32_t& count,
                         std::uint32_t flags);
    // Keyboard only: 256 bytes, bit 7 set for each pressed key.
    Result GetDeviceState(std::uint32_t size, void* out);

    // Queues a record when the device takes input now (used by the input sources).
    void Queue(std::uint32_t offset, std::uint32_t data, std::uint32_t timeStamp, std::uint32_t sequence);

private:
    // Drops the acquisition when a foreground device's window lost the focus.
    void CheckFocus();
    bool WindowHasFocus() const;
    // The mouse holds the window system's pointer (relative mode) while it is acquired.
    void HoldPointer(bool hold);

    DeviceKind m_kind;
    bool m_formatSet = false;
    bool m_levelSet = false;
    bool m_foreground = true;
    plat::window::Window* m_window = nullptr;
    std::uint32_t m_sdlWindowId = 0; // native windows: tells whether the window still exists
    std::uint32_t m_bufferSize = 0;
    bool m_acquired = false;
    bool m_lost = false;
    bool m_overflow = false;
    std::deque<DeviceObjectData> m_records;
    std::uint8_t m_keys[256] = {};
};

// The system's input object, in which devices are made. Only version 0x0800 is known.
class Input {
public:
    static std::unique_ptr<Input> Create(std::uint32_t version);
    std::unique_ptr<Device> CreateDevice(DeviceKind kind);

private:
    Input() = default;
};

} // namespace plat::input
