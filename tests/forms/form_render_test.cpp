// What forms draw, read back from the back buffer. The forms here are laid out on a design size
// equal to the back buffer, so that design units are pixels.
#include "forms/form_object_button.h"
#include "forms/form_object_image.h"
#include "forms/form_object_label.h"
#include "forms_fixture.h"

using graphic::CForm;

namespace {

// Opaque colours with alpha in the top byte, then red, green and blue.
constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kYellow = 0xffffff00u,
                        kWhite = 0xffffffffu, kBlack = 0xff000000u;

// The cast comes before the product, so the pixel count is worked out in size_t and not in
// unsigned.
std::vector<std::uint32_t> Solid(std::uint32_t color, unsigned w, unsigned h) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, color);
}

} // namespace

// Gives nearly every texture a single colour, so that one pixel read from the back buffer tells
// which texture was drawn there. The files are written once for the whole suite, while the forms
// are made anew in each test.
class FormRender : public FormsSuite {
protected:
    static void SetUpTestSuite() {
        FormsSuite::SetUpTestSuite();
        WriteData("corner.dds", sample::Encode(Solid(kRed, 32, 32), 32, 32));
        WriteData("edge.dds", sample::Encode(Solid(kGreen, 32, 32), 32, 32));
        WriteData("back.dds", sample::Encode(Solid(kBlue, 32, 32), 32, 32));
        // Half the size of the 32 x 32 corner, which makes a form stretch its back where it would
        // otherwise tile it.
        WriteData("back16.dds", sample::Encode(Solid(kYellow, 16, 16), 16, 16));
        // White for x below 32 and red from there on, so a sample shows which part of the texture
        // an image took.
        std::vector<std::uint32_t> halves(64 * 32);
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 64; ++x)
                halves[y * 64 + x] = x < 32 ? kWhite : kRed;
        WriteData("halves.dds", sample::Encode(halves, 64, 32));
        for (auto [name, color] : {std::pair{"normal.dds", kRed},
                                   {"over.dds", kGreen},
                                   {"pressed.dds", kBlue},
                                   {"disabled.dds", kYellow}})
            WriteData(name, sample::Encode(Solid(color, 8, 8), 8, 8));
    }
    void SetUp() override {
        FormsSuite::SetUp();
        // Black is used by none of the textures, so a black pixel means that nothing was drawn
        // there.
        graphic->SetBackgroundColor(0, 0, 0, 1);
    }
    // A form laid out one design unit to the pixel.
    static CForm* PixelForm(const char* name, const char* corner, const char* edge, const char* back, float x,
                            float y, float w, float h) {
        // The 10 x 10 rectangle is a placeholder: the real position and size follow once the form
        // has the back buffer's 320 x 240 as its design size.
        CForm* form = graphic->CreateForm(name, corner, edge, back, 0, 0, 10, 10, false);
        form->SetResolution(kPixels, kPixels, {0, 0});
        form->SetPosition(x, y);
        form->SetSize(w, h);
        return form;
    }
    // Forces alpha to full, so that comparisons with the colour constants do not depend on the
    // alpha kept in the back buffer.
    static std::uint32_t Rgb(int x, int y) { return Pixel(x, y) | 0xff000000u; }
    static inline const float kPixels[2] = {float(kWidth), float(kHeight)};
};

TEST_F(FormRender, PanelOfCornersEdgesAndBackTiles) {
    PixelForm("panel", "corner.dds", "edge.dds", "back.dds", 0, 0, 128, 128);
    Frame();
    // 128 pixels hold four tiles of 32. The samples at 16, 48, 80 and 112 are tile centres, away
    // from filtered borders.
    const std::uint32_t expected[4][4] = {{kRed, kGreen, kGreen, kRed},
                                          {kGreen, kBlue, kBlue, kGreen},
                                          {kGreen, kBlue, kBlue, kGreen},
                                          {kRed, kGreen, kGreen, kRed}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Rgb(16 + 32 * c, 16 + 32 * r), expected[r][c]) << "tile " << c << "," << r;
    // The panel ends at 128, so 140 is outside it.
    EXPECT_EQ(Rgb(140, 16), kBlack);
}

