/*
 * Keeps keyboard and mouse input for a reader that polls, with rules for who may read and when. A
 * device needs a data format before Acquire succeeds, and its settings cannot change while it is
 * acquired. Queue then feeds input into a key table and a bounded record buffer, which
 * GetDeviceState and GetDeviceData read. Acquire, Queue and both readers first call CheckFocus, so
 * a foreground device gives up its input once its window loses focus.
 */
#include "platform/input/device.h"

#include "platform/input/input_sources.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <algorithm>
#include <cstring>

namespace plat::input {

Device::Device(DeviceKind kind) : m_kind(kind) {
    AddLiveDevice(this);
}

Device::~Device() {
    if (m_acquired)
        HoldPointer(false);
    RemoveLiveDevice(this);
}

void Device::HoldPointer(bool hold) {
    // An acquired mouse reads device motion: the window system's pointer is hidden over the
    // window and no longer stops at its edges or the screen's, so the engine's own cursor can
    // reach every place its area allows.
    if (m_kind == DeviceKind::Mouse && m_window)
        plat::window::SetRelativeMouseMode(m_window, hold);
}

Result Device::SetDataFormat(DataFormat format) {
    if (m_acquired)
        return kAcquired;
    // The keyboard format goes with keyboards alone; other formats fit any device that is not a
    // keyboard.
    const bool fits = (format == DataFormat::Keyboard) == (m_kind == DeviceKind::Keyboard);
    if (!fits)
        return kInvalidParam;
    m_formatSet = true;
    return kOk;
}

Result Device::SetCooperativeLevel(plat::window::Window* window, std::uint32_t flags) {
    const bool exclusive = (flags & kExclusive) != 0, nonExclusive = (flags & kNonExclusive) != 0;
    const bool foreground = (flags & kForeground) != 0, background = (flags & kBackground) != 0;
    // Exactly one flag of each pair must be given: kExclusive with kForeground passes, while
    // kExclusive alone fails because neither foreground nor background is set.
    if (!window || exclusive == nonExclusive || foreground == background)
        return kInvalidParam;
    if (m_acquired)
        return kAcquired;
    m_window = window;
    // An id of 0 stands for no native window and makes WindowHasFocus skip its lookup.
    m_sdlWindowId = window->GetSdlWindow() ? SDL_GetWindowID(window->GetSdlWindow()) : 0;
    m_foreground = foreground;
    m_levelSet = true;
    return kOk;
}

Result Device::SetBufferSize(std::uint32_t records) {
    if (m_acquired)
        return kAcquired;
    // Size 0 turns buffering off: Queue then updates only the key table, and GetDeviceData answers
    // kNotBuffered.
    m_bufferSize = records;
    while (m_records.size() > m_bufferSize)
        m_records.pop_back();
    return kOk;
}

bool Device::WindowHasFocus() const {
    if (!m_window)
        return false;
    // A native window may be gone before its devices are; only trust the pointer while the
    // window system still knows the window.
    if (m_sdlWindowId != 0 && plat::window::Window::FromSdlId(m_sdlWindowId) != m_window)
        return false;
    return m_window->HasFocus();
}

// Background devices keep their input. For the others, the keys and records are cleared so that a
// key held during the switch does not look pressed later, and m_lost remembers the loss for the
// next read.
void Device::CheckFocus() {
    if (m_acquired && m_foreground && !WindowHasFocus()) {
        HoldPointer(false);
        m_acquired = false;
        m_lost = true;
        m_records.clear();
        m_overflow = false;
        std::memset(m_keys, 0, sizeof m_keys);
    }
}

Result Device::Acquire() {
    if (!m_formatSet)
        return kInvalidParam;
    // Runs before the test of m_acquired, so a device that has just lost focus is not reported as
    // still held.
    CheckFocus();
    if (m_acquired)
        return kOk;
    if (m_levelSet && m_foreground && !WindowHasFocus())
        return kOtherAppHasPriority;
    m_acquired = true;
    m_lost = false;
    HoldPointer(true);
    return kOk;
}

Result Device::Unacquire() {
    // Touches no window: this runs at shutdown, when the window may already be gone.
    if (!m_acquired) {
        // Drops a pending loss, so the next valid read reports kNotAcquired instead of kInputLost.
        m_lost = false;
        return kOk;
    }
    HoldPointer(false);
    m_acquired = false;
    m_lost = false;
    m_records.clear();
    m_overflow = false;
    std::memset(m_keys, 0, sizeof m_keys);
    return kOk;
}

Result Device::GetDeviceData(std::uint32_t recordSize, DeviceObjectData* out, std::uint32_t& count,
                             std::uint32_t flags) {
    if (recordSize != sizeof(DeviceObjectData) || flags != 0 || (count > 0 && !out)) {
        count = 0;
        return kInvalidParam;
    }
    CheckFocus();
    // A loss is reported once; further reads give kNotAcquired until Acquire succeeds.
    if (m_lost) {
        m_lost = false;
        count = 0;
        return kInputLost;
    }
    if (!m_acquired) {
        count = 0;
        return kNotAcquired;
    }
    if (m_bufferSize == 0) {
        count = 0;
        return kNotBuffered;
    }
    // On entry count is the room in out, on return the number copied. With 10 records waiting and
    // room for 4, the oldest 4 are handed over and 6 stay.
    const std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(m_records.size()));
    for (std::uint32_t i = 0; i < n; ++i) {
        out[i] = m_records.front();
        m_records.pop_front();
    }
    count = n;
    // The overflow is told once, together with records that are still valid, so the caller should
    // use them despite the result code.
    const bool overflow = m_overflow;
    m_overflow = false;
    return overflow ? kBufferOverflow : kOk;
}

Result Device::GetDeviceState(std::uint32_t size, void* out) {
    if (m_kind != DeviceKind::Keyboard || size != sizeof m_keys || !out)
        return kInvalidParam;
    CheckFocus();
    if (m_lost) {
        m_lost = false;
        return kInputLost;
    }
    if (!m_acquired)
        return kNotAcquired;
    std::memcpy(out, m_keys, sizeof m_keys);
    return kOk;
}

void Device::Queue(std::uint32_t offset, std::uint32_t data, std::uint32_t timeStamp,
                   std::uint32_t sequence) {
    CheckFocus();
    if (!m_acquired)
        return;
    // Done before the buffer checks, so the key table stays current even when the record is
    // dropped. Bit 0x80 of the data means pressed.
    if (m_kind == DeviceKind::Keyboard && offset < 256)
        m_keys[offset] = (data & 0x80) ? 0x80 : 0;
    if (m_bufferSize == 0)
        return;
    // A full buffer keeps what it has; the newest input is what is lost.
    if (m_records.size() >= m_bufferSize) {
        m_overflow = true;
        return;
    }
    m_records.push_back(DeviceObjectData{offset, data, timeStamp, sequence, 0});
}

// Any other version yields a null pointer, which the caller must check for.
std::unique_ptr<Input> Input::Create(std::uint32_t version) {
    if (version != 0x0800)
        return nullptr;
    return std::unique_ptr<Input>(new Input());
}

std::unique_ptr<Device> Input::CreateDevice(DeviceKind kind) {
    return std::make_unique<Device>(kind);
}

} // namespace plat::input
