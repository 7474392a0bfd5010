/*
 * Tests keyboard and mouse devices by feeding them made-up events and reading back their buffered
 * records and key states. Events come in through the Inject functions or, in one test, as SDL
 * events pumped through the message queue. A device must be given a data format, a cooperative
 * level with a window and a buffer size, and then be acquired, before records can be read.
 * Acquiring depends on the window having the focus, so the tests switch that flag to make devices
 * lose and regain their input. The last tests cover native windows, the captured pointer and the
 * system cursor.
 */
#include "platform/input/device.h"
#include "platform/input/injection.h"
#include "platform/input/scan_codes.h"
#include "platform/window/message_queue.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <vector>

using namespace plat::input;

namespace {

class DeviceTest : public ::testing::Test {
protected:
    // The window comes from a default description and its focus flag is set by hand, so these
    // tests do not wait for a window system to grant the focus.
    void SetUp() override {
        window = plat::window::Window::Create(plat::window::WindowDesc{}, nullptr);
        window->SetFocusedFlag(true);
        input = Input::Create(0x0800);
        ASSERT_TRUE(input);
    }
    // Devices are locals of the test bodies and are gone by now, while input is a member and is
    // released only after the window.
    void TearDown() override { window->Destroy(); }

    // Returns a device that is set up but not acquired, so each test chooses when input starts to
    // count. The buffer size is in records, not bytes.
    std::unique_ptr<Device> Make(DeviceKind kind, std::uint32_t buffer = 20) {
        auto d = input->CreateDevice(kind);
        EXPECT_EQ(d->SetDataFormat(kind == DeviceKind::Keyboard ? DataFormat::Keyboard : DataFormat::Mouse),
                  kOk);
        EXPECT_EQ(d->SetCooperativeLevel(window, kNonExclusive | kForeground), kOk);
        EXPECT_EQ(d->SetBufferSize(buffer), kOk);
        return d;
    }
    // n goes in as the room available and comes back as the number of records written: with room
    // for 20 and two events waiting it returns as 2, and the vector shrinks to that. Reading with
    // flags 0 also takes the records out of the buffer.
    static std::vector<DeviceObjectData> Read(Device& d, Result& result, std::uint32_t room = 20) {
        std::vector<DeviceObjectData> records(room);
        std::uint32_t n = room;
        result = d.GetDeviceData(sizeof(DeviceObjectData), records.data(), n, 0);
        records.resize(n);
        return records;
    }

