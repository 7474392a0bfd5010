#include "group_objects.h"
#include "renderer_fixture.h"

#include "forms/bitmap_font.h"
#include "renderer/fog_of_war.h"
#include "renderer/render_group_kinds.h"
#include "renderer/scene_membership.h"

#include <chrono>
#include <thread>

namespace gfx = plat::gfx;
using namespace graphic;

namespace {

// Pixels of the frame texts' cyan in the rectangle [x0, x1) x [y0, y1) of the back buffer.
int CountTextPixels(int x0, int y0, int x1, int y1) {
    std::vector<std::uint32_t> pixels;
    unsigned w = 0, h = 0;
    RendererSuite::graphic->GetDevice()->ReadBackBuffer(pixels, w, h);
    int n = 0;
    for (int y = y0; y < y1 && y < int(h); ++y)
        for (int x = x0; x < x1 && x < int(w); ++x) {
            std::uint32_t p = pixels[std::size_t(y) * w + x];
            n += ((p >> 16) & 0xff) < 0x40 && ((p >> 8) & 0xff) > 0x80 && (p & 0xff) > 0x80;
        }
    return n;
}

} // namespace

class GraphicFrame : public RendererSuite {
protected:
    void SetUp() override { ASSERT_EQ(initResult, 0); }
};

TEST_F(GraphicFrame, TheDefaultFontIsLoadedAtItsSize) {
    CBitmapFont* font = graphic->GetDefaultFont();
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->GetGlyphCount(), 0u);
    EXPECT_EQ(font->GetTextureName(), "font.dds");
}

TEST_F(GraphicFrame, TheConsoleOverlayShowsWhileTheConsoleIsVisible) {
    // A console of the test's own, so that no other test's console draws through this renderer.
    CConsole* saved = g_console;
    CConsole console;
    g_console = &console;
    console.SwitchToGraphic(graphic);
    console.Print("HELLO OVERLAY", false, true);
    ASSERT_EQ(Frame(), 0);
    // The console's lines stand below its input line.
    EXPECT_GT(CountTextPixels(0, 20, kWidth, kHeight), 50);
    console.SetVisible(false);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(CountTextPixels(0, 0, kWidth, kHeight), 0);
    console.SetVisible(true);
    // Leaving graphic output takes the texts away.
    console.SwitchToWindow(nullptr, nullptr, nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(CountTextPixels(0, 0, kWidth, kHeight), 0);
    g_console = saved;
}

TEST_F(GraphicFrame, StatisticsTextSwitchesOnAndOffAtTheRightEdge) {
    graphic->OnConsoleCommand("StatusON");
    // The text is made at most twice a second.
    for (int i = 0; i < 60 && graphic->GetStatisticsText().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(Frame(), 0);
    }
    ASSERT_FALSE(graphic->GetStatisticsText().empty());
    ASSERT_EQ(Frame(), 0);
    EXPECT_GT(CountTextPixels(kWidth - 40, 0, kWidth, 20), 10); // right-aligned
    EXPECT_EQ(CountTextPixels(0, 0, 20, 20), 0);
    graphic->OnConsoleCommand("StatusOFF");
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(CountTextPixels(0, 0, kWidth, kHeight), 0);
}

TEST_F(GraphicFrame, GroupObjectsAreDrawnByTheFrameWhile3DIsOn) {
    DrawLog drawLog;
    TestObject::log = &drawLog;
    auto* object = new TestObject("box", graphic->GetCameraTarget());
    object->rect[0] = 100;
    object->rect[1] = 100;
    object->rect[2] = 40;
    object->rect[3] = 30;
    object->color = 0xffff0000u;
    ASSERT_EQ(graphic->AddObjectToGroup(GROUP_AFTER_FOG, object), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(120, 115), 0xffff0000u);
    EXPECT_EQ(Pixel(20, 115), 0xff000000u);
    graphic->Enable3DRendering(false);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(120, 115), 0xff000000u);
    graphic->Enable3DRendering(true);
    EXPECT_EQ(graphic->DeleteGrObject(object), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(120, 115), 0xff000000u);
    TestObject::log = nullptr;
}

TEST_F(GraphicFrame, FogChangesWaitForAFrameWith3DOn) {
    ASSERT_NE(g_fogOfWar, nullptr);
    ASSERT_EQ(g_fogOfWar->EnableFogOfWar(4, 2, 4), 0);
    g_fogOfWar->SetFogDensity(1, 0, 1, 0.5f);
    ASSERT_EQ(g_fogOfWar->GetQueuedChangeCount(), 1u);
    graphic->Enable3DRendering(false);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(g_fogOfWar->GetQueuedChangeCount(), 1u);
    graphic->Enable3DRendering(true);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(g_fogOfWar->GetQueuedChangeCount(), 0u);
    // The groups drawn without fog cleared the flag; the frame set it again after the scene.
    EXPECT_TRUE(g_fogOfWar->GetFogOfWarFlag());
    g_fogOfWar->DisableFogOfWar();
}

// A data folder without "font.vfn".
class GraphicWithoutFont : public RendererSuite {
public:
    static void SetUpTestSuite() {
        withDefaultFont = false;
        RendererSuite::SetUpTestSuite();
        withDefaultFont = true;
    }
};

TEST_F(GraphicWithoutFont, StartUpReportsTheMissingDefaultFont) {
    EXPECT_EQ(initResult, kNoDefaultFont);
    EXPECT_EQ(graphic->GetDefaultFont(), nullptr);
    // The device exists and frames are drawn without the texts.
    graphic->OnConsoleCommand("StatusON");
    EXPECT_EQ(Frame(), 0);
    graphic->OnConsoleCommand("StatusOFF");
}
