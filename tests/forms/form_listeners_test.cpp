// The registry of script form listeners: ownership by name, deletion that waits for the end of a
// callback flush, and deleted listeners taken from the widgets that still name them.
#include "forms/form_object_button.h"
#include "forms_fixture.h"

#include <functional>

class FormListeners : public FormsSuite {};

namespace {

// Counts its own deletions; on a click it runs the code it is given.
struct Counted : graphic::CFormCallbackObject {
    explicit Counted(int* deleted) : deleted(deleted) {}
    ~Counted() override { ++*deleted; }
    void OnClick(graphic::CFormObjectBase* sender) override {
        ++clicks;
        if (onClick)
            onClick(sender);
    }
    int* deleted;
    int clicks = 0;
    std::function<void(graphic::CFormObjectBase*)> onClick;
};

} // namespace

TEST_F(FormListeners, ListenersAreOwnedByNameAndFiledOnce) {
    int deleted = 0;
    auto* a = new Counted(&deleted);
    auto* b = new Counted(&deleted);
    game::RegisterFormListener("menu", a);
    game::RegisterFormListener("menu", a);
    game::RegisterFormListener("menu.ok", b);
    EXPECT_EQ(game::CountFormListeners(), 2u);
    game::UnregisterFormListeners("MENU");
    EXPECT_EQ(deleted, 0) << "names that differ in case are other keys";
    game::UnregisterFormListeners("menu");
    EXPECT_EQ(deleted, 1);
    game::ClearFormListeners();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(game::CountFormListeners(), 0u);
}

TEST_F(FormListeners, ADeletedListenerIsForgottenByItsWidgetsAndItsQueuedCallbacksDropped) {
    int deleted = 0;
    auto* listener = new Counted(&deleted);
    game::RegisterFormListener("screen", listener);
    graphic::CForm* form = Screen();
    graphic::CFormObjectButton* b = form->CreateButton("ok", listener, "", "", 512, 384, 128, 96);
    Move(560, 420);
    Press();
    graphic::CFormCallbackDelayer::Enqueue(graphic::FORM_CALLBACK_CLICK, listener, b);
    game::UnregisterFormListeners("screen");
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(b->GetOnClick(), nullptr);
    graphic::CFormCallbackDelayer::Flush(); // nothing left that names it
    Release();
}

TEST_F(FormListeners, AListenerDeletingItselfDuringAFlushGoesWhenTheFlushEnds) {
    int deleted = 0;
    auto* listener = new Counted(&deleted);
    game::RegisterFormListener("screen", listener);
    graphic::CForm* form = Screen();
    graphic::CFormObjectButton* b = form->CreateButton("ok", listener, "", "", 512, 384, 128, 96);
    // Deletes the form (and so the sender) and its listeners from the click, as "deleteForm"
    // from a button's own click function does.
    listener->onClick = [&](graphic::CFormObjectBase*) {
        graphic->DeleteForm(form);
        game::UnregisterFormListeners("screen");
        EXPECT_EQ(deleted, 0) << "still running";
    };
    Move(560, 420);
    Click();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(graphic->GetForms().empty());
    (void)b;
}
