/*
 * Checks how the font manager caches bitmap fonts by name, counts their users and rescales them
 * together. Each fixture first writes a small font file with one glyph. A single manager then goes
 * through requests, releases and a rescale, so the later steps depend on the counts that the
 * earlier ones left behind.
 */
#include "renderer_fixture.h"

#include "forms/bitmap_font.h"
#include "renderer/font_manager.h"

class FontManagerTest : public RendererSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        const std::string text = "small.dds 10\r\na(0,0,4,10)\r\n";
        WriteData("small.vfn", std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    float virtualSize[2] = {320, 240};
    float screenSize[2] = {320, 240};
};

TEST_F(FontManagerTest, ManagerSharesFontsByExactName) {
    CFontManager manager;
    manager.SetResolution(virtualSize, screenSize);
    manager.RequestFont("small.vfn", 10, false);
    manager.RequestFont("small.vfn", 30, true); // size and keep of a cached font are ignored
    manager.RequestFont("SMALL.vfn", 10, false);
    EXPECT_EQ(manager.GetFontCount(), 2u);
    EXPECT_EQ(manager.GetReferenceCount("small.vfn"), 2);
    CBitmapFont* font = manager.GetFont("small.vfn");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetSize(), 10);
    manager.ReleaseFont("small.vfn", false);
    EXPECT_NE(manager.GetFont("small.vfn"), nullptr);
    manager.ReleaseFont("small.vfn", false);
    EXPECT_EQ(manager.GetFont("small.vfn"), nullptr);

    // A kept font stays at count 0 until its keep flag is cleared.
    manager.RequestFont("kept.vfn", 10, true); // missing file: cached all the same
    manager.ReleaseFont("kept.vfn", false);
    EXPECT_NE(manager.GetFont("kept.vfn"), nullptr);
    manager.ReleaseFont("kept.vfn", true);
    EXPECT_EQ(manager.GetFont("kept.vfn"), nullptr);
    manager.ReleaseFont("unknown", true);

    // Rescaling reaches every font.
    float bigger[2] = {640, 480};
    manager.RescaleFonts(nullptr, bigger);
    // Glyph a is 4 wide at a screen width of 320; at 640, with the virtual size left at 320 by the
    // null argument, it becomes 8. SMALL.vfn is still cached because its one request was not
    // released.
    EXPECT_FLOAT_EQ(manager.GetFont("SMALL.vfn")->FindGlyph('a')->screenWidth, 8);
}
