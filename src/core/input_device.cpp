/*
 * Wraps one platform input device and hands out its buffered records one at a time. CreateDevice
 * comes first and Acquire next; a derived class's update then calls ReadBuffer and takes the
 * records through NextRecord. Both work on the same record array, count and index, so a new read
 * discards whatever was not yet taken.
 */
#include "core/input_device.h"

#include "platform/input/scan_codes.h"

#include <algorithm>

const TInputDevice::Record* TInputDevice::NextRecord() {
    // Running out also rewinds the index, so a call after the null starts over with the same
    // records. A loop has to stop at the first null.
    if (m_readIndex >= m_readCount) {
        m_readIndex = 0;
        return nullptr;
    }
    return &m_records[m_readIndex++];
}

std::uint32_t TInputDevice::Acquire() {
    if (!m_device || plat::input::Failed(m_device->Acquire()))
        return kInputFailed;
    return kInputOk;
}

std::uint32_t TInputDevice::Activate() {
    return Acquire();
}

void TInputDevice::Deactivate() {
    if (m_device)
        m_device->Unacquire();
}

TInputDevice::~TInputDevice() {
    if (m_device)
        m_device->Unacquire();
}

std::uint32_t TInputDevice::CreateDevice(plat::input::Input& input, plat::input::DeviceKind kind,
                                         plat::window::Window* window) {
    using namespace plat::input;
    m_device = input.CreateDevice(kind);
    if (!m_device)
        return kInputFailed;
    const DataFormat format = kind == DeviceKind::Keyboard ? DataFormat::Keyboard : DataFormat::Mouse;
    if (Failed(m_device->SetDataFormat(format)))
        return kInputFailed;
    if (Failed(m_device->SetCooperativeLevel(window, kNonExclusive | kForeground)))
        return kInputFailed;
    // ReadBuffer asks the device for m_capacity records, so this must equal the length of
    // m_records or the read could run past the vector.
    m_capacity = kBufferRecords;
    m_records.assign(m_capacity, Record{});
    m_readCount = m_readIndex = 0;
    if (Failed(m_device->SetBufferSize(kBufferRecords)))
        return kInputFailed;
    return kInputOk;
}

std::uint32_t TInputDevice::ReadBuffer(OverflowRule rule, bool reportInputLost) {
    std::fill(m_records.begin(), m_records.end(), Record{});
    m_readCount = 0;
    m_readIndex = 0;
    if (!m_device)
        return kInputFailed;
    // Goes in as the room available and is used afterwards as the number of records read.
    std::uint32_t count = m_capacity;
    const plat::input::Result r = m_device->GetDeviceData(sizeof(Record), m_records.data(), count, 0);
    if (r == plat::input::kOk) {
        m_readCount = count;
        return kInputOk;
    }
    if (r == plat::input::kBufferOverflow) {
        m_readCount = count;
        if (count > 0) {
            const Record& last = m_records[count - 1];
            const bool isButton =
                last.offset >= plat::input::kMouseButton0 && last.offset <= plat::input::kMouseButton3;
            // With 20 records and a press last, 19 are kept. ButtonPress also checks the offset,
            // because motion data is a signed amount: -1 has every bit set and would pass for a
            // press.
            if ((last.data & plat::input::kPressed) && (rule == OverflowRule::AnyPress || isButton))
                --m_readCount;
        }
        return kInputOk;
    }
    if (r == plat::input::kInputLost && reportInputLost)
        return kInputLost;
    return kInputFailed;
}