    plat::window::Window* window = nullptr;
    std::unique_ptr<Input> input;
};

TEST(InputObject, KnowsOnlyVersion8) {
    EXPECT_TRUE(Input::Create(0x0800));
    EXPECT_FALSE(Input::Create(0x0700));
}

TEST_F(DeviceTest, SetupRejectsWrongFormatAndLevel) {
    auto d = input->CreateDevice(DeviceKind::Keyboard);
    EXPECT_EQ(d->Acquire(), kInvalidParam); // no data format yet
    EXPECT_EQ(d->SetDataFormat(DataFormat::Mouse), kInvalidParam);
    EXPECT_EQ(d->SetCooperativeLevel(nullptr, 6), kInvalidParam);
    // The two sharing modes exclude each other, and the next line shows that kNonExclusive alone
    // is not enough either: it needs kForeground or the like beside it.
    EXPECT_EQ(d->SetCooperativeLevel(window, kExclusive | kNonExclusive | kForeground), kInvalidParam);
    EXPECT_EQ(d->SetCooperativeLevel(window, kNonExclusive), kInvalidParam);
}

TEST_F(DeviceTest, KeyRecordsArriveOnlyWhileAcquiredAndFocused) {
    auto kb = Make(DeviceKind::Keyboard);
    InjectKey(KEY_A, true); // not acquired yet: lost
    window->SetFocusedFlag(false);
    // A foreground device cannot be acquired while its window lacks the focus; the same call
    // succeeds once the flag is back.
    EXPECT_EQ(kb->Acquire(), kOtherAppHasPriority);
    window->SetFocusedFlag(true);
    ASSERT_EQ(kb->Acquire(), kOk);
    InjectKey(KEY_A, false);
    InjectKey(KEY_RCONTROL, true);
    Result r;
    auto records = Read(*kb, r);
    EXPECT_EQ(r, kOk);
    ASSERT_EQ(records.size(), 2u);
    // The release of A is recorded although its press was lost, so a record does not depend on the
    // device having seen the key go down. A press carries 0x80 and a release 0.
    EXPECT_EQ(records[0].offset, KEY_A);
    EXPECT_EQ(records[0].data, 0u);
    EXPECT_EQ(records[1].offset, 157u);
    EXPECT_EQ(records[1].data, 0x80u);
    EXPECT_LT(records[0].sequence, records[1].sequence);

    std::uint8_t state[256];
    // Reading the records did not clear the key state: right control still counts as held until
    // its release arrives, and that release shows here without the buffer being read first.
    ASSERT_EQ(kb->GetDeviceState(256, state), kOk);
    EXPECT_EQ(state[157], 0x80);
    EXPECT_EQ(state[KEY_A], 0);
    InjectKey(KEY_RCONTROL, false);
    ASSERT_EQ(kb->GetDeviceState(256, state), kOk);
    EXPECT_EQ(state[157], 0);
}

TEST_F(DeviceTest, FullBufferKeepsTheOldestAndReportsOverflowOnce) {
    auto kb = Make(DeviceKind::Keyboard);
    ASSERT_EQ(kb->Acquire(), kOk);
    // Eleven presses and releases make 22 events for a buffer of 20. The 20th event is the tenth
    // release, so the last record kept has data 0.
    for (int i = 0; i < 11; ++i) {
        InjectKey(KEY_B, true);
        InjectKey(KEY_B, false);
    }
    Result r;
    auto records = Read(*kb, r);
    EXPECT_EQ(r, kBufferOverflow);
    ASSERT_EQ(records.size(), 20u);
    EXPECT_EQ(records.back().data, 0u);
    // The first read reported the overflow and emptied the buffer, so the second finds neither
    // records nor an error.
    records = Read(*kb, r);
    EXPECT_EQ(r, kOk);
    EXPECT_TRUE(records.empty());
}

TEST_F(DeviceTest, LosingTheFocusReportsInputLostOnceThenNotAcquired) {
    auto kb = Make(DeviceKind::Keyboard);
    ASSERT_EQ(kb->Acquire(), kOk);
    InjectKey(KEY_C, true);
    window->SetFocusedFlag(false);
    InjectKey(KEY_D, true);
    Result r;
    // The press of C came before the focus was lost, yet it is not handed out: the read that
    // reports the loss returns no records. Later reads give kNotAcquired until the device is
    // acquired again.
    auto records = Read(*kb, r);
    EXPECT_EQ(r, kInputLost);
    EXPECT_TRUE(records.empty());
    Read(*kb, r);
    EXPECT_EQ(r, kNotAcquired);
    std::uint8_t state[256];
    EXPECT_EQ(kb->GetDeviceState(256, state), kNotAcquired);
    window->SetFocusedFlag(true);
    ASSERT_EQ(kb->Acquire(), kOk);
    InjectKey(KEY_C, false);
    // Only the release made after the second Acquire arrives; the earlier press of C was not kept
    // for it.
    EXPECT_EQ(Read(*kb, r).size(), 1u);
    EXPECT_EQ(kb->Unacquire(), kOk);
    InjectKey(KEY_C, true);
    Read(*kb, r);
    EXPECT_EQ(r, kNotAcquired);
}

TEST_F(DeviceTest, MouseRecordsCarryAxesWheelAndButtons) {
    auto mouse = Make(DeviceKind::Mouse);
    auto kb = Make(DeviceKind::Keyboard);
    ASSERT_EQ(mouse->Acquire(), kOk);
    ASSERT_EQ(kb->Acquire(), kOk);
    InjectMouseMotion(5, -3);
    InjectMouseMotion(0, 2);
    InjectMouseWheel(-120);
    InjectMouseButton(1, true);
    InjectMouseButton(3, false);
    InjectMouseButton(4, true); // no such button
    InjectKey(KEY_E, true);     // keyboard only
    Result r;
    auto m = Read(*mouse, r);
    // The first move gives an X and a Y record, the second only Y because its X is zero. The wheel
    // adds one and buttons 1 and 3 one each, six in all; button 4 adds none.
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0].offset, kMouseX);
    // The data field is unsigned, so movement has to be cast back to a signed value before -3 or
    // -120 can be compared.
    EXPECT_EQ(static_cast<std::int32_t>(m[0].data), 5);
    EXPECT_EQ(m[1].offset, kMouseY);
    EXPECT_EQ(static_cast<std::int32_t>(m[1].data), -3);
    EXPECT_EQ(m[0].sequence, m[1].sequence); // one move
    EXPECT_EQ(m[2].offset, kMouseY);
    EXPECT_EQ(m[3].offset, kMouseWheel);
    EXPECT_EQ(static_cast<std::int32_t>(m[3].data), -120);
    // Buttons are numbered from offset 12: button 1 gives 13 and button 3 gives 15.
    EXPECT_EQ(m[4].offset, 13u);
    EXPECT_EQ(m[4].data, 0x80u);
    EXPECT_EQ(m[5].offset, 15u);
    EXPECT_EQ(Read(*kb, r).size(), 1u);
    std::uint8_t state[256];
    // 256 bytes is the size of the keyboard state. The size must match the device's data format,
    // so the mouse refuses it.
    EXPECT_EQ(mouse->GetDeviceState(256, state), kInvalidParam);
}

