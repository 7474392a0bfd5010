/*
 * Tests the path between image files, textures and surfaces in both directions. Small pictures are
 * built in memory, encoded, loaded as textures and read back as ARGB; the back buffer is saved in
 * three formats and loaded again; and a rectangle is copied between surfaces of different size and
 * format. Each test also passes bad input, junk bytes or a rectangle that leaves the surface, and
 * expects an error code.
 */
#include "platform/gfx/texture_io.h"

#include "gfx_fixture.h"

#include <filesystem>

using namespace gfxtest;

TEST_F(GfxTest, TexturesFromFilesApplyTheColourKeySizeLevelsAndFormat) {
    // 4x2 PNG: the key colour on the left half, opaque green on the right.
    std::vector<std::uint32_t> px(8);
    for (int i = 0; i < 8; ++i)
        px[i] = (i % 4) < 2 ? 0xff00d8f4u : 0xff00ff00u;
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(
        plat::image::SaveArgb(plat::image::IFF_PNG, px.data(), 4, 2, plat::image::FMT_UNKNOWN, true, png));
    ImageInfo info;
    ASSERT_EQ(GetImageInfoFromFileInMemory(png.data(), png.size(), &info), S_OK);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 2u);

    Texture* t = nullptr;
    ASSERT_EQ(CreateTextureFromFileInMemoryEx(device, png.data(), png.size(), 8, 4, 0, 0,
                                              plat::image::FMT_A8R8G8B8, POOL_MANAGED, FILTER_LINEAR,
                                              FILTER_LINEAR, 0xff00d8f4, &info, &t),
              S_OK);
    // A level count of 0 asks for the full chain: 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(t->GetLevelCount(), 4u);
    SurfaceDesc d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.width, 8u);
    Surface* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(s->ReadArgb(argb));
    // The key colour becomes fully transparent black, so its colour channels are cleared along
    // with the alpha.
    EXPECT_EQ(argb[0], 0u);
    // Index 7 is the right end of the first row now that the image is 8 wide, inside the green
    // half.
    EXPECT_EQ(argb[7], 0xff00ff00u);
    s->Release();
    t->Release();

    // Compressed on request; garbage is reported as invalid data.
    ASSERT_EQ(CreateTextureFromFileInMemoryEx(device, png.data(), png.size(), 0, 0, 1, 0,
                                              plat::image::FMT_DXT5, POOL_MANAGED, FILTER_LINEAR,
                                              FILTER_LINEAR, 0, nullptr, &t),
              S_OK);
    EXPECT_EQ(t->GetFormat(), plat::image::FMT_DXT5);
    t->GetSurfaceLevel(0, &s);
    ASSERT_TRUE(s->ReadArgb(argb));
    // A size of 0 keeps the file's width of 4, so index 3 ends the first row, in the green half.
    // The tolerance allows for lossy block compression.
    EXPECT_TRUE(ColorNear(argb[3], 0xff00ff00, 4));
    s->Release();
    t->Release();
    std::vector<std::uint8_t> junk(64, 1);
    EXPECT_EQ(CreateTextureFromFileInMemoryEx(device, junk.data(), junk.size(), 0, 0, 1, 0,
                                              plat::image::FMT_UNKNOWN, POOL_MANAGED, FILTER_LINEAR,
                                              FILTER_LINEAR, 0, nullptr, &t),
              ERR_INVALIDDATA);
}

