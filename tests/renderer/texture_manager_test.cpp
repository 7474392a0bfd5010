/*
 * Drives the shared g_textureManager through the life of its entries: request, sharing by name,
 * release, deletion, unloading by prefix and the limits on each. Most tests write a small image
 * into the data folder, request it and compare the entry's counters, sizes or single texels with
 * values worked out from the image. An entry leaves the cache only when nothing refers to it, so
 * the order of delete and release calls decides when it disappears. Later tests cover textures
 * made in code, compression and saving, and the final one copies plain byte arrays with no
 * renderer at all.
 */
#include "renderer_fixture.h"
#include "support/log_lines.h"

namespace gfx = plat::gfx;
using Entry = CTextureManager::TextureEntry;

class TextureManager : public RendererSuite {
protected:
    static CTextureManager& tm() { return *g_textureManager; }
    // A missing entry is reported as a failure with its name, but the test goes on with a default
    // Entry, so further checks may fail as a consequence.
    static Entry Info(const std::string& name) {
        Entry e;
        EXPECT_EQ(tm().GetTextureInfo(name, &e), 0) << name;
        return e;
    }
    // Packs the four channels as 0xAARRGGBB, the same layout as the source images, so results
    // compare directly with the written texels.
    static std::uint32_t Texel(const std::string& name, float u, float v) {
        std::uint8_t a = 0, r = 0, g = 0, b = 0;
        EXPECT_EQ(tm().GetPixelFromUV(name, u, v, a, r, g, b), 0);
        return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    }
    // An image whose texel (x, y) is 0xff000000 | x << 8 | y.
    static void WriteRamp(const std::string& name, unsigned w, unsigned h,
                          plat::image::FileFormat kind = plat::image::IFF_DDS) {
        // Row by row, x in green and y in blue, so a texel tells where it came from: (15, 0) is
        // 0xff000f00. Coordinates wrap at 256, so column 299 has green 43.
        std::vector<std::uint32_t> p(w * h);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x)
                p[y * w + x] = 0xff000000u | (x & 255) << 8 | (y & 255);
        WriteData(name, sample::Encode(p, w, h, kind));
    }
};

TEST_F(TextureManager, RequestsShareOneEntryByCaseSensitiveName) {
    WriteRamp("a.png", 4, 4, plat::image::IFF_PNG);
    tm().RequestTexture("a.png", false, 0, true, false);
    gfx::Texture* first = tm().GetTexture("a.png");
    tm().RequestTexture("a.png", true, 0, true, false);
    EXPECT_EQ(tm().GetTexture("a.png"), first);
    // Two requests share one entry with two references, but only the second asked to keep the
    // texture, so keep is 1.
    Entry e = Info("a.png");
    EXPECT_EQ(e.refCount, 2);
    EXPECT_EQ(e.keep, 1);
    EXPECT_EQ(e.format, plat::image::FMT_A8R8G8B8);
    // Another letter case is another name; the file system finds the file, the cache keeps both.
    EXPECT_EQ(tm().GetTextureInfo("A.png", nullptr), 32);
    // The flag has to match the request: releasing with true takes back the keep count as well as
    // a reference. At zero the entry stays cached until it is deleted.
    tm().ReleaseTexture("a.png", true);
    tm().ReleaseTexture("a.png", false);
    EXPECT_EQ(Info("a.png").refCount, 0);
    EXPECT_EQ(Info("a.png").keep, 0);
    tm().ReleaseTexture("a.png", false); // never below zero
    EXPECT_EQ(Info("a.png").refCount, 0);
    tm().DeleteTexture("a.png");
    EXPECT_EQ(tm().GetTextureInfo("a.png", nullptr), 32);
}

TEST_F(TextureManager, DeleteWhileReferencedFreesAtTheLastRelease) {
    WriteRamp("b.dds", 4, 4);
    tm().RequestTexture("b.dds", false, 0, true, false);
    // One reference is still held, so the delete only marks the entry; the release below then
    // removes it.
    tm().DeleteTexture("b.dds");
    EXPECT_EQ(Info("b.dds").freeOnLastRelease, 1);
    tm().ReleaseTexture("b.dds", false);
    EXPECT_EQ(tm().GetTextureInfo("b.dds", nullptr), 32);
    tm().DeleteTexture("never.dds"); // ignored
}