TEST_F(FormRender, BackOfAnotherSizeIsStretchedOverTheInside) {
    CForm* form = PixelForm("panel", "corner.dds", "edge.dds", "back16.dds", 10, 20, 128, 128);
    EXPECT_TRUE(form->IsBackStretched());
    Frame();
    EXPECT_EQ(Rgb(10 + 16, 20 + 16), kRed);
    // With a border of 32 the inside spans 42 to 106 by 52 to 116. Both yellow samples, (74, 84)
    // and (50, 110), lie in it, and y = 132 falls in the bottom edge.
    EXPECT_EQ(Rgb(10 + 64, 20 + 64), kYellow);
    EXPECT_EQ(Rgb(10 + 40, 20 + 90), kYellow);
    EXPECT_EQ(Rgb(10 + 64, 20 + 112), kGreen);

    // Without a corner texture the back covers the whole widget.
    graphic->DeleteForm(form);
    PixelForm("plain", "", "", "back16.dds", 0, 0, 50, 40);
    Frame();
    EXPECT_EQ(Rgb(2, 2), kYellow);
    EXPECT_EQ(Rgb(48, 38), kYellow);
    EXPECT_EQ(Rgb(52, 20), kBlack);
}

TEST_F(FormRender, ImageDrawsItsSourceRectangleStretched) {
    CForm* form = PixelForm("f", "", "", "", 0, 0, 300, 200);
    // 64 x 32 texels on 128 x 64 pixels is a scale of 2, so the colours meet at x = 64, between
    // the samples at 30 and 100.
    ASSERT_NE(form->CreateImage("whole", "halves.dds", nullptr, 0, 0, 128, 64), nullptr);
    const std::int32_t left[4] = {0, 0, 32, 32};
    // Covers x from 150 to 214. Pixel 210 shows texel (210 - 150) / 2 = 30, still white; a wrong
    // source rectangle would bring in red here.
    ASSERT_NE(form->CreateImage("left", "halves.dds", left, 150, 0, 64, 64), nullptr);
    Frame();
    EXPECT_EQ(Rgb(30, 30), kWhite);
    EXPECT_EQ(Rgb(100, 30), kRed);
    EXPECT_EQ(Rgb(152, 2), kWhite);
    EXPECT_EQ(Rgb(210, 60), kWhite) << "the left half, scaled by 2";
    EXPECT_EQ(Rgb(216, 30), kBlack);
}

TEST_F(FormRender, ScrollerRepeatsItsMiddleBetweenItsEnds) {
    CForm* form = PixelForm("f", "", "", "", 0, 0, 300, 200);
    // Ends of 16 x 16 source pixels, a middle of 8 x 8, on a strip 20 high: ends 20 wide, middle
    // pieces 20 long, ceiling(160 / 20) = 8 of them.
    graphic::CFormObjectScroller* s =
        form->CreateScroller("bar", "disabled.dds", "over.dds", "back16.dds", false, 10, 50, 200, 20);
    ASSERT_NE(s, nullptr);
    // The end's width is the strip's height times the proportions of its 8 x 8 texture. The ends
    // then cover 10 to 30 and 190 to 210, which leaves 160 for the middle.
    EXPECT_FLOAT_EQ(s->GetFirstImage()->GetSize().x, 20 * 8 / 8.0f);
    Frame();
    EXPECT_EQ(Rgb(12, 60), kYellow);
    EXPECT_EQ(Rgb(40, 60), kGreen);
    EXPECT_EQ(Rgb(180, 60), kGreen);
    EXPECT_EQ(Rgb(205, 60), kYellow);
    EXPECT_EQ(Rgb(215, 60), kBlack);
}

TEST_F(FormRender, ButtonDrawsTheTextureOfItsState) {
    CForm* form = PixelForm("f", "", "", "", 0, 0, 300, 200);
    graphic::CFormObjectButton* b = form->CreateButton("b", nullptr, "normal.dds", "over.dds", "pressed.dds",
                                                       "disabled.dds", "", "", 0, false, 20, 20, 40, 30);
    Frame();
    EXPECT_EQ(Rgb(40, 35), kRed);
    // Toggle mode is switched on before the button is set down; the toggled button then draws its
    // pressed texture without a mouse event.
    b->SetToggleMode(true);
    b->SetToggled(true);
    Frame();
    EXPECT_EQ(Rgb(40, 35), kBlue);
    // Disabled wins over toggled: the button is still down but draws the disabled texture.
    b->SetDisabled(true);
    Frame();
    EXPECT_EQ(Rgb(40, 35), kYellow);
    // Only a normal texture: every state draws it.
    graphic::CFormObjectButton* plain = form->CreateButton("p", nullptr, "normal.dds", "", 100, 20, 40, 30);
    plain->SetDisabled(true);
    Frame();
    EXPECT_EQ(Rgb(120, 35), kRed);
}

