// Scroll areas and list boxes: which scrollbars show, children kept in content coordinates while
// scrolled, the wheel, list rows with their names, colours, selection and content size.
#include "forms/form_object_label.h"
#include "forms/form_object_list_box.h"
#include "forms/form_object_scroll_area.h"
#include "forms/form_object_scrollbar.h"
#include "scroll_fixture.h"

using graphic::CFormObjectListBox;
using graphic::CFormObjectScrollArea;
using Vec = plat::math::Vector2;

// Gives each test a fresh full-size form and a recorder for the list's reports. The textures are 8
// x 8, the tile size that the row positions and content heights below count on.
class ScrollAreas : public PixelFormsSuite {
protected:
    static void SetUpTestSuite() {
        PixelFormsSuite::SetUpTestSuite();
        WriteData("thumb.dds", sample::Encode(Solid(kYellow, 8, 8), 8, 8));
        WriteData("corner8.dds", sample::Encode(Solid(kBlue, 8, 8), 8, 8));
        WriteData("edge8.dds", sample::Encode(Solid(kBlue, 8, 8), 8, 8));
        WriteData("back8.dds", sample::Encode(Solid(kBlack, 8, 8), 8, 8));
    }
    void SetUp() override {
        PixelFormsSuite::SetUp();
        form = PixelForm("screen", "", "", "", 0, 0, 320, 240);
    }
    // Places an area of w by h at (10, 10) over content of cw by ch. A thumb of -1 asks for a
    // length worked out from the content.
    CFormObjectScrollArea* Area(float w, float h, float cw, float ch, float thumb = 40) {
        return form->CreateScrollArea("area", "", "", "", "", "", "thumb.dds", "", 10, 10, w, h, cw, ch, 20,
                                      thumb, 5);
    }
    // The rows are 20 high and the thumb is automatic. The items are taken by value and stay alive
    // until the list has been made.
    CFormObjectListBox* List(std::vector<std::string> items, float w = 200, float h = 160) {
        return form->CreateListBox("list", &heard, items.data(), static_cast<int>(items.size()), "font.vfn",
                                   20, "corner8.dds", "edge8.dds", "back8.dds", "", "", "thumb.dds", "", 10,
                                   10, w, h, 20, -1, 5);
    }
    // The stored position is where the widget sits after scrolling, while GetPosition gives its
    // place in the content: at scroll 50, content y 100 is stored as 50.
    static Vec Stored(const graphic::CFormObjectBase* w) { return w->GetStoredPosition(); }
    graphic::CForm* form = nullptr;
    ScrollRecorder heard;
};

TEST_F(ScrollAreas, OnlyTheBarTheContentNeedsShowsAndScrollingMovesAndHidesChildren) {
    CFormObjectScrollArea* area = Area(200, 200, 200, 300);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->IsVerticalShown());
    EXPECT_FALSE(area->IsHorizontalShown());
    EXPECT_TRUE(area->GetVerticalScrollbar()->IsVisible());
    EXPECT_FALSE(area->GetHorizontalScrollbar()->IsVisible());
    // The range is what does not fit, 300 - 200 = 100. The width fits exactly, so no horizontal
    // bar is needed.
    EXPECT_FLOAT_EQ(area->GetVerticalScrollbar()->GetMaximum(), 100);
    EXPECT_EQ(area->GetVerticalScrollbar()->GetName(), "areavertScrollbar");
    EXPECT_EQ(area->GetHorizontalScrollbar()->GetName(), "areahorScrollbar");
    EXPECT_TRUE(area->GetChildren().empty()) << "the scrollbars are no children";

    auto* top = area->CreateLabel("top", "", "", 10, 10, 10);
    top->SetSize(20, 20);
    auto* low = area->CreateLabel("low", "", "", 10, 10, 100);
    low->SetSize(20, 20);
    area->SetScroll(0, 50);
    EXPECT_EQ(area->GetScroll().y, 50);
    EXPECT_EQ(Stored(low).y, 50);
    EXPECT_FALSE(top->IsVisible()) << "ends at 30, above the top";
    EXPECT_TRUE(low->IsVisible());
    EXPECT_EQ(low->GetPosition().y, 100) << "content coordinates stay";
    // Created while the area is scrolled by 50: the given 150 counts as a content coordinate and
    // is stored as 150 - 50 = 100.
    auto* late = area->CreateLabel("late", "", "", 10, 10, 150);
    EXPECT_EQ(Stored(late).y, 100);
    EXPECT_EQ(late->GetPosition().y, 150);

    // The scroll is clamped to the range; content smaller than the area scrolls home.
    area->SetScroll(0, 500);
    EXPECT_EQ(area->GetScroll().y, 100);
    // Now everything fits, so the range falls to 0, the scroll goes back with it and the children
    // return to their unscrolled places.
    area->SetContentSize(100, 100);
    EXPECT_FALSE(area->IsVerticalShown());
    EXPECT_FALSE(area->GetVerticalScrollbar()->IsVisible());
    EXPECT_EQ(area->GetScroll().y, 0);
    EXPECT_EQ(Stored(top).y, 10);
    EXPECT_EQ(Stored(low).y, 100);
    EXPECT_TRUE(top->IsVisible());

    // Hiding the area hides its bars too; showing it brings back only the needed ones.
    area->SetContentSize(400, 100);
    area->SetVisible(false);
    EXPECT_FALSE(area->GetHorizontalScrollbar()->IsVisible());
    area->SetVisible(true);
    EXPECT_TRUE(area->GetHorizontalScrollbar()->IsVisible());
    EXPECT_FALSE(area->GetVerticalScrollbar()->IsVisible());
}

