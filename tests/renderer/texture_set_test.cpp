/*
 * Checks how a set file becomes a list of texture names, how those textures are loaded and freed
 * as a group, and how tiles are packed into one atlas. The fixture writes a small terrain tree and
 * its set file, and every test gets its own CTextureSets, while the loaded textures live in the
 * shared g_textureManager. A set is first resolved into names and a pending list, then loaded at
 * once or in time slices, and freeing it either erases its entries or flags those still
 * referenced. Tests therefore release what they loaded and compare the manager's entry count with
 * the one taken at the start.
 */
#include "core/data_folder.h"
#include "renderer_fixture.h"
#include "support/log_lines.h"

#include "renderer/texture_atlas.h"
#include "renderer/texture_set.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using qaxtest::CountLogged;

namespace gfx = plat::gfx;

namespace {

// The size is one side of a square, so 16 gives 256 equal texels.
std::vector<std::uint32_t> Solid(std::uint32_t argb, unsigned size) {
    return std::vector<std::uint32_t>(size * size, argb);
}

// The sample set: four tiles in three folders, and the set file taking all but the winter ones.
struct SampleFile {
    const char* path;
    std::vector<std::uint8_t> bytes;
};
std::vector<SampleFile> SampleSet() {
    // A plain line is a pattern that adds files and a line with a leading colon takes names away.
    // The backslashes are doubled for C++, and the line ends are those of a Windows text file.
    const std::string set =
        "// Terrain tiles: every folder below textures\\terrain except the winter one.\r\n"
        "Compressed = false;\r\n"
        "Detail = 1;\r\n"
        "textures\\terrain\\*\\*.dds\r\n"
        ":textures\\terrain\\winter\r\n";
    return {{"textures/terrain.set", std::vector<std::uint8_t>(set.begin(), set.end())},
            {"textures/terrain/grass/grass1.dds", sample::Encode(Solid(0xff30a030u, 16), 16, 16)},
            {"textures/terrain/grass/grass2.dds", sample::Encode(Solid(0xff40c040u, 16), 16, 16)},
            {"textures/terrain/rock/rock1.dds", sample::Encode(Solid(0xff808080u, 16), 16, 16)},
            {"textures/terrain/winter/snow1.dds", sample::Encode(Solid(0xfff0f0f0u, 16), 16, 16)}};
}

std::vector<std::uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

class TextureSetTest : public RendererSuite {
protected:
    // Patterns are matched against files that exist, so the tree has to be written before any set
    // is loaded.
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        for (const SampleFile& f : SampleSet())
            WriteData(f.path, f.bytes);
    }
    // Holds the sets of one test, so the name "terrain" can be loaded afresh in each of them.
    CTextureSets sets;
};

TEST_F(TextureSetTest, SampleSetFilesAreTheGeneratedOnes) {
    // With the variable set, the files in the source tree are written from SampleSet first. Either
    // way they are then read back and must match byte for byte, so a change to SampleSet without
    // writing them again fails here.
    const bool write = std::getenv("QAX_WRITE_SAMPLE_DATA") != nullptr;
    for (const SampleFile& f : SampleSet()) {
        const std::string path = std::string(QAX_SOURCE_DIR) + "/data/" + f.path;
        if (write) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ASSERT_TRUE(plat::image::WriteFile(path, f.bytes)) << path;
        }
        std::vector<std::uint8_t> stored;
        ASSERT_TRUE(plat::image::ReadFile(path, stored)) << path;
        EXPECT_EQ(stored, f.bytes) << f.path;
    }
}

TEST_F(TextureSetTest, LoadResolvesPatternsAndExclusions) {
    // The pattern finds four tiles and the exclusion removes snow1, which leaves three. The last
    // argument false resolves the names without loading any texture.
    EXPECT_EQ(sets.LoadTextureSetFromFile("terrain", "textures\\terrain.set", false), 3);
    const CTextureSets::TextureSet* set = sets.FindSet("terrain");
    ASSERT_NE(set, nullptr);
    std::vector<std::string> names = set->names;
    // Sorted first, so that the test does not depend on the order in which the folders are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"textures\\terrain\\grass\\grass1.dds",
                                               "textures\\terrain\\grass\\grass2.dds",
                                               "textures\\terrain\\rock\\rock1.dds"}));
    EXPECT_EQ(set->pending.size(), 3u);
    // Only the pattern and the exclusion are kept as lines; the comment and the two options are
    // not.
    EXPECT_EQ(set->lines.size(), 2u);

    // Second load under the same name, and a missing file.
    EXPECT_EQ(sets.LoadTextureSetFromFile("terrain", "textures\\terrain.set", false), 0);
    EXPECT_GE(CountLogged("Cannot load texture set 'terrain' => Already loaded"), 1);
    // Both failures return 0, as an empty set would, so the log line and FindSet are what tell
    // them apart.
    EXPECT_EQ(sets.LoadTextureSetFromFile("none", "textures\\none.set", false), 0);
    EXPECT_GE(CountLogged("Cannot load texture set 'none' => File not found: 'textures\\none.set'"), 1);
    EXPECT_EQ(sets.FindSet("none"), nullptr);
}

