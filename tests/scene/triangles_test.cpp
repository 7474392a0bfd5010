/*
 * Builds small indexed meshes as scene objects and checks them by drawn pixels, device state,
 * texture reference counts, ray hits and vertex data read back. A typical drawing test creates an
 * object, changes it, calls Frame() and only then reads colours with At(), because a change shows
 * only in a frame drawn after it. At() projects a world point, so the expected colours depend on
 * the camera the fixture sets up. Created objects pass through Keep(), which leaves their deletion
 * to the fixture's TearDown. Global state the fixture does not reset, such as the fog, is put back
 * inside the test.
 */
#include "scene_fixture.h"

#include "renderer/fog_of_war.h"
#include "renderer/group_tree.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;
using plat::math::Vector3;
namespace gfx = plat::gfx;
namespace math = plat::math;

class TrianglesTest : public SceneSuite {};

TEST_F(TrianglesTest, TexturedTintedQuad) {
    CGrObjectTriangles* quad = Quad("quads.dds");
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetType(), OBJECT_TRIANGLES);
    // The tint multiplies each texel. Red and green pass unchanged, blue (0, 0, 1) times (1, 1, 0)
    // gives black, and white gives yellow. The four samples, one per quadrant, also show that v
    // runs downwards.
    quad->SetColor(1, 1, 0, 1);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({-0.5f, 0.5f, 0}), 0xff0000));
    EXPECT_TRUE(Near(At({0.5f, 0.5f, 0}), 0x00ff00));
    EXPECT_TRUE(Near(At({-0.5f, -0.5f, 0}), 0x000000));
    EXPECT_TRUE(Near(At({0.5f, -0.5f, 0}), 0xffff00));
    // The quad ends at x = 1, so this point shows the black background, the same value expected
    // once the quad is hidden.
    EXPECT_EQ(At({1.5f, 0, 0}), 0u);

    // Hidden, it is not drawn though in view.
    quad->m_shown = false;
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({-0.5f, 0.5f, 0}), 0u);
}

TEST_F(TrianglesTest, LevelLimitAgainstTheCurrentLevel) {
    CGrObjectTriangles* quad = Quad("white.dds");
    ASSERT_NE(quad, nullptr);
    // With the limit on, the quad is drawn from its level upwards: level 2 is hidden at 1 and
    // shown at 2 and 3. A negative level counts as no limit, so -1 is drawn even at -5, while 0 is
    // a real limit and hides the quad at -1.
    const struct {
        bool limit;
        int level, current;
        bool drawn;
    } cases[] = {{true, 2, 1, false},  {true, 2, 2, true},  {true, 2, 3, true},
                 {true, -1, -5, true}, {false, 2, 1, true}, {true, 0, -1, false}};
    for (const auto& c : cases) {
        quad->SetLevelLimit(c.limit, c.level);
        graphic->SetCurrentLevel(c.current);
        ASSERT_EQ(Frame(), 0);
        EXPECT_EQ(At({0, 0, 0}), c.drawn ? 0xffffffu : 0u) << c.level << " at " << c.current;
    }
}

