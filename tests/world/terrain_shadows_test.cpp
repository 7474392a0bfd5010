// Shadows laid on a terrain: ids, the covered fields, kept and remade meshes, texture matrices,
// errors, and the darkened ground read back.
#include "terrain_render_fixture.h"

#include <functional>

using CTerrainShadows::drawShadow;
using CTerrainShadows::FindShadow;

namespace {

// A pair of texture coordinates (u, v, 1) carried by a texture matrix.
plat::math::Vector2 Carry(float u, float v, const plat::math::Matrix& m) {
    return {u * m.m[0][0] + v * m.m[1][0] + m.m[2][0], u * m.m[0][1] + v * m.m[1][1] + m.m[2][1]};
}

class TerrainShadowsTest : public TerrainRenderSuite {
protected:
    static std::string ScriptError(const std::function<void()>& action) {
        try {
            action();
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return "no error";
    }
    static std::vector<int> Rect(int id) {
        const CTerrainShadows::CShadow* s = FindShadow(id);
        return s ? std::vector<int>{s->x0, s->z0, s->x1, s->z1, s->level} : std::vector<int>{};
    }
};

TEST_F(TerrainShadowsTest, IdsAreHandedOutInTurn) {
    MakeTerrain(10, 1, 10, "textures\\white.dds");
    auto draw = [](int id) {
        return drawShadow(id, 0, 5.5f, 3.5f, 0, 1, 1, 1, "textures\\shadow.dds", false, 0);
    };
    EXPECT_EQ(draw(-1), 1);
    EXPECT_EQ(draw(-1), 2);
    EXPECT_EQ(draw(4), 4);
    EXPECT_EQ(draw(-1), 3);
    EXPECT_EQ(draw(-1), 5);
    CTerrainShadows::deleteShadow(3);
    CTerrainShadows::deleteShadow(77); // unknown: nothing
    EXPECT_EQ(FindShadow(3), nullptr);
    EXPECT_EQ(draw(-1), 6);
    CTerrainShadows::deleteAllShadows();
    EXPECT_EQ(FindShadow(6), nullptr);
    EXPECT_EQ(draw(-1), 7);
}

TEST_F(TerrainShadowsTest, CoveredFieldsFollowSizeFactorAndAnchors) {
    MakeTerrain(10, 2, 10, "textures\\white.dds");
    struct Case {
        float x, z, sizeX, sizeZ, factor;
        int flags;
        std::vector<int> rect; // x0, z0, x1, z1, level
    };
    const Case cases[] = {
        {5.5f, 3.5f, 1, 1, 1, 0, {5, 3, 5, 3, 0}},
        {5.5f, 3.5f, 0.5f, 0.5f, 1, 0, {5, 3, 5, 3, 0}},
        {5.6f, 3.5f, 1, 1, 1, 0, {5, 3, 6, 3, 0}},
        // Size 2 from the -x side: the centre moves to 6.0, z keeps its size.
        {5.5f, 3.5f, 1, 1, 2, 0x80 | 0x100 | 0x200, {5, 3, 6, 3, 0}},
        // About the centre: 2 x 2 round (5.5, 3.5).
        {5.5f, 3.5f, 1, 1, 2, 0, {4, 2, 6, 4, 0}},
        // Both x anchors: no growth along x, growth along z.
        {5.5f, 3.5f, 1, 1, 2, 0x40 | 0x80, {5, 2, 5, 4, 0}},
        // Narrower than 0.05 of a field across a border: one column stays.
        {5.0f, 3.5f, 0.04f, 0.5f, 1, 0, {5, 3, 5, 3, 0}},
        // Clamped at the grid's far side.
        {9.5f, 9.5f, 3, 3, 1, 0, {8, 8, 9, 9, 0}},
    };
    for (const Case& c : cases) {
        const int id = drawShadow(-1, 0, c.x, c.z, 0, c.sizeX, c.sizeZ, c.factor, "textures\\shadow.dds",
                                  false, c.flags);
        EXPECT_EQ(Rect(id), c.rect) << c.x << " " << c.sizeX << " " << c.factor << " " << c.flags;
        graphic::CGrObjectTriangles* mesh = FindShadow(id)->object;
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPosition(), (plat::math::Vector3{float(c.rect[0]), 0.04f, float(c.rect[1])}));
    }
    // On level 1 the mesh is limited to its level.
    const int upper = drawShadow(-1, 1, 5.5f, 3.5f, 0, 1, 1, 1, "textures\\shadow.dds", false, 0);
    EXPECT_EQ(Rect(upper), (std::vector<int>{5, 3, 5, 3, 1}));
}

TEST_F(TerrainShadowsTest, TheMeshStaysWhileTheFieldsStay) {
    MakeTerrain(10, 1, 10, "textures\\white.dds");
    const int id = drawShadow(-1, 0, 5.5f, 3.5f, 0, 0.5f, 0.5f, 1, "textures\\shadow.dds", false, 0);
    graphic::CGrObjectTriangles* first = FindShadow(id)->object;
    const plat::math::Matrix before = first->GetTextureMatrix(1);
    // u along z, v along x: the centre (0.5, 0.5) of a field's coordinates maps to the texture's
    // centre, one texture unit across the shadow's size.
    EXPECT_NEAR(Carry(0.5f, 0.5f, before).x, 0.5f, 1e-5f);
    EXPECT_NEAR(Carry(0.5f, 0.75f, before).y, 1.0f, 1e-5f);

    EXPECT_EQ(drawShadow(id, 0, 5.6f, 3.5f, 0, 0.5f, 0.5f, 1, "textures\\shadow.dds", false, 0), id);
    EXPECT_EQ(FindShadow(id)->object, first);
    const plat::math::Matrix moved = first->GetTextureMatrix(1);
    EXPECT_NEAR(Carry(0.5f, 0.6f, moved).y, 0.5f, 1e-5f);

    // A 1 x 1 shadow moved from 5.5 to 5.6 reaches column 6: a new mesh.
    const int wide = drawShadow(-1, 0, 5.5f, 3.5f, 0, 1, 1, 1, "textures\\shadow.dds", false, 0);
    drawShadow(wide, 0, 5.6f, 3.5f, 0, 1, 1, 1, "textures\\shadow.dds", false, 0);
    ASSERT_NE(FindShadow(wide)->object, nullptr);
    EXPECT_EQ(FindShadow(wide)->object->GetPosition(), (plat::math::Vector3{5, 0.04f, 3}));
    EXPECT_EQ(Rect(wide), (std::vector<int>{5, 3, 6, 3, 0}));
}

TEST_F(TerrainShadowsTest, Errors) {
    abstractModel::BuildModel(10, 1, 10);
    // No variable: the namespace's own error; a variable holding something else: ours.
    EXPECT_NE(ScriptError([] { drawShadow(-1, 0, 5.5f, 3.5f, 0, 1, 1, 1, "x.dds", false, 0); }), "no error");
    scripts::g_globalContext->getNamespace()->declareVariable("terrain", false,
                                                              scripts::g_valuePool->newInt(3));
    EXPECT_EQ(ScriptError([] { drawShadow(-1, 0, 5.5f, 3.5f, 0, 1, 1, 1, "x.dds", false, 0); }),
              "Can't find terrain in global namespace.");
    // The record stays without a mesh.
    ASSERT_NE(FindShadow(2), nullptr);
    EXPECT_EQ(FindShadow(2)->object, nullptr);
    EXPECT_EQ(ScriptError([] { drawShadow(-1, 0, 5.5f, 3.5f, 0, 0, 1, 1, "x.dds", false, 0); }),
              "drawShadow: invalid shadow size 0 x 1, sizes must be above 0.");
    EXPECT_EQ(ScriptError([] { drawShadow(-1, 0, 5.5f, 3.5f, 0, 1, 1, -1, "x.dds", false, 0); }),
              "drawShadow: invalid shadow size -1 x -1, sizes must be above 0.");
    EXPECT_EQ(FindShadow(3), nullptr); // a refused size takes no id
}

TEST_F(TerrainShadowsTest, AShadowDarkensTheGroundUnderIt) {
    MakeTerrain(10, 1, 10, "textures\\white.dds");
    LookDownAt(5, 5, 8);
    ASSERT_EQ(Frame(), 0);
    const std::uint32_t bare = GroundAt(5.5f, 0, 5.5f);
    EXPECT_GT(bare & 0xff, 0xc0u) << std::hex << bare;
    drawShadow(-1, 0, 5.5f, 5.5f, 0.3f, 1.5f, 1.5f, 1, "textures\\shadow.dds", false, 0);
    ASSERT_EQ(Frame(), 0);
    const std::uint32_t shaded = GroundAt(5.5f, 0, 5.5f);
    EXPECT_LT(shaded & 0xff, 0x60u) << std::hex << shaded;
    EXPECT_EQ(GroundAt(2.5f, 0, 5.5f), bare); // away from it
    CTerrainShadows::deleteAllShadows();
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(GroundAt(5.5f, 0, 5.5f), bare);
}

TEST_F(TerrainShadowsTest, FreeingTheSubdivisionDeletesShadowsAndKeepsCollisionMaps) {
    game::CTerrain* terrain = MakeTerrain(10, 1, 10, "textures\\white.dds");
    drawShadow(-1, 0, 5.5f, 3.5f, 0, 1, 1, 1, "textures\\shadow.dds", false, 0);
    CCollision::calculateBoxCollisionMap(3, 5.5f, 0, 3.5f, 0, 1, 1, 1, nullptr, 0);
    terrain->FreeSubdivision();
    EXPECT_EQ(FindShadow(1), nullptr);
    ASSERT_NE(CCollision::findCollisionMap(3), nullptr);
    EXPECT_FALSE(abstractModel::g_model->Field(5, 0, 3)->GetFlags() & abstractModel::kFieldWalkable);
    // The map still gives its field back.
    CCollision::releaseCollisionMap(3, nullptr);
    EXPECT_TRUE(abstractModel::g_model->Field(5, 0, 3)->GetFlags() & abstractModel::kFieldWalkable);
}

} // namespace
