// X-file frames in the renderer's instancing batches: which frames are batched, what a batched
// frame does when it would be drawn, and its leaving the batch when it is deleted.
#include "xfile_fixture.h"

#include "renderer/instancing.h"

using namespace graphic;

class XFileInstancingTest : public XFileSuite {
protected:
    void TearDown() override {
        g_instancingManager->ClearBatches();
        XFileSuite::TearDown();
    }
};

TEST_F(XFileInstancingTest, FramesSharingAMeshAreBatchedAndMarkThemselves) {
    std::vector<CGrObjectXFile*> tanks;
    for (int i = 0; i < 4; ++i) {
        tanks.push_back(Tank());
        ASSERT_NE(tanks.back(), nullptr);
        tanks.back()->SetPosition(3.0f * static_cast<float>(i), 0, 0);
    }
    // An object that is not to be batched stays out.
    CGrObjectXFile* lonely = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\tank.x", true));
    lonely->m_noBatching = true;
    graphic->GenerateBatches();
    CInstancingBatch* batch = tanks[0]->FindFrameByPath("body")->m_instancingBatch;
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->m_instances, 4);
    for (CGrObjectXFile* tank : tanks)
        EXPECT_EQ(tank->FindFrameByPath("body")->m_instancingBatch, batch);
    EXPECT_EQ(lonely->FindFrameByPath("body")->m_instancingBatch, nullptr);
    // Alpha frames and the top-level mesh named terrain stay out.
    EXPECT_EQ(tanks[0]->FindFrameByPath("glass")->m_instancingBatch, nullptr);
    EXPECT_EQ(tanks[0]->FindFrameByPath("terrain")->m_instancingBatch, nullptr);

    // The information line names the batch's height.
    std::string info;
    tanks[0]->GetInfo(info);
    EXPECT_NE(info.find("    body center (0.000000,0.000000,0.000000) batch Y:0.000000\n"), std::string::npos)
        << info;

    // A batched frame that would be drawn marks itself in its batch; its children draw as ever.
    CGrObjectXFileFrame* body = tanks[1]->FindFrameByPath("body");
    batch->m_drawnThisFrame = false;
    body->Render(device);
    EXPECT_TRUE(batch->m_drawnThisFrame);
    EXPECT_TRUE(batch->m_members.at(body).visible);

    // A deleted frame leaves its batch.
    graphic->DeleteGrObject(tanks[3]);
    made.erase(std::find(made.begin(), made.end(), tanks[3]));
    EXPECT_EQ(batch->m_members.size(), 3u);
}
