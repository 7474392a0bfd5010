// Meshes of X-file models as loading leaves them (materials cut to ten, one vertex layout,
// polygons fanned, alpha frames by texture format), and the light and fog stages of frames.
#include "xfile_fixture.h"

#include "renderer/fog_of_war.h"

#include <cstring>

using namespace graphic;
using namespace scenetest;
namespace gfx = plat::gfx;

class XFileModelDetailsTest : public XFileSuite {
public:
    static void SetUpTestSuite() {
        XFileSuite::SetUpTestSuite();
        for (const char* name : {"parts.x", "floor.x", "tank_svolume.x"})
            std::filesystem::copy_file(std::filesystem::path(QAX_TEST_DATA) / "scene" / "units" / name,
                                       folder / "Data" / "units" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        WriteData("units/argb.dds", sample::Encode(std::vector<std::uint32_t>(16, kRed), 4, 4));
        WriteData("units/dxt5.dds", sample::Encode(std::vector<std::uint32_t>(16, kRed), 4, 4,
                                                   plat::image::IFF_DDS, plat::image::FMT_DXT5));
        WriteData("units/dxt1.dds", sample::Encode(std::vector<std::uint32_t>(16, kRed), 4, 4,
                                                   plat::image::IFF_DDS, plat::image::FMT_DXT1));
    }
};

TEST_F(XFileModelDetailsTest, MeshesAsLoadingLeavesThem) {
    CGrObjectXFile* parts = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\parts.x", true));
    ASSERT_NE(parts, nullptr);
    // Twelve materials keep ten; the faces of the last two are never drawn.
    CGrObjectXFileFrame* many = parts->FindFrameByPath("many");
    EXPECT_EQ(many->GetMaterialCount(), 10u);
    EXPECT_FLOAT_EQ(many->GetMaterialRecord(10)->material.diffuse.r, 0.818f);
    // Vertex colours are dropped for the one 32-byte layout.
    EXPECT_EQ(parts->FindFrameByPath("coloured")->GetMesh()->GetFVF(), kMeshVertexFvf);
    // Five corners make three triangles.
    EXPECT_EQ(parts->FindFrameByPath("ngon")->GetMesh()->GetNumFaces(), 3u);
    // Textures with alpha make alpha frames of the alpha parts group; DXT1 does not.
    struct Case {
        const char* frame;
        bool alpha;
    } cases[] = {{"argb", true}, {"dxt5", true}, {"dxt1", false}, {"many", false}};
    for (const Case& c : cases) {
        CGrObjectXFileFrame* frame = parts->FindFrameByPath(c.frame);
        EXPECT_EQ(frame->m_alpha, c.alpha) << c.frame;
        EXPECT_EQ(frame->GetGroups().size(), c.alpha ? 1u : 0u) << c.frame;
    }
}

TEST_F(XFileModelDetailsTest, TheLightStageTakesTheSecondStream) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    CGrObjectXFileFrame* body = tank->FindFrameByPath("body");
    ASSERT_EQ(body->GetMesh()->GetNumVertices(), 4u);
    // The left corners read the quarter-grey texel, the right ones the half-grey one.
    ASSERT_EQ(device->CreateVertexBuffer(4 * 8, 0, 0x100, gfx::POOL_MANAGED, &body->m_lightmapCoordinates),
              0);
    void* data = nullptr;
    ASSERT_EQ(body->m_lightmapCoordinates->Lock(0, 0, &data, 0), 0);
    const auto* vertices = body->GetMesh()->VertexData().data();
    for (int i = 0; i < 4; ++i) {
        float x;
        std::memcpy(&x, vertices + 32 * i, sizeof x);
        const float uv[2] = {x < 0 ? 0.0f : 1.0f, 0.5f};
        std::memcpy(static_cast<std::uint8_t*>(data) + 8 * i, uv, sizeof uv);
    }
    body->m_lightmapCoordinates->Unlock();
    body->SetLightTexture("lightmap.dds");
    ASSERT_EQ(Frame(), 0);
    // Green twice modulated by a quarter and a half grey.
    EXPECT_TRUE(Near(At({-0.5f, 0, 0}), 0x008000, 4));
    EXPECT_TRUE(Near(At({0.5f, 0, 0}), 0x00ff00, 4));
    // Without the owner's light stage the texture shows as it is.
    tank->m_lightmapStage = false;
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({-0.5f, 0, 0}), 0x00ff00, 4));
}

TEST_F(XFileModelDetailsTest, TheFogLevelComesFromTheFrameOrTheOwner) {
    graphic->SetCameraTarget(5, 0, 5);
    ASSERT_EQ(g_fogOfWar->EnableFogOfWar(10, 2, 10), 0);
    g_fogOfWar->SetFogDensity(2, 0, 2, 1.0f); // level 0: cell (2, 2) fogged
    g_fogOfWar->SetFogDensity(7, 1, 7, 1.0f); // level 1: cell (7, 7) fogged
    g_fogOfWar->SetFogOfWarTransforms(graphic->GetViewMatrix());
    CGrObjectXFile* floor = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\floor.x", true));
    ASSERT_NE(floor, nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({2.5f, 0, 2.5f}), 0u);
    EXPECT_EQ(At({7.5f, 0, 7.5f}), 0xffffffu);
    // The frame's centre raised to level 1 takes that level's fog.
    ASSERT_EQ(floor->MoveFrame("floor", 0, 2.5f, 0), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({2.5f, 2.5f, 2.5f}), 0xffffffu);
    EXPECT_EQ(At({7.5f, 2.5f, 7.5f}), 0u);
    // A vehicle's frames all take the level of its position, here 0.
    floor->m_floorFromPosition = true;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({2.5f, 2.5f, 2.5f}), 0u);
    EXPECT_EQ(At({7.5f, 2.5f, 7.5f}), 0xffffffu);
    g_fogOfWar->DisableFogOfWar();
}

TEST_F(XFileModelDetailsTest, VolumeFramesCastTheShadowsOfTheirNeighbours) {
    CGrObjectXFile* tank = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\tank_svolume.x", true));
    ASSERT_NE(tank, nullptr);
    EXPECT_TRUE(tank->m_shadowFlag);
    EXPECT_TRUE(tank->m_volumeFlag);
    CGrObjectXFileFrame* hull = tank->FindFrameByPath("base/hull");
    CGrObjectXFileFrame* volume = tank->FindFrameByPath("base/hullsvolume");
    ASSERT_TRUE(hull && volume);
    EXPECT_FALSE(volume->m_enabled);
    EXPECT_EQ(hull->GetShadowMesh(), volume->GetMesh());
    EXPECT_EQ(hull->GetShadowSource(), volume);
    // The base has no volume of its own, and casts nothing.
    EXPECT_EQ(tank->FindFrameByPath("base")->GetShadowMesh(), nullptr);
}
