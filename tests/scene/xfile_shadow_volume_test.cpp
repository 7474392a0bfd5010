// Shadow volumes of X-file objects: built frame by frame from the shadow meshes, rebuilt when a
// shadow frame moved, with a record per shadow frame.
#include "xfile_fixture.h"

#include "renderer/light.h"
#include "scene/volume_manager.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;

class XFileShadowVolumeTest : public XFileSuite {
public:
    static void SetUpTestSuite() {
        XFileSuite::SetUpTestSuite();
        // The tank again without a shadow companion: every frame's own mesh casts.
        std::filesystem::copy_file(folder / "Data" / "units" / "tank.x",
                                   folder / "Data" / "units" / "plain.x",
                                   std::filesystem::copy_options::overwrite_existing);
    }

protected:
    void SetUp() override {
        XFileSuite::SetUp();
        // From the camera's side through the model: the faces look at the camera, so they are
        // turned away from the light.
        light = graphic->CreateLight();
        light->SetDirectional(0, 0, -1, 1, 1, 1);
        light->Enable();
        light->m_realtimeShadow = true;
    }
    void TearDown() override {
        graphic->RemoveLight(light);
        XFileSuite::TearDown();
    }
    CShadowVolume* VolumeOf(CGrObjectXFile* object) {
        EXPECT_EQ(g_volumeManager->AddVolume(object, false), 0);
        return g_volumeManager->FindVolume(object);
    }
    // Whether a forced update rebuilds the volume: it is cleared first.
    static bool ForcedUpdateRebuilds(CShadowVolume* volume) {
        volume->Clear();
        g_volumeManager->UpdateVolumes(true);
        return volume->GetVertexCount() > 0;
    }
    static std::size_t RecordedFrames(const CShadowVolume* volume) {
        std::size_t n = 0;
        for (const CShadowFrameRecord& record : volume->GetFrameRecords())
            n += record.matrix.has_value();
        return n;
    }

    CLight* light = nullptr;
};

TEST_F(XFileShadowVolumeTest, TheCompanionsShadowMeshFollowsItsFrame) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    CGrObjectXFileFrame* body = tank->GetFrames()[0];
    CShadowVolume* volume = VolumeOf(tank);
    ASSERT_NE(volume, nullptr);
    // Only the body has a shadow mesh (from the companion); nothing is recorded yet.
    ASSERT_EQ(volume->GetFrameRecords().size(), 1u);
    EXPECT_EQ(volume->GetFrameRecords()[0].frame, body);
    EXPECT_EQ(volume->GetFrameRecords()[0].volume, volume);
    EXPECT_EQ(RecordedFrames(volume), 0u);
    EXPECT_EQ(volume->GetVertexCount(), 0u);

    // The first forced update builds it, because the record had no matrix yet: the companion's
    // square of 2.4, its four outer edges.
    g_volumeManager->UpdateVolumes(true);
    ASSERT_EQ(volume->GetVertexCount(), 24u);
    EXPECT_FLOAT_EQ(volume->GetBoxMax().x, 1.2f);
    EXPECT_FLOAT_EQ(volume->GetBoxMin().z, -20);
    // Nothing moved: a second forced update rebuilds nothing.
    EXPECT_FALSE(ForcedUpdateRebuilds(volume));

    // The frame moves: an unforced update leaves the volume that is not real-time, a forced one
    // builds it where the frame now is.
    body->Move(1, 0, 0);
    volume->Clear();
    g_volumeManager->UpdateVolumes(false);
    EXPECT_EQ(volume->GetVertexCount(), 0u);
    g_volumeManager->UpdateVolumes(true);
    ASSERT_EQ(volume->GetVertexCount(), 24u);
    EXPECT_FLOAT_EQ(volume->GetBoxMax().x, 2.2f);

    // Real-time: the object's move carries its frames, and the volume follows by itself.
    volume->m_realTime = true;
    tank->SetPosition(0, 2, 0);
    g_volumeManager->UpdateVolumes(false);
    ASSERT_EQ(volume->GetVertexCount(), 24u);
    EXPECT_FLOAT_EQ(volume->GetBoxMax().y, 3.2f);

    // A disabled frame casts nothing.
    body->m_enabled = false;
    tank->SetPosition(0, 0, 0);
    g_volumeManager->UpdateVolumes(false);
    EXPECT_EQ(volume->GetVertexCount(), 0u);
    EXPECT_EQ(g_volumeManager->RemoveVolume(tank), 0);
}

TEST_F(XFileShadowVolumeTest, EveryShadowFrameIsRecordedByOneCheck) {
    CGrObjectXFile* plain = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\plain.x", true));
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->m_shadowFlag);
    CShadowVolume* volume = VolumeOf(plain);
    ASSERT_NE(volume, nullptr);
    // Depth first, a frame before its children: every frame with a mesh.
    const auto& frames = plain->GetFrames();
    const std::vector<CGrObjectXFileFrame*> expected = {frames[0], frames[0]->GetChildren()[0], frames[1],
                                                        frames[3], frames[4]};
    ASSERT_EQ(volume->GetFrameRecords().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(volume->GetFrameRecords()[i].frame, expected[i]) << i;

    // Each of the first five checks records one more frame and rebuilds; the sixth does not.
    for (std::size_t i = 1; i <= expected.size(); ++i) {
        EXPECT_TRUE(ForcedUpdateRebuilds(volume)) << i;
        EXPECT_EQ(RecordedFrames(volume), i);
        // Body, turret, door and the loose mesh; the see-through glass casts nothing.
        EXPECT_EQ(volume->GetVertexCount(), 4u * 24);
    }
    EXPECT_FALSE(ForcedUpdateRebuilds(volume));

    // A disabled frame takes its subtree with it: the turret goes with the body.
    frames[0]->m_enabled = false;
    frames[1]->Move(0, 1, 0);
    EXPECT_TRUE(ForcedUpdateRebuilds(volume));
    EXPECT_EQ(volume->GetVertexCount(), 2u * 24);
    // A moved child alone is noticed too.
    frames[0]->m_enabled = true;
    frames[0]->GetChildren()[0]->Move(0, 0.5f, 0);
    EXPECT_TRUE(ForcedUpdateRebuilds(volume));
    EXPECT_EQ(volume->GetVertexCount(), 4u * 24);
    EXPECT_EQ(g_volumeManager->RemoveVolume(plain), 0);
}
