// Lightmap files: saving and loading the registered objects' lightmaps, the older versions,
// the detail setting, pairing records with lit objects, and damaged files refused whole.
#include "lightmap_file_fuzz.h"
#include "radiosity_fixture.h"

#include "platform/os/write_fault.h"
#include "support/log_lines.h"

#include <zlib.h>

#include <random>

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector rather
// than an error, so callers have to notice that themselves.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites four bytes in the machine's own byte order. The copy works at unaligned offsets, but
// nothing checks the range: at + 4 must not pass the end.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Where the first object record of a plain file begins, after every texture record.
std::size_t FirstObject(const std::vector<std::uint8_t>& file) {
    // The header takes 108 bytes and holds the texture count at offset 52. Each texture record is
    // 44 bytes followed by its pixels, whose byte count stands at offset 20 of the record, so a
    // texture with 128 bytes of pixels moves the position on by 172. A compressed file cannot be
    // walked this way.
    std::size_t at = 108;
    for (std::uint32_t t = 0; t < Get32(file, 52); ++t)
        at += 44 + Get32(file, at + 20);
    return at;
}

} // namespace

// Shared scene and file helpers for the tests below, on top of the radiosity fixture. The tests
// address fields of the saved files by byte offset, so a change of the file layout has to be
// carried into those numbers.
class LightmapFileSuite : public RadiositySuite {
protected:
    // Two lit quads and an unlit one between them, calculated.
    std::vector<CGrObjectTriangles*> Scene() {
        std::vector<CGrObjectTriangles*> objects = {Quad("white.dds", 0.5f), Quad("white.dds", 0.25f),
                                                    Quad("white.dds", 1.0f)};
        // The second argument decides whether an object takes part: those added with 4 get a
        // lightmap, the one added with 0 gets none. The unlit quad sits in the middle so that a
        // mix-up between registration index and record index shows.
        radiosity->AddObject(objects[0], 4);
        radiosity->AddObject(objects[1], 0);
        radiosity->AddObject(objects[2], 4);
        radiosity->Calculate(false);
        return objects;
    }
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) { WriteData(name, bytes); }
};

// A full round trip, plain and compressed: calculate, save, load into fresh objects, save again.
// Equal bytes at the end show that loading loses nothing that saving writes.
TEST_F(LightmapFileSuite, SavingWhatWasLoadedGivesTheSameFile) {
    for (bool compress : {false, true}) {
        std::vector<CGrObjectTriangles*> first = Scene();
        ASSERT_EQ(radiosity->SaveLightmaps("a.lmf", compress), 0);
        const std::vector<std::uint8_t> saved = ReadData("a.lmf");
        // The object count at offset 4 belongs to the header, which stays readable in the
        // compressed file too.
        EXPECT_EQ(U32(saved, 4), 2u) << "the unlit object has no record";

        // A scene of the same objects registered in the same order, never calculated.
        radiosity->ClearObjects();
        // The first quads are still read further down, so they have to outlive the ClearObjects
        // call that takes them out of the registered list.
        std::vector<CGrObjectTriangles*> second = {Quad("white.dds", 0.5f), Quad("white.dds", 0.25f),
                                                   Quad("white.dds", 1.0f)};
        radiosity->AddObject(second[0], 4);
        radiosity->AddObject(second[1], 0);
        radiosity->AddObject(second[2], 4);
        ASSERT_EQ(radiosity->LoadLightmaps("a.lmf"), 0);
        EXPECT_NE(second[0]->GetLightmapTexture(), nullptr);
        EXPECT_EQ(second[1]->GetLightmapTexture(), nullptr);
        EXPECT_NE(second[2]->GetLightmapTexture(), nullptr);
        // The loaded texture must also be bound to slot 2 of the object, not just remembered as
        // its lightmap.
        EXPECT_EQ(second[0]->GetSlotTexture(2), second[0]->GetLightmapTexture());
        EXPECT_EQ(LightmapCoordinates(second[2]), LightmapCoordinates(first[2]));
        EXPECT_EQ(Texels(second[2]->GetLightmapTexture()), Texels(first[2]->GetLightmapTexture()));

        ASSERT_EQ(radiosity->SaveLightmaps("b.lmf", compress), 0);
        EXPECT_EQ(ReadData("b.lmf"), saved) << compress;
        radiosity->ClearObjects();
    }
}