// The lightmap's 0x40 doubled gives the expected 0x80 over a white base. If set 0 were used by
// mistake, the right-hand sample would read the 0x80 texel and double it to full white, so
// sampling both halves tells the two sets apart.
TEST_F(TrianglesTest, LightmapStageDoublesTheSecondCoordinateSet) {
    CGrObjectTriangles* quad = Quad("white.dds");
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->ConvertFVF(kLightmapMeshVertexFvf), 0);
    // Every vertex samples the lightmap's left texel (a quarter grey) through set 1; set 0
    // would run across both texels.
    std::uint8_t* data = nullptr;
    ASSERT_EQ(quad->LockVertexBuffer(reinterpret_cast<void**>(&data)), 0);
    for (std::uint32_t i = 0; i < quad->GetNumVertices(); ++i) {
        // Centre of the left texel in a texture two texels wide and one high, so filtering mixes
        // in nothing from the right one.
        const float uv[2] = {0.25f, 0.5f};
        // A vertex in this format takes 40 bytes, with the second coordinate set in the last 8,
        // from offset 32. Both numbers must change if the format does.
        std::memcpy(data + i * 40 + 32, uv, sizeof uv);
    }
    ASSERT_EQ(quad->UnlockVertexBuffer(), 0);
    g_textureManager->RequestTexture("lightmap.dds", false, 0, false, false);
    gfx::Texture* lightmap = g_textureManager->GetTexture("lightmap.dds");
    lightmap->AddRef();
    quad->SetLightmapTexture(lightmap);
    quad->SetTextureObject(lightmap, 2);
    quad->EnableSlot(2, true);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({-0.5f, 0, 0}), 0x808080, 4));
    EXPECT_TRUE(Near(At({0.5f, 0, 0}), 0x808080, 4));
    g_textureManager->ReleaseTexture("lightmap.dds", false);
}

TEST_F(TrianglesTest, FogOfWarTextureOfTheObjectsLevelOnStageThree) {
    graphic->SetCameraTarget(5, 0, 5);
    ASSERT_EQ(g_fogOfWar->EnableFogOfWar(10, 2, 10), 0);
    // The arguments are cell x, level, cell z and density. A cell is one world unit wide here, so
    // the samples at 2.5 and 7.5 below hit the centres of cells 2 and 7.
    g_fogOfWar->SetFogDensity(2, 0, 2, 1.0f); // level 0: cell (2, 2) fogged
    g_fogOfWar->SetFogDensity(7, 1, 7, 1.0f); // level 1: cell (7, 7) fogged
    g_fogOfWar->SetFogOfWarTransforms(graphic->GetViewMatrix());
    std::vector<MeshVertex> floor(4);
    // In this corner order the shared quad indices wind clockwise seen from above, matching the
    // upward normals.
    const float corners[4][2] = {{0, 0}, {0, 10}, {10, 0}, {10, 10}};
    for (int i = 0; i < 4; ++i) {
        floor[i].x = corners[i][0];
        floor[i].z = corners[i][1];
        floor[i].ny = 1;
    }
    CGrObjectTriangles* ground = Keep(graphic->CreateTrianglesObject(
        GROUP_TREE, floor.data(), 4, kQuadIndices.data(), 2, "white.dds", false));
    ASSERT_NE(ground, nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({2.5f, 0, 2.5f}), 0u);
    EXPECT_EQ(At({7.5f, 0, 7.5f}), 0xffffffu);
    std::uint32_t op = 0;
    device->GetTextureStageState(1, gfx::TSS_COLOROP, &op);
    // In the fixed-function pipeline a disabled stage also cuts off the later ones, so a stage in
    // between has to hand its first argument on for the fog to reach the pixel.
    EXPECT_EQ(op, gfx::TOP_SELECTARG1);
    // On level 1 the other cell is the fogged one.
    ground->SetPosition(0, 2.5f, 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({2.5f, 2.5f, 2.5f}), 0xffffffu);
    EXPECT_EQ(At({7.5f, 2.5f, 7.5f}), 0u);
    // The fixture does not switch the fog off, and it would darken the tests that follow.
    g_fogOfWar->DisableFogOfWar();
}

TEST_F(TrianglesTest, ThreePassEffectDrawsThreeTimes) {
    g_shaderManager->SetShadersSupported(true);
    ASSERT_NE(g_shaderManager->LoadShader("Shaders\\three_passes.fxs"), nullptr);
    CGrObjectTriangles* quad = Quad("white.dds");
    ASSERT_NE(quad, nullptr);
    // The object names the shader by its bare file name, although it was loaded with its folder.
    quad->SetShaderName("three_passes.fxs");
    ASSERT_EQ(Frame(), 0);
    // 0xbf is about three quarters of full brightness, which sets the effect apart from the plain
    // white draw below.
    EXPECT_TRUE(Near(At({0, 0, 0}), 0xbfbfbf));
    // Unknown name: drawn once, without a shader.
    quad->SetShaderName("none.fxs");
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({0, 0, 0}), 0xffffffu);
}

