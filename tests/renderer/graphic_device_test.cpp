/*
 * Checks the renderer's device side: start-up in a window and in full screen, clearing and
 * backgrounds, screenshots, cached render states, recovery after a lost device or a new size,
 * window messages and the list of display modes. Most tests draw a frame and then compare single
 * pixels of the result. Tests of one suite share a renderer, so they put back the colours, sizes
 * and window states they change. Suites that need another configuration set a hook before the
 * common set-up runs.
 */
#include "renderer_fixture.h"
#include "support/log_lines.h"

#include "forms/form.h"
#include "platform/os/write_fault.h"
#include "renderer/light.h"
#include "renderer/render_state_cache.h"

#include <filesystem>
#include <fstream>
#include <thread>

using qaxtest::Logged;

namespace gfx = plat::gfx;

class GraphicDevice : public RendererSuite {};

TEST_F(GraphicDevice, OpensTheConfiguredWindowWithItsDevice) {
    ASSERT_EQ(initResult, 0);
    ASSERT_NE(graphic->GetDevice(), nullptr);
    int w = 0, h = 0;
    graphic->GetWindowHandle()->GetClientSize(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(graphic->GetScreenWidth(), kWidth);
    EXPECT_EQ(graphic->GetScreenHeight(), kHeight);
    EXPECT_TRUE(graphic->IsWindowed());
    EXPECT_EQ(graphic->GetWindowHandle()->GetTitle(), "Qax: Quorvanthi");
    EXPECT_TRUE(graphic->IsVisible());
    EXPECT_TRUE(graphic->IsActive());
    EXPECT_EQ(graphic->GetDblClickDelay(), 400u);
    int configuredWidth = 0, configuredHeight = 0;
    graphic->GetConfiguredWindowSize(configuredWidth, configuredHeight);
    EXPECT_EQ(configuredWidth, kWidth);
    EXPECT_EQ(configuredHeight, kHeight);
    EXPECT_EQ(graphic->GetFormSettings().subtitleFont, "arialBlack11_17.vfn");
    EXPECT_EQ(graphic->GetFormSettings().subtitleFontSize, 32.0f);
    EXPECT_EQ(graphic->GetFormSettings().tooltipFontSize, 17.0f);
    EXPECT_TRUE(Logged("Antialiasing disabled"));
    EXPECT_TRUE(Logged("Pixel shader version: 3.0"));
    // The device states the renderer relies on.
    std::uint32_t v = 0;
    graphic->GetDevice()->GetRenderState(gfx::RS_ALPHAFUNC, &v);
    EXPECT_EQ(v, gfx::CMP_GREATEREQUAL);
    // Samplers 2 and 3 are checked side by side because their address modes differ: the first
    // clamps and the second wraps.
    graphic->GetDevice()->GetSamplerState(2, gfx::SAMP_ADDRESSU, &v);
    EXPECT_EQ(v, gfx::TADDRESS_CLAMP);
    graphic->GetDevice()->GetSamplerState(3, gfx::SAMP_ADDRESSU, &v);
    EXPECT_EQ(v, gfx::TADDRESS_WRAP);
}

TEST_F(GraphicDevice, ClearsWithTheBackgroundColourRounded) {
    // Each channel is scaled to 255 and rounded: 0.5 gives 127.5 and so 0x80, 0.25 gives 63.75 and
    // so 0x40. The 2.0 is limited to 0xff.
    graphic->SetBackgroundColor(0.5f, 0.25f, 2.0f, 1.0f);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(0, 0), 0xff8040ffu);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xff8040ffu);
    // The renderer outlives this test, and others compare pixels with a black background.
    graphic->SetBackgroundColor(0, 0, 0, 1);
}

TEST_F(GraphicDevice, BackgroundTextureCoversTheScreen) {
    // Four colours in the corners of a 2 x 2 image stretched over the screen.
    WriteData("back.dds", sample::Encode({0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu}, 2, 2));
    graphic->SetBackground("back.dds");
    // The transform scales the image from its own size in pixels to the screen: 320 / 2 = 160
    // across and 240 / 2 = 120 down.
    EXPECT_FLOAT_EQ(graphic->GetBackgroundTransform()(0, 0), kWidth / 2.0f);
    EXPECT_FLOAT_EQ(graphic->GetBackgroundTransform()(1, 1), kHeight / 2.0f);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(0, 0), 0xffff0000u);
    EXPECT_EQ(Pixel(kWidth - 1, 0), 0xff00ff00u);
    EXPECT_EQ(Pixel(0, kHeight - 1), 0xff0000ffu);
    EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xffffffffu);
    graphic->SetBackground("");
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(0, 0), 0xff000000u);
    CTextureManager::TextureEntry e;
    ASSERT_EQ(g_textureManager->GetTextureInfo("back.dds", &e), 0);
    // Taking the background away gives its reference back, but the texture stays in the manager
    // with a count of 0.
    EXPECT_EQ(e.refCount, 0);
}

