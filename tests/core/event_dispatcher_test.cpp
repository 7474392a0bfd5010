/*
 * Checks in which order the event dispatcher calls its handlers and what happens when
 * registrations change while an event is being delivered. Recorder handlers append their names to
 * one shared list, and the tests compare that list after sending an event. Registrations made or
 * removed by a handler during delivery are held back until its end, and a process-wide hook runs
 * between the end of delivery and the moment they are applied. Most tests use the fixture's own
 * dispatcher; the hook test also covers the global one and its free functions.
 */
#include "core/event_dispatcher.h"
#include "core/exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace event;

namespace {

// Shared by the recorders, so that it shows the order of calls across handlers. Tests clear it
// between two sends to look at the second alone.
std::vector<std::string> g_calls;

// A handler that records its calls and can run an action or answer false.
struct Recorder : CEventHandler {
    explicit Recorder(std::string n) : name(std::move(n)) {}
    bool OnKeyDown(CEvent*) override {
        // Recorded before the action runs, so a handler that throws still appears in the list.
        g_calls.push_back(name);
        if (action)
            action();
        return answer;
    }
    bool OnKeyUp(CEvent*) override {
        // The suffix shows which operation a registration was routed to, since both operations
        // belong to the same handler.
        g_calls.push_back(name + ":up");
        return answer;
    }
    std::string name;
    // Returned from both operations; false ends the delivery of the event.
    bool answer = true;
    std::function<void()> action;
};

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // Builds an event around a key code on the stack. The pointer is good only until this call
    // returns, which is enough because Dispatch delivers before it returns.
    void Send(std::uint32_t number) {
        int key = 30;
        CEvent e(nullptr, nullptr, number, &key, 4, true);
        d.Dispatch(e);
    }
    // The registration is itself an event: it names the handler, the operation to call and, as the
    // last argument, whether it starts active.
    void Reg(Recorder& r, std::uint32_t number, HandlerOperation op = &CEventHandler::OnKeyDown) {
        d.Register(number, CEvent(&r, op, number, nullptr, 0, true));
    }
    CEventDispatcher d;
};

TEST_F(DispatcherTest, SlotZeroFirstThenNewestRegistrationFirst) {
    Recorder a("a"), b("b"), z("z");
    Reg(a, 1);
    Reg(b, 1);
    Reg(z, 0);
    Send(1);
    // z was registered last but comes first because of its slot, not its age. Within slot 1 the
    // newer b precedes a.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"z", "b", "a"}));
}

TEST_F(DispatcherTest, FalseStopsDeliveryAndSlotZeroFalseHidesTheEvent) {
    Recorder a("a"), b("b"), z("z");
    Reg(a, 1);
    Reg(b, 1);
    b.answer = false;
    Send(1);
    // b is the newer one and answers false, so a is not reached.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b"}));

    g_calls.clear();
    b.answer = true;
    Reg(z, 0);
    z.answer = false;
    Send(1);
    // Slot 0 sees events of other numbers too, and its false keeps event 1 from both a and b.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"z"}));
}

TEST_F(DispatcherTest, RegistrationNamesTheOperation) {
    Recorder a("a");
    Reg(a, 2, &CEventHandler::OnKeyUp);
    Send(2);
    // The operation comes from the registration, not from the event number, so OnKeyDown is not
    // called.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:up"}));
}

TEST_F(DispatcherTest, ChangesDuringDispatchWaitForItsEnd) {
    Recorder a("a"), b("b"), c("c");
    Reg(a, 1);
    Reg(b, 1); // b runs before a
    // Runs inside Dispatch, while a is still waiting for its turn.
    b.action = [&] {
        d.Unregister(1, &a); // a stands later: switched off at once
        Reg(c, 1);           // c only sees the next event
        EXPECT_TRUE(d.IsDispatching());
    };
    Send(1);
    // Neither a, switched off before its turn, nor c, registered too late, may appear.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b"}));
    EXPECT_FALSE(d.IsDispatching());
    EXPECT_EQ(d.FindRegistration(1, &a, true), nullptr);
    g_calls.clear();
    b.action = nullptr;
    Send(1);
    // The held-back registration of c has been applied and counts as newer than b.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c", "b"}));
}

TEST_F(DispatcherTest, UnregisterAndRegisterAgainWithinOneDispatchEndsRegisteredOnce) {
    Recorder a("a"), b("b");
    Reg(a, 1);
    Reg(b, 1);
    // The removal must not cancel the registration that follows it, and a must not end up in the
    // slot twice.
    b.action = [&] {
        d.Unregister(1, &a);
        d.Register(1, CEvent(&a, &CEventHandler::OnKeyUp, 1, nullptr, 0, true));
    };
    Send(1);
    g_calls.clear();
    b.action = nullptr;
    Send(1);
    // a is now the newest registration, routed to its new operation.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:up", "b"}));
}

TEST_F(DispatcherTest, UnregisteringAPendingRegistrationCancelsIt) {
    Recorder a("a"), b("b");
    Reg(b, 1);
    b.action = [&] {
        Reg(a, 1);
        // The last argument decides whether registrations still waiting for the end of the
        // dispatch are found as well: with true a is there, with false it is not yet.
        EXPECT_NE(d.FindRegistration(1, &a, true), nullptr);
        EXPECT_EQ(d.FindRegistration(1, &a, false), nullptr);
        d.Unregister(1, &a);
        EXPECT_EQ(d.FindRegistration(1, &a, true), nullptr);
    };
    Send(1);
    EXPECT_EQ(d.FindRegistration(1, &a, true), nullptr);
}

