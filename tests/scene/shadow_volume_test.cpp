// Stencil shadow volumes of triangle objects: the silhouettes, the rebuild rules, and the
// darkened ground read back from the frame.
#include "scene_fixture.h"

#include "renderer/light.h"
#include "scene/volume_manager.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;
namespace gfx = plat::gfx;

namespace {
MeshVertex Vertex(float x, float y, float z, float ny) {
    MeshVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.ny = ny;
    return v;
}
} // namespace

class ShadowVolumeTest : public SceneSuite {
protected:
    void TearDown() override {
        for (CLight* light : lights)
            graphic->RemoveLight(light);
        lights.clear();
        SceneSuite::TearDown();
    }
    // A horizontal square at height y over [x0, x1] x [z0, z1] whose faces look down (two
    // triangles), or a single triangle of it.
    CGrObjectTriangles* Ceiling(float x0, float z0, float x1, float z1, float y, bool single = false) {
        const MeshVertex v[4] = {Vertex(x0, y, z0, -1), Vertex(x1, y, z0, -1), Vertex(x0, y, z1, -1),
                                 Vertex(x1, y, z1, -1)};
        const std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        return Keep(
            graphic->CreateTrianglesObject(GROUP_TREE, v, 4, indices, single ? 1 : 2, "white.dds", false));
    }
    CLight* ShadowLight(const Vector3& direction, bool realTime = true) {
        CLight* light = graphic->CreateLight();
        light->SetDirectional(direction.x, direction.y, direction.z, 1, 1, 1);
        light->Enable();
        light->m_realtimeShadow = realTime;
        lights.push_back(light);
        return light;
    }
    std::vector<CLight*> lights;
};

TEST_F(ShadowVolumeTest, SilhouettesOfFacesTurnedAway) {
    ASSERT_NE(g_volumeManager, nullptr);
    const struct {
        bool single;
        Vector3 direction;
        std::uint32_t vertices;
    } cases[] = {
        {true, {0, -1, 0}, 18}, {false, {0, -1, 0}, 24}, {false, {0, 1, 0}, 0}, {true, {0.3f, -1, 0}, 18}};
    for (const auto& c : cases) {
        CGrObjectTriangles* ceiling = Ceiling(0, 0, 1, 1, 1, c.single);
        ASSERT_NE(ceiling, nullptr);
        CShadowVolume volume;
        volume.Init(ceiling, false);
        EXPECT_EQ(volume.GetVertexCount(), 0u);
        EXPECT_EQ(volume.Rebuild(c.direction), 0);
        EXPECT_EQ(volume.GetVertexCount(), c.vertices) << c.single << " " << c.direction.y;
        if (c.vertices) {
            // Pulled 20 units down past the floor, the box stops at -1.
            EXPECT_EQ(volume.GetBoxMin().y, kShadowFloor);
            EXPECT_EQ(volume.GetBoxMax().y, 1);
            // Every triangle has two points on the mesh and one pulled away, or the reverse.
            for (const Vector3& p : volume.GetVertices())
                EXPECT_TRUE(p.y == 1 || std::abs(p.y - (1 + 20 * c.direction.y)) < 1e-4) << p.y;
        }
    }
    // A volume without an object, and an object without a volume.
    CShadowVolume orphan;
    EXPECT_EQ(orphan.Rebuild({0, -1, 0}), kVolumeWithoutObject);
    EXPECT_EQ(g_volumeManager->RemoveVolume(static_cast<CGrObjectBase*>(made.back())), kNoShadowVolume);
}

