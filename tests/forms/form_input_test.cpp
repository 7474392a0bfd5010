/*
 * Sends made-up mouse, key and wheel events and hand-stepped time through the forms and checks
 * what their listeners hear. An event goes to the dispatcher, which offers it to newer handlers
 * before older ones; the widget that takes it queues callbacks, and the flush after the dispatch
 * hands them to a Recorder. Take() returns the lines heard so far and empties the list, so a call
 * whose result is dropped clears the lines of the setup steps. Time moves on through Advance
 * alone. The order of registration matters: an OlderHandler has to be registered before the forms
 * whose filtering it observes.
 */
#include "core/mouse.h"
#include "forms/drag_manager.h"
#include "forms/form_object_button.h"
#include "forms/form_object_image.h"
#include "forms_fixture.h"

using graphic::CForm;
using graphic::CFormObjectButton;
using graphic::CFormObjectImage;
using Lines = std::vector<std::string>;

class FormInput : public FormsSuite {
protected:
    // The resting cursor of the absent mouse device (the screen's origin) in client design units.
    static plat::math::Vector2 ClientCursor() {
        // The cursor at the screen's origin lies at minus the client origin in client pixels. With
        // a client origin of (8, 32) and a 320 x 240 back buffer that is (-25.6, -102.4) design
        // units.
        const plat::math::Vector2 client = graphic::CFormObjectControlable::ClientOrigin();
        return {-client.x * 1024.0f / kWidth, -client.y * 768.0f / kHeight};
    }
    // Builds the line Recorder::OnDrag writes, so the two must round alike: add 0.5, then cut
    // towards zero, which turns -25.6 into -25. In the tests below phase 0 is the pick-up and
    // phase 1 the drop.
    static std::string DragAt(int phase) {
        const plat::math::Vector2 c = ClientCursor();
        return "drag" + std::to_string(phase) + "@" + std::to_string(int(c.x + 0.5f)) + "," +
               std::to_string(int(c.y + 0.5f));
    }
};

// A button of 128 x 96 units at (512, 384) on a full-screen form.
static CFormObjectButton* MakeButton(CForm* form, Recorder* listener, const char* name = "ok") {
    // The listener given here hears the click and the click sound; mouse out has to be set
    // separately. Mouse over stays unset, which is why no expected list below holds an "over"
    // line.
    CFormObjectButton* b = form->CreateButton(name, listener, "", "", 512, 384, 128, 96);
    b->SetOnMouseOut(listener);
    return b;
}

TEST_F(FormInput, ClickNeedsALeftPressAndReleaseWithoutLeavingTheWidget) {
    Recorder r;
    CFormObjectButton* b = MakeButton(Screen(), &r);
    // The button spans 512 to 640 by 384 to 480, so (560, 420) is well inside it even after the
    // move is cut to whole pixels.
    Move(560, 420);
    Click();
    EXPECT_EQ(r.Take(), (Lines{"sound:ok", "click:ok"}));
    EXPECT_EQ(b->GetClickedButton(), 1);

    // The sound belongs to the press and the click to the release: this press leaves a sound line
    // although no click follows.
    Press();
    Move(100, 100); // off the button: mouse out, and the press is forgotten
    Move(560, 420);
    Release();
    EXPECT_EQ(r.Take(), (Lines{"sound:ok", "out:ok"}));

    // Button 2 gives neither a sound nor a click.
    Press(2);
    Release(2);
    EXPECT_TRUE(r.Take().empty());
}

TEST_F(FormInput, DoubleClickWithinTheDelayOnlyWithADoubleClickListener) {
    Recorder r;
    CForm* form = Screen();
    graphic::CFormObjectControlable* w = form->CreateImage("pic", "", nullptr, 512, 384, 128, 96);
    ASSERT_EQ(w, nullptr); // an image needs a texture
    WriteData("white.dds", sample::Encode(std::vector<std::uint32_t>(16, 0xffffffffu), 4, 4));
    w = form->CreateImage("pic", "white.dds", nullptr, 512, 384, 128, 96);
    ASSERT_NE(w, nullptr);
    w->SetOnClick(&r);
    Move(560, 420);
    Click();
    // 100 ms is within the 400 ms delay, so the missing listener is the one reason why this is no
    // double click.
    Advance(100);
    Click();
    EXPECT_EQ(r.Take(), (Lines{"click:pic", "click:pic"})) << "no double-click listener: two clicks";

    w->SetOnDblClick(&r);
    // Puts more than the delay between the clicks above and the next one. Without it the next
    // click could count as the second half of a pair.
    Advance(1000);
    Click();
    Advance(100);
    Click();
    // The first click is reported at once, without waiting to see whether a second follows; the
    // second then arrives as a double click in place of a click.
    EXPECT_EQ(r.Take(), (Lines{"click:pic", "dblclick:pic"}));
    Advance(1000);
    Click();
    Advance(500);
    Click();
    EXPECT_EQ(r.Take(), (Lines{"click:pic", "click:pic"})) << "500 ms is beyond the 400 ms delay";
}