TEST_F(TextureManager, SizesArePowersOfTwoDividedByTheDetail) {
    WriteRamp("big.dds", 300, 200);
    tm().RequestTexture("big.dds", false, 0, true, false);
    Entry e = Info("big.dds");
    // Each side goes up to the next power of two, 300 to 512 and 200 to 256, while the source size
    // keeps the numbers from the file.
    EXPECT_EQ(e.width, 512);
    EXPECT_EQ(e.height, 256);
    EXPECT_EQ(e.sourceWidth, 300);
    EXPECT_EQ(e.sourceHeight, 200);
    // Delete and release together empty the cache of this name. Otherwise the next request would
    // share the old entry and its detail of 2 would not show.
    tm().DeleteTexture("big.dds");
    tm().ReleaseTexture("big.dds", false);
    tm().RequestTexture("big.dds", false, 2, true, false);
    e = Info("big.dds");
    // Detail 2 halves the rounded size, not the source size: 512 / 2 = 256 and 256 / 2 = 128.
    EXPECT_EQ(e.width, 256);
    EXPECT_EQ(e.height, 128);
    // DXT1 stores each 4 x 4 block in 8 bytes, so 64 x 64 blocks take 32768 bytes.
    EXPECT_EQ(CTextureManager::GetLevelSize(256, 256, plat::image::FMT_DXT1), 32768u);
    // Other textures may be counted too, so this total is only a lower bound. The drop after
    // freeing is exact: 256 x 128 texels of 4 bytes, or 131072.
    unsigned used = tm().ComputeUsedTextureMemory();
    EXPECT_GE(used, 256u * 128u * 4u);
    tm().DeleteTexture("big.dds");
    tm().ReleaseTexture("big.dds", false);
    EXPECT_EQ(tm().ComputeUsedTextureMemory(), used - 256u * 128u * 4u);
}

TEST_F(TextureManager, ColourKeyTexelsBecomeTransparent) {
    // A 2 x 2 image, row by row, with the key colour at (0, 0). That texel must read as 0, alpha
    // included, while its neighbours on the right and below keep their values.
    WriteData("key.dds",
              sample::Encode({CTextureManager::kColorKey, 0xff102030u, 0xff00d8f5u, 0x8000d8f4u}, 2, 2));
    tm().RequestTexture("key.dds", false, 1, false, false);
    EXPECT_EQ(Texel("key.dds", 0, 0), 0u);
    EXPECT_EQ(Texel("key.dds", 0.75f, 0), 0xff102030u);
    EXPECT_EQ(Texel("key.dds", 0, 0.75f), 0xff00d8f5u);
}

TEST_F(TextureManager, MissingFilesFallBackToTheErrorTexture) {
    ASSERT_NE(tm().GetFallbackTexture(), nullptr);
    // A failed request must not leave an entry behind, so the count is compared before and after.
    std::size_t entries = tm().GetEntryCount();
    tm().RequestTexture("nothing/here.dds", false, 0, true, false);
    EXPECT_EQ(tm().GetEntryCount(), entries);
    EXPECT_EQ(tm().GetTexture("nothing/here.dds"), tm().GetFallbackTexture());
    // The file exists but holds four letters and no image, so here the decoding fails and not the
    // search; again no entry is made.
    WriteData("broken.dds", {'n', 'o', 'p', 'e'});
    tm().RequestTexture("broken.dds", false, 0, true, false);
    EXPECT_EQ(tm().GetTextureInfo("broken.dds", nullptr), 32);
    EXPECT_TRUE(qaxtest::Logged("D3DXERR_INVALIDDATA broken.dds"));
}

TEST_F(TextureManager, DynamicTexturesAreFilledAndNamed) {
    // The counter goes up by one for each creation and forms the name, so the expected name
    // follows from the value read here.
    unsigned before = tm().GetDynamicCounter();
    std::string name;
    gfx::Texture* texture = nullptr;
    ASSERT_EQ(tm().CreateDynamicTexture(8, 4, plat::image::FMT_A8R8G8B8, 1, 0.5f, 0, 1, &name, &texture), 0);
    EXPECT_EQ(name, "#dynamic" + std::to_string(before + 1));
    EXPECT_EQ(tm().GetTexture(name), texture);
    // The fill colour is red 1, green 0.5, blue 0, alpha 1. Half of 255 is 127.5, which is stored
    // as 128, hence 0x80 in green.
    EXPECT_EQ(Texel(name, 0.9f, 0.9f), 0xffff8000u);
    Entry e = Info(name);
    EXPECT_EQ(e.refCount, 1);
    EXPECT_EQ(e.keep, 1);
    EXPECT_EQ(e.width, 8);
    tm().ReleaseTexture(name, false);
    EXPECT_EQ(tm().GetTextureInfo(name, nullptr), 0); // stays until unloaded
    // The prefix is in capitals and still matches, unlike full names, which are compared by case.
    tm().UnloadTextures("#DYNAMIC");
    EXPECT_EQ(tm().GetTextureInfo(name, nullptr), 32);
}

