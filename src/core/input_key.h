#pragma once
// The keyboard device: key down and key up events from its records, and key repeat for the most
// recently pressed key from two timers of the timer queue.
#include "core/event.h"
#include "core/input_device.h"

#include <cstdint>

class TInputKey : public TInputDevice, public event::CEventHandler {
public:
    static constexpr std::uint32_t kNoKey = 254;
    static constexpr std::uint32_t kRepeatPeriod = 100;
    static constexpr std::uint32_t kRepeatDelay = 300;

    const char* GetClassName() const override { return "TInputKey"; }
    std::uint32_t Update() override;
    ~TInputKey() override;

    bool OnTimer(event::CEvent* event) override;
    bool OnPeriodicTimer(event::CEvent* event) override;

    // The device state of the last update: bit 7 set for each pressed key.
    const std::uint8_t* GetKeyState() const { return m_keyState; }
    std::uint32_t GetRepeatKey() const { return m_repeatKey; }

private:
    void DeliverRecords();
    void Dispatch(std::uint32_t number, std::uint32_t scanCode);
    void ClearRepeat();

    std::uint32_t m_repeatKey = kNoKey;
    std::int32_t m_periodicTimer = -1;
    std::int32_t m_delayTimer = -1;
    std::uint8_t m_keyState[256] = {};
};