TEST_F(TrianglesTest, TextureSlotsAndRectangles) {
    CGrObjectTriangles* quad = Quad("quads.dds");
    ASSERT_NE(quad, nullptr);
    EXPECT_TRUE(quad->IsSlotEnabled(1));
    EXPECT_EQ(quad->GetTextureMatrix(1), math::MatrixIdentity());
    // The identity matrix read above is only a default: no matrix counts as set until a rectangle
    // is given.
    EXPECT_FALSE(quad->HasTextureMatrix(1));

    // The slot's own name again leaves the texture manager alone.
    const int references = ReferencesOf("quads.dds");
    quad->SetTexture("quads.dds", 1);
    EXPECT_EQ(ReferencesOf("quads.dds"), references);
    // The slot is the only holder of this texture, so the count goes to 1 here and back to 0 when
    // another name replaces it. A bad slot number must not leave a reference behind either.
    quad->SetTexture("green.dds", 3);
    EXPECT_EQ(ReferencesOf("green.dds"), 1);
    quad->SetTexture("blue.dds", 3);
    EXPECT_EQ(ReferencesOf("green.dds"), 0);
    quad->SetTexture("green.dds", 4); // no such slot
    EXPECT_EQ(ReferencesOf("green.dds"), 0);

    const struct {
        Vector2 in, out;
    } mapped[] = {{{0, 0}, {0.25f, 0.5f}}, {{1, 1}, {0.5f, 1.0f}}, {{0.5f, 0.5f}, {0.375f, 0.75f}}};
    // The rectangle is left, top, right, bottom, then the slot. A coordinate maps to left + u *
    // (right - left), so 0.5 becomes 0.25 + 0.5 * 0.25 = 0.375 across and 0.5 + 0.5 * 0.5 = 0.75
    // down.
    ASSERT_EQ(quad->SetTextureRect(0.25f, 0.5f, 0.5f, 1.0f, 1), 0);
    EXPECT_TRUE(quad->HasTextureMatrix(1));
    for (const auto& m : mapped) {
        // The offset sits in the matrix's third row, as two-component texture coordinates need, so
        // the 1 goes in z and not in w.
        const math::Vector4 r = math::Vec4Transform({m.in.x, m.in.y, 1, 0}, quad->GetTextureMatrix(1));
        EXPECT_FLOAT_EQ(r.x, m.out.x);
        EXPECT_FLOAT_EQ(r.y, m.out.y);
    }
    // Slots run from 1 to 3, so the numbers on either side are refused.
    EXPECT_EQ(quad->SetTextureRect(0, 0, 1, 1, 4), kMeshCreationFailed);
    EXPECT_EQ(quad->SetTextureRect(0, 0, 1, 1, 0), kMeshCreationFailed);

    // Drawn: the top right quarter of the texture fills the quad, its texel centre at the
    // quad's centre.
    ASSERT_EQ(quad->SetTextureRect(0.5f, 0, 1, 0.5f, 1), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_TRUE(Near(At({0, 0, 0}), 0x00ff00));
    // Starts at a value other than the expected one, so the check depends on the device's answer.
    // A transform left on would distort the texture of the next object using the stage.
    std::uint32_t flags = 1;
    device->GetTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, gfx::TTFF_DISABLE);
}

