#pragma once
// The scripts' view of the keyboard: keys held now and presses not yet taken. Scripts poll it;
// the key events of the dispatcher fill it.
#include "core/event.h"

#include <cstdint>
#include <map>
#include <set>

namespace game {

class CKeyboard : public event::CEventHandler {
public:
    enum ModifierFlags : std::uint32_t {
        SHIFT_LEFT = 0x01,
        SHIFT_RIGHT = 0x02,
        CONTROL_LEFT = 0x04,
        CONTROL_RIGHT = 0x08,
        ALT_LEFT = 0x10,
        ALT_RIGHT = 0x20,
    };

    CKeyboard() = default;
    virtual ~CKeyboard() = default;

    bool OnKeyDown(event::CEvent* event) override;
    bool OnKeyUp(event::CEvent* event) override;
    bool OnKeyRepeat(event::CEvent* event) override;

    bool ModifiersMatch(std::uint32_t flags) const;
    bool IsKeyPressed(std::int32_t code, std::uint32_t flags) const;
    bool TakeBufferedKey(std::int32_t code, std::uint32_t flags);
    bool TakeAnyBufferedKey();
    void ExpireBufferedKeys();
    void Clear();

    // The tick count the presses are stamped with (tests replace it).
    using TickSource = std::uint32_t (*)();
    void SetTickSource(TickSource source);

    const std::set<std::int32_t>& GetPressedKeys() const { return m_pressed; }
    const std::map<std::int32_t, std::uint32_t>& GetBufferedKeys() const { return m_buffered; }

private:
    bool AnyPressed(std::int32_t a, std::int32_t b) const { return m_pressed.count(a) || m_pressed.count(b); }

    std::set<std::int32_t> m_pressed;
    std::map<std::int32_t, std::uint32_t> m_buffered;
    TickSource m_tick = nullptr;
};

extern CKeyboard* g_keyboard;

} // namespace game
