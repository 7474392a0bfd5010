// Scrollbars: thumb geometry, paging, arrows, auto-repeat on the engine clock, thumb drags with
// their one-step threshold, and what they draw.
#include "forms/form_object_image.h"
#include "forms/form_object_scroll_area.h"
#include "forms/form_object_scrollbar.h"
#include "scroll_fixture.h"

#include <memory>

using graphic::CFormObjectScrollbar;

class Scrollbars : public PixelFormsSuite {
protected:
    static void SetUpTestSuite() {
        PixelFormsSuite::SetUpTestSuite();
        WriteData("arrow.dds", Halves(kRed, kGreen, 16));
        WriteData("arrowDown.dds", Halves(kWhite, kGreen, 16));
        WriteData("thumb.dds", sample::Encode(Solid(kYellow, 8, 8), 8, 8));
        WriteData("track.dds", sample::Encode(Solid(kBlue, 16, 16), 16, 16));
    }
    // A vertical bar 20 wide and 200 high at (ax, ay) with a thumb 40 long.
    std::unique_ptr<CFormObjectScrollbar> Bar(float maximum, float step, float value, int ax = 0,
                                              int ay = 0) {
        auto bar = std::make_unique<CFormObjectScrollbar>("bar", nullptr);
        bar->SetResolution(kPixels, kPixels, {float(ax), float(ay)});
        EXPECT_EQ(bar->Init(&heard, "arrow.dds", "arrowDown.dds", "thumb.dds", "track.dds", 40,
                            CFormObjectScrollbar::VERTICAL),
                  0);
        bar->SetSize(20, 200);
        bar->SetRange(maximum, step);
        bar->SetValue(value);
        return bar;
    }
    static std::vector<float> Thumb(const CFormObjectScrollbar& bar) {
        const float* r = bar.GetThumbRect();
        return {r[0], r[1], r[2], r[3]};
    }
    ScrollRecorder heard;
};

TEST_F(Scrollbars, TheThumbStandsWhereItsValueSaysAndARangeBelowTheValueLowersIt) {
    auto bar = Bar(100, 10, 50);
    EXPECT_EQ(Thumb(*bar), (std::vector<float>{0, 80, 20, 120}));
    ASSERT_NE(bar->GetThumbImage(), nullptr);
    EXPECT_EQ(bar->GetThumbImage()->GetName(), "panel");
    EXPECT_FLOAT_EQ(bar->GetThumbImage()->GetPosition().y, 80);
    EXPECT_FLOAT_EQ(bar->GetThumbImage()->GetSize().y, 40);
    EXPECT_EQ(bar->GetTrackTiles(), 10u);

    bar->SetRange(30, 10);
    EXPECT_FLOAT_EQ(bar->GetValue(), 30);
    EXPECT_EQ(Thumb(*bar), (std::vector<float>{0, 140, 20, 180}));
    bar->SetValue(-5);
    EXPECT_FLOAT_EQ(bar->GetValue(), 0);

    // Without a range the thumb rests at the start and a drag moves nothing.
    bar->SetRange(0, 10);
    EXPECT_EQ(Thumb(*bar), (std::vector<float>{0, 20, 20, 60}));
    At(10, 30);
    Press();
    EXPECT_TRUE(bar->IsThumbDragging());
    At(10, 150);
    EXPECT_FLOAT_EQ(bar->GetValue(), 0);
    Release();
}

TEST_F(Scrollbars, ThePressPagesByTheBarsHeightTowardsTheCursorAndReportsTwice) {
    auto bar = Bar(100, 10, 50);
    At(10, 170);
    Press();
    EXPECT_FLOAT_EQ(bar->GetValue(), 100) << "50 + 200, clamped";
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"scroll:bar", "scroll:bar"}));
    Release();
    At(10, 40);
    Press();
    EXPECT_FLOAT_EQ(bar->GetValue(), 0);
    Release();
    heard.Take();

    // A press anywhere reports too, without a change.
    At(300, 230);
    Press();
    EXPECT_FLOAT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"scroll:bar", "scroll:bar"}));
    Release();

    // The arrows step by the step.
    bar->SetValue(50);
    At(10, 190);
    Press();
    Release();
    EXPECT_FLOAT_EQ(bar->GetValue(), 60);
    At(10, 5);
    Press();
    Release();
    EXPECT_FLOAT_EQ(bar->GetValue(), 50);
}

