/*
 * Checks the image code by writing small pictures to memory, reading them back and comparing the
 * texels within a tolerance chosen for the format. Pattern supplies the usual 8x8 picture, Decode
 * turns file bytes into ARGB texels, and Near compares two such arrays channel by channel. A
 * second group has ImageMagick draw the same picture, so reading is also checked without the
 * writers used here; those tests are skipped where the tool is absent. Other tests pass in
 * shortened, patched or stored regression files and expect LoadImage to refuse them, often with an
 * exact message and with no levels left in the image.
 */
#include "platform/image/dds.h"
#include "platform/image/dxt.h"
#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace plat::image;

namespace {

// 8x8: red top half, blue bottom half, with a half-transparent green texel at (1, 1).
std::vector<std::uint32_t> Pattern(bool withAlpha) {
    // Texels are ARGB words in rows from the top. Without alpha each 4x4 block holds a single
    // opaque colour, so block compression has nothing to blend and formats with one alpha bit lose
    // nothing.
    std::vector<std::uint32_t> px(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = y < 4 ? 0xffff0000u : 0xff0000ffu;
    // Index 9 is row 1, column 1 (1 * 8 + 1). Its alpha of 0x80 lies between the two values a
    // one-bit alpha channel can hold, so only formats with more alpha bits can be tested with it.
    if (withAlpha)
        px[9] = 0x8000ff00u;
    return px;
}

::testing::AssertionResult Near(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                int tol) {
    // The sizes must agree first, because the loop below indexes b by the length of a.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    // The four bytes of a texel, alpha included, are compared one by one. The casts to int make
    // the difference signed: 0x10 against 0x18 gives -8 and passes a tolerance of 8, where
    // unsigned arithmetic would wrap round.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            if (std::abs(int((a[i] >> s) & 255) - int((b[i] >> s) & 255)) > tol)
                return ::testing::AssertionFailure()
                       << "texel " << i << ": " << std::hex << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

std::vector<std::uint32_t> Decode(const std::vector<std::uint8_t>& file, ImageInfo* info = nullptr) {
    Image img;
    std::string error;
    // EXPECT is used because the fatal ASSERT macros return without a value and so cannot stand in
    // a function that returns one. After a failed load the failure is recorded and the function
    // still goes on to ToArgb.
    EXPECT_TRUE(LoadImage(file.data(), file.size(), &img, info, &error)) << error;
    return img.ToArgb(0);
}

} // namespace

TEST(ImageFiles, EveryWriterRoundTrips) {
    // The tolerance follows from what the format can store. With four alpha bits the levels are 17
    // apart, so 0x80 (128) becomes 119 or 136, at most 9 away, which gives the 9 for 4444 and
    // DXT3. Zero marks the formats that must return the exact texels. Cases with alpha false get
    // the opaque pattern.
    struct Case {
        const char* name;
        FileFormat kind;
        Format ddsFormat;
        bool alpha;
        int tolerance;
    } cases[] = {
        {"png", IFF_PNG, FMT_UNKNOWN, true, 0},       {"bmp 32", IFF_BMP, FMT_UNKNOWN, true, 0},
        {"tga", IFF_TGA, FMT_UNKNOWN, true, 0},       {"jpeg", IFF_JPG, FMT_UNKNOWN, false, 40},
        {"dds argb", IFF_DDS, FMT_A8R8G8B8, true, 0}, {"dds xrgb", IFF_DDS, FMT_X8R8G8B8, false, 0},
        {"dds 565", IFF_DDS, FMT_R5G6B5, false, 4},   {"dds 1555", IFF_DDS, FMT_A1R5G5B5, false, 4},
        {"dds 4444", IFF_DDS, FMT_A4R4G4B4, true, 9}, {"dds dxt1", IFF_DDS, FMT_DXT1, false, 8},
        {"dds dxt3", IFF_DDS, FMT_DXT3, true, 9},     {"dds dxt5", IFF_DDS, FMT_DXT5, true, 8},
    };
    for (const Case& c : cases) {
        auto px = Pattern(c.alpha);
        std::vector<std::uint8_t> file;
        ASSERT_TRUE(SaveArgb(c.kind, px.data(), 8, 8, c.ddsFormat, true, file)) << c.name;
        ImageInfo info;
        auto back = Decode(file, &info);
        EXPECT_EQ(info.width, 8u) << c.name;
        EXPECT_EQ(info.height, 8u) << c.name;
        // Only the DDS rows of the table name a texel format; the others carry FMT_UNKNOWN, which
        // is no prediction of what the reader reports.
        if (c.kind == IFF_DDS) {
            EXPECT_EQ(info.format, c.ddsFormat) << c.name;
        }
        EXPECT_TRUE(Near(back, px, c.tolerance)) << c.name;
    }
    // 24-bit BMP drops alpha.
    auto px = Pattern(true);
    std::vector<std::uint8_t> file;
    // The same argument that was true in the loop is false here, and texel 9, saved with alpha
    // 0x80, must come back opaque.
    ASSERT_TRUE(SaveArgb(IFF_BMP, px.data(), 8, 8, FMT_UNKNOWN, false, file));
    EXPECT_EQ(Decode(file)[9] >> 24, 0xffu);
}

TEST(ImageFiles, DdsKeepsLevelsAndRejectsDamage) {
    Image img;
    img.width = 8;
    img.height = 4;
    img.format = FMT_DXT5;
    // Each level is filled with its own index, so a reader that mixes up the level offsets returns
    // the wrong byte value. The sizes run 8x4, 4x2, 2x1, 1x1.
    for (unsigned i = 0; i < 4; ++i)
        img.levels.emplace_back(LevelBytes(FMT_DXT5, img.LevelWidth(i), img.LevelHeight(i)), std::uint8_t(i));
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(SaveDds(img, file));
    // The header takes 128 bytes with its magic. DXT5 uses 16 bytes per 4x4 block: 8x4 needs two
    // blocks, or 32 bytes, and each smaller level still needs one whole block of 16.
    EXPECT_EQ(file.size(), 128u + 32 + 16 + 16 + 16);
    ImageInfo info;
    ASSERT_TRUE(GetImageInfo(file.data(), file.size(), &info));
    EXPECT_EQ(info.mipLevels, 4u);
    EXPECT_EQ(info.format, FMT_DXT5);
    EXPECT_EQ(info.fileFormat, IFF_DDS);
    Image back;
    std::string error;
    ASSERT_TRUE(LoadImage(file.data(), file.size(), &back, nullptr, &error));
    ASSERT_EQ(back.levels.size(), 4u);
    EXPECT_EQ(back.levels[3], img.levels[3]);

    // 140 bytes leave the 128-byte header whole but only 12 of the 32 bytes of the first level, so
    // the refusal must come from comparing the data with the sizes in the header.
    std::vector<std::uint8_t> cut(file.begin(), file.begin() + 140);
    EXPECT_FALSE(LoadImage(cut.data(), cut.size(), &back, nullptr, &error));
    EXPECT_FALSE(error.empty());
    // 200 bytes of the value 7 match no known file signature, and three bytes are too few to hold
    // a header; neither may be taken for an image.
    std::vector<std::uint8_t> junk(200, 7);
    EXPECT_FALSE(LoadImage(junk.data(), junk.size(), &back, nullptr, &error));
    EXPECT_FALSE(GetImageInfo(junk.data(), 3, &info));
}

TEST(ImageFiles, DxtBlocksEncodeTransparencyAndAlphaLevels) {
    std::uint32_t in[16], out[16];
    // Half the texels are opaque and half fully transparent. DXT1 can hold this only in its
    // three-colour mode, where the fourth index means transparent black, so texel 15 must decode
    // to exactly 0.
    for (int i = 0; i < 16; ++i)
        in[i] = i < 8 ? 0xff102030u : 0x00000000u;
    // Sixteen bytes is the size of a DXT5 block. A DXT1 block fills only the first eight.
    std::uint8_t block[16];
    EncodeDxtBlock(DxtKind::Dxt1, in, block);
    DecodeDxtBlock(DxtKind::Dxt1, block, out);
    EXPECT_EQ(out[15], 0u);
    EXPECT_EQ(out[0] >> 24, 0xffu);
    // Alpha rises by 17 per texel from 0 to 255 while the colour stays white, so only the alpha
    // half of the block is put to the test.
    for (int i = 0; i < 16; ++i)
        in[i] = std::uint32_t(i * 17) << 24 | 0xffffff;
    EncodeDxtBlock(DxtKind::Dxt5, in, block);
    DecodeDxtBlock(DxtKind::Dxt5, block, out);
    // DXT5 has eight alpha levels per block. Spread over 0 to 255 they lie about 36.4 apart, so a
    // value can be up to about 18.2 from the nearest one, hence 19.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(int(out[i] >> 24), i * 17, 19) << i;
}

TEST(ImageFiles, ResizeAndColourKey) {
    // A 2x2 chequerboard: black and white above, white and black below. Reduced to one texel, each
    // channel averages (0 + 255 + 255 + 0) / 4 = 127.5, which must round up to 0x80.
    std::vector<std::uint32_t> px = {0xff000000, 0xffffffff, 0xffffffff, 0xff000000};
    auto small = ResizeArgb(px.data(), 2, 2, 1, 1);
    EXPECT_EQ(small[0], 0xff808080u);
    auto big = ResizeArgb(px.data(), 2, 2, 4, 4);
    // Enlarging must leave the corners unblended: index 0 is the top left corner and index 3 the
    // top right one of the 4x4 result.
    EXPECT_EQ(big[0], 0xff000000u);
    EXPECT_EQ(big[3], 0xffffffffu);
    // The key is compared with the whole word. The second texel differs by one in blue and the
    // third only in alpha, so both stay, while the exact match becomes 0, transparent black.
    std::vector<std::uint32_t> keyed = {0xff00d8f4, 0xff00d8f5, 0x7f00d8f4};
    ApplyColorKey(keyed, 0xff00d8f4);
    EXPECT_EQ(keyed, (std::vector<std::uint32_t>{0, 0xff00d8f5, 0x7f00d8f4}));
}

// Files written by another tool.
class ForeignFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs.
        if (std::system("command -v convert > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick convert is not installed";
        // The name joins the seed of the run with the address of this fixture, so two fixtures
        // alive in one process get different directories.
        m_dir = std::filesystem::temp_directory_path() /
                ("qax_image_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        std::filesystem::create_directories(m_dir);
    }
    // m_dir is still empty when SetUp skipped, and then there is nothing to remove.
    void TearDown() override {
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    // Red top half, blue bottom half, 8x8.
    std::string Make(const std::string& name, const std::string& options = "") {
        // The rectangle's corners are inclusive, so rows 4 to 7 turn blue, just as in
        // Pattern(false). The options follow the drawing and so apply to the finished picture. The
        // path stands in single quotes, so a name must not contain one.
        std::string path = (m_dir / name).string();
        std::string cmd = "convert -size 8x8 xc:red -fill blue -draw 'rectangle 0,4 7,7' " + options + " '" +
                          path + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
    std::filesystem::path m_dir;
};

// The two halves differ in colour, so an image read bottom row first fails at texel 0. The list
// mixes formats that may store rows in either order with DDS, and includes a run-length Targa.
TEST_F(ForeignFiles, AreReadTopRowFirst) {
    struct Case {
        const char* name;
        const char* options;
        int tolerance;
    } cases[] = {
        {"a.png", "", 0},
        {"b.bmp", "", 0},
        {"c.tga", "-orient TopLeft", 0},
        {"c_rle.tga", "-orient TopLeft -compress RLE", 0},
        {"d.jpg", "-quality 95", 40},
        {"e.dds", "-define dds:compression=none -define dds:mipmaps=0", 0},
        {"f.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0", 8},
        {"g.dds", "-define dds:compression=dxt5 -define dds:mipmaps=0", 8},
    };
    auto expected = Pattern(false);
    for (const Case& c : cases) {
        Image img;
        ImageInfo info;
        std::string error;
        std::string path = Make(c.name, c.options);
        ASSERT_TRUE(LoadImageFile(path, &img, &info, &error)) << c.name << ": " << error;
        EXPECT_EQ(info.width, 8u);
        auto px = img.ToArgb(0);
        // Only the colours are compared with the opaque pattern, so whatever alpha the tool wrote
        // is forced to 0xff first.
        for (auto& p : px)
            p |= 0xff000000u;
        EXPECT_TRUE(Near(px, expected, c.tolerance)) << c.name;
    }
    Image img;
    ImageInfo info;
    std::string error;
    // The tool is asked for three mipmaps, which come on top of the full image: 8x8, 4x4, 2x2 and
    // 1x1 make four levels.
    ASSERT_TRUE(LoadImageFile(Make("h.dds", "-define dds:compression=dxt1 -define dds:mipmaps=3"), &img,
                              &info, &error));
    EXPECT_EQ(info.format, FMT_DXT1);
    EXPECT_EQ(info.mipLevels, 4u);
    EXPECT_EQ(img.levels.size(), 4u);
}

// Headers that claim more pixels than 16384 on a side, or than their data can hold, are refused
// before anything is decoded; real files of the same kinds still load.
TEST(ImageFiles, SizesBeyondTheLimitOrTheDataAreRefusedFromTheHeader) {
    // Builds an 18-byte Targa header of 32 bits per pixel, followed by extra filler bytes. Width
    // and height are stored low byte first from offsets 12 and 14: 4000 is 0x0fa0 and is written
    // as a0 0f.
    auto tga = [](unsigned type, unsigned width, unsigned height, std::size_t extra) {
        std::vector<std::uint8_t> f = {0,
                                       0,
                                       std::uint8_t(type),
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       std::uint8_t(width),
                                       std::uint8_t(width >> 8),
                                       std::uint8_t(height),
                                       std::uint8_t(height >> 8),
                                       32,
                                       8};
        f.resize(f.size() + extra, 0x55);
        return f;
    };
    // Starts from a valid 2x2 file, so everything but the claimed size is well formed; png(2, 2)
    // writes back the same size and must still load.
    auto png = [](unsigned width, unsigned height) {
        std::vector<std::uint32_t> pixels(4, 0xff102030u);
        std::vector<std::uint8_t> f;
        SaveArgb(IFF_PNG, pixels.data(), 2, 2, FMT_UNKNOWN, true, f);
        for (int i = 0; i < 4; ++i) { // the IHDR size, checksum not corrected: stb does not check it
            // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte
            // type, which puts it at 16 and the height at 20, high byte first. 16000 becomes 00 00
            // 3e 80.
            f[16 + i] = std::uint8_t(width >> (24 - 8 * i));
            f[20 + i] = std::uint8_t(height >> (24 - 8 * i));
        }
        return f;
    };
    auto jpeg = [](unsigned width, unsigned height) {
        std::vector<std::uint32_t> pixels(64, 0xff102030u);
        std::vector<std::uint8_t> f;
        SaveArgb(IFF_JPG, pixels.data(), 8, 8, FMT_UNKNOWN, false, f);
        // Writing the bound as i + 8 < size keeps the last patched byte inside the file and cannot
        // wrap for a short one.
        for (std::size_t i = 0; i + 8 < f.size(); ++i)
            if (f[i] == 0xff && f[i + 1] == 0xc0) { // the frame header
                // After the two marker bytes come a 2-byte length and a 1-byte precision, so
                // height starts at offset 5 and width at 7, each high byte first.
                f[i + 5] = std::uint8_t(height >> 8);
                f[i + 6] = std::uint8_t(height);
                f[i + 7] = std::uint8_t(width >> 8);
                f[i + 8] = std::uint8_t(width);
                break;
            }
        return f;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool loads;
    };
    // The cases separate the two limits. 20000 x 1 Targa has all of its 80000 bytes, so only the
    // side limit can refuse it, while 4000 and 16000 are within that limit and fail for want of
    // data. 10 x 10 needs 400 bytes and has them.
    const Case cases[] = {
        {"raw targa of 4000 x 4000 in 28 bytes", tga(2, 4000, 4000, 10), false},
        {"run-length targa of 4000 x 4000 in 28 bytes", tga(10, 4000, 4000, 10), false},
        {"targa of 20000 x 1", tga(2, 20000, 1, 80000), false},
        {"raw targa of 10 x 10 whole", tga(2, 10, 10, 400), true},
        {"png of 16000 x 16000 in a few bytes", png(16000, 16000), false},
        {"png of 2 x 2", png(2, 2), true},
        {"jpeg of 16000 x 16000 in a few bytes", jpeg(16000, 16000), false},
        {"jpeg of 20000 x 1", jpeg(20000, 1), false},
        {"jpeg of 8 x 8", jpeg(8, 8), true},
    };
    for (const Case& c : cases) {
        Image image;
        ImageInfo info;
        std::string error;
        EXPECT_EQ(LoadImage(c.file.data(), c.file.size(), &image, nullptr, &error), c.loads) << c.what;
        // GetImageInfo must give the same verdict as LoadImage, so a caller asking only for the
        // size is not told of an image that cannot be loaded.
        EXPECT_EQ(GetImageInfo(c.file.data(), c.file.size(), &info), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_TRUE(image.levels.empty()) << c.what;
        }
    }
    Image image;
    std::string error;
    // The 18 header bytes and 10 more make the 28 bytes named in the message.
    std::vector<std::uint8_t> big = tga(2, 4000, 4000, 10);
    EXPECT_FALSE(LoadImage(big.data(), big.size(), &image, nullptr, &error));
    EXPECT_EQ(error,
              "image of 4000x4000 pixels is larger than 16384 on a side or than its 28 bytes can hold");

    // A DDS header of 1024 x 1024 with a few bytes behind it.
    Image small;
    small.width = small.height = 4;
    small.format = FMT_DXT1;
    // One DXT1 block covers 4x4 texels, so only 8 bytes of data follow the header.
    small.levels.emplace_back(LevelBytes(FMT_DXT1, 4, 4), std::uint8_t(1));
    std::vector<std::uint8_t> dds;
    ASSERT_TRUE(SaveDds(small, dds));
    // Height is at offset 12 and width at 16, low byte first. Setting only byte 1 to 4 gives
    // 0x0400, or 1024. That size would need 256 * 256 blocks of 8 bytes, 524288 in all.
    for (int i = 0; i < 4; ++i)
        dds[12 + i] = dds[16 + i] = std::uint8_t(i == 1 ? 4 : 0); // height and width 1024
    ImageInfo info;
    EXPECT_FALSE(GetImageInfo(dds.data(), dds.size(), &info));
    EXPECT_FALSE(LoadImage(dds.data(), dds.size(), &image, nullptr, &error));
    EXPECT_EQ(error, "DDS file is truncated");
}

std::vector<std::uint8_t> Regression(const std::string& name) {
    std::vector<std::uint8_t> file;
    // The path starts from QAX_SOURCE_DIR, a macro set by the build, so the test does not depend
    // on the working directory. A file that cannot be read fails the test here, under its own
    // name.
    EXPECT_TRUE(ReadFile(std::string(QAX_SOURCE_DIR) + "/fuzz/regressions/stb_image/" + name, file)) << name;
    return file;
}

// Files found by fuzzing that led decoders astray are refused, each with its reason.
TEST(ImageFiles, FilesThatWouldMisleadTheDecoderAreRefused) {
    // Each file is paired with its full message, since a refusal for some other reason would not
    // show that the intended check was reached. GetImageInfo must refuse these files as well.
    const std::pair<const char*, const char*> found[] = {
        {"jpeg-huffman-table-over-256-codes.jpg", "cannot decode image: Bogus Huffman table definition"},
        {"jpeg-after-fill-bytes-with-a-huffman-table-over-256-codes.jpg",
         "cannot decode image: Bogus Huffman table definition"},
        {"jpeg-huffman-tables-past-their-segment.jpg", "cannot decode image: Bogus marker length"},
        {"progressive-jpeg-16000-square-without-scans.jpg",
         "cannot decode image: Invalid JPEG file structure: missing SOS marker"},
        {"png-chunk-claiming-2-gb.png", "cannot decode image: a chunk of the PNG file runs past its end"},
    };
    for (const auto& [name, message] : found) {
        std::vector<std::uint8_t> file = Regression(name);
        Image image;
        ImageInfo info;
        std::string error;
        EXPECT_FALSE(LoadImage(file.data(), file.size(), &image, nullptr, &error)) << name;
        EXPECT_EQ(error, message);
        EXPECT_FALSE(GetImageInfo(file.data(), file.size(), &info)) << name;
    }
    // Corrupt JPEG files whose headers read well: a Huffman code before the table's first value,
    // a code length past the bits at hand in a progressive scan, scans using tables never defined.
    for (const char* name :
         {"jpeg-huffman-code-before-the-first-value.jpg", "jpeg-scan-with-a-huffman-table-never-defined.jpg",
          "progressive-jpeg-coefficient-past-the-int-range.jpg"}) {
        std::vector<std::uint8_t> file = Regression(name);
        Image image;
        std::string error;
        EXPECT_FALSE(LoadImage(file.data(), file.size(), &image, nullptr, &error)) << name;
        // rfind with position 0 can match only at the start, so this tests for the prefix. The
        // reason after it is left open, and GetImageInfo is not asked, because the headers of
        // these files are readable.
        EXPECT_EQ(error.rfind("cannot decode image: ", 0), 0u) << name << ": " << error;
        EXPECT_TRUE(image.levels.empty()) << name;
    }
}

// An empty IDAT chunk before the first that holds data is allowed; the decoder copied it to a
// buffer not made yet (found by fuzzing). The file reads as it does without the empty chunk.
TEST(ImageFiles, PngWithAnEmptyDataChunkFirstReadsAsWithout) {
    const std::vector<std::uint32_t> px = Pattern(true);
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(SaveArgb(IFF_PNG, px.data(), 8, 8, FMT_UNKNOWN, true, file));
    const std::uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
    auto first = std::search(file.begin(), file.end(), kIdat, kIdat + 4);
    // The search returns end() when nothing is found; the test must stop then, because the
    // position is used below.
    ASSERT_NE(first, file.end());
    // A PNG chunk is a 4-byte length, a 4-byte type, its data and a 4-byte checksum. With length 0
    // the checksum follows the type at once, which makes 12 bytes.
    const std::uint8_t empty[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
    std::vector<std::uint8_t> damaged = file;
    // The search found the type field, and the chunk starts 4 bytes earlier at its length. The
    // iterator belongs to file, so it is turned into an offset before it is used on the copy.
    damaged.insert(damaged.begin() + (first - file.begin()) - 4, empty, empty + 12);
    EXPECT_TRUE(Near(Decode(damaged), Decode(file), 0));
    ASSERT_TRUE(ReadFile(
        std::string(QAX_SOURCE_DIR) + "/fuzz/regressions/stb_image/png-empty-first-data-chunk.png", file));
    Image image;
    std::string error;
    // The result is not compared with anything; the call only has to return.
    LoadImage(file.data(), file.size(), &image, nullptr, &error);
    // Such a chunk at the very end, cut short before its checksum.
    ASSERT_TRUE(
        ReadFile(std::string(QAX_SOURCE_DIR) +
                     "/fuzz/regressions/stb_image/png-empty-image-data-chunk-cut-short-at-the-end.png",
                 file));
    EXPECT_FALSE(LoadImage(file.data(), file.size(), &image, nullptr, &error));
    EXPECT_EQ(error.rfind("cannot decode image: ", 0), 0u) << error;
}

// JPEG files of the kinds other tools write, each against the same picture in a PNG file.
TEST_F(ForeignFiles, JpegFilesOfEveryKindDecode) {
    struct Case {
        const char* name;
        const char* options;
    } cases[] = {
        {"baseline", "-quality 95"},
        {"progressive", "-quality 95 -interlace JPEG"},
        {"grey", "-quality 95 -colorspace Gray"},
        {"cmyk", "-quality 95 -colorspace CMYK"},
    };
    for (const Case& c : cases) {
        Image jpeg, png;
        ImageInfo info;
        std::string error;
        ASSERT_TRUE(LoadImageFile(Make(std::string(c.name) + ".jpg", c.options), &jpeg, &info, &error))
            << c.name << ": " << error;
        EXPECT_EQ(info.width, 8u) << c.name;
        EXPECT_EQ(info.height, 8u) << c.name;
        // Grey and CMYK files must be reported in the same 32-bit format as colour ones, so
        // callers need no case for the file's own colour space.
        EXPECT_EQ(info.format, FMT_X8R8G8B8) << c.name;
        EXPECT_EQ(info.fileFormat, IFF_JPG) << c.name;
        // The grey JPEG has lost its colours, so its PNG partner is converted to grey too; the
        // other kinds are compared with the picture in colour.
        const std::string options =
            std::string(c.options).find("Gray") != std::string::npos ? "-colorspace Gray" : "";
        ASSERT_TRUE(LoadImageFile(Make(std::string(c.name) + ".png", options), &png, nullptr, &error))
            << error;
        EXPECT_TRUE(Near(jpeg.ToArgb(0), png.ToArgb(0), 24)) << c.name;
    }
}

// A JPEG file cut short in its data is refused rather than shown half grey; one that lacks only
// its end marker has all of its pixels and loads; a file of more scans than any encoder writes is
// refused before it takes long.
TEST(ImageFiles, JpegFilesCutShortOrOfEndlessScans) {
    // The generator starts from a fixed seed, so the picture is the same in each run. The first
    // step gives 0x3c88596c, and the shift by 8 makes the texel 0xff3c8859. Noise compresses
    // badly, so scan data fills most of the file.
    std::vector<std::uint32_t> noise(64 * 64);
    std::uint32_t seed = 1;
    for (std::uint32_t& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = 0xff000000u | (seed >> 8);
    }
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(SaveArgb(IFF_JPG, noise.data(), 64, 64, FMT_UNKNOWN, false, whole));
    const std::vector<std::uint32_t> pixels = Decode(whole);

    // The last two bytes of a JPEG file are its end marker. The texels must equal those of the
    // whole file exactly, with no tolerance.
    std::vector<std::uint8_t> noEnd(whole.begin(), whole.end() - 2);
    EXPECT_EQ(Decode(noEnd), pixels);

    std::vector<std::uint8_t> half(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
    Image image;
    ImageInfo info;
    std::string error;
    EXPECT_TRUE(GetImageInfo(half.data(), half.size(), &info)); // the header is whole
    EXPECT_FALSE(LoadImage(half.data(), half.size(), &image, nullptr, &error));
    EXPECT_EQ(error, "cannot decode image: Corrupt JPEG data: premature end of data segment");
    EXPECT_TRUE(image.levels.empty());

    // The first scan of a progressive file (the DC coefficients), repeated: each repetition is a
    // scan over the whole image.
    std::vector<std::uint8_t> progressive;
    ASSERT_TRUE(
        ReadFile(std::string(QAX_SOURCE_DIR) + "/fuzz/seeds/stb_image/grad_progressive.jpg", progressive));
    std::vector<std::size_t> scans;
    // Collects the offset of each start-of-scan marker, ff da. Inside compressed scan data an ff
    // byte is followed by 00 or a restart marker, so the data itself does not match.
    for (std::size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xff && progressive[i + 1] == 0xda)
            scans.push_back(i);
    // The copies below run from the first scan to the second, so both offsets must exist.
    ASSERT_GE(scans.size(), 2u);
    // The new file keeps the original headers, then holds the stretch from the first to the second
    // scan 1000 times, then the remainder. That is well past the limit of 500 while each part
    // stays well formed.
    std::vector<std::uint8_t> endless(progressive.begin(), progressive.begin() + std::ptrdiff_t(scans[0]));
    for (int i = 0; i < 1000; ++i)
        endless.insert(endless.end(), progressive.begin() + std::ptrdiff_t(scans[0]),
                       progressive.begin() + std::ptrdiff_t(scans[1]));
    endless.insert(endless.end(), progressive.begin() + std::ptrdiff_t(scans[1]), progressive.end());
    EXPECT_FALSE(LoadImage(endless.data(), endless.size(), &image, nullptr, &error));
    EXPECT_EQ(error, "cannot decode image: the JPEG file has more than 500 scans");
    // The untouched file still loads, which shows that the refusal came from the number of scans
    // and not from the file's contents.
    EXPECT_TRUE(LoadImage(progressive.data(), progressive.size(), &image, nullptr, &error)) << error;
    EXPECT_EQ(image.width, 6u);
}
