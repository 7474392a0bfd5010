// Lightmaps of X-file objects: a texture per frame merged into shared textures, frames left out
// by name, terrain frames lit from above, and frame maps saved and loaded by name.
#include "radiosity_fixture.h"

#include "core/file_cache.h"
#include "support/log_lines.h"

#include <algorithm>
#include <set>

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;
using plat::math::Vector3;

class RadiosityXFileSuite : public RadiositySuite {
public:
    static void SetUpTestSuite() {
        RadiositySuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "lm");
        for (const char* name : {"lamp.x", "ground.x"})
            std::filesystem::copy_file(std::filesystem::path(QAX_TEST_DATA) / "scene" / "lightmaps" / name,
                                       folder / "Data" / "lm" / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

protected:
    void SetUp() override {
        RadiositySuite::SetUp();
        g_fileCache = &files;
    }
    void TearDown() override {
        RadiositySuite::TearDown();
        g_meshCache->ClearXFileTemplates();
        g_fileCache = nullptr;
    }
    CGrObjectXFile* Load(const char* name, const Vector3& at) {
        CGrObjectXFile* object =
            Keep(graphic->CreateXFileObject(GROUP_TREE, std::string("lm\\") + name, false));
        if (object)
            object->SetPosition(at);
        return object;
    }
    static std::vector<Vector2> Stream(const CGrObjectXFileFrame* frame) {
        std::vector<Vector2> out;
        if (!frame->m_lightmapCoordinates || !frame->GetMesh())
            return out;
        out.resize(frame->GetMesh()->GetNumVertices());
        if (frame->m_lightmapCoordinates->Desc().size < out.size() * sizeof(Vector2))
            return {};
        std::memcpy(out.data(), frame->m_lightmapCoordinates->Data(), out.size() * sizeof(Vector2));
        return out;
    }

    CFileCache files{1 << 20};
};

TEST_F(RadiosityXFileSuite, FramesGetTexturesThatAreMergedAndLogged) {
    CGrObjectXFile* lamp = Load("lamp.x", {64, 0, 64});
    ASSERT_NE(lamp, nullptr);
    CGrObjectXFileFrame* base = lamp->FindFrame("base");
    CGrObjectXFileFrame* shade = lamp->FindFrame("shade");
    CGrObjectXFileFrame* glow = lamp->FindFrame("glow_nolight");
    CGrObjectXFileFrame* cage = lamp->FindFrame("cage_noshadow");
    ASSERT_TRUE(base && shade && glow && cage);
    radiosity->AddObject(lamp, 4);
    ASSERT_EQ(radiosity->Calculate(false), 0);

    // The lit frames share one 512 x 512 texture; the "nolight" frame has none.
    ASSERT_NE(base->m_lightmapTexture, nullptr);
    EXPECT_EQ(shade->m_lightmapTexture, base->m_lightmapTexture);
    EXPECT_EQ(cage->m_lightmapTexture, base->m_lightmapTexture);
    EXPECT_EQ(glow->m_lightmapTexture, nullptr);
    plat::gfx::SurfaceDesc desc;
    base->m_lightmapTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.width, 512u);
    EXPECT_EQ(desc.height, 512u);
    // One reference per frame, under the pointer name.
    EXPECT_EQ(ReferencesOf(CTextureManager::MakePointerName(base->m_lightmapTexture)), 3);
    // Every frame's coordinates lie inside its own part of the shared texture.
    std::set<std::pair<float, float>> corners;
    for (CGrObjectXFileFrame* frame : {base, shade, cage})
        for (const Vector2& t : Stream(frame)) {
            EXPECT_TRUE(t.x > 0 && t.x < 1 && t.y > 0 && t.y < 1)
                << frame->GetName() << " " << t.x << "," << t.y;
            corners.insert({t.x, t.y});
        }
    EXPECT_GT(corners.size(), 6u);

    // The merge list is sorted by mesh-cache names.
    std::vector<std::string> names;
    for (CGrObjectXFileFrame* frame : radiosity->GetMergeList())
        names.push_back(frame->GetMeshName());
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