TEST_F(Scrollbars, AHeldPressRepeatsAfter300MsThenEvery200UntilTheThumbIsUnderTheCursor) {
    auto bar = Bar(1000, 10, 0);
    At(10, 150);
    Press();
    EXPECT_FLOAT_EQ(bar->GetValue(), 200);
    // value after each render at the given time since the press
    const std::pair<std::uint32_t, float> steps[] = {{299, 200}, {300, 400}, {499, 400},
                                                     {500, 600}, {700, 800}, {900, 800}};
    std::uint32_t elapsed = 0;
    for (auto [at, value] : steps) {
        Advance(at - elapsed);
        elapsed = at;
        bar->Render(nullptr);
        EXPECT_FLOAT_EQ(bar->GetValue(), value) << at << " ms";
    }
    // At 800 the thumb (116 to 156) reached the cursor: paging became a drag.
    EXPECT_TRUE(bar->IsThumbDragging());
    Release();
    EXPECT_FALSE(bar->IsThumbDragging());

    // Holding an arrow repeats its step the same way.
    bar->SetValue(500);
    At(10, 195);
    Press();
    EXPECT_FLOAT_EQ(bar->GetValue(), 510);
    Advance(300);
    bar->Render(nullptr);
    Advance(200);
    bar->Render(nullptr);
    EXPECT_FLOAT_EQ(bar->GetValue(), 530);
    Release();
}

TEST_F(Scrollbars, TheThumbFollowsADragOnlyPastOneStepsWorthOfPixels) {
    auto bar = Bar(100, 10, 50); // 120 pixels of travel: 12 pixels a step
    At(10, 100);
    Press();
    ASSERT_TRUE(bar->IsThumbDragging());
    heard.Take();
    At(10, 111);
    EXPECT_FLOAT_EQ(bar->GetValue(), 50);
    EXPECT_TRUE(heard.Take().empty());
    At(10, 113);
    EXPECT_NEAR(bar->GetValue(), 50 + 13.0f / 12 * 10, 1e-4);
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"scroll:bar"}));
    // The anchor moved to 113: back up by less than a step changes nothing.
    At(10, 105);
    EXPECT_NEAR(bar->GetValue(), 50 + 13.0f / 12 * 10, 1e-4);
    At(10, 60);
    EXPECT_NEAR(bar->GetValue(), 50 + (13.0f - 53) / 12 * 10, 1e-4);
    Release();
    EXPECT_EQ(heard.Take(), (std::vector<std::string>{"scroll:bar", "scroll:bar"}));
}

TEST_F(Scrollbars, ANamedChildBecomesTheThumb) {
    auto bar = Bar(100, 10, 50);
    graphic::CFormObjectImage* own = bar->CreateImage("knob", "thumb.dds", nullptr, 0, 0, 5, 5);
    bar->SetThumbImage("nothere");
    EXPECT_EQ(bar->GetThumbImage()->GetName(), "panel");
    bar->SetThumbImage("KNOB");
    EXPECT_EQ(bar->GetThumbImage(), own);
    EXPECT_EQ(bar->FindChild("panel"), nullptr);
    EXPECT_FLOAT_EQ(own->GetPosition().y, 80);
    // A thumb a script deleted is no longer touched.
    bar->DeleteChildrenByName("knob");
    EXPECT_EQ(bar->GetThumbImage(), nullptr);
    bar->SetValue(10);
    EXPECT_EQ(Thumb(*bar), (std::vector<float>{0, 32, 20, 72}));
}

TEST_F(Scrollbars, ArrowsTrackAndThumbAreDrawnWhereTheGeometryPutsThem) {
    graphic::CForm* form = PixelForm("panel", "", "", "", 0, 0, 320, 240);
    // A 200 x 200 area with content of 400 x 400 shows both bars, 20 thick.
    graphic::CFormObjectScrollArea* area =
        form->CreateScrollArea("area", "", "", "", "arrow.dds", "arrowDown.dds", "thumb.dds", "track.dds", 0,
                               0, 200, 200, 400, 400, 20, 40, 10);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->IsVerticalShown() && area->IsHorizontalShown());
    Frame();
    struct Probe {
        int x, y;
        std::uint32_t color;
        const char* what;
    } probes[] = {
        {190, 4, kRed, "up arrow, tip at the top"},
        {190, 16, kGreen, "up arrow, base"},
        {190, 184, kGreen, "down arrow, base"},
        {190, 196, kRed, "down arrow, tip at the bottom"},
        {190, 40, kYellow, "vertical thumb at 20 to 60"},
        {190, 100, kBlue, "vertical track"},
        {4, 190, kRed, "left arrow, tip at the left"},
        {16, 190, kGreen, "left arrow, base"},
        {164, 190, kGreen, "right arrow, base"},
        {176, 190, kRed, "right arrow, tip at the right"},
        {40, 190, kYellow, "horizontal thumb"},
        {120, 190, kBlue, "horizontal track"},
        {100, 100, kBlack, "nothing inside"},
        {210, 100, kBlack, "nothing beside"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Rgb(p.x, p.y), p.color) << p.what;

    // A pressed arrow draws the pressed texture.
    At(190, 195);
    Press();
    Frame();
    EXPECT_EQ(Rgb(190, 196), kWhite);
    Release();
}