TEST_F(GraphicDevice, StatisticsTextSwitchesAndDescribesTheDevice) {
    graphic->OnConsoleCommand("StatusON");
    EXPECT_TRUE(graphic->IsStatisticsOn());
    graphic->OnConsoleCommand("StatusSwitch");
    EXPECT_FALSE(graphic->IsStatisticsOn());
    // Two switches in a row cancel each other out, so the text is still off afterwards.
    graphic->OnConsoleCommand("StatusSwitch");
    graphic->OnConsoleCommand("StatusSwitch");
    EXPECT_FALSE(graphic->IsStatisticsOn());
    graphic->ExecuteConsoleCommand("StatusON");
    EXPECT_TRUE(graphic->IsStatisticsOn());
    graphic->OnConsoleCommand("statusoff"); // compared with regard to case
    EXPECT_TRUE(graphic->IsStatisticsOn());
    graphic->OnConsoleCommand("StatusOFF");
    EXPECT_FALSE(graphic->IsStatisticsOn());

    Frame();
    // The pause gives the frame counter a span of time to measure before the text is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Frame();
    const std::string& text = graphic->GetStatisticsText();
    // The search starts after the number, since the rate differs from run to run.
    EXPECT_NE(text.find(" fps (320x240x32)\nHAL, HVP\nPerspective\nVERTEX_ELEMENTS_SEPARATE"),
              std::string::npos)
        << text;
    EXPECT_GT(graphic->GetFPS(), 0.0f);
}

TEST_F(GraphicDevice, DebugAxesDrawInTheirColoursWithout3D) {
    graphic->OnConsoleCommand("AxisOFF"); // harmless without axes
    graphic->ExecuteConsoleCommand("AxisON");
    graphic->ExecuteConsoleCommand("AxisON"); // replaces the buffer
    ASSERT_TRUE(graphic->AreAxesOn());
    // The axes have to appear even while the drawing of 3D objects is off.
    graphic->Enable3DRendering(false);
    ASSERT_EQ(Frame(), 0);
    struct Axis {
        plat::math::Vector3 point;
        std::uint32_t color;
    } axes[] = {{{5, 0, 0}, 0xffff0000u}, {{0, 5, 0}, 0xff00ff00u}, {{0, 0, 5}, 0xff0000ffu}};
    for (const Axis& a : axes) {
        plat::math::Vector2 p = graphic->Project3DPoint(a.point);
        bool found = false;
        // A line may be drawn one pixel beside the projected point, which is also cut down to
        // whole numbers here. Any match in the 3 x 3 pixels around it is enough.
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx)
                found = Pixel(static_cast<int>(p.x) + dx, static_cast<int>(p.y) + dy) == a.color;
        EXPECT_TRUE(found) << std::hex << a.color << " near " << p.x << "," << p.y;
    }
    graphic->OnConsoleCommand("AxisOFF");
    EXPECT_FALSE(graphic->AreAxesOn());
    graphic->Enable3DRendering(true);
    ASSERT_EQ(Frame(), 0);
    // With the axes off, the end of the former x axis shows the black background again.
    plat::math::Vector2 p = graphic->Project3DPoint({5, 0, 0});
    EXPECT_EQ(Pixel(static_cast<int>(p.x), static_cast<int>(p.y)), 0xff000000u);
}

