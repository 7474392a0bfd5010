/*
 * Drives CTimeUtils with a clock the tests set by hand, so due times are exact and nothing waits.
 * Each test registers TimerLog handlers, moves g_now and calls Update; the handlers append their
 * name and the current time to one shared list, which is then compared. SetUp resets the clock and
 * the list before each test.
 */
#include "core/exceptions.h"
#include "core/time_utils.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::uint32_t g_now = 0;
std::uint32_t TestClock() {
    return g_now;
}

// The entry is logged before the action runs, so a firing is recorded even when the action throws.
// The list is static so that it shows the order across handlers.
struct TimerLog : event::CEventHandler {
    explicit TimerLog(std::string n) : name(std::move(n)) {}
    bool OnTimer(event::CEvent*) override {
        fired.push_back(name + "@" + std::to_string(g_now));
        if (action)
            action();
        return true;
    }
    bool OnPeriodicTimer(event::CEvent* e) override { return OnTimer(e); }
    std::string name;
    std::function<void()> action;
    static std::vector<std::string> fired;
};
std::vector<std::string> TimerLog::fired;

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        TimerLog::fired.clear();
        CTimeUtils::SetClockSource(&TestClock);
    }
    void TearDown() override {
        // The handlers are locals of the test body and are gone by now, so timers still pointing
        // at them are discarded first.
        t.Clear();
        CTimeUtils::SetClockSource(nullptr);
    }
    CTimeUtils t;
};

TEST_F(TimerTest, FiresInDueOrderTiesInInsertionOrder) {
    TimerLog a("a"), b("b"), c("c");
    t.AddTimer(50, &a);
    t.AddTimer(20, &b);
    t.AddTimer(50, &c);
    // The timers are due at 1050, 1020 and 1050, so at 1049 only b is ready.
    g_now = 1049;
    t.Update();
    EXPECT_EQ(TimerLog::fired, (std::vector<std::string>{"b@1049"}));
    g_now = 1050;
    t.Update();
    EXPECT_EQ(TimerLog::fired, (std::vector<std::string>{"b@1049", "a@1050", "c@1050"}));
    EXPECT_EQ(t.GetTimerCount(), 0u);
}

TEST_F(TimerTest, PeriodicTimerKeepsItsPhaseAndFiresOncePerUpdate) {
    g_now = 900;
    TimerLog p("p");
    std::int32_t id = t.AddPeriodicTimer(100, &p); // due at 1000
    g_now = 1000;
    t.Update();
    EXPECT_EQ(t.GetTimer(id)->due, 1100u);
    // The next due time stays on the grid of 100 that began at 1000: 1400, not 1350 + 100 = 1450.
    g_now = 1350; // late: fires once, next point of the grid after now
    t.Update();
    EXPECT_EQ(t.GetTimer(id)->due, 1400u);
    g_now = 1400;
    t.Update();
    EXPECT_EQ(TimerLog::fired, (std::vector<std::string>{"p@1000", "p@1350", "p@1400"}));
}

TEST_F(TimerTest, HandlersRemovingTimersDuringAFire) {
    TimerLog once("once"), per("per"), other("other");
    std::int32_t onceId = t.AddTimer(0, &once);
    std::int32_t perId = t.AddPeriodicTimer(0, &per);
    std::int32_t otherId = t.AddTimer(10, &other);
    once.action = [&] { t.RemoveTimer(onceId); }; // removing itself is harmless
    per.action = [&] {
        t.RemoveTimer(perId);
        t.RemoveTimer(otherId);
    };
    // By now all three are due, but per fires before other and removes it, so other never logs.
    g_now = 2000;
    t.Update();
    EXPECT_EQ(TimerLog::fired, (std::vector<std::string>{"once@2000", "per@2000"}));
    EXPECT_EQ(t.GetTimerCount(), 0u);
    t.RemoveTimer(-1);
    t.RemoveTimer(12345);
}

TEST_F(TimerTest, ATimerAddedByAHandlerThatIsDueFiresInTheSameUpdate) {
    TimerLog a("a"), b("b");
    t.AddTimer(0, &a);
    a.action = [&] { t.AddTimer(0, &b); };
    t.Update();
    EXPECT_EQ(TimerLog::fired, (std::vector<std::string>{"a@1000", "b@1000"}));
}

TEST_F(TimerTest, ZeroPeriodFiresOncePerUpdate) {
    TimerLog z("z");
    // A period of 0 is due again at once, yet must not fire twice in one Update as a newly added
    // timer would.
    t.AddPeriodicTimer(0, &z);
    t.Update();
    g_now = 1005;
    t.Update();
    EXPECT_EQ(TimerLog::fired, (std::vector<std::string>{"z@1000", "z@1005"}));
}

TEST_F(TimerTest, AThrowingOneShotTargetDoesNotFireAgain) {
    TimerLog a("a");
    a.action = [] { throw COurException("boom"); };
    t.AddTimer(0, &a);
    // The exception passes through Update, and the one-shot timer is gone all the same.
    EXPECT_THROW(t.Update(), COurException);
    t.Update();
    EXPECT_EQ(TimerLog::fired.size(), 1u);
    EXPECT_EQ(t.GetTimerCount(), 0u);
}

TEST_F(TimerTest, IdsGrowAndAreNeverReused) {
    TimerLog a("a");
    std::int32_t first = t.AddTimer(5, &a);
    t.RemoveTimer(first);
    std::int32_t second = t.AddTimer(5, &a);
    EXPECT_EQ(second, first + 1);
}

struct CountingKeepAlive : CTimerKeepAlive {
    void* Hold(event::CEventHandler* target) override {
        ++held;
        return target;
    }
    void Drop(void*) override { ++dropped; }
    int held = 0, dropped = 0;
};

TEST_F(TimerTest, KeepAliveIsHeldWhileTheTimerExists) {
    CountingKeepAlive keep;
    CTimeUtils::SetKeepAlive(&keep);
    TimerLog a("a");
    t.AddTimer(0, &a);
    std::int32_t id = t.AddPeriodicTimer(50, &a);
    EXPECT_EQ(keep.held, 2);
    // At 1000 the one-shot fires and is dropped; the periodic timer, due at 1050, stays held until
    // it is removed.
    t.Update();
    EXPECT_EQ(keep.dropped, 1);
    t.RemoveTimer(id);
    EXPECT_EQ(keep.dropped, 2);
    // The hook is static and keep is a local, so it must be detached before the test returns.
    CTimeUtils::SetKeepAlive(nullptr);
}

} // namespace