TEST_F(TextureSetTest, OptionsAndPatternForms) {
    // Lines work in order on the names found so far. The deep pattern adds grass1, rock1 and
    // snow1, the next line adds grass2, and the last takes grass1 away, which leaves three. That
    // exclusion has forward slashes and no extension, so it matches as the start of a name with
    // either slash.
    WriteData("sets/options.set",
              Text(":textures\\terrain\r\n"         // before any pattern: nothing
                   "Detail = 7;\r\nDetail = 2;\r\n" // 7 ignored
                   "MipMaps = TRUE;\r\nCompressed = yes;\r\n"
                   "textures\\terrain\\**\\*1.dds\r\n" // any depth ("/*" would open a comment)
                   "textures\\terrain\\grass\\grass2.dds\r\n"
                   ":textures/terrain/grass/grass1\r\n"));
    EXPECT_EQ(sets.LoadTextureSetFromFile("options", "sets\\options.set", false), 3);
    const CTextureSets::TextureSet* set = sets.FindSet("options");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->detail, 2u);
    // The word true counts in any letter case, but yes does not, so compressed stays 0.
    EXPECT_EQ(set->mipMaps, 1);
    EXPECT_EQ(set->compressed, 0);
    std::vector<std::string> names = set->names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"textures\\terrain\\grass\\grass2.dds",
                                               "textures\\terrain\\rock\\rock1.dds",
                                               "textures\\terrain\\winter\\snow1.dds"}));
    WriteData("sets/empty.set", Text("// nothing\r\nDetail = 3;\r\n"));
    EXPECT_EQ(sets.LoadTextureSetFromFile("empty", "sets\\empty.set", false), 0);
    EXPECT_NE(sets.FindSet("empty"), nullptr); // stored all the same
}

TEST_F(TextureSetTest, PreloadInSlicesThenFreeTogether) {
    // The manager may already hold entries of its own, so later counts are measured against this
    // one.
    const std::size_t entries = g_textureManager->GetEntryCount();
    ASSERT_EQ(sets.LoadTextureSetFromFile("terrain", "textures\\terrain.set", false), 3);
    // An unknown set gives -1, which differs from 0, the answer when nothing is left to load.
    EXPECT_EQ(sets.PreloadTextureSet("missing", 0), -1);
    // A 1 ms slice loads at least one texture per call.
    int pending = 3;
    // Limited to three calls, one for each texture, so a slice that loads nothing ends in a failed
    // check and not in an endless loop.
    for (int calls = 0; pending > 0 && calls < 3; ++calls) {
        const int left = sets.PreloadTextureSet("terrain", 1);
        EXPECT_LT(left, pending);
        pending = left;
    }
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(g_textureManager->GetEntryCount(), entries + 3);
    EXPECT_GT(sets.FindSet("terrain")->memory, 0u);
    // Preloads took a reference each, so the entries are only flagged; none is erased at once.
    EXPECT_EQ(sets.FreeTextureSet("terrain"), 0);
    EXPECT_EQ(sets.FindSet("terrain"), nullptr);
    EXPECT_EQ(sets.FreeTextureSet("terrain"), 0);
    // The entries were flagged by the free, so giving back the last reference to each one also
    // erases it.
    for (const char* name : {"textures\\terrain\\grass\\grass1.dds", "textures\\terrain\\grass\\grass2.dds",
                             "textures\\terrain\\rock\\rock1.dds"})
        g_textureManager->ReleaseTexture(name, false);
    EXPECT_EQ(g_textureManager->GetEntryCount(), entries);

    // Loaded at once, released, then freed: erased by the free.
    ASSERT_EQ(sets.LoadTextureSetFromFile("now", "textures\\terrain.set", true), 3);
    EXPECT_EQ(sets.FindSet("now")->pending.size(), 0u);
    // All references go back before the free, so this time nothing holds the entries and the call
    // erases and counts all three.
    for (const std::string& name : sets.FindSet("now")->names)
        g_textureManager->ReleaseTexture(name, false);
    EXPECT_EQ(sets.FreeTextureSet("now"), 3);
    EXPECT_EQ(g_textureManager->GetEntryCount(), entries);
}

TEST(TextureAtlas, BigSizeGrowsWidthAndHeightInTurn) {
    // For five tiles of 64 the size goes 64 x 64, 128 x 64, 128 x 128, 256 x 128, holding 1, 2, 4
    // and 8 tiles, and stops at the first that is enough. Zero tiles still give one cell, and a
    // side of 3000 is first raised to 4096.
    struct Case {
        int n, s;
        bool fits;
        int width, height;
    } cases[] = {{5, 64, true, 256, 128},
                 {4, 64, true, 128, 128},
                 {0, 64, true, 64, 64},
                 {1, 3000, true, 4096, 4096},
                 {2, 2048, false, 4096, 2048}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(CTextureAtlas::GetBigSize(c.n, c.s, w, h), c.fits) << c.n << " of " << c.s;
        EXPECT_EQ(w, c.width) << c.n << " of " << c.s;
        EXPECT_EQ(h, c.height) << c.n << " of " << c.s;
    }
}