TEST_F(LightmapFileSuite, OlderVersionsLoad) {
    for (const char* name : {"version1.lmf", "version0.lmf"}) {
        Write(name, ReadFile(std::filesystem::path(QAX_TEST_DATA) / "scene" / "lightmaps" / name));
        radiosity->ClearObjects();
        CGrObjectTriangles* quad = Quad("white.dds", 0.5f);
        radiosity->AddObject(quad, 4);
        ASSERT_EQ(radiosity->LoadLightmaps(name), 0) << name;
        ASSERT_NE(quad->GetLightmapTexture(), nullptr) << name;
        const std::vector<std::uint32_t> texels = Texels(quad->GetLightmapTexture());
        // The stored texture is 4 by 4. Texel 5 is expected to be 0x102030 + 5 * 0x010101 =
        // 0x152535, with the top byte masked off because it is not compared.
        ASSERT_EQ(texels.size(), 16u);
        EXPECT_EQ(texels[5] & 0xffffff, 0x00102030u + 5 * 0x010101u) << name;
        // Both files give vertex i (face i / 3, corner i % 3) the pair (i / 8, i / 16).
        const std::vector<Vector2> pairs = LightmapCoordinates(quad);
        ASSERT_EQ(pairs.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pairs[i], (Vector2{0.125f * i, 0.0625f * i})) << name << " " << i;
    }
}

TEST_F(LightmapFileSuite, TheDetailSettingScalesTexturesDown) {
    std::vector<CGrObjectTriangles*> objects = Scene();
    ASSERT_EQ(radiosity->SaveLightmaps("detail.lmf", false), 0);
    const std::vector<Vector2> coordinates = LightmapCoordinates(objects[0]);
    // The detail is changed after saving, so the file holds the full-size textures and the
    // reduction happens on load. The coordinates must stay as they were, since they are relative
    // to the size of the texture.
    radiosity->m_settings.LightmapDetail = 2;
    ASSERT_EQ(radiosity->LoadLightmaps("detail.lmf"), 0);
    plat::gfx::SurfaceDesc desc;
    ASSERT_NE(objects[0]->GetLightmapTexture(), nullptr);
    objects[0]->GetLightmapTexture()->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.width, 64u);
    EXPECT_EQ(desc.height, 32u);
    EXPECT_EQ(LightmapCoordinates(objects[0]), coordinates);
}

TEST_F(LightmapFileSuite, RecordsPairWithTheLitObjectsInOrder) {
    std::vector<CGrObjectTriangles*> objects = Scene();
    ASSERT_EQ(radiosity->SaveLightmaps("pairs.lmf", false), 0);
    // Fewer lit objects than records: the first takes the first record, the rest is ignored.
    radiosity->ClearObjects();
    // The unlit quad comes first and must not use up a record; the lit one behind it takes record
    // 0, which was saved from objects[0].
    CGrObjectTriangles* unlit = Quad("white.dds", 0.5f);
    CGrObjectTriangles* lit = Quad("white.dds", 0.5f);
    radiosity->AddObject(unlit, 0);
    radiosity->AddObject(lit, 4);
    ASSERT_EQ(radiosity->LoadLightmaps("pairs.lmf"), 0);
    EXPECT_EQ(unlit->GetLightmapTexture(), nullptr);
    ASSERT_NE(lit->GetLightmapTexture(), nullptr);
    EXPECT_EQ(LightmapCoordinates(lit), LightmapCoordinates(objects[0]));

    // A record of another kind than its object is passed over; the next pair still applies.
    std::vector<std::uint8_t> file = ReadData("pairs.lmf");
    const std::size_t object = FirstObject(file);
    // Confirms that the walk over the texture records really ended at an object record before its
    // bytes are changed.
    ASSERT_EQ(std::string(file.begin() + object, file.begin() + object + 4), "OLMR");
    // Offset 8 of an object record holds its kind. 6 is the kind written for an x-file object, as
    // the frame test below shows, so it does not fit a quad.
    Put32(file, object + 8, 6);
    Write("kinds.lmf", file);
    radiosity->ClearObjects();
    CGrObjectTriangles* a = Quad("white.dds", 0.5f);
    CGrObjectTriangles* b = Quad("white.dds", 1.0f);
    radiosity->AddObject(a, 4);
    radiosity->AddObject(b, 4);
    // A kind that does not match is no error for the load as a whole: it still returns 0, a stays
    // without a lightmap and b takes the second record.
    ASSERT_EQ(radiosity->LoadLightmaps("kinds.lmf"), 0);
    EXPECT_EQ(a->GetLightmapTexture(), nullptr);
    EXPECT_NE(b->GetLightmapTexture(), nullptr);
}

