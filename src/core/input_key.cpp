/*
 * Turns buffered keyboard records into key down and key up events and repeats the latest key
 * pressed. Update reads the records and the state, then DeliverRecords dispatches them. A press
 * starts the delay timer, OnTimer sends the first repeat and starts the periodic timer, and
 * OnPeriodicTimer sends the rest for as long as m_repeatKey holds a key.
 */
#include "core/input_key.h"

#include "core/event_dispatcher.h"
#include "core/time_utils.h"
#include "platform/input/scan_codes.h"

#include <cstring>

std::uint32_t TInputKey::Update() {
    const std::uint32_t a = ReadBuffer(OverflowRule::AnyPress, true);
    std::memset(m_keyState, 0, sizeof m_keyState);
    std::uint32_t b = kInputFailed;
    if (m_device && !plat::input::Failed(m_device->GetDeviceState(sizeof m_keyState, m_keyState)))
        b = kInputOk;
    // A lost read is code 1, which is no failure, but it leaves no records to deliver.
    if (!InputFailed(a) && !InputFailed(b))
        DeliverRecords();
    // The OR keeps a failure from either read: 1 | 0xF0000000 still counts as failed.
    return a | b;
}

TInputKey::~TInputKey() {
    // Timers hold this device as their target; none may outlive it.
    ClearRepeat();
}

void TInputKey::Dispatch(std::uint32_t number, std::uint32_t scanCode) {
    std::uint32_t code = scanCode;
    event::CEvent e(nullptr, nullptr, number, &code, 1, true);
    if (event::g_eventDispatcher)
        event::g_eventDispatcher->Dispatch(e);
}

void TInputKey::ClearRepeat() {
    m_repeatKey = kNoKey;
    if (g_timeUtils) {
        g_timeUtils->RemoveTimer(m_periodicTimer);
        g_timeUtils->RemoveTimer(m_delayTimer);
    }
    m_periodicTimer = m_delayTimer = -1;
}

void TInputKey::DeliverRecords() {
    while (const Record* r = NextRecord()) {
        const std::uint32_t scanCode = r->offset;
        if (r->data & plat::input::kPressed) {
            Dispatch(event::EVENT_KEY_DOWN, scanCode);
            // ClearRepeat also resets m_repeatKey, so it must run before the new key is stored.
            ClearRepeat();
            m_repeatKey = scanCode;
            if (g_timeUtils)
                m_delayTimer = g_timeUtils->AddTimer(kRepeatDelay, this);
        } else if (r->data == 0) {
            Dispatch(event::EVENT_KEY_UP, scanCode);
            // Releasing an older key leaves the repeat alone: press A, press B, let A go, and B
            // still repeats.
            if (scanCode == m_repeatKey)
                ClearRepeat();
        }
    }
}

bool TInputKey::OnTimer(event::CEvent*) {
    // The delay's timer is done; the queue removes it after this call.
    m_delayTimer = -1;
    if (m_repeatKey != kNoKey) {
        Dispatch(event::EVENT_KEY_REPEAT, m_repeatKey);
        // The key is tested again because a handler of the repeat just sent may have cleared it.
        if (g_timeUtils && m_repeatKey != kNoKey && m_periodicTimer == -1)
            m_periodicTimer = g_timeUtils->AddPeriodicTimer(kRepeatPeriod, this);
    }
    return true;
}

bool TInputKey::OnPeriodicTimer(event::CEvent*) {
    if (m_repeatKey == kNoKey)
        ClearRepeat();
    else
        Dispatch(event::EVENT_KEY_REPEAT, m_repeatKey);
    return true;
}