TEST_F(TextureSetTest, AtlasPlacesTilesInRowsAndRepeatsToFill) {
    WriteData("tiles/red.dds", sample::Encode(Solid(0xffff0000u, 64), 64, 64));
    WriteData("tiles/green.dds", sample::Encode(Solid(0xff00ff00u, 64), 64, 64));
    WriteData("tiles/blue.dds", sample::Encode(Solid(0xff0000ffu, 32), 32, 32)); // scaled up to 64
    CTextureAtlas::AtlasTile tiles[4];
    // Four records but three different images, since the last name is the first in capitals. Three
    // cells of 64 need 128 x 128, which has room for four.
    const char* names[4] = {"tiles\\red.dds", "tiles\\green.dds", "tiles\\blue.dds", "TILES\\RED.DDS"};
    for (int i = 0; i < 4; ++i)
        tiles[i].textureName = names[i];
    // Only the texture coordinates of this tile change; its texels are expected to be stored
    // upright.
    tiles[1].rotation = 1;
    gfx::Texture* atlas = nullptr;
    ASSERT_EQ(CTextureAtlas::CombineTextures(tiles, 4, &atlas), 0);
    ASSERT_NE(atlas, nullptr);
    gfx::SurfaceDesc desc{};
    atlas->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.width, 128u);
    EXPECT_EQ(desc.height, 128u);

    // The coordinates sit half a texel inside each cell, so filtering does not pick up the
    // neighbour. In texels a is 0.5, b 63.5, c 64.5 and e 127.5, each divided by 128.
    const float a = 0.5f / 128, b = a + 63.0f / 128, c = 64.0f / 128 + a, e = c + 63.0f / 128;
    // Corners run right top, left top, left bottom, right bottom, with u before v. One turn starts
    // the same round one corner earlier, at right bottom, as the green tile shows.
    const float red[8] = {b, a, a, a, a, b, b, b};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(tiles[0].uv[i], red[i]) << i;
        EXPECT_FLOAT_EQ(tiles[3].uv[i], red[i]) << i; // the same name in capitals is the same tile
    }
    const float green[8] = {e, b, e, a, c, a, c, b}; // turned once: (uR, vB), (uR, vT), (uL, vT), (uL, vB)
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(tiles[1].uv[i], green[i]) << i;
    EXPECT_FLOAT_EQ(tiles[2].uv[0], b); // third tile: second row, first cell
    EXPECT_FLOAT_EQ(tiles[2].uv[1], c);

    // The texels, unless the atlas was compressed: cell (64, 64) repeats the first tile.
    if (desc.format == plat::image::FMT_A8R8G8B8) {
        gfx::LockedRect locked;
        ASSERT_EQ(atlas->LockRect(0, &locked, nullptr, 0), gfx::S_OK);
        // The pitch counts bytes and may be wider than the row, so the row is found on a byte
        // pointer before the cast to 32-bit texels.
        auto texel = [&](int x, int y) {
            return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                    y * locked.pitch)[x];
        };
        EXPECT_EQ(texel(10, 10), 0xffff0000u);
        EXPECT_EQ(texel(70, 10), 0xff00ff00u);
        EXPECT_EQ(texel(10, 70), 0xff0000ffu);
        // Only three tiles exist for four cells, so the last one starts again with red and no cell
        // is left unfilled.
        EXPECT_EQ(texel(70, 70), 0xffff0000u);
        atlas->UnlockRect(0);
    }
    atlas->Release();
    EXPECT_GE(CountLogged("Combine textures count:4"), 1);
    // The size is worked out from the three different tiles, while the line above counts all four
    // records.
    EXPECT_GE(CountLogged("TextureManager::GetBigSize: 3 of 64x64 sized textures fit in 128x128 texture"), 1);
    for (const char* name : {"tiles\\red.dds", "tiles\\green.dds", "tiles\\blue.dds"})
        g_textureManager->ReleaseTexture(name, false);
}

// A texture set names textures of the data folder only: lines that climb out of it with ".."
// (with "**" they once listed the whole disk) and lines with zero bytes are skipped.
TEST(TextureSetLines, LinesOutsideTheDataFolderAreSkipped) {
    // A matching file also exists outside the data folder, so an empty result means that the line
    // was refused and not that there was nothing to find.
    DataFolder data;
    data.Put("textures/grass.dds", "x");
    data.Write("outside.dds", "x");
    EXPECT_EQ(CTextureSets::ResolveTextureSetLines({"textures\\*.dds"}),
              (std::vector<std::string>{"textures\\grass.dds"}));
    EXPECT_TRUE(CTextureSets::ResolveTextureSetLines({"..\\*.dds"}).empty());
    // Goes down one folder and up two, ending above the data folder although the line starts
    // inside it.
    EXPECT_TRUE(CTextureSets::ResolveTextureSetLines({"textures\\..\\..\\**\\*.dds"}).empty());
    // The length 16 is given because a string built from the literal alone would end at the zero
    // byte, and the test would not see it.
    EXPECT_TRUE(CTextureSets::ResolveTextureSetLines({std::string("textures\\\0\\*.dds", 16)}).empty());
}
