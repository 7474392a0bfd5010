#include "scene_fixture.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;
namespace math = plat::math;
using Part = CGrObjectMultiBillBoard::PartDescription;

class MultiBillboardTest : public SceneSuite {
protected:
    CGrObjectMultiBillBoard* Make(int mode = 0) {
        return Keep(graphic->CreateMultiBillBoard(GROUP_TREE, 32, 32, 1, 1, mode));
    }
    static Part P(const char* name, int x, int y, int w, int h, const char* texture, float lu = 0,
                  float tv = 0, float ru = 1, float bv = 1) {
        return Part{name, x, y, w, h, texture, lu, tv, ru, bv};
    }
};

TEST_F(MultiBillboardTest, LayoutLocalBoxAndDepthStep) {
    CGrObjectMultiBillBoard* figure = Make();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->GetType(), OBJECT_MULTI_BILLBOARD);
    EXPECT_EQ(figure->m_material.diffuse, (plat::gfx::ColorValue{1, 1, 1, 1}));

    const struct {
        Part part;
        Vector3 lowerLeft, upperRight, boxMin, boxMax;
    } layouts[] = {
        {P("body", 0, 0, 32, 64, "white.dds"), {0, -2, 0}, {1, 0, 0}, {0, -2, 0}, {1, 0, 0}},
        {P("head", 16, -32, 32, 32, "white.dds"), {0.5f, 0, 0}, {1.5f, 1, 0}, {0, 0, 0}, {1.5f, 1, 0}},
        {P("odd", -33, 5, 33, 11, "white.dds"),
         {-33 / 32.0f, -0.5f, 0},
         {0, -5 / 32.0f, 0},
         {-33 / 32.0f, -0.5f, 0},
         {0, 0, 0}},
    };
    for (const auto& l : layouts) {
        ASSERT_EQ(figure->SetParts(&l.part, 1), 0);
        Vector3 lowerLeft, upperRight;
        ASSERT_EQ(figure->GetPartCorners(l.part.name, lowerLeft, upperRight), 0);
        EXPECT_EQ(lowerLeft, l.lowerLeft) << l.part.name;
        EXPECT_EQ(upperRight, l.upperRight) << l.part.name;
        EXPECT_EQ(figure->GetLocalBoxMin(), l.boxMin) << l.part.name;
        EXPECT_EQ(figure->GetLocalBoxMax(), l.boxMax) << l.part.name;
    }

    const Part stack[3] = {P("a", 0, 0, 32, 32, "white.dds"), P("b", 0, 0, 32, 32, "white.dds"),
                           P("c", 0, 0, 32, 32, "white.dds")};
    ASSERT_EQ(figure->SetParts(stack, 3), 0);
    // Each later part lies 0.001 further along the object's -z, towards the camera it faces.
    EXPECT_NEAR(figure->GetPartMatrix("c")->m[3][2] - figure->GetPartMatrix("a")->m[3][2], -0.002f, 1e-6);
    EXPECT_NEAR(figure->GetPartMatrix("b")->m[3][2] - figure->GetPartMatrix("a")->m[3][2], -0.001f, 1e-6);
    // Moving and turning the object carries the parts.
    figure->SetPosition(5, 1, 0);
    EXPECT_EQ(figure->GetPartMatrix("a")->m[3][0], 5.5f);
    EXPECT_EQ(figure->GetPartMatrix("a")->m[3][1], 0.0f);
}