    // The log: the object, then its frames, the first and the last marked with a backslash.
    const std::vector<std::string> log = LogLines();
    auto at = std::find_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.find("Type: XFILE") != std::string::npos; });
    ASSERT_NE(at, log.end());
    EXPECT_EQ(at->rfind("0. Type: XFILE  Name: lm\\lamp.x NumFrames: 3 Total Memory: ", 0), 0u) << *at;
    EXPECT_EQ((at + 1)->rfind("    \\ 0. Name: ", 0), 0u) << *(at + 1);
    EXPECT_EQ((at + 2)->rfind("    | 1. Name: ", 0), 0u) << *(at + 2);
    EXPECT_EQ((at + 3)->rfind("    \\ 2. Name: ", 0), 0u) << *(at + 3);
    EXPECT_NE(std::find(log.begin(), log.end(), "Merged lightmaps:"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "  Lightmap size: 512x512 Count: 1"), log.end());

    // A second calculation gives each frame's old texture back before it packs again.
    const std::size_t textures = g_textureManager->GetEntryCount();
    ASSERT_EQ(radiosity->Calculate(false), 0);
    EXPECT_EQ(g_textureManager->GetEntryCount(), textures);
    EXPECT_EQ(ReferencesOf(CTextureManager::MakePointerName(base->m_lightmapTexture)), 3);
}

TEST_F(RadiosityXFileSuite, FramesShadowUnlessTheirNameSaysNot) {
    // The lamp's base (a square of side 2 at the lamp's height) shadows the ground; its cage (a
    // square of side 4 above it) does not.
    CGrObjectXFile* lamp = Load("lamp.x", {64, 1, 64});
    ASSERT_NE(lamp, nullptr);
    CLight* sun = LightFromAbove(1, 1, 1);
    ASSERT_NE(sun, nullptr);
    radiosity->AddObject(lamp, 4);
    radiosity->BuildRayTree();
    EXPECT_TRUE(radiosity->IsShadowed({64, 0, 64}, {0, 1, 0}, sun, nullptr));
    EXPECT_FALSE(radiosity->IsShadowed({64.5f, 0, 65.5f}, {0, 1, 0}, sun, nullptr));
    radiosity->FreeRayTree(const_cast<RayTreeNode&>(radiosity->GetRayTreeRoot()));
}