TEST_F(DispatcherTest, RegisteringTwiceKeepsTheFirstRegistration) {
    Recorder a("a");
    // Registered inactive. The second call asks for another operation and an active state, but
    // gets the existing registration back unchanged, so sending the event calls nobody.
    CEvent* first = d.Register(1, CEvent(&a, &CEventHandler::OnKeyDown, 1, nullptr, 0, false));
    CEvent* second = d.Register(1, CEvent(&a, &CEventHandler::OnKeyUp, 1, nullptr, 0, true));
    EXPECT_EQ(first, second);
    EXPECT_FALSE(second->active);
    Send(1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DispatcherTest, SlotSwitching) {
    Recorder a("a"), b("b");
    Reg(a, 1);
    // Switches off the registrations the slot holds now; it is no lasting state of the slot, as b
    // shows.
    d.DisableSlot(1);
    Reg(b, 1); // made after the switch: active
    Send(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b"}));
    g_calls.clear();
    d.DisableSlot(1);
    // Switches a back on by itself, while b stays off until the whole slot is enabled.
    d.EnableHandler(1, &a);
    Send(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
    g_calls.clear();
    d.EnableSlot(1);
    Send(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b", "a"}));
}

TEST_F(DispatcherTest, BadSlotNumbersThrow) {
    Recorder a("a");
    // -1 becomes 4294967295 in the cast to unsigned, yet the message must show it as -1.
    for (int n : {13, -1}) {
        try {
            Reg(a, static_cast<std::uint32_t>(n));
            FAIL() << n;
        } catch (const COurException& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid event slot number " + std::to_string(n) + " used.");
        }
    }
    EXPECT_THROW(d.Unregister(13, &a), COurException);
    EXPECT_THROW(d.FindRegistration(13, &a, true), COurException);
}

TEST_F(DispatcherTest, AThrowingHandlerLeavesTheDispatcherUsable) {
    Recorder a("a"), b("b"), c("c");
    Reg(a, 1);
    Reg(b, 1);
    // Leaves a change pending and then throws, so delivery is cut short with work still to be done
    // at its end.
    b.action = [&] {
        Reg(c, 1);
        throw COurException("boom");
    };
    EXPECT_THROW(Send(1), COurException);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b"})); // a was not called
    EXPECT_FALSE(d.IsDispatching());
    EXPECT_NE(d.FindRegistration(1, &c, false), nullptr); // the deferred change was applied
}

TEST_F(DispatcherTest, AfterDispatchHookRunsAfterEveryDispatchAlsoAfterFalse) {
    // Static because the hook is a plain function pointer and its lambda can capture nothing.
    static int flushes = 0;
    static bool dispatchingInFlush = true;
    // Set again here since a static keeps its value if the test is repeated in one process.
    flushes = 0;
    CEventDispatcher::SetAfterDispatchHook(+[] {
        ++flushes;
        dispatchingInFlush = g_eventDispatcher && g_eventDispatcher->IsDispatching();
    });
    // The free functions work on the global dispatcher, so this test makes that one instead of
    // using the fixture's.
    CreateEventDispatcher();
    Recorder z("z");
    z.answer = false;
    RegisterEventHandler(&z, &CEventHandler::OnKeyDown, 0);
    int key = 1;
    CEvent e(nullptr, nullptr, 1, &key, 4, true);
    g_eventDispatcher->Dispatch(e);
    EXPECT_EQ(flushes, 1);
    // The variable starts as true, so false proves that the hook saw a dispatcher no longer
    // dispatching.
    EXPECT_FALSE(dispatchingInFlush);
    DeleteEventDispatcher();
    // The hook belongs to the class, not to one dispatcher, and would otherwise run in later
    // tests.
    CEventDispatcher::SetAfterDispatchHook(nullptr);
    EXPECT_EQ(g_eventDispatcher, nullptr);
    RegisterEventHandler(&z, &CEventHandler::OnKeyDown, 0); // no dispatcher: nothing happens
}

} // namespace

// The form callbacks run after a dispatch, before its changes are applied; a handler that
// registered during the dispatch and goes away there must not be registered afterwards.
TEST_F(DispatcherTest, AHandlerGoneAfterTheDispatchDoesNotComeBack) {
    static Recorder* late = nullptr;
    static CEventDispatcher* dispatcher = nullptr;
    Recorder b("b"), a("a");
    late = &a;
    dispatcher = &d;
    Reg(b, 1);
    b.action = [&] { Reg(a, 1); };
    // When this runs, the registration of a is still pending, so Unregister has to find it there.
    // If it did not, a would be registered right after the hook.
    CEventDispatcher::SetAfterDispatchHook([] { dispatcher->Unregister(1, late); });
    Send(1);
    // Removed before the second send, which is to show just what the first one left behind.
    CEventDispatcher::SetAfterDispatchHook(nullptr);
    b.action = nullptr;
    g_calls.clear();
    Send(1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"b"}));
    EXPECT_EQ(d.FindRegistration(1, &a, true), nullptr);
}
