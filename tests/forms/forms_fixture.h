#pragma once
// A renderer with the event dispatcher, a timer queue on a clock the test drives and the form
// callbacks flushed after every dispatch, as the application runs them; helpers that send the
// input events the devices would send, and a listener that writes down what it hears.
#include "core/event_dispatcher.h"
#include "core/time_utils.h"
#include "forms/form.h"
#include "forms/form_callback_delayer.h"
#include "renderer/graphic.h"
#include "renderer/renderer_fixture.h"

#include <string>
#include <vector>

class Recorder : public graphic::CFormCallbackObject {
public:
    void OnClick(graphic::CFormObjectBase* s) override { Note("click", s); }
    void OnDblClick(graphic::CFormObjectBase* s) override { Note("dblclick", s); }
    void OnKey(graphic::CFormObjectBase* s) override { Note("key", s); }
    void OnDeactivate(graphic::CFormObjectBase* s) override { Note("deactivate", s); }
    void OnMouseOver(graphic::CFormObjectBase* s) override { Note("over", s); }
    void OnMouseOut(graphic::CFormObjectBase* s) override { Note("out", s); }
    void OnHold(graphic::CFormObjectBase* s) override { Note("hold", s); }
    void OnClickSound(graphic::CFormObjectBase* s) override { Note("sound", s); }
    void OnDrag(int phase, float x, float y, graphic::CFormObjectControlable*) override {
        heard.push_back("drag" + std::to_string(phase) + "@" + std::to_string(int(x + 0.5f)) + "," +
                        std::to_string(int(y + 0.5f)));
    }
    void Note(const char* what, graphic::CFormObjectBase* s) {
        heard.push_back(std::string(what) + ":" + s->GetName());
    }
    std::vector<std::string> Take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
};

// Records whether a handler older than every form saw an event (as the mouse bridge would).
struct OlderHandler : event::CEventHandler {
    int presses = 0, keys = 0, wheels = 0;
    bool OnMouseDown(event::CEvent*) override { return ++presses, true; }
    bool OnKeyDown(event::CEvent*) override { return ++keys, true; }
    bool OnMouseScroll(event::CEvent*) override { return ++wheels, true; }
};

class FormsSuite : public RendererSuite {
protected:
    void SetUp() override {
        event::CreateEventDispatcher();
        event::CEventDispatcher::SetAfterDispatchHook(&graphic::CFormCallbackDelayer::Flush);
        g_timeUtils = new CTimeUtils();
        s_now = 10000;
        CTimeUtils::SetClockSource([] { return s_now; });
    }
    void TearDown() override {
        while (!graphic->GetForms().empty())
            graphic->DeleteForm(graphic->GetForms().front());
        graphic->DeleteDeferredForms();
        game::ClearFormListeners();
        graphic::CFormCallbackDelayer::DestroyInstance();
        delete g_timeUtils;
        g_timeUtils = nullptr;
        CTimeUtils::SetClockSource(nullptr);
        event::CEventDispatcher::SetAfterDispatchHook(nullptr);
        event::DeleteEventDispatcher();
    }

    // Pixels of the 320 x 240 back buffer for a point in design units.
    static int Px(float x) { return static_cast<int>(x * kWidth / 1024.0f); }
    static int Py(float y) { return static_cast<int>(y * kHeight / 768.0f); }

    static void Send(std::uint32_t number, void* data, std::uint32_t size) {
        event::CEvent e(nullptr, nullptr, number, data, size, true);
        event::g_eventDispatcher->Dispatch(e);
    }
    // The cursor at a point in design units, in the mouse device's coordinates.
    static void Move(float x, float y) {
        const plat::math::Vector2 client = graphic::CFormObjectControlable::ClientOrigin();
        std::int32_t p[2] = {Px(x) + int(client.x), Py(y) + int(client.y)};
        Send(event::EVENT_CURSOR_MOVE, p, sizeof p);
    }
    static void Press(std::uint8_t button = 1) { Send(event::EVENT_MOUSE_DOWN, &button, 1); }
    static void Release(std::uint8_t button = 1) { Send(event::EVENT_MOUSE_UP, &button, 1); }
    static void Click() {
        Press();
        Release();
    }
    static void Key(std::uint32_t code, bool down = true) {
        Send(down ? event::EVENT_KEY_DOWN : event::EVENT_KEY_UP, &code, 4);
    }
    static void Wheel(std::int32_t delta) { Send(event::EVENT_MOUSE_SCROLL, &delta, 4); }
    static void Advance(std::uint32_t ms) {
        for (std::uint32_t i = 0; i < ms; ++i) {
            ++s_now;
            g_timeUtils->Update();
        }
        graphic::CFormCallbackDelayer::Flush();
    }
    static graphic::CForm* Screen(const char* name = "screen") {
        return graphic->CreateForm(name, "", "", "", 0, 0, 1024, 768, false);
    }

    static inline std::uint32_t s_now = 0;
};