namespace {

// Reads a file unchanged, without line end conversion. A file that cannot be opened gives an empty
// string and no error.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(GraphicDevice, ScreenshotsAreWrittenInEachFormat) {
    graphic->SetBackgroundColor(0, 1, 0, 1);
    ASSERT_EQ(Frame(), 0);
    // The second value is the number that selects the file format; the name's ending is chosen to
    // match it.
    const std::pair<const char*, int> files[] = {
        {"shot.bmp", 0}, {"shot.jpg", 1}, {"shot.png", 3}, {"shot.dds", 4}};
    for (auto& [name, format] : files) {
        std::string path = (folder / name).string();
        ASSERT_EQ(graphic->SaveScreenToFile(path, format, nullptr), 0) << name;
        plat::image::Image image;
        ASSERT_TRUE(plat::image::LoadImageFile(path, &image, nullptr, nullptr)) << name;
        EXPECT_EQ(image.width, unsigned(kWidth));
        EXPECT_EQ(image.height, unsigned(kHeight));
        // This is the pixel in row 10 and column 10, counted as row * width + column.
        std::uint32_t c = image.ToArgb(0)[kWidth * 10 + 10];
        // JPEG does not keep colours exactly, so red may be up to 7 and green down to 248.
        EXPECT_LT(c >> 16 & 255, 8u) << name;
        EXPECT_GT(c >> 8 & 255, 247u) << name;
    }
    // The right and bottom edges are not part of the area: 30 - 10 = 20 wide and 25 - 20 = 5 high.
    gfx::Rect part{10, 20, 30, 25};
    std::string path = (folder / "part.png").string();
    ASSERT_EQ(graphic->SaveScreenToFile(path, 3, &part), 0);
    plat::image::Image image;
    ASSERT_TRUE(plat::image::LoadImageFile(path, &image, nullptr, nullptr));
    EXPECT_EQ(image.width, 20u);
    EXPECT_EQ(image.height, 5u);
    // The path leads into folders that do not exist. They are not created, and the save answers
    // the same code as a failed write below.
    EXPECT_EQ(graphic->SaveScreenToFile((folder / "no" / "such" / "x.png").string(), 3, nullptr), 113);
    // A disk that fills up while the screenshot is written fails it and keeps the previous one.
    const std::string before = ReadBytes(path);
    {
        // The inner block keeps the write fault to this one save.
        plat::os::WriteFault full(1, plat::os::WriteFault::kShortWrite);
        EXPECT_EQ(graphic->SaveScreenToFile(path, 3, nullptr), 113);
    }
    // The earlier screenshot has to be the same byte for byte, and the temporary file beside it
    // must be gone.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    graphic->SetBackgroundColor(0, 0, 0, 1);
}

TEST_F(GraphicDevice, RenderStateCacheDropsRedundantChanges) {
    gfx::Device* d = graphic->GetDevice();
    // A new cache knows no state yet, so its first call goes through to the device.
    CRenderStateCache cache;
    std::uint32_t v = 0;
    cache.SetTextureStageState(d, 1, gfx::TSS_COLOROP, gfx::TOP_ADD);
    d->GetTextureStageState(1, gfx::TSS_COLOROP, &v);
    EXPECT_EQ(v, gfx::TOP_ADD);
    // A change behind the cache's back shows whether the second call reached the device.
    d->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    // The cache still remembers TOP_ADD and drops this call, so the device keeps TOP_DISABLE. The
    // cache does not notice changes made directly on the device.
    cache.SetTextureStageState(d, 1, gfx::TSS_COLOROP, gfx::TOP_ADD);
    d->GetTextureStageState(1, gfx::TSS_COLOROP, &v);
    EXPECT_EQ(v, gfx::TOP_DISABLE);
    // After Reset the cache knows nothing, and the same call reaches the device again. This is
    // needed whenever the device's state may have changed without the cache.
    cache.Reset();
    cache.SetTextureStageState(d, 1, gfx::TSS_COLOROP, gfx::TOP_ADD);
    d->GetTextureStageState(1, gfx::TSS_COLOROP, &v);
    EXPECT_EQ(v, gfx::TOP_ADD);
    d->SetTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);

    gfx::Material m;
    m.diffuse = {1, 0, 0, 1};
    cache.SetMaterial(d, m);
    gfx::Material other;
    // The default material replaces the red one directly on the device. It is still there after
    // the next cached call, which shows that the call was dropped.
    d->SetMaterial(&other);
    cache.SetMaterial(d, m);
    gfx::Material got;
    d->GetMaterial(&got);
    EXPECT_EQ(got, other);
    // One changed channel is enough to make the material count as new.
    m.diffuse.g = 0.5f;
    cache.SetMaterial(d, m);
    d->GetMaterial(&got);
    EXPECT_EQ(got, m);

    gfx::Texture* t = g_textureManager->GetFallbackTexture();
    ASSERT_NE(t, nullptr);
    cache.SetTexture(d, 0, t);
    // The same trick as before: if the second cached call came through, the texture would be bound
    // again and not null.
    d->SetTexture(0, nullptr);
    cache.SetTexture(d, 0, t);
    gfx::Texture* bound = nullptr;
    d->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    gfx::SafeRelease(bound);
}