TEST_F(TrianglesTest, AnEnabledSlotWithoutTextureDrawsWhite) {
    // A textured object leaves its texture on stage 0; the next one, without a texture, must
    // not draw with it.
    CGrObjectTriangles* textured = Quad("quads.dds", 1, 1);
    // This quad is one unit nearer the camera and covers the other at the sampled point. A
    // leftover texture would show there as red, the top left texel.
    CGrObjectTriangles* plain = Quad("", 1, 0);
    ASSERT_NE(textured, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSlotTexture(1), nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(At({-0.5f, 0.5f, 0}), 0xffffffu);
}

TEST_F(TrianglesTest, RayPicksEveryFaceItCrosses) {
    // Two quads one behind the other, in one mesh; the object scaled and moved.
    std::vector<MeshVertex> v = QuadVertices(1, 0);
    std::vector<MeshVertex> back = QuadVertices(1, 2);
    v.insert(v.end(), back.begin(), back.end());
    std::vector<std::uint16_t> indices = kQuadIndices;
    for (std::uint16_t i : kQuadIndices)
        indices.push_back(static_cast<std::uint16_t>(i + 4));
    CGrObjectTriangles* pair =
        Keep(graphic->CreateTrianglesObject(GROUP_TREE, v.data(), 8, indices.data(), 4, "", false));
    ASSERT_NE(pair, nullptr);
    pair->SetScale(2, 2, 1);
    pair->SetPosition(10, 0, 0);

    // The outputs start filled to show that a call without a hit, here for a zero direction,
    // clears them instead of leaving old results.
    std::vector<Vector3> points{{1, 1, 1}};
    std::vector<Vector2> uv{{1, 1}};
    int counter = 5;
    EXPECT_EQ(pair->Intersect({10, 0, -5}, {0, 0, 0}, &points, &uv, &counter), 0);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(uv.empty());
    EXPECT_EQ(counter, 0);

    // The return value only says whether anything was hit; the number of hits is in the counter
    // and the list sizes. The ray misses the diagonal shared by the triangles, so each quad gives
    // exactly one hit.
    EXPECT_EQ(pair->Intersect({11, 1, -5}, {0, 0, 1}, &points, &uv, &counter), 1);
    ASSERT_EQ(points.size(), 2u);
    ASSERT_EQ(uv.size(), 2u);
    EXPECT_EQ(counter, 2);
    for (const Vector3& p : points) {
        EXPECT_NEAR(p.x, 11, 1e-4);
        EXPECT_NEAR(p.y, 1, 1e-4);
    }
    // The hits are at z = 0 and z = 2. Checking their sum does not tie the test to an order.
    EXPECT_NEAR(points[0].z + points[1].z, 2, 1e-4);
    // (11, 1) is (0.5, 0.5) of the quad's own [-1, 1] square: u 0.75, v 0.25.
    for (const Vector2& t : uv) {
        EXPECT_NEAR(t.x, 0.75f, 1e-4);
        EXPECT_NEAR(t.y, 0.25f, 1e-4);
    }
    // The coordinate list and the counter are optional, and a miss still empties the points.
    EXPECT_EQ(pair->Intersect({30, 0, -5}, {0, 0, 1}, &points, nullptr, nullptr), 0);
    EXPECT_TRUE(points.empty());
}

TEST_F(TrianglesTest, ColouredMeshesPickTheirOwnTextureCoordinates) {
    std::vector<ColoredMeshVertex> v(4);
    const std::vector<MeshVertex> plain = QuadVertices();
    for (int i = 0; i < 4; ++i) {
        v[i].x = plain[i].x;
        v[i].y = plain[i].y;
        v[i].nz = -1;
        v[i].color = 0xff102030u;
        v[i].u = plain[i].u;
        v[i].v = plain[i].v;
    }
    CGrObjectTriangles* quad = Keep(
        graphic->CreateColoredTrianglesObject(GROUP_TREE, v.data(), 4, kQuadIndices.data(), 2, "", false));
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetFVF(), kColoredMeshVertexFvf);
    std::vector<Vector3> points;
    std::vector<Vector2> uv;
    // The point gives u = (-0.5 + 1) / 2 = 0.25 and v = (1 - 0.25) / 2 = 0.375. The colour comes
    // before the coordinates in this format, so reading them at the plain format's offset would
    // fail here.
    ASSERT_EQ(quad->Intersect({-0.5f, 0.25f, -3}, {0, 0, 1}, &points, &uv, nullptr), 1);
    ASSERT_EQ(uv.size(), 1u);
    EXPECT_NEAR(uv[0].x, 0.25f, 1e-5);
    EXPECT_NEAR(uv[0].y, 0.375f, 1e-5);
}