TEST_F(FormInput, HoldIsReportedOncePerFrameWhilePressed) {
    Recorder r;
    CFormObjectButton* b = MakeButton(Screen(), &r);
    b->SetOnHold(&r);
    Move(560, 420);
    Press();
    // Drops the sound of the press, so that the list below holds the frames' reports alone.
    r.Take();
    Frame();
    Frame();
    EXPECT_EQ(r.Take(), (Lines{"hold:ok", "hold:ok"}));
    // A press that was held still ends in a normal click, and the frame after the release reports
    // no further hold.
    Release();
    Frame();
    EXPECT_EQ(r.Take(), (Lines{"click:ok"}));
}

TEST_F(FormInput, RepeatingButtonClicksAtTheSlowThenTheFastInterval) {
    Recorder r;
    CFormObjectButton* b = MakeButton(Screen(), &r);
    b->SetRepeat(true); // start 400, slow 150, fast 50, slow count 5
    Move(560, 420);
    Press();
    r.Take();
    std::vector<std::uint32_t> times;
    // Advance flushes the callbacks once, at its end. Steps of 1 ms therefore tie each click to
    // the millisecond it came in, where a single long Advance would deliver them together.
    for (std::uint32_t t = 1; t <= 1300; ++t) {
        Advance(1);
        if (!r.Take().empty())
            times.push_back(t);
    }
    // The first repeat comes after start plus slow, 400 + 150 = 550. Five slow clicks end at 1150,
    // and from there the step is 50.
    EXPECT_EQ(times, (std::vector<std::uint32_t>{550, 700, 850, 1000, 1150, 1200, 1250, 1300}));
    Release();
    EXPECT_EQ(r.Take(), (Lines{"click:ok"}));
    // At the fast interval a repeat still running would click ten times in these 500 ms.
    Advance(500);
    EXPECT_TRUE(r.Take().empty()) << "the release stopped the repeat";
}

TEST_F(FormInput, ToggleAndDisable) {
    Recorder r;
    CFormObjectButton* b = MakeButton(Screen(), &r);
    b->SetToggleMode(true);
    Move(560, 420);
    Press();
    EXPECT_EQ(b->CurrentState(), CFormObjectButton::STATE_PRESSED);
    Release();
    EXPECT_EQ(b->CurrentState(), CFormObjectButton::STATE_PRESSED) << "toggled down";
    // The second press begins the way back up: the button already looks released while it is held,
    // and the release below completes the toggle.
    Press();
    EXPECT_EQ(b->CurrentState(), CFormObjectButton::STATE_OVER) << "held while toggled shows it up";
    Release();
    r.Take();

    // Disabling comes first on purpose: the mode change after it has to be refused, and the click
    // has to go unheard.
    b->SetDisabled(true);
    b->SetToggleMode(false);
    EXPECT_TRUE(b->IsToggleMode()) << "refused while disabled";
    Click();
    EXPECT_TRUE(r.Take().empty());
    EXPECT_EQ(b->CurrentState(), CFormObjectButton::STATE_DISABLED);
}

TEST_F(FormInput, FocusedWidgetWithAKeyListenerSwallowsAllButEscapeTabAndGrave) {
    OlderHandler older;
    // Registered before the form exists, so the form is offered a key first and this handler
    // counts what the form lets through.
    event::RegisterEventHandler(&older, &event::CEventHandler::OnKeyDown, event::EVENT_KEY_DOWN);
    Recorder r;
    CFormObjectButton* b = MakeButton(Screen(), &r);
    Key(30);
    EXPECT_EQ(older.keys, 1) << "not focused";
    Move(560, 420);
    Click();
    Key(30);
    EXPECT_EQ(older.keys, 2) << "focused, but no key listener";
    b->SetOnKey(&r);
    r.Take();
    // Three of the five codes pass, which takes the older count from 2 to 5. The widget's own
    // listener hears all five, passed on or not.
    for (std::uint32_t code : {30u, 1u, 15u, 41u, 57u})
        Key(code);
    EXPECT_EQ(older.keys, 5);
    EXPECT_EQ(r.Take().size(), 5u);
    Move(10, 10);
    Click(); // a press elsewhere takes the focus away
    Key(30);
    EXPECT_EQ(older.keys, 6);
    // The handler is a local object, so it must leave the dispatcher before the test returns.
    event::UnregisterEventHandler(&older, event::EVENT_KEY_DOWN);
}

