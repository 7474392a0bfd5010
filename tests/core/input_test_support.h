/*
 * Turns what the input devices send into text lines that a test can compare as a whole.
 * InputFixture routes the event numbers to a single EventLog that is also the renderer target, so
 * events and cursor positions share one list in the order they arrive. Time stands still until a
 * test changes g_now, and timers run only through Advance. The configuration reads the fixture's
 * settings map by reference, so changes count if made before TInput::Init.
 */
#pragma once
// A focused window, a dispatcher, a test clock and an event log for the input device tests.
#include "core/event.h"
#include "core/event_dispatcher.h"
#include "core/input.h"
#include "core/input_renderer_target.h"
#include "core/time_utils.h"
#include "platform/input/injection.h"
#include "platform/input/scan_codes.h"
#include "platform/window/window.h"
#include "support/memory_config.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace input_test {

// Being inline, this is one variable for all test sources that include the header; SetUp puts it
// back to 1000 for each test.
inline std::uint32_t g_now = 0;
inline std::uint32_t TestClock() {
    return g_now;
}

// Logs every input event as text, and the cursor handed to the renderer.
struct EventLog : event::CEventHandler, CInputRendererTarget {
    std::vector<std::string> lines;
    bool active = true;

    // Reads the i-th 32-bit value of the payload; memcpy avoids any alignment demand on data. The
    // size is not checked, so i must lie within what the event carries.
    static std::int32_t Int(event::CEvent* e, int i) {
        std::int32_t v;
        std::memcpy(&v, static_cast<char*>(e->data) + 4 * i, 4);
        return v;
    }
    // The time is the test clock when the event is handled, not a stamp from the event. Returning
    // true lets the event go on to further handlers.
    bool Key(const char* what, event::CEvent* e) {
        lines.push_back(std::string(what) + " " + std::to_string(Int(e, 0)) + "@" + std::to_string(g_now));
        return true;
    }
    bool OnKeyDown(event::CEvent* e) override { return Key("down", e); }
    bool OnKeyUp(event::CEvent* e) override { return Key("up", e); }
    bool OnKeyRepeat(event::CEvent* e) override { return Key("repeat", e); }
    bool OnCursorMove(event::CEvent* e) override {
        lines.push_back("move " + std::to_string(Int(e, 0)) + "," + std::to_string(Int(e, 1)));
        return true;
    }
    bool Button(const char* what, event::CEvent* e) {
        // Button events carry a single byte, so Int would read past it. to_string prints it as a
        // number, not as a character.
        lines.push_back(std::string(what) + " " + std::to_string(*static_cast<std::uint8_t*>(e->data)));
        return true;
    }
    bool OnMouseDown(event::CEvent* e) override { return Button("press", e); }
    bool OnMouseUp(event::CEvent* e) override { return Button("release", e); }
    bool OnMouseScroll(event::CEvent* e) override {
        lines.push_back("wheel " + std::to_string(Int(e, 0)));
        return true;
    }
    bool IsActive() override { return active; }
    void SetCursorPosition(std::int32_t x, std::int32_t y) override {
        lines.push_back("cursor " + std::to_string(x) + "," + std::to_string(y));
    }
    // Empties the list, so each check covers only what was logged since the previous one.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// The running configuration answers the unsigned settings from the fixture's map as it stands
// when they are read (a missing key throws std::out_of_range).
struct SettingsConfig : MemoryConfig {
    explicit SettingsConfig(std::map<std::string, std::uint32_t>& settings) : settings(settings) {}
    std::uint32_t getUInt(const std::string& key, std::uint32_t& value) override {
        return value = settings.at(key);
    }
    std::map<std::string, std::uint32_t>& settings;
};

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        CTimeUtils::SetClockSource(&TestClock);
        window = plat::window::Window::Create(plat::window::WindowDesc{}, nullptr);
        window->SetFocusedFlag(true);
        event::CreateEventDispatcher();
        using event::CEventHandler;
        // Relative motion, number 10 in the bridge tests, has no route here and is seen only
        // through a script caller.
        const std::pair<std::uint32_t, event::HandlerOperation> routes[] = {
            {1, &CEventHandler::OnKeyDown},    {2, &CEventHandler::OnKeyUp},
            {3, &CEventHandler::OnKeyRepeat},  {4, &CEventHandler::OnMouseDown},
            {5, &CEventHandler::OnCursorMove}, {6, &CEventHandler::OnMouseUp},
            {7, &CEventHandler::OnMouseScroll}};
        for (auto [number, op] : routes)
            event::RegisterEventHandler(&log, op, number);
        configuration.Install();
        g_inputRendererTarget = &log;
    }
    // The input goes first, while the dispatcher and window it was set up with still exist. The
    // dispatcher and the renderer target point at log, a member of this fixture, so both are
    // dropped before it is destroyed.
    void TearDown() override {
        g_timeUtils->Clear();
        input.reset();
        event::DeleteEventDispatcher();
        g_inputRendererTarget = nullptr;
        window->Destroy();
        CTimeUtils::SetClockSource(nullptr);
    }
    // Jumps straight to the given time and runs the timers once, so times in between are never
    // seen; stepping from 1400 to 1550 is one slow frame.
    void Advance(std::uint32_t to) {
        g_now = to;
        g_timeUtils->Update();
    }

    std::map<std::string, std::uint32_t> settings{
        {"Width", 800}, {"Height", 600}, {"Sensitivity", 100}, {"Format", 1}};
    // Keeps a reference to settings, which therefore has to be declared before it.
    SettingsConfig configuration{settings};
    plat::window::Window* window = nullptr;
    EventLog log;
    std::unique_ptr<TInput> input;
};

} // namespace input_test
