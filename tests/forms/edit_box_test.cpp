// Edit boxes: the text clipped to the inner area, a box without a caret, the caret's blinking
// and the fitted font size.
#include "core/console.h"
#include "forms/form_object_edit_box.h"
#include "forms/form_object_image.h"
#include "forms/form_object_label.h"
#include "scroll_fixture.h"

using graphic::CFormObjectEditBox;

// Writes three solid textures once for the whole suite: a blue frame tile, a black background and
// a white caret. With one colour per part, a single pixel tells which part was drawn there.
class EditBoxes : public PixelFormsSuite {
protected:
    static void SetUpTestSuite() {
        PixelFormsSuite::SetUpTestSuite();
        WriteData("corner8.dds", sample::Encode(Solid(kBlue, 8, 8), 8, 8));
        WriteData("back8.dds", sample::Encode(Solid(kBlack, 8, 8), 8, 8));
        WriteData("caret.dds", sample::Encode(Solid(kWhite, 4, 4), 4, 4));
    }
};

TEST_F(EditBoxes, TheTextIsClippedToTheInnerArea) {
    // Fonts scale with the renderer's design size, so this box uses it: at 20, 20 pixels,
    // 200 x 30 pixels, tiles 8 x 10 pixels, the inner area 184 x 10 pixels from 28, 30.
    graphic::CForm* screen = Screen();
    // Forty letters W are far wider than the box, so without clipping white pixels would show
    // beyond the inner area on the right.
    CFormObjectEditBox* box = screen->CreateEditBox("name", "corner8.dds", "corner8.dds", "back8.dds",
                                                    std::string(40, 'W'), "font.vfn", 64, 64, 640, 96);
    ASSERT_NE(box, nullptr);
    box->SetTextColor(kWhite);
    ASSERT_GT(box->GetTextLabel()->GetTextWidth(), 640) << "the text is wider than the box";
    Frame();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    graphic->GetDevice()->ReadBackBuffer(pixels, w, h);
    // Counts pure white pixels in a half-open rectangle, so neighbouring ranges such as 0 to 28
    // and 28 to 212 share no column. The mask drops the alpha byte, and rows are found with the
    // width the read-back returned.
    auto white = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (pixels[std::size_t(y) * w + std::size_t(x)] & 0xffffff) == 0xffffff;
        return n;
    };
    EXPECT_GT(white(28, 212, 30, 40), 50) << "text inside";
    EXPECT_EQ(white(0, 28, 0, 240), 0) << "nothing left of the inner area";
    EXPECT_EQ(white(212, 320, 0, 240), 0) << "nothing right of it";
    EXPECT_EQ(white(0, 320, 0, 30), 0) << "nothing above";
    EXPECT_EQ(white(0, 320, 40, 240), 0) << "nothing below";
    // Column 216 lies in the right frame tile, which covers 212 to 220, so blue here shows that
    // clipping the text did not cut the frame.
    EXPECT_EQ(Rgb(216, 35) & 0xffffff, kBlue & 0xffffff) << "the frame stays";
}

TEST_F(EditBoxes, ABoxWithoutACaretFocusesAndBlursWithoutOne) {
    graphic::CForm* form = PixelForm("panel", "", "", "", 0, 0, 320, 240);
    CFormObjectEditBox* box = form->CreateEditBox("plain", "", "", "", "12", "font.vfn", 10, 10, 100, 20);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCaret(), nullptr);
    // With no frame textures the inner height is the full 20 of the box, and the fitted font takes
    // all of it.
    EXPECT_FLOAT_EQ(box->GetTextSize(), 20) << "font size 0 fits the inner height";
    EXPECT_EQ(box->GetCaretPosition(), 1);
    box->Activate(true);
    EXPECT_TRUE(box->IsFocused());
    EXPECT_FALSE(box->IsBlinking());
    Advance(1000);
    // Hiding a focused box must drop its focus even though there is no caret to hide.
    box->SetVisible(false);
    EXPECT_FALSE(box->IsFocused());
    box->SetVisible(true);
    box->Activate(false);
    EXPECT_FALSE(box->IsFocused());
}