TEST_F(FormInput, TooltipShowsAfterTheDelayAboveTheCursorAndHidesAtTheMaximumTime) {
    Recorder r;
    CFormObjectButton* b = MakeButton(Screen(), &r);
    b->SetTooltip("Hello");
    Move(560, 420);
    // 600 + 99 + 1 makes the delay 700 ms, counted from the first move onto the button. Had the
    // second move restarted it, the tooltip would still be missing at the end.
    Advance(600);
    Move(570, 430); // moves over the widget do not restart the delay
    Advance(99);
    EXPECT_EQ(b->GetTooltipForm(), nullptr);
    Advance(1);
    CForm* tip = b->GetTooltipForm();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tip->GetName(), "ok-tooltip");
    // Without a mouse device the cursor is at the screen's origin: 3 units right of it, bottom
    // edge on it, in the window's client coordinates.
    const plat::math::Vector2 c = ClientCursor();
    EXPECT_FLOAT_EQ(tip->GetPosition().x, c.x + 3);
    EXPECT_FLOAT_EQ(tip->GetPosition().y, c.y - tip->GetSize().y);
    // The tooltip stays for 4999 + 1 = 5000 ms. After that its form still exists but is hidden, so
    // the pointer can be asked once more.
    Advance(4999);
    EXPECT_TRUE(tip->IsVisible());
    Advance(1);
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(FormInput, ModalFormKeepsInputFromOlderHandlersButNotFromNewerForms) {
    OlderHandler older;
    for (auto n : {event::EVENT_MOUSE_DOWN, event::EVENT_KEY_DOWN, event::EVENT_MOUSE_SCROLL})
        event::g_eventDispatcher->Register(
            n, event::CEvent(&older,
                             n == event::EVENT_MOUSE_DOWN ? &event::CEventHandler::OnMouseDown
                             : n == event::EVENT_KEY_DOWN ? &event::CEventHandler::OnKeyDown
                                                          : &event::CEventHandler::OnMouseScroll,
                             n, nullptr, 0, true));
    Recorder r;
    CFormObjectButton* behind = MakeButton(Screen("behind"), &r, "behind");
    // The last argument makes the form modal. It covers 100 to 300 by 100 to 200, so the press at
    // (560, 420) is held back although it falls outside the dialog.
    CForm* dialog = graphic->CreateForm("dialog", "", "", "", 100, 100, 200, 100, true);
    Move(560, 420);
    Click();
    Key(30);
    Key(1);
    Wheel(120);
    EXPECT_TRUE(r.Take().empty()) << "the older form's button saw nothing";
    EXPECT_EQ(older.presses, 0);
    EXPECT_EQ(older.keys, 1) << "only Escape passed";
    EXPECT_EQ(older.wheels, 0);

    // Made after the dialog and so offered input before it, which is why its button works while
    // the dialog is still modal.
    CForm* newer = Screen("newer");
    CFormObjectButton* top = MakeButton(newer, &r, "top");
    Move(560, 420);
    Click();
    EXPECT_EQ(r.Take(), (Lines{"sound:top", "click:top"}));
    // The full-screen form must go, or it would keep taking the presses meant for the button
    // behind.
    graphic->DeleteForm(newer);
    (void)top;

    // Ending the modal state also hides the form, and the older form gets its input back.
    dialog->ShowModal(false);
    EXPECT_FALSE(dialog->IsVisible());
    Move(560, 420);
    Click();
    EXPECT_EQ(r.Take(), (Lines{"sound:behind", "click:behind"}));
    EXPECT_EQ(older.presses, 0) << "a non-modal form keeps the press over its area";
    Key(30);
    EXPECT_EQ(older.keys, 2);
    (void)behind;
    for (auto n : {event::EVENT_MOUSE_DOWN, event::EVENT_KEY_DOWN, event::EVENT_MOUSE_SCROLL})
        event::UnregisterEventHandler(&older, n);
}

