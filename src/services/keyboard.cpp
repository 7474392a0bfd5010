/*
 * Keeps two records of the keyboard: the codes held now, and one time stamp per code for a press
 * not yet taken. A key down enters both, a repeat only the second, and a key up leaves the second
 * alone, so a tap shorter than a script's poll is still found. Modifiers are judged by the keys
 * held at the time of the query, not at the time of the press.
 */
#include "services/keyboard.h"

#include "platform/os/clock.h"

namespace game {

namespace {
CKeyboard s_keyboard;

std::int32_t ScanCode(const event::CEvent* event) {
    // A missing event or payload reads as code 0, which the handlers then treat like another key.
    return event && event->data ? *static_cast<const std::int32_t*>(event->data) : 0;
}
} // namespace

CKeyboard* g_keyboard = &s_keyboard;

void CKeyboard::SetTickSource(TickSource source) {
    m_tick = source;
}

bool CKeyboard::OnKeyDown(event::CEvent* event) {
    std::int32_t code = ScanCode(event);
    m_pressed.insert(code);
    m_buffered.emplace(code, m_tick ? m_tick() : plat::os::TickCount()); // an older stamp stays
    return true;
}

bool CKeyboard::OnKeyUp(event::CEvent* event) {
    m_pressed.erase(ScanCode(event));
    return true;
}

bool CKeyboard::OnKeyRepeat(event::CEvent* event) {
    // Refills a press that was already taken, so a held key can be taken again; a waiting one
    // keeps its first stamp.
    m_buffered.emplace(ScanCode(event), m_tick ? m_tick() : plat::os::TickCount());
    return true;
}

bool CKeyboard::ModifiersMatch(std::uint32_t flags) const {
    struct Group {
        std::uint32_t bits;
        std::int32_t left, right;
    };
    static constexpr Group groups[] = {{SHIFT_LEFT | SHIFT_RIGHT, 42, 54},
                                       {CONTROL_LEFT | CONTROL_RIGHT, 29, 157},
                                       {ALT_LEFT | ALT_RIGHT, 56, 184}};
    for (const Group& g : groups) {
        // Either flag of a pair accepts either key: SHIFT_LEFT alone matches while only 54 is
        // held. A pair without flags must be up, so flags 0 fails while a shift is held.
        const bool wanted = (flags & g.bits) != 0;
        if (wanted != AnyPressed(g.left, g.right))
            return false;
    }
    return true;
}

bool CKeyboard::IsKeyPressed(std::int32_t code, std::uint32_t flags) const {
    return m_pressed.count(code) && ModifiersMatch(flags);
}

bool CKeyboard::TakeBufferedKey(std::int32_t code, std::uint32_t flags) {
    auto it = m_buffered.find(code);
    if (it == m_buffered.end())
        return false;
    // The press is used up before the modifiers are compared, so a mismatch consumes it too.
    m_buffered.erase(it);
    return ModifiersMatch(flags);
}

bool CKeyboard::TakeAnyBufferedKey() {
    if (m_buffered.empty())
        return false;
    // The map is ordered by code, so this takes the lowest code, not the oldest press.
    m_buffered.erase(m_buffered.begin());
    return true;
}

void CKeyboard::ExpireBufferedKeys() {
    const std::uint32_t now = m_tick ? m_tick() : plat::os::TickCount();
    // A stamp of 0xFFFFFF00 checked at 0x100 has age 512 and stays; an age of exactly 1000 stays
    // too.
    for (auto it = m_buffered.begin(); it != m_buffered.end();) {
        // The age in unsigned arithmetic stays right across the wrap of the tick count.
        if (now - it->second > 1000u)
            it = m_buffered.erase(it);
        else
            ++it;
    }
}

void CKeyboard::Clear() {
    m_pressed.clear();
    m_buffered.clear();
}

} // namespace game
