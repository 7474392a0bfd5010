#pragma once
// The base of the keyboard and mouse devices: the platform device and the records of its last
// buffered read.
#include "core/our_object.h"
#include "platform/input/device.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::window {
class Window;
}

// Result codes of the device operations; any code of 0x10000000 or more is a failure.
constexpr std::uint32_t kInputOk = 0;
constexpr std::uint32_t kInputLost = 1;
constexpr std::uint32_t kInputFailed = 0xF0000000;
constexpr bool InputFailed(std::uint32_t code) {
    return code >= 0x10000000;
}

class TInputDevice : public COurObject {
public:
    using Record = plat::input::DeviceObjectData;
    static constexpr std::uint32_t kBufferRecords = 20;

    const char* GetClassName() const override { return "TInputDevice"; }
    // Reads the device and delivers its events.
    virtual std::uint32_t Update() = 0;
    // The next record of the last read, or null when all have been taken.
    virtual const Record* NextRecord();
    virtual std::uint32_t Acquire();
    virtual std::uint32_t Activate();
    virtual void Deactivate();
    ~TInputDevice() override;

    // Creates the platform device with its data format, the non-exclusive foreground level on
    // the window and a buffer of 20 records.
    std::uint32_t CreateDevice(plat::input::Input& input, plat::input::DeviceKind kind,
                               plat::window::Window* window);
    plat::input::Device* GetDevice() const { return m_device.get(); }
    std::uint32_t GetCapacity() const { return m_capacity; }

protected:
    enum class OverflowRule { AnyPress, ButtonPress };
    // Clears the records and reads up to the capacity. On an overflow a trailing press is
    // dropped: its release may be among what was lost.
    std::uint32_t ReadBuffer(OverflowRule rule, bool reportInputLost);

    std::unique_ptr<plat::input::Device> m_device;
    std::vector<Record> m_records = std::vector<Record>(10);
    std::uint32_t m_capacity = 10;
    std::uint32_t m_readCount = 0;
    std::uint32_t m_readIndex = 0;
};