TEST_F(ScrollAreas, TheWheelScrollsTheAreaUnderTheCursorByItsDeltaAndStopsThere) {
    OlderHandler older;
    // Registered before the area is made, so it is offered the wheel after the area and counts
    // what the area leaves.
    event::g_eventDispatcher->Register(event::EVENT_MOUSE_SCROLL,
                                       event::CEvent(&older, &event::CEventHandler::OnMouseScroll,
                                                     event::EVENT_MOUSE_SCROLL, nullptr, 0, true));
    CFormObjectScrollArea* area = Area(200, 200, 200, 300);
    auto* child = area->CreateLabel("child", "", "", 10, 10, 100);
    // The area ends at 210 in both directions, so this point is outside it and the wheel passes on
    // to the older handler.
    At(300, 230);
    Wheel(-30);
    EXPECT_EQ(area->GetScroll().y, 0) << "away from the area";
    EXPECT_EQ(older.wheels, 1);
    At(100, 100);
    // A negative delta scrolls down by its amount: the scroll becomes 30 and the child moves from
    // 100 to 70.
    Wheel(-30);
    EXPECT_EQ(area->GetScroll().y, 30);
    EXPECT_EQ(Stored(child).y, 70);
    EXPECT_EQ(older.wheels, 1) << "the area keeps the wheel it used";
    // 30 - 120 would be -90, and the scroll stops at 0.
    Wheel(120);
    EXPECT_EQ(area->GetScroll().y, 0);
    event::g_eventDispatcher->Unregister(event::EVENT_MOUSE_SCROLL, &older);
}

TEST_F(ScrollAreas, AnAutomaticThumbFollowsTheContent) {
    // The length is the first value squared over the second: 160 * 160 / 320 = 80. For 10000 this
    // gives 2.56, raised to the minimum of 10. Content that is shorter than the first value, or 0,
    // gives the full 160.
    const std::pair<std::pair<float, float>, float> cases[] = {
        {{160, 320}, 80}, {{160, 10000}, 10}, {{160, 100}, 160}, {{160, 0}, 160}};
    for (auto [args, expected] : cases)
        EXPECT_FLOAT_EQ(CFormObjectScrollArea::ThumbLengthFor(args.first, args.second), expected)
            << args.first << " over " << args.second;
    CFormObjectScrollArea* area = Area(200, 200, 200, 400, -1);
    EXPECT_FLOAT_EQ(area->GetThumbLength(), 20);
    // The same rule for a content height of 400: 25600 / 400 = 64.
    EXPECT_FLOAT_EQ(area->GetVerticalScrollbar()->GetThumbLength(), 160 * 160 / 400.0f);
}