TEST_F(FormInput, ScriptWheelHandlerTakesTheWheelFromWidgetsRegisteredAfterIt) {
    struct Caller : CMouseScriptCaller {
        int calls = 0;
        void CallCommand(const std::string&, const std::vector<MouseScriptArgument>&) override { ++calls; }
    } caller;
    ASSERT_NE(g_mouse, nullptr);
    g_mouse->SetScriptCaller(&caller);
    // The bridge and its script caller are detached again at the end: the bridge outlives this
    // test, while the caller is a local object.
    event::RegisterEventHandler(g_mouse, &event::CEventHandler::OnMouseScroll, event::EVENT_MOUSE_SCROLL);
    // Registered after the bridge, so offered the wheel before it.
    CForm* dialog = graphic->CreateForm("dialog", "", "", "", 0, 0, 200, 100, true);
    g_mouse->SetScrollHandler("onwheel");
    Wheel(120);
    EXPECT_EQ(caller.calls, 1) << "while a script wheel handler is set, no widget keeps the wheel";
    g_mouse->SetScrollHandler("");
    Wheel(120);
    EXPECT_EQ(caller.calls, 1);
    (void)dialog;
    event::UnregisterEventHandler(g_mouse, event::EVENT_MOUSE_SCROLL);
    g_mouse->SetScriptCaller(nullptr);
}

TEST_F(FormInput, DragAndDropPicksUpAtAReleaseAndDropsAtTheNext) {
    Recorder r;
    CForm* form = Screen();
    // Makes the form pass cursor moves on to the drag manager. The next test shows that a pick-up
    // works without it but the widget then stays put.
    form->SetUseDragAndDrop(true);
    WriteData("white.dds", sample::Encode(std::vector<std::uint32_t>(16, 0xffffffffu), 4, 4));
    CFormObjectImage* piece = form->CreateImage("piece", "white.dds", nullptr, 512, 384, 128, 96);
    piece->SetDragable(true);
    piece->SetOnDrag(&r);
    graphic::CDragManager* drag = graphic::CDragManager::Get();
    ASSERT_NE(drag, nullptr);
    Move(560, 420);
    Click();
    EXPECT_EQ(drag->GetDraggedControl(), piece);
    EXPECT_EQ(r.Take(), (Lines{DragAt(0)})) << "at the cursor of the (absent) mouse device";
    // A pixel is 3.2 units wide. 300 units are 93.75 pixels, cut to 93, which is 297.6 units;
    // hence the tolerance of 4 below. 64 and 48 are half the image's size.
    Move(300, 300);
    // The centre follows the cursor.
    EXPECT_NEAR(piece->GetPosition().x + 64, 300, 4);
    EXPECT_NEAR(piece->GetPosition().y + 48, 300, 4);
    Release(2); // any button drops it
    EXPECT_EQ(drag->GetDraggedControl(), nullptr);
    EXPECT_EQ(r.Take(), (Lines{DragAt(1)}));

    // Cancelled: no drop report; deleted while dragged: forgotten without a report.
    EXPECT_TRUE(piece->BeginDrag());
    EXPECT_FALSE(drag->BeginDrag(piece)) << "one drag at a time";
    // True cancels the drag, so the list holds the pick-up line and no line for phase 1.
    piece->EndDrag(true);
    EXPECT_EQ(r.Take(), (Lines{DragAt(0)}));
    EXPECT_TRUE(piece->BeginDrag());
    r.Take();
    // The manager must let go of a widget that is deleted while dragged, or the move and release
    // below would use a dead pointer.
    form->DeleteChild(piece);
    EXPECT_EQ(drag->GetDraggedControl(), nullptr);
    Move(100, 100);
    Release();
    EXPECT_TRUE(r.Take().empty());
}

TEST_F(FormInput, PickUpInAFormWithoutDragAndDropDoesNotBlockLaterDrags) {
    Recorder r;
    CForm* form = Screen();
    WriteData("white.dds", sample::Encode(std::vector<std::uint32_t>(16, 0xffffffffu), 4, 4));
    CFormObjectImage* piece = form->CreateImage("piece", "white.dds", nullptr, 512, 384, 128, 96);
    piece->SetDragable(true);
    Move(560, 420);
    Click();
    graphic::CDragManager* drag = graphic::CDragManager::Get();
    EXPECT_EQ(drag->GetDraggedControl(), piece);
    const auto before = piece->GetPosition();
    Move(100, 100);
    // This click does not drop the widget either: the drag stays open until EndDrag is called.
    Click();
    EXPECT_EQ(piece->GetPosition(), before) << "the form does not pass moves to the drag manager";
    EXPECT_EQ(drag->GetDraggedControl(), piece);
    piece->EndDrag(true);
    EXPECT_EQ(drag->GetDraggedControl(), nullptr) << "ending forgets the widget, just started or not";
    // A second widget proves that the manager is free again, since it refuses a new drag while one
    // is running.
    CFormObjectImage* other = form->CreateImage("other", "white.dds", nullptr, 0, 0, 10, 10);
    EXPECT_TRUE(other->BeginDrag());
    other->EndDrag(true);
}