TEST_F(DeviceTest, WindowSystemEventsBecomeRecords) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    auto kb = Make(DeviceKind::Keyboard);
    auto mouse = Make(DeviceKind::Mouse);
    ASSERT_EQ(kb->Acquire(), kOk);
    ASSERT_EQ(mouse->Acquire(), kOk);

    // The event is passed by value, so the caller can change and push its own copy again.
    // SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped it.
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
    push(e);
    e.key.repeat = 1; // the window system's own repeat is no change
    push(e);
    e = SDL_Event{};
    e.type = SDL_KEYUP;
    e.key.keysym.scancode = SDL_SCANCODE_LEFT;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 4;
    e.motion.yrel = 0;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    push(e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_MIDDLE;
    push(e);

    plat::window::Message msg;
    // Pushed events only wait in SDL's queue. This loop has to drain it before the devices have
    // anything to read.
    while (plat::window::PeekMessage(msg))
        plat::window::DispatchMessage(msg);

    Result r;
    auto k = Read(*kb, r);
    // Three key events were pushed, but the one marked as a repeat leaves no record.
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(k[0].offset, 156u);
    EXPECT_EQ(k[0].data, 0x80u);
    EXPECT_EQ(k[1].offset, 203u);
    EXPECT_EQ(k[1].data, 0u);
    auto m = Read(*mouse, r);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].offset, kMouseX);
    EXPECT_EQ(m[0].data, 4u);
    EXPECT_EQ(m[1].offset, kMouseWheel);
    // SDL counts wheel notches, while the records use 120 per notch: 2 * 120 = 240.
    EXPECT_EQ(static_cast<std::int32_t>(m[1].data), 240);
    EXPECT_EQ(m[2].offset, 14u);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(DeviceOnNativeWindow, OutlivingItsWindowIsSafe) {
    if (!plat::window::EnsureVideo())
        GTEST_SKIP() << "no video";
    plat::window::WindowDesc desc;
    desc.native = true;
    desc.width = 32;
    desc.height = 32;
    plat::window::Window* w = plat::window::Window::Create(desc, nullptr);
    ASSERT_NE(w, nullptr);
    w->Show();
    // The focus flag is not set by hand in this test, yet Acquire must succeed below. On a real
    // display the window system decides who has the focus, so the test runs only offscreen.
    if (!plat::window::IsOffscreen()) {
        w->Destroy();
        GTEST_SKIP() << "a display is present";
    }
    auto input = Input::Create(0x0800);
    auto kb = input->CreateDevice(DeviceKind::Keyboard);
    ASSERT_EQ(kb->SetDataFormat(DataFormat::Keyboard), kOk);
    ASSERT_EQ(kb->SetCooperativeLevel(w, kNonExclusive | kForeground), kOk);
    ASSERT_EQ(kb->SetBufferSize(20), kOk);
    ASSERT_EQ(kb->Acquire(), kOk);
    w->Destroy();
    // The engine deletes its window before its input devices; the device must not touch it.
    InjectKey(KEY_A, true);
    InjectKey(KEY_A, false);
    DeviceObjectData records[20];
    std::uint32_t n = 20;
    // A destroyed window counts as a lost focus: the read reports the loss and sets n to 0, the
    // keys injected since are not delivered, and Acquire cannot succeed again. Unacquire still
    // returns kOk.
    EXPECT_EQ(kb->GetDeviceData(sizeof(DeviceObjectData), records, n, 0), kInputLost);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(kb->Acquire(), kOtherAppHasPriority);
    EXPECT_EQ(kb->Unacquire(), kOk);
}