TEST_F(LightmapFileSuite, DamagedFilesAreRefusedWhole) {
    Scene();
    ASSERT_EQ(radiosity->SaveLightmaps("good.lmf", false), 0);
    ASSERT_EQ(radiosity->SaveLightmaps("good_z.lmf", true), 0);
    const std::vector<std::uint8_t> good = ReadData("good.lmf"), packed = ReadData("good_z.lmf");
    const std::size_t firstObject = FirstObject(good);
    // Offset 12 of a texture record is the format. Dxt1 packs four pixel rows into one row of
    // blocks, so 0x10000 pixel rows make 0x4000 stored rows there and 0x10000 in the other case.
    const std::uint32_t rows = U32(good, 108 + 12) == kLightmapFormatDxt1 ? 0x10000 / 4 : 0x10000;
    // An object record is 32 bytes long and its first map record follows directly.
    const std::size_t firstMap = firstObject + 32;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* logged;
    };
    // The vector is taken by value, so the good file stays untouched and calls can be nested to
    // change two fields at once.
    auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
        Put32(bytes, at, value);
        return bytes;
    };
    std::vector<std::uint8_t> corrupt = packed;
    // Starts ten bytes into the compressed body, past the two-byte zlib header, so the stream
    // still looks like zlib and fails while it is being unpacked.
    for (std::size_t i = 108 + 10; i < corrupt.size(); i += 7)
        corrupt[i] ^= 0x5a;
    // Each case damages one thing and names the message it should end in, which shows which check
    // caught it. With a count of 1000, for example, the two real object records are read and the
    // third fails. The rows case changes height and byte size together, because otherwise the
    // pitch check would refuse it before the body limit is reached. In the packed cases offset 44
    // is the unpacked body size and offset 48 the compressed one.
    const std::vector<Case> cases = {
        {"bad magic", with(good, 0, 0x464d4c41), "not a lightmap file"},
        {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 60),
         "ends inside its header"},
        {"short body", std::vector<std::uint8_t>(good.begin(), good.end() - 3), "longer than the"},
        {"pixels beyond the body", with(good, 108 + 20, 0x7ffffff0), "pitch"},
        {"rows that do not match the pixels", with(good, 108 + 16, 4), "pitch"},
        {"an object count beyond the body", with(good, 4, 1000), "object record 3 of 1000"},
        {"a texture count beyond the body", with(good, 52, 9), "LoadLightmaps - "},
        {"rows beyond the body", with(with(good, 108 + 8, 0x10000), 108 + 20, rows * U32(good, 108 + 16)),
         "run past the end of the body"},
        {"a map count beyond the body", with(good, firstObject + 4, 50), "map record"},
        {"coordinates beyond the body", with(good, firstMap + 8, 0x10000000), "coordinates of map record 1"},
        {"a corrupt zlib stream", corrupt, "LoadLightmaps - "},
        {"a cut zlib stream", with(packed, 48, U32(packed, 48) / 2),
         "graphic::CRadiosity::LoadLightmaps - the compressed input data was corrupted or incomplete"},
        {"a body larger than its header says", with(packed, 44, U32(packed, 44) - 10),
         "graphic::CRadiosity::LoadLightmaps - there was not enough room in the output buffer during "
         "decompression"},
        {"a body zlib cannot have made", with(packed, 44, 0xfffffff0u), "cannot come from"},
        {"compressed bytes beyond the file", with(packed, 48, 0x7fffffff), "compressed body"},
    };
    for (const Case& c : cases) {
        // A fresh scene whose first object holds a lightmap that must survive.
        radiosity->ClearObjects();
        CGrObjectTriangles* quad = Quad("white.dds", 0.5f);
        radiosity->AddObject(quad, 4);
        radiosity->m_settings.MergeTextures = false;
        radiosity->Calculate(false);
        // The pointer and the coordinates are kept for comparison: a refused file must leave both
        // alone, even when its damage lies behind records that read well.
        plat::gfx::Texture* kept = quad->GetLightmapTexture();
        const std::vector<Vector2> coordinates = LightmapCoordinates(quad);
        Write("damaged.lmf", c.bytes);
        EXPECT_EQ(radiosity->LoadLightmaps("damaged.lmf"), kLightmapFileDamaged) << c.what;
        EXPECT_EQ(quad->GetLightmapTexture(), kept) << c.what;
        EXPECT_EQ(LightmapCoordinates(quad), coordinates) << c.what;
        // The refusal has to be the latest line logged, so a message left from an earlier case
        // cannot satisfy this one.
        EXPECT_TRUE(qaxtest::LoggedLast(c.logged)) << c.what << ": " << g_console->GetLines().back();
    }
    // A file that is not there has its own result code, distinct from a damaged one.
    EXPECT_EQ(radiosity->LoadLightmaps("no such file.lmf"), kLightmapFileMissing);
}

