/*
 * Checks how a bitmap font is read, measured and drawn. The fixture writes two descriptions into
 * the data folder: a tiny one with uneven glyph widths for the arithmetic, and the generated
 * sample font for drawing, where single pixels are read back at places worked out from the glyph
 * shapes. A last test, which needs no renderer, compares the stored sample files with what the
 * generator produces and can rewrite them on request.
 */
#include "font_sample.h"
#include "renderer/renderer_fixture.h"
#include "support/log_lines.h"
#include "support/text_file.h"

#include "forms/bitmap_font.h"

#include <cstdlib>

using qaxtest::CountLogged;

namespace gfx = plat::gfx;

class FontTest : public RendererSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        WriteData("font.dds",
                  sample::Encode(sample::FontPixels(), sample::kFontTexture, sample::kFontTexture));
        qaxtest::WriteFile(folder / "Data" / "font.vfn", sample::FontDescription("font.dds"));
        // 'a' twice (the first wins), a comment line ending the list, 'b' after it ignored.
        qaxtest::WriteFile(folder / "Data" / "small.vfn", "small.dds 10 // design size\r\n"
                                                          "a(0,0,4,10)\r\n"
                                                          " (4,0,7,10)\r\n"
                                                          "a(0,0,9,10)\r\n"
                                                          "c(10,0,16,8)\r\n"
                                                          "// the end\r\n"
                                                          "b(20,0,25,10)\r\n");
    }

    // Equal sizes make one layout unit one pixel, so the expected positions can be counted
    // directly. A test that needs another scale changes its own copy.
    float virtualSize[2] = {320, 240};
    float screenSize[2] = {320, 240};
};

TEST_F(FontTest, LoadsGlyphsUntilTheFirstEmptyLine) {
    CBitmapFont font;
    font.Load("small.vfn", 20, virtualSize, screenSize);
    EXPECT_EQ(font.GetTextureName(), "small.dds");
    EXPECT_EQ(font.GetDesignSize(), 10);
    EXPECT_EQ(font.GetGlyphCount(), 3u); // a, space, c
    EXPECT_EQ(font.FindGlyph('b'), nullptr);
    ASSERT_NE(font.FindGlyph(' '), nullptr);
    EXPECT_FLOAT_EQ(font.GetCharWidth(' '), 6);       // 3 at design size 10, drawn at 20
    EXPECT_FLOAT_EQ(font.GetCharWidth('a'), 8);       // the first line for 'a'
    EXPECT_FLOAT_EQ(font.GetCharWidth('a' + 256), 8); // only the low byte counts
    EXPECT_FLOAT_EQ(font.GetGlyphTopOffset(), 2);     // 10 - (8 - 0) of the last glyph line
    // At twice the design size the first line is 8 + 6 + 8 = 22. The x has no glyph and adds no
    // width.
    EXPECT_FLOAT_EQ(font.GetTextWidth("a a\nx"), 22);

    // Resolutions scale the screen widths and the line height only.
    screenSize[0] = 640;
    screenSize[1] = 480;
    // Null arguments keep the arrays given to Load and read their new contents, so those arrays
    // must outlive the font. The screen width becomes 8 * 640 / 320 = 16 and the line height 20 *
    // 480 / 240 = 40.
    font.SetResolution(nullptr, nullptr);
    EXPECT_FLOAT_EQ(font.FindGlyph('a')->screenWidth, 16);
    EXPECT_FLOAT_EQ(font.GetLineHeight(), 40);
    EXPECT_FLOAT_EQ(font.GetCharWidth('a'), 8);
    font.SetSize(10);
    EXPECT_FLOAT_EQ(font.GetCharWidth('a'), 4);
}

TEST_F(FontTest, LineWidths) {
    CBitmapFont font;
    font.Load("small.vfn", 10, virtualSize, screenSize);
    const std::string text = "a\naac";
    // Drawn at the design size, "aac" is 4 + 4 + 6 = 14 wide and beats the 4 of the first line. A
    // line number past the end gives 0.
    EXPECT_FLOAT_EQ(font.GetLineWidth(text, CBitmapFont::kWidestLine), 14);
    EXPECT_FLOAT_EQ(font.GetLineWidth(text, 0), 4);
    EXPECT_FLOAT_EQ(font.GetLineWidth(text, 1), 14);
    EXPECT_FLOAT_EQ(font.GetLineWidth(text, 5), 0);
    // The old value must be replaced, not added to. A closing line break counts as one more, empty
    // line, and an empty text still has one line of width 0.
    std::vector<float> widths{99};
    font.GetLineWidths("a\nc\n", widths);
    EXPECT_EQ(widths, (std::vector<float>{4, 6, 0}));
    font.GetLineWidths("", widths);
    EXPECT_EQ(widths, (std::vector<float>{0}));
}

TEST_F(FontTest, MissingFileIsLoggedAndGivesAnEmptyFont) {
    CBitmapFont font;
    // The log may already hold such lines, so the test checks the increase and not the total.
    const int before = CountLogged("nothing.vfn");
    font.Load("nothing.vfn", 17, virtualSize, screenSize);
    EXPECT_EQ(CountLogged("nothing.vfn"), before + 1);
    EXPECT_EQ(font.GetGlyphCount(), 0u);
    EXPECT_EQ(font.GetTextWidth("abc"), 0);
    EXPECT_EQ(font.GetSize(), 17);
    font.DrawLines(graphic->GetSprite(), "abc", 0, 0, 0xffffffffu, 0); // draws nothing, no crash
}