TEST_F(TrianglesTest, FormatConversionAndArea) {
    CGrObjectTriangles* quad = Quad("", 1, 0);
    ASSERT_NE(quad, nullptr);
    plat::mesh::Mesh* before = quad->GetMesh();
    EXPECT_EQ(quad->ConvertFVF(kMeshVertexFvf), 0);
    // Converting to the format the mesh already has keeps the same mesh object.
    EXPECT_EQ(quad->GetMesh(), before);
    ASSERT_EQ(quad->ConvertFVF(kColoredMeshVertexFvf), 0);
    EXPECT_EQ(quad->GetFVF(), kColoredMeshVertexFvf);
    std::uint8_t* data = nullptr;
    ASSERT_EQ(quad->LockVertexBuffer(reinterpret_cast<void**>(&data)), 0);
    for (std::uint32_t i = 0; i < quad->GetNumVertices(); ++i) {
        std::uint32_t c = 0;
        // The colour is at byte 24 of a 36-byte vertex, and a mesh that had none gets opaque
        // white.
        std::memcpy(&c, data + i * 36 + 24, 4);
        EXPECT_EQ(c, 0xffffffffu);
    }
    EXPECT_EQ(quad->UnlockVertexBuffer(), 0);
    EXPECT_EQ(quad->ConvertFVF(0xffffffffu), kFormatConversionFailed);
    // A failed conversion leaves the object in its previous format.
    EXPECT_EQ(quad->GetFVF(), kColoredMeshVertexFvf);

    // The quad of 2 x 2 in the x-y plane, scaled by 3 along x.
    quad->SetScale(3, 1, 1);
    EXPECT_FLOAT_EQ(quad->GetWorldArea(), 12);
}

TEST_F(TrianglesTest, FactoriesThatFailFileNothing) {
    CGroupTree* tree = graphic->GetScene()->GetTree();
    // Counts the members of every existing cell, so an object filed anywhere in the tree would
    // show.
    auto members = [tree] {
        std::size_t n = 0;
        for (std::uint16_t i = 0; i < tree->GetCellCount(); ++i)
            if (CGroupBase* cell = tree->GetCell(i))
                n += cell->GetMembers().size();
        return n;
    };
    const std::size_t before = members();
    const std::vector<MeshVertex> v = QuadVertices();
    // The last index is 4, one past the end of four vertices.
    const std::uint16_t outside[6] = {0, 1, 2, 2, 1, 4};
    EXPECT_EQ(
        graphic->CreateTrianglesObject(GROUP_TREE, v.data(), 4, kQuadIndices.data(), 0, "white.dds", true),
        nullptr);
    EXPECT_EQ(
        graphic->CreateTrianglesObject(GROUP_TREE, v.data(), 0, kQuadIndices.data(), 2, "white.dds", true),
        nullptr);
    EXPECT_EQ(graphic->CreateTrianglesObject(GROUP_TREE, v.data(), 4, outside, 2, "white.dds", true),
              nullptr);
    EXPECT_EQ(graphic->CreateColoredTrianglesObject(GROUP_TREE, nullptr, 4, kQuadIndices.data(), 2, "", true),
              nullptr);
    EXPECT_EQ(members(), before);
    // The refused calls must not keep a reference to the texture they named.
    EXPECT_EQ(ReferencesOf("white.dds"), 0);
}