TEST_F(GraphicDevice, ResetThroughLossAndResizeKeepsDrawing) {
    graphic->SetBackgroundColor(1, 0, 0, 1);
    graphic::CLight light;
    light.SetDevice(graphic->GetDevice());
    light.SetDirectional(1, 0, 0, 1, 1, 1);
    graphic::CForm* form = graphic->CreateForm("f", "", "", "", 0, 0, 10, 10, false);
    graphic->GetDevice()->SimulateDeviceLoss();
    // Recovery takes three frames: the first finds the device lost and is skipped, the second
    // resets it and says so, and the third draws normally.
    EXPECT_EQ(Frame(), graphic::kFrameSkipped);
    EXPECT_EQ(Frame(), graphic::kDeviceWasReset);
    EXPECT_TRUE(Logged("Resize called!"));
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(5, 5), 0xffff0000u);
    // The cursor and the light have to survive the reset without any call from outside.
    EXPECT_EQ(graphic->GetCursorName(), "cursor.dds");
    bool enabled = false;
    graphic->GetDevice()->GetLightEnable(light.GetIndex(), &enabled);
    EXPECT_TRUE(enabled); // lights are applied again after the reset

    graphic->GetWindowHandle()->SetClientSize(400, 300);
    plat::window::DrainMessages();
    // The size change is met either by the window message or by the next frame.
    int r = Frame();
    // If this frame carried out the reset, it drew nothing to compare, so another one is needed.
    if (r == graphic::kDeviceWasReset)
        r = Frame();
    ASSERT_EQ(r, 0);
    EXPECT_EQ(graphic->GetScreenWidth(), 400);
    EXPECT_EQ(graphic->GetScreenHeight(), 300);
    EXPECT_EQ(Pixel(399, 299), 0xffff0000u);
    EXPECT_FLOAT_EQ(graphic->GetViewport().width, 400);
    // Forms that exist already are told the new screen size as well.
    EXPECT_EQ(form->GetScreenSize()[0], 400.0f);
    EXPECT_EQ(form->GetScreenSize()[1], 300.0f);
    graphic->DeleteForm(form);

    // The window gets its first size back, because other tests of the suite count on kWidth and
    // kHeight.
    graphic->GetWindowHandle()->SetClientSize(kWidth, kHeight);
    plat::window::DrainMessages();
    if (Frame() == graphic::kDeviceWasReset)
        Frame();
    EXPECT_EQ(graphic->GetScreenWidth(), kWidth);
    graphic->SetBackgroundColor(0, 0, 0, 1);
}

TEST_F(GraphicDevice, MinimisedWindowSkipsFrames) {
    // The messages go straight to the handler, so the test does not depend on how the desktop
    // treats the window.
    graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_SIZE,
                                 plat::window::SIZE_MINIMIZED, 0);
    EXPECT_FALSE(graphic->IsVisible());
    EXPECT_FALSE(graphic->IsActive());
    EXPECT_EQ(graphic->RenderFrame(), graphic::kFrameSkipped);
    graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_SIZE,
                                 plat::window::SIZE_RESTORED, 0);
    EXPECT_TRUE(graphic->IsActive());
    EXPECT_EQ(Frame(), 0);
    graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_ACTIVATE,
                                 plat::window::WA_INACTIVE, 0);
    // Losing the focus makes the renderer inactive but leaves it visible, while minimising takes
    // both away.
    EXPECT_FALSE(graphic->IsActive());
    EXPECT_TRUE(graphic->IsVisible());
    graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_ACTIVATE,
                                 plat::window::WA_ACTIVE, 0);
}

TEST_F(GraphicDevice, TheCursorMessageHidesTheSystemPointerAndShowsTheDevicesCursor) {
    ASSERT_EQ(Frame(), 0);
    // Both pointers start in the opposite state, so the message has to change each of them.
    plat::window::ShowSystemCursor(true);
    graphic->GetDevice()->ShowCursor(false);
    EXPECT_EQ(graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_SETCURSOR, 0, 0), 1);
    EXPECT_FALSE(plat::window::IsSystemCursorShown());
    int x = 0, y = 0;
    bool shown = false;
    graphic->GetDevice()->GetCursorState(x, y, shown);
    EXPECT_TRUE(shown);
    // Minimised, the message changes nothing and still answers that it was handled.
    plat::window::ShowSystemCursor(true);
    graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_SIZE,
                                 plat::window::SIZE_MINIMIZED, 0);
    EXPECT_EQ(graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_SETCURSOR, 0, 0), 1);
    EXPECT_TRUE(plat::window::IsSystemCursorShown());
    // The window state is restored, since a minimised renderer would skip the frames of later
    // tests.
    graphic->HandleWindowMessage(*graphic->GetWindowHandle(), plat::window::WM_SIZE,
                                 plat::window::SIZE_RESTORED, 0);
}