TEST_F(LightmapFileSuite, AFailedSaveKeepsTheOldFile) {
    Scene();
    ASSERT_EQ(radiosity->SaveLightmaps("kept.lmf", false), 0);
    const std::vector<std::uint8_t> old = ReadData("kept.lmf");
    radiosity->ClearObjects();
    // One lit quad instead of two, so a save that went through would give other bytes than the old
    // file.
    radiosity->AddObject(Quad("white.dds", 0.5f), 4);
    radiosity->Calculate(false);
    {
        // The fault lasts as long as this object. The block ends it before the file is read back
        // and before the next save.
        plat::os::WriteFault fault(1, plat::os::WriteFault::kShortWrite);
        EXPECT_EQ(radiosity->SaveLightmaps("kept.lmf", true), kLightmapSaveFailed);
    }
    EXPECT_EQ(ReadData("kept.lmf"), old);
    // The temporary file must not be left behind after the failure either.
    EXPECT_FALSE(std::filesystem::exists(folder / "Data" / "kept.lmf.tmp"));
    EXPECT_EQ(radiosity->SaveLightmaps("no/such/folder/x.lmf", false), kLightmapSaveFailed);
}

TEST_F(LightmapFileSuite, FrameMapsAndNamesTooLongForTheirRecord) {
    // Two frames with lightmaps under one top frame without: names of 96 and 97 characters.
    CGrObjectXFile xfile;
    auto* top = new CGrObjectXFileFrame("top", &xfile, nullptr);
    xfile.AddFrame(top);
    plat::gfx::Device* device = graphic->GetDevice();
    std::vector<CGrObjectXFileFrame*> lit;
    for (std::size_t length : {96u, 97u}) {
        auto* frame = new CGrObjectXFileFrame(std::string(length, 'f'), &xfile, top);
        top->AddChild(frame);
        plat::mesh::Mesh* m = nullptr;
        ASSERT_TRUE(plat::mesh::Succeeded(
            plat::mesh::Mesh::CreateFVF(1, 3, plat::mesh::MESH_MANAGED, kMeshVertexFvf, device, &m)));
        frame->SetMesh(m, "");
        // Three vertices with one pair of floats each, 8 bytes per vertex, matching the
        // one-triangle mesh above.
        ASSERT_TRUE(plat::gfx::Succeeded(device->CreateVertexBuffer(3 * 8, 0, 0x100, plat::gfx::POOL_MANAGED,
                                                                    &frame->m_lightmapCoordinates)));
        plat::gfx::Texture* texture = nullptr;
        ASSERT_EQ(g_textureManager->CreateTexture(4, 4, 1, 0, plat::image::FMT_X8R8G8B8,
                                                  plat::gfx::POOL_MANAGED, &texture),
                  0);
        // The texture comes from no file, so it is entered in the manager under a name made from
        // its pointer. It has to be added before it can be requested and marked by that name.
        const std::string name = CTextureManager::MakePointerName(texture);
        g_textureManager->AddTexture(name, texture);
        g_textureManager->RequestTexture(name, false, 0, false, false);
        g_textureManager->MarkFreeWhenUnused(name);
        frame->m_lightmapTexture = texture;
        lit.push_back(frame);
    }
    // A frame switched off keeps its subtree out as well.
    auto* off = new CGrObjectXFileFrame("off", &xfile, nullptr);
    off->m_enabled = false;
    xfile.AddFrame(off);
    radiosity->AddObject(&xfile, 4);
    ASSERT_EQ(radiosity->SaveLightmaps("xfile.lmf", false), 0);
    // The name of 97 characters costs only its own map: the save as a whole succeeds and reports
    // the frame in the log.
    EXPECT_TRUE(
        qaxtest::Logged("CRadiosity::SaveMap Error: Frame name too long! '" + std::string(97, 'f') + "'"));
    const std::vector<std::uint8_t> file = ReadData("xfile.lmf");
    // Two frames carry textures, but the one whose map was left out must not add its texture to
    // the file.
    EXPECT_EQ(U32(file, 52), 1u) << "only the texture of the written map";
    const std::size_t object = FirstObject(file);
    EXPECT_EQ(U32(file, object + 4), 1u);
    EXPECT_EQ(U32(file, object + 8), 6u);
    // The name starts at offset 12 of the map record, and reading it as a C string also shows that
    // 96 characters still leave room for the closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[object + 32 + 12])), std::string(96, 'f'));
    // Object record, one map record of 140 bytes and three coordinate pairs of 8 bytes; nothing of
    // the skipped frame follows.
    EXPECT_EQ(file.size(), object + 32 + 140 + 3 * 8);
    // The x-file object lives on this test's stack, so it has to be unregistered before it goes
    // out of scope.
    radiosity->ClearObjects();
}

