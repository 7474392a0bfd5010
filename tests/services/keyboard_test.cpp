/*
 * Sends key events straight to a keyboard object and checks its two records: the keys held now,
 * and the presses buffered until a query takes them or they expire. A replaced tick source stands
 * in for the clock, so a test moves time by setting g_tick before it sends a key or asks for
 * expiry. The fixture gives each test a new keyboard and starts the time at 5000.
 */
#include "services/keyboard.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t g_tick = 0;
std::uint32_t Tick() {
    return g_tick;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tick = 5000;
        k.SetTickSource(&Tick);
    }
    void Send(bool (game::CKeyboard::*op)(event::CEvent*), std::int32_t code) {
        event::CEvent e(nullptr, nullptr, 1, &code, 4, true);
        EXPECT_TRUE((k.*op)(&e));
    }
    void Down(std::int32_t c) { Send(&game::CKeyboard::OnKeyDown, c); }
    void Up(std::int32_t c) { Send(&game::CKeyboard::OnKeyUp, c); }
    void Repeat(std::int32_t c) { Send(&game::CKeyboard::OnKeyRepeat, c); }
    game::CKeyboard k;
};

TEST_F(KeyboardTest, APressBetweenTwoPollsIsTakenOnce) {
    Down(30);
    Up(30);
    EXPECT_FALSE(k.IsKeyPressed(30, 0));
    EXPECT_TRUE(k.TakeBufferedKey(30, 0));
    EXPECT_FALSE(k.TakeBufferedKey(30, 0));
}

TEST_F(KeyboardTest, ModifiersAreThoseHeldAtTheQuery) {
    Down(30);
    EXPECT_FALSE(k.TakeBufferedKey(30, game::CKeyboard::SHIFT_LEFT)); // taken anyway
    EXPECT_TRUE(k.GetBufferedKeys().empty());
    Down(157);
    EXPECT_FALSE(k.IsKeyPressed(30, 0));
    EXPECT_TRUE(k.IsKeyPressed(30, game::CKeyboard::CONTROL_LEFT));
    Down(42);
    EXPECT_FALSE(k.IsKeyPressed(42, 0));
    // Keys 157 and 42 are down. A bit for either side of a modifier matches, and the extra bit
    // 0x40 is ignored.
    EXPECT_TRUE(k.ModifiersMatch(game::CKeyboard::SHIFT_RIGHT | game::CKeyboard::CONTROL_RIGHT | 0x40));
}

TEST_F(KeyboardTest, RepeatsKeepTheFirstStampUntilTaken) {
    Down(30);
    g_tick = 5500;
    // Key 30 is still buffered, so its stamp stays 5000. Once it has been taken, the next repeat
    // makes a new entry at 5500.
    Repeat(30);
    EXPECT_EQ(k.GetBufferedKeys().at(30), 5000u);
    EXPECT_TRUE(k.TakeBufferedKey(30, 0));
    Repeat(30);
    EXPECT_EQ(k.GetBufferedKeys().at(30), 5500u);
    EXPECT_TRUE(k.IsKeyPressed(30, 0)); // repeats do not touch the held keys
}

TEST_F(KeyboardTest, AnyBufferedKeyTakesTheLowestCode) {
    Down(30);
    Down(16);
    EXPECT_TRUE(k.TakeAnyBufferedKey());
    EXPECT_EQ(k.GetBufferedKeys().count(16), 0u);
    EXPECT_TRUE(k.TakeAnyBufferedKey());
    EXPECT_FALSE(k.TakeAnyBufferedKey());
}

TEST_F(KeyboardTest, ExpiryAfterMoreThanASecondAlsoAcrossTheWrap) {
    Down(1);
    g_tick = 6000;
    k.ExpireBufferedKeys();
    EXPECT_EQ(k.GetBufferedKeys().size(), 1u); // exactly 1000 ms: stays
    g_tick = 6001;
    k.ExpireBufferedKeys();
    EXPECT_TRUE(k.GetBufferedKeys().empty());

    g_tick = 0xFFFFFF00u;
    Down(2);
    g_tick = 0x100; // wrapped, 512 ms later
    k.ExpireBufferedKeys();
    EXPECT_EQ(k.GetBufferedKeys().size(), 1u);
    // Comparing the tick with the stamp plus 1000 would fail here: 0xFFFFFF50 + 1000 wraps to
    // 0x338, which 0xFFFFFF60 already exceeds. The unsigned difference of tick and stamp gives the
    // right age, 16.
    g_tick = 0xFFFFFF50; // a press made just before the wrap is not dropped early either
    Down(3);
    g_tick = 0xFFFFFF60;
    k.ExpireBufferedKeys();
    EXPECT_EQ(k.GetBufferedKeys().size(), 2u);
    g_tick = 0x338; // 1000 ms after the second press, 1080 after the first
    k.ExpireBufferedKeys();
    EXPECT_EQ(k.GetBufferedKeys().size(), 1u);
    g_tick = 0x339;
    k.ExpireBufferedKeys();
    EXPECT_TRUE(k.GetBufferedKeys().empty());
}

TEST_F(KeyboardTest, ClearEmptiesBoth) {
    Down(30);
    k.Clear();
    EXPECT_TRUE(k.GetPressedKeys().empty());
    EXPECT_TRUE(k.GetBufferedKeys().empty());
}

} // namespace