TEST_F(RadiosityXFileSuite, ATerrainFrameIsLitFromAbove) {
    CGrObjectXFile* ground = Load("ground.x", {10, 0, 10});
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(radiosity->IsTerrainObject(ground, false));
    radiosity->AddObject(ground, 4);
    ASSERT_EQ(radiosity->GetTerrainList().size(), 1u);
    CGrObjectXFileFrame* terrain = ground->GetFrames().front();
    radiosity->m_settings.CompressTextures = false;
    ASSERT_EQ(radiosity->Calculate(true), 0);

    // 4 units at 32 texels a unit, halved: 64 x 64, every texel the ambient colour.
    ASSERT_NE(terrain->m_lightmapTexture, nullptr);
    plat::gfx::SurfaceDesc desc;
    terrain->m_lightmapTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.width, 64u);
    EXPECT_EQ(desc.height, 64u);
    EXPECT_EQ(desc.format, plat::image::FMT_A8R8G8B8);
    const std::vector<std::uint32_t> texels = Texels(terrain->m_lightmapTexture);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0xFF202020u), 64 * 64);
    EXPECT_TRUE(terrain->m_enabled);
    // Planar coordinates over the frame's box.
    const std::vector<Vector2> pairs = Stream(terrain);
    ASSERT_EQ(pairs.size(), 9u);
    EXPECT_EQ(pairs[0], (Vector2{0, 0}));
    EXPECT_EQ(pairs[4], (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(pairs[8], (Vector2{1, 1}));
    EXPECT_EQ(radiosity->GetMergeList(), (std::vector<CGrObjectXFileFrame*>{terrain}));
    const std::vector<std::string> log = LogLines();
    EXPECT_NE(std::find_if(
                  log.begin(), log.end(),
                  [](const std::string& l) {
                      return l.rfind("0. Type: TERRAIN  Name: lm\\ground.x NumFaces: 8 Lightmap size: 64x64 "
                                     "Area: 16.000000 Memory: ",
                                     0) == 0;
                  }),
              log.end());
    EXPECT_TRUE(qaxtest::Logged("Calculating lightmaps for 1 terrain objects"));
    EXPECT_TRUE(qaxtest::Logged("Terrain objects lightmaps calculated in"));

    // Lit from above, a lamp's base shadows the ground below it.
    CGrObjectXFile* lamp = Load("lamp.x", {10, 1, 10});
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(LightFromAbove(0.5f, 0.5f, 0.5f), nullptr);
    radiosity->AddObject(lamp, 4);
    ASSERT_EQ(radiosity->Calculate(true), 0);
    const std::vector<std::uint32_t> lit = Texels(terrain->m_lightmapTexture);
    EXPECT_EQ(lit[0], 0xFF9F9F9Fu);             // a corner far from the lamp
    EXPECT_EQ(lit[32 * 64 + 32] & 0xff, 0x20u); // under the lamp's base

    // Saved and loaded into another copy of the ground, the terrain keeps its lightmap.
    ASSERT_EQ(radiosity->SaveLightmaps("ground.lmf", true), 0);
    radiosity->ClearObjects();
    CGrObjectXFile* copy = Load("ground.x", {10, 0, 10});
    ASSERT_NE(copy, nullptr);
    radiosity->AddObject(copy, 4);
    ASSERT_EQ(radiosity->LoadLightmaps("ground.lmf"), 0);
    CGrObjectXFileFrame* loaded = copy->GetFrames().front();
    ASSERT_NE(loaded->m_lightmapTexture, nullptr);
    EXPECT_EQ(Texels(loaded->m_lightmapTexture), lit);
    EXPECT_EQ(Stream(loaded), pairs);
}

TEST_F(RadiosityXFileSuite, FrameMapsRoundTripByName) {
    CGrObjectXFile* lamp = Load("lamp.x", {64, 0, 64});
    ASSERT_NE(lamp, nullptr);
    radiosity->AddObject(lamp, 4);
    radiosity->Calculate(false);
    ASSERT_EQ(radiosity->SaveLightmaps("lamp.lmf", true), 0);
    const std::vector<std::uint8_t> saved = ReadData("lamp.lmf");
    const std::vector<Vector2> shadeCoordinates = Stream(lamp->FindFrame("shade"));

    radiosity->ClearObjects();
    CGrObjectXFile* again = Load("lamp.x", {64, 0, 64});
    ASSERT_NE(again, nullptr);
    radiosity->AddObject(again, 4);
    ASSERT_EQ(radiosity->LoadLightmaps("lamp.lmf"), 0);
    CGrObjectXFileFrame* shade = again->FindFrame("shade");
    ASSERT_NE(shade->m_lightmapTexture, nullptr);
    EXPECT_EQ(shade->m_lightmapTexture, again->FindFrame("base")->m_lightmapTexture);
    EXPECT_EQ(Stream(shade), shadeCoordinates);
    EXPECT_EQ(again->FindFrame("glow_nolight")->m_lightmapTexture, nullptr);
    ASSERT_EQ(radiosity->SaveLightmaps("lamp2.lmf", true), 0);
    EXPECT_EQ(ReadData("lamp2.lmf"), saved);

    // A frame renamed since the save stops the maps there: it and every later frame get none.
    ASSERT_EQ(radiosity->SaveLightmaps("plain.lmf", false), 0);
    std::vector<std::uint8_t> renamed = ReadData("plain.lmf");
    const std::string magic = "IDTC";
    auto map = std::search(renamed.begin(), renamed.end(), magic.begin(), magic.end());
    ASSERT_NE(map, renamed.end());
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&*(map + 12))), "shade");
    *(map + 12) = 'x';
    WriteData("renamed.lmf", renamed);
    radiosity->ClearObjects();
    CGrObjectXFile* third = Load("lamp.x", {64, 0, 64});
    ASSERT_NE(third, nullptr);
    radiosity->AddObject(third, 4);
    ASSERT_EQ(radiosity->LoadLightmaps("renamed.lmf"), 0);
    for (const char* name : {"shade", "base", "cage_noshadow"})
        EXPECT_EQ(third->FindFrame(name)->m_lightmapTexture, nullptr) << name;
}