TEST_F(ShadowVolumeTest, UpdatesFollowTheLightsAndTheMoves) {
    CGrObjectTriangles* ceiling = Ceiling(0, 0, 1, 1, 1);
    ASSERT_NE(ceiling, nullptr);
    ShadowLight({0, -1, 0});
    ShadowLight({0, -1, 1}, false);
    ShadowLight({1, -1, 0})->Disable();
    ASSERT_EQ(g_volumeManager->AddVolume(ceiling, false), 0);
    EXPECT_EQ(g_volumeManager->AddVolume(ceiling, true), 0);
    ASSERT_EQ(g_volumeManager->GetVolumeCount(), 1u);
    CShadowVolume* volume = g_volumeManager->FindVolume(ceiling);
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->m_realTime);

    // Not moved since it was added: not even a forced update builds it.
    g_volumeManager->UpdateVolumes(true);
    EXPECT_EQ(volume->GetVertexCount(), 0u);
    // Moved: an unforced update leaves a volume that is not real-time, a forced one builds it.
    ceiling->SetPosition(0, 0.5f, 0);
    g_volumeManager->UpdateVolumes(false);
    EXPECT_EQ(volume->GetVertexCount(), 0u);
    g_volumeManager->UpdateVolumes(true);
    ASSERT_EQ(volume->GetVertexCount(), 24u);
    // The second real-time light decides.
    ShadowLight({1, -1, 0});
    const std::vector<Vector3> first = volume->GetVertices();
    g_volumeManager->UpdateVolumes(true);
    EXPECT_EQ(volume->GetVertices(), first);
    ceiling->SetPosition(0, 0, 0);
    volume->m_realTime = true;
    g_volumeManager->UpdateVolumes(false);
    ASSERT_EQ(volume->GetVertexCount(), 24u);
    for (const Vector3& p : volume->GetVertices())
        EXPECT_TRUE(p.y == 1 || (std::abs(p.y - (1 - 20 * 0.70710678f)) < 1e-3f && p.x >= 14))
            << p.x << " " << p.y;

    // A hidden object keeps its last volume, and it is not rebuilt while hidden.
    ceiling->m_shown = false;
    ceiling->SetPosition(0, 2, 0);
    g_volumeManager->UpdateVolumes(false);
    EXPECT_EQ(volume->GetBoxMax().y, 1);
    EXPECT_EQ(g_volumeManager->RemoveVolume(ceiling), 0);
    EXPECT_EQ(g_volumeManager->FindVolume(ceiling), nullptr);
    // The object's destructor takes its volume with it.
    g_volumeManager->AddVolume(ceiling, true);
    graphic->DeleteGrObject(ceiling);
    made.pop_back();
    EXPECT_EQ(g_volumeManager->GetVolumeCount(), 0u);
}

TEST_F(ShadowVolumeTest, GroundDarkenedInsideTheShadow) {
    // A white ground, lit by the white ambient light, and a ceiling above it that the camera
    // sees from its back (culled): only its shadow shows.
    const MeshVertex ground[4] = {Vertex(0, 0, 0, 1), Vertex(0, 0, 10, 1), Vertex(10, 0, 0, 1),
                                  Vertex(10, 0, 10, 1)};
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_NE(Keep(graphic->CreateTrianglesObject(GROUP_TREE, ground, 4, indices, 2, "white.dds", false)),
              nullptr);
    CGrObjectTriangles* ceiling = Ceiling(0, 0, 2, 2, 0);
    ASSERT_NE(ceiling, nullptr);
    ShadowLight({0, -1, 0});
    g_volumeManager->AddVolume(ceiling, true);
    ceiling->SetPosition(4, 1, 4);
    // Low enough that every sight line to the shadowed ground enters the volume through a side.
    graphic->SetCameraLookAt({5, 3, -6}, {5, 0, 5});
    // The device has two-sided stencil; the two-pass method must give the same pixels.
    EXPECT_TRUE(g_volumeManager->HasTwoSidedStencil());
    for (bool twoSided : {true, false}) {
        g_volumeManager->SetTwoSidedStencil(twoSided);
        ASSERT_EQ(Frame(), 0);
        EXPECT_TRUE(Near(At({5, 0, 5}), 0xbfbfbf, 1)) << twoSided;
        EXPECT_TRUE(Near(At({4.5f, 0, 5.5f}), 0xbfbfbf, 1)) << twoSided;
        EXPECT_TRUE(Near(At({5.8f, 0, 4.2f}), 0xbfbfbf, 1)) << twoSided;
        EXPECT_EQ(At({2, 0, 2}), 0xffffffu) << twoSided;
        EXPECT_EQ(At({8, 0, 8}), 0xffffffu) << twoSided;
        std::uint32_t stencil = 1, cull = 0, zwrite = 0;
        device->GetRenderState(gfx::RS_STENCILENABLE, &stencil);
        device->GetRenderState(gfx::RS_CULLMODE, &cull);
        device->GetRenderState(gfx::RS_ZWRITEENABLE, &zwrite);
        EXPECT_EQ(stencil, 0u);
        EXPECT_EQ(cull, gfx::CULL_CCW);
        EXPECT_EQ(zwrite, 1u);
    }
    // Without fog of war the darkening quad spans 100 by 100.
    const ShadowQuadVertex* quad = g_volumeManager->GetQuad();
    const float expected[4][2] = {{0, 0}, {0, 100}, {100, 0}, {100, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]);
        EXPECT_EQ(quad[i].y, 0);
        EXPECT_EQ(quad[i].z, expected[i][1]);
        EXPECT_EQ(quad[i].color, kShadowQuadColor);
    }
    g_volumeManager->SetTwoSidedStencil(true);
    g_volumeManager->RemoveVolume(ceiling);
}