TEST_F(FormRender, LabelGlyphsFollowTheAlignment) {
    // Fonts scale with the renderer's design size: these labels use it too (0.3125 px a unit).
    CForm* form = Screen();
    // The fifth argument is the alignment: 0 left, 1 right, 2 centre. The labels start at 32, 160
    // and 320 units, which are rows 10, 50 and 100 in pixels.
    graphic::CFormObjectLabel* left = form->CreateLabel("l", "HH", "font.vfn", 40, 0, 32, 32, 640, 0);
    form->CreateLabel("r", "HH", "font.vfn", 40, 1, 32, 160, 640, 0);
    form->CreateLabel("c", "HH", "font.vfn", 40, 2, 32, 320, 640, 0);
    // Stops here if the text has no real width, since the spans measured below would then mean
    // nothing.
    ASSERT_GT(left->GetTextWidth(), 5);
    Frame();
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    graphic->GetDevice()->ReadBackBuffer(pixels, w, h);
    // Finds the leftmost and rightmost lit column in 12 rows from y0, about the 12.5 pixels of a
    // 40-unit font. Both stay -1 if no pixel is lit.
    auto inkSpan = [&](int y0) {
        int first = -1, last = -1;
        for (int y = y0; y < y0 + 12; ++y)
            for (int x = 0; x < int(w); ++x)
                if ((pixels[std::size_t(y) * w + std::size_t(x)] & 0xffffff) != 0) {
                    // A later row can reach further left than the first lit pixel found, so the
                    // minimum is taken over all rows.
                    first = first < 0 || x < first ? x : first;
                    last = std::max(last, x);
                }
        return std::pair{first, last};
    };
    const auto [l0, l1] = inkSpan(10);
    const auto [r0, r1] = inkSpan(50);
    const auto [c0, c1] = inkSpan(100);
    ASSERT_GE(l0, 0) << "the label drew no glyph";
    // In pixels the box runs from 32 * 0.3125 = 10 to 672 * 0.3125 = 210, with its centre at 110.
    // Each alignment is checked at the point it fixes.
    EXPECT_NEAR(l0, 10, 2);
    EXPECT_NEAR(r1, 210, 2);
    EXPECT_NEAR((c0 + c1) / 2.0, 110, 2);
    EXPECT_NEAR(l1 - l0, r1 - r0, 1);
    // Both ends of the span are lit columns, so its width is the difference plus one.
    EXPECT_NEAR(l1 - l0 + 1, left->GetTextWidth() * 0.3125, 2);
}

TEST_F(FormRender, FormRenderedIntoATextureIsShownThroughAnImage) {
    CForm* source =
        graphic->CreateForm("src", "corner.dds", "edge.dds", "back.dds", 300, 200, 256, 128, false);
    std::string name;
    // Returns 0 on success and hands back a name that CreateImage accepts like a texture file's
    // name.
    ASSERT_EQ(source->RenderToTexture(512, 256, 0xff000000u, &name), 0);
    EXPECT_FALSE(name.empty());
    EXPECT_FLOAT_EQ(source->GetPosition().x, 300) << "back in place";
    EXPECT_EQ(source->GetDesignSize(), graphic->GetDesignSize());
    // Hidden, so that the pixels read below can come from the image alone.
    source->SetVisible(false);
    // The texture holds the whole form scaled by 2: corner tiles of 64 texels, back inside.
    CForm* viewer = PixelForm("viewer", "", "", "", 0, 0, 320, 240);
    ASSERT_NE(viewer->CreateImage("shot", name, nullptr, 0, 0, 256, 128), nullptr);
    Frame();
    // 512 x 256 texels are shown on 256 x 128 pixels, which brings the corner tiles back to 32
    // pixels: x = 8 is in a corner, 120 in the top edge and (248, 120) in the last corner.
    EXPECT_EQ(Rgb(8, 8), kRed);
    EXPECT_EQ(Rgb(128 - 8, 8), kGreen);
    EXPECT_EQ(Rgb(128, 64), kBlue);
    EXPECT_EQ(Rgb(256 - 8, 128 - 8), kRed);
}