TEST_F(GraphicDevice, ListsTheWindowedModeLast) {
    // Without an array the call just counts the modes. The second call fills an array of that
    // size, which the caller has to provide.
    int count = graphic->ListGraphicModes(nullptr);
    ASSERT_GE(count, 1);
    std::vector<graphic::GraphicMode> modes(count);
    EXPECT_EQ(graphic->ListGraphicModes(modes.data()), count);
    // The last entry stands for running in a window and not for a display mode, so its depth,
    // refresh rate and level are 0.
    const graphic::GraphicMode& w = modes.back();
    EXPECT_EQ(w.width, 1024);
    EXPECT_EQ(w.height, 768);
    EXPECT_EQ(w.bits, 0);
    EXPECT_EQ(w.refresh, 0);
    EXPECT_EQ(w.level, 0);
}

TEST(GraphicModes, SortsKeepsTheFastestAndDropsSmallModes) {
    using plat::gfx::DisplayMode;
    using plat::image::FMT_R5G6B5;
    using plat::image::FMT_X8R8G8B8;
    std::vector<DisplayMode> small = {{800, 600, 60, FMT_X8R8G8B8}, {800, 600, 75, FMT_R5G6B5}};
    // Modes of 800 x 600 are dropped at any depth and refresh rate, which can leave the list
    // empty.
    EXPECT_TRUE(graphic::SelectGraphicModes(small).empty());
    std::vector<DisplayMode> modes = {{1024, 768, 60, FMT_X8R8G8B8},
                                      {1024, 768, 75, FMT_R5G6B5},
                                      {1024, 768, 60, FMT_R5G6B5},
                                      {1280, 1024, 60, FMT_R5G6B5}};
    // Of the two 1024 x 768 modes in R5G6B5, the one with 75 Hz stays and the one with 60 Hz goes,
    // so four modes become three. Smaller sizes come first, and at equal size R5G6B5 comes before
    // X8R8G8B8.
    auto kept = graphic::SelectGraphicModes(modes);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].format, FMT_R5G6B5);
    EXPECT_EQ(kept[0].refreshRate, 75u);
    EXPECT_EQ(kept[1].format, FMT_X8R8G8B8);
    EXPECT_EQ(kept[2].width, 1280u);
}

// A data folder without "error.dds" and a texture detail below 1 still start; compressed textures
// are asked for.
class GraphicSparseData : public RendererSuite {
public:
    static void SetUpTestSuite() {
        // The hook and the flag are static members of the base suite, so they have to be set
        // before its set-up runs. They are put back afterwards, or the suites that follow would
        // start with this configuration too.
        configure = [](MemoryConfig& c) {
            c.values["texturedetail"] = "0";
            c.values["compressedtextures"] = "true";
        };
        withErrorImage = false;
        RendererSuite::SetUpTestSuite();
        configure = nullptr;
        withErrorImage = true;
    }
};

TEST_F(GraphicSparseData, StartsWithoutTheFallbackTexture) {
    ASSERT_EQ(initResult, 0);
    EXPECT_EQ(g_textureManager->GetFallbackTexture(), nullptr);
    // With no fallback to stand in, a missing texture gives null, and callers have to expect that.
    EXPECT_EQ(g_textureManager->GetTexture("missing.dds"), nullptr);
    // The configured 0 is raised to 1, and the log mentions the setting.
    EXPECT_EQ(graphic->GetTextureDetail(), 1);
    EXPECT_TRUE(Logged("TextureDetail"));
    WriteData("odd.dds", sample::Encode(std::vector<std::uint32_t>(6 * 3, 0xff00ff00u), 6, 3));
    g_textureManager->RequestTexture("odd.dds", false, 0, true, false);
    CTextureManager::TextureEntry e;
    ASSERT_EQ(g_textureManager->GetTextureInfo("odd.dds", &e), 0);
    // Sizes are raised to the next power of two: 6 becomes 8 and 3 becomes 4.
    EXPECT_EQ(e.width, 8);
    EXPECT_EQ(e.height, 4);
    EXPECT_EQ(Frame(), 0);
}