TEST_F(TextureManager, TexelReadsClampAndChannelsAreReplaced) {
    WriteRamp("ramp.dds", 16, 8);
    tm().RequestTexture("ramp.dds", false, 1, false, false);
    // A u of 1.0 times 16 would be column 16, one past the end, so the read is held at column 15,
    // 0x0f in green.
    EXPECT_EQ(Texel("ramp.dds", 1.0f, 0), 0xff000f00u);  // last column
    EXPECT_EQ(Texel("ramp.dds", -0.5f, 0), 0xff000000u); // first column
    // Column 0.5 x 16 = 8 and row 0.5 x 8 = 4 give 0x08 in green and 0x04 in blue.
    EXPECT_EQ(Texel("ramp.dds", 0.5f, 0.5f), 0xff000804u);
    std::uint8_t a, r, g, b;
    EXPECT_EQ(tm().GetPixelFromUV("unknown.dds", 0, 0, a, r, g, b), 103);

    // The reds are 10, 91, 172 and 11. Asking to replace 10 also replaces 91 and 172, which lie 81
    // and 162 above it, while 11 stays.
    std::vector<std::uint32_t> reds = {0xff0a0000u, 0xff5b0000u, 0xffac0000u, 0xff0b0000u};
    WriteData("owner.dds", sample::Encode(reds, 4, 1));
    tm().RequestTexture("owner.dds", false, 1, false, false);
    ASSERT_EQ(tm().ReplaceChannelValue("owner.dds", 2, 10, 0), 0);
    // On four columns, u of 0.1, 0.3, 0.6 and 0.9 falls on columns 0, 1, 2 and 3.
    EXPECT_EQ(Texel("owner.dds", 0.1f, 0), 0xff000000u);
    EXPECT_EQ(Texel("owner.dds", 0.3f, 0), 0xff000000u);
    EXPECT_EQ(Texel("owner.dds", 0.6f, 0), 0xff000000u);
    EXPECT_EQ(Texel("owner.dds", 0.9f, 0), 0xff0b0000u);
    EXPECT_EQ(tm().ReplaceChannelValue("unknown.dds", 2, 10, 0), 102);
}

TEST_F(TextureManager, UnloadByPrefixFreesOrFlags) {
    // The third name contains the prefix but does not start with it, so it has to survive the
    // unload.
    WriteRamp("terrain/grass.dds", 2, 2);
    WriteRamp("terrain/rock.dds", 2, 2);
    WriteRamp("objects/terrain.dds", 2, 2);
    tm().RequestTexture("terrain\\grass.dds", false, 0, true, false);
    tm().ReleaseTexture("terrain\\grass.dds", false);
    tm().RequestTexture("Terrain\\rock.dds", false, 0, true, false);
    tm().RequestTexture("objects\\terrain.dds", false, 0, true, false);
    // The unreferenced grass entry goes at once. The rock entry still has a reference and is only
    // flagged, and its capital T does not keep it from matching.
    tm().UnloadTextures("terrain");
    EXPECT_EQ(tm().GetTextureInfo("terrain\\grass.dds", nullptr), 32);
    EXPECT_EQ(Info("Terrain\\rock.dds").freeOnLastRelease, 1);
    EXPECT_EQ(Info("objects\\terrain.dds").freeOnLastRelease, 0);
    tm().ReleaseTexture("Terrain\\rock.dds", false);
    EXPECT_EQ(tm().GetTextureInfo("Terrain\\rock.dds", nullptr), 32);
    tm().MarkFreeWhenUnused("objects\\terrain.dds");
    // Even a flagged entry stays while it is referenced; the null prefix does not force it out.
    tm().UnloadTextures(nullptr); // only the flagged ones
    EXPECT_EQ(Info("objects\\terrain.dds").refCount, 1);
    tm().ReleaseTexture("objects\\terrain.dds", false);
    EXPECT_EQ(tm().GetTextureInfo("objects\\terrain.dds", nullptr), 32);
}

TEST_F(TextureManager, AddedAndRemovedEntriesChangeOwnership) {
    gfx::Texture* t = nullptr;
    ASSERT_EQ(tm().CreateTexture(4, 4, 1, 0, plat::image::FMT_A8R8G8B8, gfx::POOL_MANAGED, &t), 0);
    // A null texture is refused with 97 and a name already in use with 98, so an entry is not
    // replaced silently.
    EXPECT_EQ(tm().AddTexture("lightmap", nullptr), 97);
    ASSERT_EQ(tm().AddTexture("lightmap", t), 0);
    EXPECT_EQ(tm().AddTexture("lightmap", t), 98);
    Entry e = Info("lightmap");
    // An added texture starts without references, and its source size is 0 because it was not read
    // from a file.
    EXPECT_EQ(e.refCount, 0);
    EXPECT_EQ(e.width, 4);
    EXPECT_EQ(e.sourceWidth, 0);
    // Removing the entry forgets the name but leaves the texture alive; the test made it and
    // releases it itself below.
    tm().RemoveTextureEntry("lightmap");
    EXPECT_EQ(tm().GetTextureInfo("lightmap", nullptr), 32);
    t->Release();
    EXPECT_EQ(CTextureManager::MakePointerName(reinterpret_cast<void*>(0x1234)),
              FormatText("%p", (void*)0x1234));
}