TEST_F(GfxTest, ScreenshotsHoldTheFrameButNotTheCursor) {
    device->Clear(0, nullptr, CLEAR_TARGET, 0xff204060, 1.0f, 0);
    // A white cursor at the top left, shown.
    Surface* cursor = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, plat::image::FMT_A8R8G8B8, POOL_DEFAULT, &cursor),
              S_OK);
    // The cursor covers pixels 0 to 7 in both directions, including the corner checked below, so a
    // cursor drawn into the frame would turn shot[0] white.
    cursor->WriteArgb(std::vector<std::uint32_t>(64, 0xffffffff));
    ASSERT_EQ(device->SetCursorProperties(0, 0, cursor), S_OK);
    device->SetCursorPosition(0, 0, 0);
    device->ShowCursor(true);
    EXPECT_EQ(device->Present(), S_OK);

    Surface* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &bb), S_OK);
    auto dir = std::filesystem::temp_directory_path() /
               ("qax_shot_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    for (auto kind : {plat::image::IFF_BMP, plat::image::IFF_PNG, plat::image::IFF_DDS}) {
        std::string path = (dir / ("shot" + std::to_string(kind))).string();
        ASSERT_EQ(SaveSurfaceToFile(path, kind, bb, nullptr), S_OK);
        plat::image::Image img;
        std::string error;
        ASSERT_TRUE(plat::image::LoadImageFile(path, &img, nullptr, &error)) << error;
        auto shot = img.ToArgb(0);
        ASSERT_EQ(shot.size(), std::size_t(kWidth) * kHeight);
        // Alpha is forced to opaque on the saved pixel, so the check covers colour only and does
        // not depend on what a format stores for alpha.
        EXPECT_EQ(shot[0] | 0xff000000u, 0xff204060u) << kind;
        // The last pixel, far from the cursor, shows that the picture reaches the bottom-right
        // corner.
        EXPECT_EQ(shot[shot.size() - 1] | 0xff000000u, 0xff204060u) << kind;
    }
    std::filesystem::remove_all(dir);
    Rect part{0, 0, 4, 4};
    std::vector<std::uint8_t> bmp;
    EXPECT_EQ(SaveSurfaceToMemory(bmp, plat::image::IFF_BMP, bb, &part), S_OK);
    // The rectangle starts inside the 64 by 64 surface but ends at 70; it has to be refused, not
    // clipped.
    Rect outside{60, 60, 70, 70};
    EXPECT_EQ(SaveSurfaceToMemory(bmp, plat::image::IFF_BMP, bb, &outside), ERR_INVALIDCALL);
    bb->Release();
    cursor->Release();
}

TEST_F(GfxTest, SurfaceCopiesScaleConvertAndPlaceRectangles) {
    Surface *src = nullptr, *dst = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, plat::image::FMT_A8R8G8B8, POOL_SYSTEMMEM, &src),
              S_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, plat::image::FMT_R5G6B5, POOL_SYSTEMMEM, &dst), S_OK);
    std::vector<std::uint32_t> px(16, 0xffff0000);
    // One blue texel in the corner of a red image shows which source texel ends up where.
    px[0] = 0xff0000ff;
    src->WriteArgb(px);
    dst->WriteArgb(std::vector<std::uint32_t>(64, 0xff000000));
    // The 2x2 top-left corner, doubled into the bottom-right quarter.
    Rect from{0, 0, 2, 2}, to{4, 4, 8, 8};
    // Point filtering copies texels without mixing, so each source texel becomes a 2x2 block of
    // pure colour.
    ASSERT_EQ(LoadSurfaceFromSurface(dst, &to, src, &from, FILTER_POINT, 0), S_OK);
    std::vector<std::uint32_t> out;
    ASSERT_TRUE(dst->ReadArgb(out));
    // Exact comparison works despite the 16-bit format, because channels at 0 or 255 survive the
    // conversion unchanged. Index 0 lies outside the target rectangle and must stay black.
    EXPECT_EQ(out[0], 0xff000000u);
    // Row 4, column 4 is the first target pixel and takes the blue corner; row 7, column 7 is the
    // last and takes red from source texel (1, 1).
    EXPECT_EQ(out[4 * 8 + 4], 0xff0000ffu);
    EXPECT_EQ(out[7 * 8 + 7], 0xffff0000u);
    // The target is 8 by 8, so a right and bottom edge of 9 is one too far.
    Rect bad{0, 0, 9, 9};
    EXPECT_EQ(LoadSurfaceFromSurface(dst, &bad, src, nullptr, FILTER_POINT, 0), ERR_INVALIDCALL);
    src->Release();
    dst->Release();
}
