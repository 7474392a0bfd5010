/*
 * Checks the line objects that CreateWireframe and CreateLines build, first as stored data and
 * then as pixels. The first test reads back position, boxes, vertices and group, and tries
 * CreateLines with several vertex counts. The second puts a line between a lightmapped quad and a
 * tinted one, so that texture or lighting state carried into or out of the line's drawing shows in
 * the picture.
 */
#include "scene_fixture.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;
namespace gfx = plat::gfx;

class WireframeTest : public SceneSuite {};

TEST_F(WireframeTest, LineIsStoredFromItsFirstPoint) {
    CGrObjectWireframe* line = Keep(graphic->CreateWireframe(1, 2, 3, 4, 2, 3, kRed));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetType(), OBJECT_WIREFRAME);
    // The first end point becomes the position and the vertices are stored relative to it: x runs
    // from 1 to 4, so the second vertex is at 4 - 1 = 3, and the world box adds the 1 back.
    EXPECT_EQ(line->GetPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(line->GetLocalBoxMin(), (Vector3{0, 0, 0}));
    EXPECT_EQ(line->GetLocalBoxMax(), (Vector3{3, 0, 0}));
    EXPECT_EQ(line->GetWorldBoxMax(), (Vector3{4, 2, 3}));
    EXPECT_EQ(line->GetLineCount(), 1);
    const auto* v = reinterpret_cast<const LineVertex*>(line->GetVertexBuffer()->Data());
    EXPECT_EQ(v[1].x, 3);
    EXPECT_EQ(v[1].color, kRed);
    // Filed in the after-fog alpha group.
    ASSERT_EQ(line->GetGroups().size(), 1u);
    EXPECT_EQ(line->GetGroups()[0], graphic->GetScene()->GetGroup(GROUP_AFTER_FOG_A));

    const LineVertex three[3] = {{0, 0, 0, kRed}, {1, 0, 0, kRed}, {2, 0, 0, kRed}};
    const struct {
        int count;
        int result;
    } counts[] = {{3, kBadLineVertexCount}, {0, kBadLineVertexCount}, {-2, kBadLineVertexCount}, {2, 0}};
    // -2 is even and still refused, so the count must be positive as well as even. Each case gets
    // a new object, so a buffer from an earlier case cannot hide a refusal.
    for (const auto& c : counts) {
        CGrObjectWireframe lines;
        EXPECT_EQ(lines.CreateLines(device, three, c.count), c.result) << c.count;
        EXPECT_EQ(lines.GetVertexBuffer() != nullptr, c.result == 0) << c.count;
    }
}

TEST_F(WireframeTest, RedLineDrawnUnlitWhileTheNextObjectIsLit) {
    // A lightmapped quad leaves its lightmap on stage 1 just before the line draws.
    CGrObjectTriangles* lit = Quad("white.dds", 1, 0);
    ASSERT_NE(lit, nullptr);
    g_textureManager->RequestTexture("lightmap.dds", false, 0, false, false);
    gfx::Texture* lightmap = g_textureManager->GetTexture("lightmap.dds");
    lightmap->AddRef();
    lit->SetLightmapTexture(lightmap);
    lit->SetTextureObject(lightmap, 2);
    lit->EnableSlot(2, true);

    CGrObjectWireframe* line = Keep(graphic->CreateWireframe(-3, 0, -1, 3, 0, -1, kRed));
    ASSERT_NE(line, nullptr);
    // Drawn after the line, in the game cursors group: lit, it shows its blue ambient tint.
    auto vertices = QuadVertices(0.5f, -2);
    // Raised to y 2, where it is sampled below, clear of the line at y 0.
    for (MeshVertex& v : vertices)
        v.y += 2;
    CGrObjectTriangles* next = Keep(graphic->CreateTrianglesObject(
        GROUP_GAME_CURSORS, vertices.data(), 4, kQuadIndices.data(), 2, "white.dds", false));
    ASSERT_NE(next, nullptr);
    next->SetColor(0, 0, 1, 1);

    ASSERT_EQ(Frame(), 0);
    // The line is one pixel high: look at the rows around it.
    auto onLine = [](const Vector3& point) {
        const plat::math::Vector2 p = graphic->Project3DPoint(point);
        // One matching row is enough. The mask drops the alpha byte, so only pure red counts.
        for (int dy = -1; dy <= 1; ++dy)
            if ((Pixel(int(p.x), int(p.y) + dy) & 0xffffffu) == 0xff0000u)
                return true;
        return false;
    };
    EXPECT_TRUE(onLine({0, 0, -1}));
    EXPECT_TRUE(onLine({2, 0, -1}));
    EXPECT_TRUE(Near(At({0, 2, -2}), 0x0000ff));
    // Starts at 0 so that a query that writes nothing fails the check for 1.
    std::uint32_t lighting = 0;
    device->GetRenderState(gfx::RS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u);
    g_textureManager->ReleaseTexture("lightmap.dds", false);
}