class LightmapDetailSuite : public LightmapFileSuite {
public:
    static void SetUpTestSuite() {
        // The hook has to be in place before the base set-up runs, and is cleared afterwards so
        // that suites set up later get the plain configuration again.
        configure = [](MemoryConfig& c) { c.values["lightmapdetail"] = "2"; };
        LightmapFileSuite::SetUpTestSuite();
        configure = nullptr;
    }
};

// Runs in the base suite, whose set-up leaves the configuration value out; the detail suite below
// is the counterpart with the value set to 2.
TEST_F(LightmapFileSuite, WithoutTheSettingTheDetailIsOne) {
    EXPECT_EQ(configuredDetail, 1);
}

TEST_F(LightmapDetailSuite, TheDetailComesFromTheConfiguration) {
    EXPECT_EQ(configuredDetail, 2);
}

// There is nothing to expect here: the fuzz entry traps when the reader accepts a file that points
// outside its body or refuses one without a reason, so a failure ends the program.
TEST(LightmapFileFuzz, ThousandsOfMutatedFilesReadSafely) {
    // Fixed-seed mutations of the sample files, as a bounded campaign of the fuzz target.
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const char* name : {"version0.lmf", "version1.lmf"})
        seeds.push_back(ReadFile(std::filesystem::path(QAX_TEST_DATA) / "scene" / "lightmaps" / name));
    for (const char* name : {"version2.lmf", "version2_compressed.lmf"})
        seeds.push_back(
            ReadFile(std::filesystem::path(QAX_SOURCE_DIR) / "fuzz" / "seeds" / "lightmap_file" / name));
    // The fixed seed gives the same mutations on every run, so a failure can be repeated. With
    // four seed files, each is mutated 1000 times.
    std::mt19937 random(21);
    for (int run = 0; run < 4000; ++run) {
        std::vector<std::uint8_t> bytes = seeds[run % seeds.size()];
        // Catches a seed file that could not be read, before its size is used as a divisor below.
        ASSERT_FALSE(bytes.empty());
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<std::uint8_t>(random());
                break;
            case 1:
                bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 2:
                // Cuts the file at a random place but keeps at least one byte, since the next edit
                // takes a remainder by the size.
                bytes.resize(std::max<std::size_t>(1, at));
                break;
            default:
                // Overwrites a whole 32-bit field when four bytes are left. The random shift of 0
                // to 31 bits spreads the values from tiny to huge, so counts and sizes just past a
                // limit come up as well as absurd ones.
                if (at + 4 <= bytes.size())
                    Put32(bytes, at, static_cast<std::uint32_t>(random()) >> (random() % 32));
            }
        }
        fuzzing::LightmapFileInput(bytes.data(), bytes.size());
    }
}