TEST_F(MultiBillboardTest, PartsAreKeptByNameAndRedoneOnlyWhereTheyChanged) {
    CGrObjectMultiBillBoard* figure = Make();
    ASSERT_NE(figure, nullptr);
    Part parts[2] = {P("arm1", 0, 0, 32, 32, "green.dds", 0, 0, 0.5f, 0.5f),
                     P("arm2", 32, 0, 32, 32, "blue.dds")};
    ASSERT_EQ(figure->SetParts(parts, 2), 0);
    EXPECT_EQ(g_meshCache->GetReferenceCount(figure->GetGridName()), 2);
    EXPECT_EQ(ReferencesOf("green.dds"), 1);
    EXPECT_EQ(ReferencesOf("blue.dds"), 1);
    const math::Matrix arm1Texture = *figure->GetPartTextureMatrix("arm1");
    EXPECT_NEAR(arm1Texture.m[0][0], 0.5f, 1e-6);
    EXPECT_NEAR(arm1Texture.m[2][1], 0.5f, 1e-6);

    // The same list again: no texture request, the same matrices.
    ASSERT_EQ(figure->SetParts(parts, 2), 0);
    EXPECT_EQ(ReferencesOf("green.dds"), 1);
    EXPECT_EQ(*figure->GetPartTextureMatrix("arm1"), arm1Texture);

    // One texture changed: only it is requested again.
    parts[1].textureName = "white.dds";
    ASSERT_EQ(figure->SetParts(parts, 2), 0);
    EXPECT_EQ(ReferencesOf("blue.dds"), 0);
    EXPECT_EQ(ReferencesOf("white.dds"), 1);
    EXPECT_EQ(ReferencesOf("green.dds"), 1);

    // Name order for the search and the list; the prefix finds the first.
    Vector3 a, b;
    EXPECT_EQ(figure->GetPartCorners("arm", a, b), 0);
    EXPECT_EQ(a.x, 0); // arm1's, not arm2's at x 1
    EXPECT_EQ(figure->GetPartCorners("leg", a, b), kNoMatchingPart);
    EXPECT_EQ(figure->GetPartNames(), (std::vector<std::string>{"arm1", "arm2"}));

    // A part dropped gives back its texture and its grid reference.
    ASSERT_EQ(figure->SetParts(parts, 1), 0);
    EXPECT_EQ(ReferencesOf("white.dds"), 0);
    EXPECT_EQ(g_meshCache->GetReferenceCount(figure->GetGridName()), 1);
    EXPECT_EQ(figure->GetPartNames(), (std::vector<std::string>{"arm1"}));

    // The part grid is not the billboards' plane of the same size.
    CGrObjectBillBoard* board = Keep(graphic->CreateBillBoard(GROUP_TREE, 1, 1, "white.dds", 1, 1, false, 0));
    ASSERT_NE(board, nullptr);
    EXPECT_NE(board->GetMeshName(), figure->GetGridName());
    EXPECT_EQ(g_meshCache->GetReferenceCount(figure->GetGridName()), 1);

    // The last figure gives the grid back.
    made.erase(std::find(made.begin(), made.end(), figure));
    const std::string grid = figure->GetGridName();
    graphic->DeleteGrObject(figure);
    EXPECT_EQ(g_meshCache->FindMesh(grid), nullptr);
    EXPECT_EQ(ReferencesOf("green.dds"), 0);
}

TEST_F(MultiBillboardTest, PartsDrawWithTheirRectanglesInOrder) {
    CGrObjectMultiBillBoard* figure = Make();
    ASSERT_NE(figure, nullptr);
    // A body of 2 x 2 units from the top-left quarter (red), an arm of 1 x 1 over its middle
    // from the top-right quarter (green), later and so in front. Each quarter's texel centre
    // lies at its part's centre.
    Part parts[2] = {P("body", -32, -64, 64, 64, "quads.dds", 0, 0, 0.5f, 0.5f),
                     P("arm", -16, -48, 32, 32, "quads.dds", 0.5f, 0, 1, 0.5f)};
    ASSERT_EQ(figure->SetParts(parts, 2), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({0, 1, 0}), 0x00ff00));
    EXPECT_EQ(At({1.5f, 1, 0}), 0u);

    // The other order puts the body in front.
    std::swap(parts[0], parts[1]);
    ASSERT_EQ(figure->SetParts(parts, 2), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({0, 1, 0}), 0xff0000));

    // The bottom half of the texture through a rectangle of the body: blue left, white right.
    parts[1] = P("body", -32, -64, 64, 64, "quads.dds", 0, 0.5f, 1, 1);
    ASSERT_EQ(figure->SetParts(&parts[1], 1), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({-0.5f, 1, 0}), 0x0000ff, 8));
    EXPECT_TRUE(Near(At({0.5f, 1, 0}), 0xffffff, 8));
}

TEST_F(MultiBillboardTest, PartsWithoutAGridAreLeftOut) {
    CGrObjectMultiBillBoard* figure = Keep(graphic->CreateMultiBillBoard(GROUP_TREE, 32, 32, 0, 1, 0));
    ASSERT_NE(figure, nullptr);
    const Part part = P("body", -32, -64, 64, 64, "white.dds");
    ASSERT_EQ(figure->SetParts(&part, 1), 0);
    EXPECT_TRUE(figure->GetPartNames().empty());
    EXPECT_EQ(ReferencesOf("white.dds"), 0);
    Vector3 a, b;
    EXPECT_EQ(figure->GetPartCorners("body", a, b), kNoMatchingPart);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({0, 1, 0}), 0u);
}