TEST_F(TextureManager, CompressionPicksTheFormatByAlpha) {
    using namespace plat::image;
    // Eight bits of alpha need DXT5, while no alpha or a single bit fits DXT1. A format that is
    // already compressed comes back unchanged.
    EXPECT_EQ(CTextureManager::GetCompressedFormat(FMT_A8R8G8B8), FMT_DXT5);
    EXPECT_EQ(CTextureManager::GetCompressedFormat(FMT_X8R8G8B8), FMT_DXT1);
    EXPECT_EQ(CTextureManager::GetCompressedFormat(FMT_A1R5G5B5), FMT_DXT1);
    EXPECT_EQ(CTextureManager::GetCompressedFormat(FMT_DXT3), FMT_DXT3);
    gfx::Texture* t = nullptr;
    ASSERT_EQ(tm().CreateTexture(8, 8, 1, 0, FMT_X8R8G8B8, gfx::POOL_MANAGED, &t), 0);
    gfx::Texture* before = t;
    // The pointer is passed by reference and replaced by the compressed texture. The old one is
    // kept for comparing addresses only and must not be used after this call.
    ASSERT_EQ(tm().CompressTexture(t, 1), 0);
    EXPECT_NE(t, before);
    gfx::SurfaceDesc desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.format, FMT_DXT1);
    gfx::Texture* same = t;
    EXPECT_EQ(tm().CompressTexture(t, 1), 0); // already compressed
    EXPECT_EQ(t, same);
    t->Release();
}

TEST_F(TextureManager, SavesByNameIntoTheDataFolder) {
    WriteRamp("src.dds", 4, 4);
    tm().RequestTexture("src.dds", false, 0, false, false);
    gfx::Texture* t = tm().GetTexture("src.dds");
    // The extension selects the file type in any letter case, and the file is then found under its
    // lower-case name.
    ASSERT_EQ(tm().SaveTextureToFile("Shot.PNG", t, plat::image::FMT_UNKNOWN), 0);
    plat::image::Image image;
    plat::image::ImageInfo info;
    ASSERT_TRUE(plat::image::LoadImageFile((folder / "Data" / "shot.png").string(), &image, &info, nullptr));
    EXPECT_EQ(info.fileFormat, plat::image::IFF_PNG);
    // Index 3 is the texel (3, 0) of the ramp, so green is 3.
    EXPECT_EQ(image.ToArgb(0)[3], 0xff000300u);
    ASSERT_EQ(tm().SaveTextureToFile("copy.dds", t, plat::image::FMT_X8R8G8B8), 0);
    ASSERT_TRUE(plat::image::LoadImageFile((folder / "Data" / "copy.dds").string(), &image, &info, nullptr));
    EXPECT_EQ(image.format, plat::image::FMT_X8R8G8B8);
}

TEST(TextureBlit, CopiesWhatBothImagesHold) {
    std::vector<std::uint8_t> src(4 * 4), dst(3 * 3, 0);
    for (int i = 0; i < 16; ++i)
        src[i] = static_cast<std::uint8_t>(i + 1);
    // One byte per texel with no padding between rows, so the values 1 to 16 name the source
    // positions: (2, 2) holds 2 x 4 + 2 + 1 = 11.
    CTextureManager::BlitImage s{4, 4, 1, 4, src.data()};
    CTextureManager::BlitImage d{3, 3, 1, 3, dst.data()};
    CTextureManager::BlitRect(s, d, 2, 2, 10, 10, 1, 1); // cut to 2 x 2 by both images
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{0, 0, 0, 0, 11, 12, 0, 15, 16}));
    std::fill(dst.begin(), dst.end(), 0);
    // Column -1 does not exist and is dropped together with its place in the destination, so
    // source column 0 lands at x = 1, not at x = 0.
    CTextureManager::BlitRect(s, d, -1, 0, 2, 1, 0, 0); // a negative corner loses its part
    EXPECT_EQ(dst, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
    std::fill(dst.begin(), dst.end(), 0);
    CTextureManager::BlitRect(s, d, 0, 0, 2, 2, 5, 5); // outside the destination
    EXPECT_EQ(dst, std::vector<std::uint8_t>(9, 0));
}
