#include "support/log_lines.h"
#include "xfile_fixture.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;
namespace gfx = plat::gfx;
namespace math = plat::math;

class XFileTest : public XFileSuite {};

TEST_F(XFileTest, FrameTreeMeshesAndMaterialsFromTheFile) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->GetType(), OBJECT_XFILE);
    const auto& frames = tank->GetFrames();
    ASSERT_EQ(frames.size(), 5u);
    const char* names[] = {"body", "door", "bip01", "glass", "terrain"};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(frames[i]->GetName(), names[i]);

    CGrObjectXFileFrame* body = frames[0];
    EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body");
    ASSERT_EQ(body->GetChildren().size(), 1u);
    CGrObjectXFileFrame* turret = body->GetChildren()[0];
    EXPECT_EQ(turret->GetMeshName(), "units\\tank.x/body/turret");
    EXPECT_EQ(turret->m_localMatrix.m[3][1], 1.5f);
    EXPECT_EQ(body->GetLocalBoxMin(), (Vector3{-1, -1, 0}));
    std::string texture;
    ASSERT_EQ(body->GetTextureName(1, texture), 0);
    EXPECT_EQ(texture, "units\\opaque.dds");
    ASSERT_EQ(turret->GetTextureName(1, texture), 0);
    EXPECT_EQ(texture, "units\\");
    EXPECT_EQ(turret->GetMaterialRecord(1)->texture, nullptr);
    EXPECT_EQ(body->GetMaterialRecord(1)->material.ambient, body->GetMaterialRecord(1)->material.diffuse);
    EXPECT_EQ(body->GetMesh()->GetFVF(), kMeshVertexFvf);

    // The Axis wrapper took its child's name, meshes and transform D x A.
    CGrObjectXFileFrame* door = frames[1];
    EXPECT_EQ(door->GetMeshName(), "units\\tank.x/door");
    EXPECT_TRUE(door->GetChildren().empty());
    EXPECT_EQ(door->m_localMatrix, math::MatrixScaling(2, 2, 2) * math::MatrixTranslation(5, 0, 0));
    // A bone's mesh is never loaded; its children are.
    EXPECT_EQ(frames[2]->GetMesh(), nullptr);
    ASSERT_EQ(frames[2]->GetChildren().size(), 1u);
    // A see-through texture makes an alpha frame of the alpha parts group.
    EXPECT_FALSE(body->m_alpha);
    EXPECT_TRUE(frames[3]->m_alpha);
    ASSERT_EQ(frames[3]->GetGroups().size(), 1u);
    EXPECT_EQ(frames[3]->GetGroups()[0], graphic->GetScene()->GetGroup(GROUP_ALPHA_XFILE_PARTS));
    EXPECT_EQ(frames[4]->GetMeshName(), "units\\tank.x/frame/terrain");

    // The object box spans every mesh in object space: the door reaches x 5 + 2 * 0.5.
    EXPECT_EQ(tank->GetLocalBoxMax().x, 6);
    EXPECT_EQ(tank->GetLocalBoxMin().y, -3.5f);

    // The companion gives the body its shadow; the turret has no namesake and casts none.
    EXPECT_TRUE(tank->m_shadowFlag);
    EXPECT_EQ(body->GetShadowMeshName(), "units\\tank_shadow.x/body");
    EXPECT_EQ(turret->GetShadowMesh(), nullptr);
}

TEST_F(XFileTest, SecondObjectCopiesTheTemplate) {
    CGrObjectXFile* first = Tank();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(g_meshCache->GetTemplateCount(), 2u); // the tank and its shadow companion
    // The file is read once: its cache entry is not touched again.
    const int reads = files.GetRefCount("units\\tank.x");
    CGrObjectXFile* second = Tank();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(files.GetRefCount("units\\tank.x"), reads);
    EXPECT_EQ(g_meshCache->GetTemplateCount(), 2u);
    CGrObjectXFileFrame* a = first->GetFrames()[0];
    CGrObjectXFileFrame* b = second->GetFrames()[0];
    EXPECT_EQ(a->GetMesh(), b->GetMesh());
    EXPECT_EQ(a->GetMaterialRecord(1)->texture, b->GetMaterialRecord(1)->texture);
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body"), 3);
    b->SetMaterialColor(1, 0, 0, 0, 1);
    EXPECT_EQ(a->GetMaterialRecord(1)->color, (gfx::ColorValue{1, 1, 1, 1}));
    EXPECT_TRUE(second->m_shadowFlag);
}

TEST_F(XFileTest, MissingFileIsLoggedOnceAndDrawsNothing) {
    const int before = qaxtest::CountLogged("units\\none.x");
    CGrObjectXFile* first = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\none.x", true));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->GetFrames().empty());
    EXPECT_EQ(qaxtest::CountLogged("units\\none.x"), before + 1);
    CGrObjectXFile* second = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\none.x", true));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qaxtest::CountLogged("units\\none.x"), before + 1);
    ASSERT_EQ(Frame(), 0);
}

TEST_F(XFileTest, DrawsTheTreeDisabledSubtreesAndAlphaFramesAfterTheScene) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({0, 0, 0}), 0x00ff00));    // body, textured
    EXPECT_TRUE(Near(At({0, 1.5f, 0}), 0xffffff)); // turret, untextured
    EXPECT_TRUE(Near(At({0, -3, 1}), 0xffffff));   // the top-level mesh
    // The glass, half transparent red over the black background.
    EXPECT_TRUE(Near(At({-3, 0, -1}), 0x800000, 6));

    // A disabled frame hides its subtree.
    tank->GetFrames()[0]->m_enabled = false;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({0, 0, 0}), 0u);
    EXPECT_EQ(At({0, 1.5f, 0}), 0u);
    // A hidden object's alpha frames are not drawn by the group either.
    tank->m_shown = false;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({-3, 0, -1}), 0u);
}