// The acquired mouse holds the window system's pointer over a native window (relative mode), so
// its motion never stops at an edge; the keyboard, a plain window, an unacquire and a lost focus
// leave or give it back.
TEST(DeviceOnNativeWindow, AnAcquiredMouseHoldsThePointerUntilReleased) {
    plat::window::WindowDesc desc;
    desc.native = true;
    desc.width = 32;
    desc.height = 32;
    plat::window::Window* w = plat::window::Window::Create(desc, nullptr);
    ASSERT_NE(w, nullptr);
    w->Show();
    w->SetFocusedFlag(true);
    auto input = Input::Create(0x0800);
    // No buffer size is set here, since this test looks at who holds the pointer and not at
    // records.
    auto make = [&](DeviceKind kind, plat::window::Window* on) {
        auto d = input->CreateDevice(kind);
        EXPECT_EQ(d->SetDataFormat(kind == DeviceKind::Mouse ? DataFormat::Mouse : DataFormat::Keyboard),
                  kOk);
        EXPECT_EQ(d->SetCooperativeLevel(on, kNonExclusive | kForeground), kOk);
        return d;
    };
    auto kb = make(DeviceKind::Keyboard, w);
    ASSERT_EQ(kb->Acquire(), kOk);
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), nullptr);

    auto mouse = make(DeviceKind::Mouse, w);
    ASSERT_EQ(mouse->Acquire(), kOk);
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), w);
    ASSERT_EQ(mouse->Unacquire(), kOk);
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), nullptr);

    ASSERT_EQ(mouse->Acquire(), kOk);
    w->SetFocusedFlag(false);
    DeviceObjectData records[20];
    std::uint32_t n = 20;
    // The lost focus is reported as in the keyboard tests, and after this read the pointer must be
    // free again.
    EXPECT_EQ(mouse->GetDeviceData(sizeof(DeviceObjectData), records, n, 0), kInputLost);
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), nullptr);

    // The default description does not ask for a native window, so there is no system pointer to
    // hold, although the mouse itself is acquired.
    plat::window::Window* plain = plat::window::Window::Create(plat::window::WindowDesc{}, nullptr);
    plain->SetFocusedFlag(true);
    auto memoryMouse = make(DeviceKind::Mouse, plain);
    ASSERT_EQ(memoryMouse->Acquire(), kOk);
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), nullptr);
    plain->Destroy();

    w->SetFocusedFlag(true);
    ASSERT_EQ(mouse->Acquire(), kOk);
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), w);
    // A window that goes while its mouse holds the pointer gives it back.
    w->Destroy();
    EXPECT_EQ(plat::window::GetRelativeMouseWindow(), nullptr);
    // The device still counts as acquired when its window goes, and releasing it afterwards must
    // not fail.
    EXPECT_EQ(mouse->Unacquire(), kOk);
}

TEST(SystemCursor, ShowAndHideAreRemembered) {
    ASSERT_TRUE(plat::window::EnsureVideo());
    // Both states are set in turn, so the test does not depend on how the cursor was before, and
    // it ends with the cursor shown.
    plat::window::ShowSystemCursor(false);
    EXPECT_FALSE(plat::window::IsSystemCursorShown());
    plat::window::ShowSystemCursor(true);
    EXPECT_TRUE(plat::window::IsSystemCursorShown());
}

} // namespace