TEST_F(FontTest, DrawTextAlignsEveryLineInTheBox) {
    CBitmapFont font;
    font.Load("font.vfn", 12, virtualSize, screenSize);
    ASSERT_NE(font.GetTexture(), nullptr);
    // '1' ends in a bar of three doubled pixels at rows 9-10, columns 1-6 of its 8-wide cell.
    auto draw = [&](int alignment) {
        gfx::Device* d = graphic->GetDevice();
        d->BeginScene();
        // Every call starts from opaque black, so no glyph of the previous alignment is left to be
        // read by mistake.
        d->Clear(0, nullptr, gfx::CLEAR_TARGET, 0xff000000u, 1.0f, 0);
        graphic->GetSprite()->Begin(gfx::SPRITE_ALPHABLEND);
        std::vector<float> widths;
        // DrawText aligns each line by the widths it is handed, so they must come from the same
        // text at the same font size.
        font.GetLineWidths("1\n11", widths);
        font.DrawText(graphic->GetSprite(), "1\n11", 0, 0, 100, 12, 0xffffffffu, widths, alignment);
        graphic->GetSprite()->End();
        d->EndScene();
    };
    draw(1); // lines end at 100
    // Right-aligned, the single 8-wide glyph starts at 92 and its bar covers columns 93 to 98. The
    // second line lies 12 lower, with bars at 85 to 90 and 93 to 98.
    EXPECT_EQ(Pixel(95, 10) & 0xffffff, 0xffffffu);
    EXPECT_EQ(Pixel(40, 10) & 0xffffff, 0u);
    EXPECT_EQ(Pixel(87, 22) & 0xffffff, 0xffffffu); // second line: "11" from 84
    EXPECT_EQ(Pixel(95, 22) & 0xffffff, 0xffffffu);
    draw(2); // the middle of every line at 50
    // Centred, the glyph starts at 50 - 4 = 46, which puts its bar at 47 to 52.
    EXPECT_EQ(Pixel(48, 10) & 0xffffff, 0xffffffu);
    EXPECT_EQ(Pixel(95, 10) & 0xffffff, 0u);
    draw(0);
    EXPECT_EQ(Pixel(3, 10) & 0xffffff, 0xffffffu);
    EXPECT_EQ(Pixel(11, 22) & 0xffffff, 0xffffffu);
}

TEST_F(FontTest, ScreenTextConvertsPixelsToDesignUnits) {
    // Laid out at 1024 x 768, shown at 320 x 240: 12 pixels are about one glyph cell.
    float design[2] = {1024, 768};
    CBitmapFont font;
    font.Load("font.vfn", 17, design, screenSize);
    gfx::Device* d = graphic->GetDevice();
    d->BeginScene();
    d->Clear(0, nullptr, gfx::CLEAR_TARGET, 0xff000000u, 1.0f, 0);
    graphic->GetSprite()->Begin(gfx::SPRITE_ALPHABLEND);
    // The call sets the font's size from the pixel height it is given, replacing the 17 from Load.
    font.DrawScreenText(graphic->GetSprite(), "1", 0, 0, 12, 0xffffffffu, 0);
    font.DrawScreenText(graphic->GetSprite(), "1", 320, 100, 12, 0xffffffffu, 1); // ends at the right edge
    graphic->GetSprite()->End();
    d->EndScene();
    EXPECT_EQ(font.GetSize(), 38.0f); // 12 * 768 / 240, truncated
    // Size 38 shows as 11.875 pixels, so texels no longer match pixels exactly. The test therefore
    // asks for more than half brightness instead of pure white.
    EXPECT_GT(Pixel(3, 9) & 0xff, 0x80u);
    EXPECT_EQ(Pixel(20, 9) & 0xffffff, 0u);
    EXPECT_GT(Pixel(315, 109) & 0xff, 0x80u);
    EXPECT_EQ(Pixel(300, 109) & 0xffffff, 0u);
}

TEST(FontSampleData, TheSampleFontIsTheGeneratedOne) {
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"font.dds", sample::Encode(sample::FontPixels(), sample::kFontTexture, sample::kFontTexture)},
        {"font.vfn", [] {
             // The text is kept in a variable because both iterators must come from the same
             // string.
             std::string t = sample::FontDescription("font.dds");
             return std::vector<std::uint8_t>(t.begin(), t.end());
         }()}};
    // When the variable is set, the files are written first and then compared like the others,
    // which also proves that they can be read back.
    const bool write = std::getenv("QAX_WRITE_SAMPLE_DATA") != nullptr;
    for (const auto& [name, bytes] : files) {
        const std::string path = std::string(QAX_SOURCE_DIR) + "/data/" + name;
        if (write) {
            ASSERT_TRUE(plat::image::WriteFile(path, bytes)) << path;
        }
        std::vector<std::uint8_t> stored;
        ASSERT_TRUE(plat::image::ReadFile(path, stored)) << path;
        EXPECT_EQ(stored, bytes) << name;
    }
}