TEST_F(GraphicSparseData, CompressesLoadedTexturesByTheirAlpha) {
    ASSERT_TRUE(graphic->AreCompressedTextures());
    using namespace plat::image;
    std::vector<std::uint32_t> pixels(8 * 8, 0x80ff0000u);
    // The same half-transparent pixels go into each file, so the file's format decides and not the
    // pixel values. A format with alpha becomes DXT5, one without becomes DXT1, and a file that is
    // already compressed keeps its format.
    const struct {
        const char* name;
        Format file;
        Format expected;
    } cases[] = {{"alpha.dds", FMT_A8R8G8B8, FMT_DXT5},
                 {"plain.dds", FMT_X8R8G8B8, FMT_DXT1},
                 {"dxt3.dds", FMT_DXT3, FMT_DXT3}};
    for (const auto& c : cases) {
        WriteData(c.name, sample::Encode(pixels, 8, 8, IFF_DDS, c.file));
        g_textureManager->RequestTexture(c.name, false, 0, true, false);
        CTextureManager::TextureEntry e;
        ASSERT_EQ(g_textureManager->GetTextureInfo(c.name, &e), 0) << c.name;
        EXPECT_EQ(e.format, c.expected) << c.name;
    }
    // Compression is only used where the caller allows it.
    WriteData("kept.dds", sample::Encode(pixels, 8, 8, IFF_DDS, FMT_A8R8G8B8));
    // The fourth argument is false here and true in the loop above. It is the permission to
    // compress, and without it the file's format is kept.
    g_textureManager->RequestTexture("kept.dds", false, 0, false, false);
    CTextureManager::TextureEntry e;
    ASSERT_EQ(g_textureManager->GetTextureInfo("kept.dds", &e), 0);
    EXPECT_EQ(e.format, FMT_A8R8G8B8);
}

// "Format" 32 and 16 ask for full-screen back buffers of the configured size.
template <int kFormat> class GraphicFullScreen : public RendererSuite {
public:
    static void SetUpTestSuite() {
        // The lambda can use kFormat without a capture because it is a template argument. Each
        // value makes a suite of its own, with a renderer started for that format.
        configure = [](MemoryConfig& c) { c.values["format"] = std::to_string(kFormat); };
        RendererSuite::SetUpTestSuite();
        // The hook is cleared so that the next suite starts with the usual configuration.
        configure = nullptr;
    }
};
using GraphicFullScreen32 = GraphicFullScreen<32>;
using GraphicFullScreen16 = GraphicFullScreen<16>;

TEST_F(GraphicFullScreen32, UsesX8R8G8B8) {
    ASSERT_EQ(initResult, 0);
    EXPECT_FALSE(graphic->IsWindowed());
    // The depth of 32 bits selects a format without alpha for the back buffer.
    EXPECT_EQ(graphic->GetPresentParameters().backBufferFormat, plat::image::FMT_X8R8G8B8);
    EXPECT_EQ(graphic->GetScreenWidth(), kWidth);
    EXPECT_EQ(graphic->GetScreenHeight(), kHeight);
    graphic->SetBackgroundColor(0, 0, 1, 1);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(Pixel(1, 1), 0xff0000ffu);
}

TEST_F(GraphicFullScreen16, UsesR5G6B5) {
    ASSERT_EQ(initResult, 0);
    EXPECT_FALSE(graphic->IsWindowed());
    EXPECT_EQ(graphic->GetPresentParameters().backBufferFormat, plat::image::FMT_R5G6B5);
    EXPECT_EQ(graphic->GetScreenWidth(), kWidth);
    graphic->SetBackgroundColor(1, 0, 0, 1);
    ASSERT_EQ(Frame(), 0);
    // Full red survives the 16 bits: the highest value of the 5 bit channel is read back as 0xff,
    // so an exact comparison works here.
    EXPECT_EQ(Pixel(1, 1), 0xffff0000u);
    // The screenshot is converted to X8R8G8B8 first.
    std::string path = (folder / "shot16.bmp").string();
    ASSERT_EQ(graphic->SaveScreenToFile(path, 0, nullptr), 0);
    plat::image::Image image;
    ASSERT_TRUE(plat::image::LoadImageFile(path, &image, nullptr, nullptr));
    EXPECT_EQ(image.ToArgb(0)[0], 0xffff0000u);
}