TEST_F(ScrollAreas, ListRowsHaveTheirNamesAndTheContentHeightCountsThem) {
    CFormObjectListBox* list = List({"a", "b", "c"});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    const float tile = list->GetTileSizeVirtual().y;
    EXPECT_FLOAT_EQ(tile, 8);
    // Three rows of 20 between an upper and a lower tile of 8 make 76. The rows themselves start
    // at 8, 28 and 48.
    EXPECT_FLOAT_EQ(list->GetContentSize().y, 60 + 2 * tile);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetItem(i)->GetName(), "listItem" + std::to_string(i));
        EXPECT_FLOAT_EQ(list->GetItem(i)->GetPosition().y, tile + 20 * i);
        EXPECT_EQ(list->GetItem(i)->GetColor(), 0xFF000000u);
    }

    // The rows below move up, so the old third row is now at 28 and the height drops to 56.
    list->RemoveItem(1);
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItem(1)->GetName(), "listItem2") << "names do not follow the rows";
    EXPECT_FLOAT_EQ(list->GetItem(1)->GetPosition().y, tile + 20);
    EXPECT_FLOAT_EQ(list->GetContentSize().y, 40 + 2 * tile);

    // Two rows are left, and the new one is named after that count. It shares the name "listItem2"
    // with the old third row, now at index 2, so names do not identify rows; indexes do.
    list->InsertItem(0, "z");
    EXPECT_EQ(list->GetItemText(0), "z");
    EXPECT_EQ(list->GetItem(0)->GetName(), "listItem2");
    EXPECT_FLOAT_EQ(list->GetItem(0)->GetPosition().y, tile);
    EXPECT_FLOAT_EQ(list->GetItem(2)->GetPosition().y, tile + 40);
    // Indexes outside the rows change nothing.
    list->InsertItem(9, "q");
    list->RemoveItem(-1);
    list->SetItemText(3, "q");
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(3), "");

    // A narrow list takes the other branch: the scrollbar's width counts, not the lower tile.
    CFormObjectListBox* narrow =
        form->CreateListBox("narrow", nullptr, nullptr, 0, "font.vfn", 20, "corner8.dds", "edge8.dds",
                            "back8.dds", "", "", "", "", 0, 0, 16, 96, 20, -1, 5);
    narrow->AddItem("wide");
    // One row of 20, one tile of 8 and the bar's width of 20.
    EXPECT_FLOAT_EQ(narrow->GetContentSize().y, 20 + 8 + 20);
    // Rows a script deleted leave the list.
    narrow->DeleteAllChildren();
    EXPECT_EQ(narrow->GetItemCount(), 0);
}

TEST_F(ScrollAreas, APressOnARowSelectsItAndBelowTheLastRowNothing) {
    // Fonts scale with the renderer's design size: this list uses it too (0.3125 px a unit), at
    // 10, 10 pixels, 200 x 160 pixels, with rows 20 pixels high.
    graphic::CForm* screen = Screen();
    const std::string items[] = {"alpha", "beta", "gamma"};
    CFormObjectListBox* list =
        screen->CreateListBox("list", &heard, items, 3, "font.vfn", 64, "corner8.dds", "edge8.dds",
                              "back8.dds", "", "", "thumb.dds", "", 32, 32, 640, 512, 64, -1, 16);
    // Setting the colours also recolours rows that already exist, the selected one included.
    list->SetItemColor(kRed);
    list->SetSelectedColor(kGreen);
    EXPECT_EQ(list->GetItem(0)->GetColor(), kGreen) << "row 0 is selected at first";
    // Rows start at 10 + 8; the second spans 38 to 58.
    ClickAt(60, 48);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(list->GetSelectedText(), "beta");
    // One press gives one report, although two rows change colour.
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"change:list"}));
    EXPECT_EQ(list->GetItem(0)->GetColor(), kRed);
    EXPECT_EQ(list->GetItem(1)->GetColor(), kGreen);
    EXPECT_EQ(list->GetItem(2)->GetColor(), kRed);

    Frame();
    // Text pixels of each row in its colour.
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    graphic->GetDevice()->ReadBackBuffer(pixels, w, h);
    // Looks for a pixel of clear red (channel 0) or clear green (any other) among a row's text.
    // The other two channels must stay below 40, so a blend of colours does not count. The scan
    // keeps a pixel away from the rows above and below.
    auto rowHas = [&](int top, int channel) {
        for (int y = top + 1; y < top + 19; ++y)
            for (int x = 19; x < 150; ++x) {
                const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
                const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
                if ((channel == 0 ? red : green) > 100 && (channel == 0 ? green : red) < 40 && blue < 40)
                    return true;
            }
        return false;
    };
    // The rows start at 18, 38 and 58. The two false checks make sure that neither of the first
    // two rows shows the other's colour.
    EXPECT_TRUE(rowHas(18, 0));
    EXPECT_TRUE(rowHas(38, 1));
    EXPECT_FALSE(rowHas(38, 0));
    EXPECT_FALSE(rowHas(18, 1));
    EXPECT_TRUE(rowHas(58, 0));

    // The last row ends at 78, so 120 is still inside the list but on no row. The highlight goes
    // and nothing is reported, while the index and text keep the last choice.
    ClickAt(60, 120);
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(list->GetSelectedText(), "beta");
    EXPECT_TRUE(heard.Take().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->GetItem(i)->GetColor(), kRed) << i;

    // Selecting from code colours the row but sends no change report, unlike a press.
    list->SetSelection(2);
    EXPECT_EQ(list->GetItem(2)->GetColor(), kGreen);
    EXPECT_TRUE(heard.Take().empty());
}