TEST_F(EditBoxes, TheCaretBlinksWhileFocusedAndHidesOnDeactivation) {
    graphic::CForm* form = PixelForm("panel", "", "", "", 0, 0, 320, 240);
    CFormObjectEditBox* box =
        form->CreateEditBox("name", "", "", "", "caret.dds", "ab", "font.vfn", 0, 2, 1.2f, 10, 10, 100, 20);
    ASSERT_NE(box, nullptr);
    graphic::CFormObjectImage* caret = box->GetCaret();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->GetName(), "nameCursor");
    EXPECT_EQ(box->GetChildren().back(), caret) << "drawn over the text";
    EXPECT_FALSE(caret->IsVisible());
    box->Activate(true);
    EXPECT_TRUE(caret->IsVisible());
    // At 1.2 blinks a second a full cycle lasts 833.3 ms and each half 416.67 ms, cut to 416. At
    // 415 ms the caret therefore still shows, one more millisecond hides it, and another 416 bring
    // it back.
    Advance(415);
    EXPECT_TRUE(caret->IsVisible());
    Advance(1);
    EXPECT_FALSE(caret->IsVisible()) << "416 ms at 1.2 blinks a second";
    Advance(416);
    EXPECT_TRUE(caret->IsVisible());
    // Hiding the box keeps the caret's own visibility; it ends the focus.
    box->SetVisible(false);
    box->SetVisible(true);
    EXPECT_FALSE(box->IsFocused());
    EXPECT_FALSE(caret->IsVisible());
    EXPECT_FALSE(box->IsBlinking());
    // A caret deleted by a script is not touched again.
    box->DeleteChildrenByName("nameCursor");
    box->Activate(true);
    box->ChangeText("xyz", "font.vfn");
    EXPECT_EQ(box->GetCaret(), nullptr);
    // This removes the text label as well, so the next text change has to provide a new label
    // before it can hold "again".
    box->DeleteAllChildren();
    box->ChangeText("again", "font.vfn");
    EXPECT_EQ(box->GetTextLabel()->GetText(), "again");
}

TEST_F(EditBoxes, AFontAboveTheInnerHeightIsUsedWithAWarning) {
    CConsole console(false);
    CConsole* previous = g_console;
    g_console = &console;
    graphic::CForm* form = PixelForm("panel", "", "", "", 0, 0, 320, 240);
    CFormObjectEditBox* box =
        form->CreateEditBox("name", "", "", "", "", "ab", "font.vfn", 30, 0, 0, 10, 10, 100, 20);
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->GetTextSize(), 30);
    // The text stays centred when it is too tall: (20 - 30) / 2 gives -5, so it sticks out equally
    // above and below.
    EXPECT_FLOAT_EQ(box->GetTextY(), -5);
    bool warned = false;
    for (const std::string& line : console.GetPendingFileLines())
        warned =
            warned || line.find("graphic::CFormObjectEditBox::ChangeText - warning: font size is larger "
                                "than rendered edit box area, it should be smaller") != std::string::npos;
    g_console = previous;
    EXPECT_TRUE(warned);
}

TEST_F(EditBoxes, KeysEditTheFocusedBox) {
    OlderHandler older;
    // The older handler is registered before the box exists, which lets the test see whether the
    // focused box keeps keys from handlers that were there first.
    event::g_eventDispatcher->Register(
        event::EVENT_KEY_DOWN,
        event::CEvent(&older, &event::CEventHandler::OnKeyDown, event::EVENT_KEY_DOWN, nullptr, 0, true));
    graphic::CForm* form = PixelForm("panel", "", "", "", 0, 0, 320, 240);
    CFormObjectEditBox* box = form->CreateEditBox("name", "", "", "", "", "font.vfn", 10, 10, 100, 20);
    ScrollRecorder heard;
    box->SetOnChange(&heard);
    // Codes 30, 48 and 46 are the keyboard scan codes of A, B and C. This first key comes before
    // any focus, so it must leave the text empty and reach the older handler.
    Key(30);
    EXPECT_EQ(box->GetText(), "");
    ClickAt(20, 20);
    EXPECT_TRUE(box->IsFocused());
    Key(30);
    Key(48);
    // The keyboard sends the code in one byte.
    std::uint32_t c = 46;
    // Only the first byte of the variable is announced, so the box must read no more than that one
    // byte.
    Send(event::EVENT_KEY_DOWN, &c, 1);
    EXPECT_EQ(box->GetText(), "abc");
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"change:name", "change:name", "change:name"}));
    EXPECT_EQ(older.keys, 1) << "only the key typed before the focus went on";
    event::g_eventDispatcher->Unregister(event::EVENT_KEY_DOWN, &older);
}
