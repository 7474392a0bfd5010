/*
 * Checks the fog grid, its queue of changes, the level textures made from it and their effect on a
 * drawn scene. SetFogDensity changes the grid at once and queues the cell, while the texels follow
 * when ApplyFogOfWarChanges runs. Density goes in as fog and comes out as visibility: setting 1
 * makes GetFogDensity return 0. The grid is addressed by cell and the textures by texel, with 2 x
 * 2 texels to a cell.
 */
#include "renderer_fixture.h"
#include "support/log_lines.h"

#include "renderer/fog_of_war.h"
#include "renderer/texture_manager.h"

using qaxtest::CountLogged;

namespace gfx = plat::gfx;
using namespace graphic;

class FogTest : public RendererSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        fog.SetDevice(graphic->GetDevice());
        // The global points at a member of this fixture, so TearDown has to clear it before the
        // member is destroyed.
        g_fogOfWar = &fog;
    }
    void TearDown() override { g_fogOfWar = nullptr; }

    // Reads one 32-bit texel of a level's texture. Rows are `pitch` bytes apart, which can be more
    // than the width needs, so the row is found in bytes before the pointer is turned into texels.
    // A missing texture or a failed lock gives 0xdeadbeef, a value that no test here expects.
    std::uint32_t Texel(std::uint32_t level, unsigned x, unsigned y) {
        gfx::Texture* t = fog.GetLevelTexture(level);
        gfx::LockedRect locked;
        if (!t || gfx::Failed(t->LockRect(0, &locked, nullptr, 0)))
            return 0xdeadbeefu;
        const std::uint32_t v = reinterpret_cast<std::uint32_t*>(
            static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch)[x];
        t->UnlockRect(0);
        return v;
    }

    CFogOfWar fog;
};

TEST_F(FogTest, EnableMakesWhiteLevelTexturesAndAClearGrid) {
    ASSERT_EQ(fog.EnableFogOfWar(50, 3, 40), 0);
    EXPECT_TRUE(fog.IsFogOfWarActive());
    // 50 x 40 cells need 100 x 80 texels, and both sides go up to the next power of two, 128. The
    // 4 cells further down need 8 texels, which already is one.
    EXPECT_EQ(fog.GetTextureWidth(), 128u);
    EXPECT_EQ(fog.GetTextureHeight(), 128u);
    for (std::uint32_t level = 0; level < 3; ++level) {
        ASSERT_NE(fog.GetLevelTexture(level), nullptr);
        gfx::SurfaceDesc desc{};
        fog.GetLevelTexture(level)->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.width, 128u);
        EXPECT_EQ(Texel(level, 127, 127), 0xffffffffu);
        EXPECT_EQ(fog.GetLevelTextureName(level).rfind("#dynamic", 0), 0u);
    }
    EXPECT_EQ(fog.GetFogDensity(49, 2, 39), 1.0f);
    // Restarting drops the old textures and the queue.
    fog.SetFogDensity(1, 1, 1, 0.5f);
    const std::string oldName = fog.GetLevelTextureName(0);
    fog.EnableFogOfWar(4, 1, 4);
    EXPECT_EQ(fog.GetQueuedChangeCount(), 0u);
    EXPECT_EQ(fog.GetTextureWidth(), 8u);
    EXPECT_NE(fog.GetLevelTextureName(0), oldName);
    fog.DisableFogOfWar();
    EXPECT_FALSE(fog.IsOn());
    EXPECT_EQ(fog.GetFogDensity(0, 0, 0), 1.0f);
}

TEST_F(FogTest, ChangesReachTheTexelsOncePerLevelAndFrame) {
    fog.EnableFogOfWar(50, 3, 40);
    fog.SetFogDensity(0, 0, 0, 1);
    fog.SetFogDensity(5, 0, 5, 0.5f);
    // -1 wraps to 4294967295, far past the last cell 49, and z 40 is one past the last cell 39.
    fog.SetFogDensity(static_cast<std::uint32_t>(-1), 0, 0, 1); // out of range: ignored
    fog.SetFogDensity(0, 0, 40, 1);
    EXPECT_EQ(fog.GetQueuedChangeCount(), 2u);
    EXPECT_EQ(fog.GetFogDensity(0, 0, 0), 0.0f);
    EXPECT_EQ(fog.GetFogDensity(0, 0, 40), 1.0f);
    // The texture follows at the frame.
    EXPECT_EQ(Texel(0, 0, 0), 0xffffffffu);
    const unsigned writes = fog.GetLevelWriteCount();
    fog.ApplyFogOfWarChanges();
    // Two changed cells on the same level cost a single write of its texture.
    EXPECT_EQ(fog.GetLevelWriteCount(), writes + 1);
    EXPECT_EQ(fog.GetQueuedChangeCount(), 0u);
    // Cell (0, 0) covers the texels 0 and 1 on both axes.
    for (auto [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}})
        EXPECT_EQ(Texel(0, x, y), 0xff000000u) << x << "," << y;
    // Cell (1, 0) looks towards the fogged cell with its left texels only.
    EXPECT_EQ(Texel(0, 2, 0), 0xff000000u);
    EXPECT_EQ(Texel(0, 2, 1), 0xff000000u);
    EXPECT_EQ(Texel(0, 3, 0), 0xffffffffu);
    EXPECT_EQ(Texel(0, 10, 10), 0xff808080u); // 0.5 -> 128
    EXPECT_EQ(Texel(1, 0, 0), 0xffffffffu);   // other levels untouched
}

TEST_F(FogTest, CornerTakesTheFirstDarkerNeighbourNotTheDarkest) {
    fog.EnableFogOfWar(3, 1, 3);
    // Centre cell (1, 1) clear; its left neighbour 0.5 visible, its upper-left diagonal fogged.
    fog.SetFogDensity(0, 0, 1, 0.5f);
    fog.SetFogDensity(0, 0, 0, 1.0f);
    fog.ApplyFogOfWarChanges();
    // Taking the darkest neighbour would give 0xff000000 from the diagonal; the left one, at 0.5,
    // comes first and decides the corner.
    EXPECT_EQ(Texel(0, 2, 2), 0xff808080u); // (-1, -1) corner of cell (1, 1)
}

TEST_F(FogTest, MinimalDensityCapsEveryTexel) {
    fog.EnableFogOfWar(4, 2, 4);
    fog.SetFogDensity(1, 0, 1, 0.9f);
    fog.ApplyFogOfWarChanges();
    const std::uint32_t dark = Texel(0, 2, 2);
    // Visibility is capped at 1 - 0.25 = 0.75, and 0.75 * 255 rounds to 191, or 0xbf, which is
    // expected in the alpha byte too. The cap reaches the textures of both levels without a call
    // of ApplyFogOfWarChanges, and a texel that is already darker keeps its value.
    fog.SetMinimalFogDensity(0.25f);
    EXPECT_EQ(Texel(0, 7, 7), 0xffbfbfbfu); // 191
    EXPECT_EQ(Texel(1, 0, 0), 0xffbfbfbfu);
    EXPECT_EQ(Texel(0, 2, 2), dark);
    EXPECT_LE(fog.GetFogDensity(3, 1, 3), 0.75f);
    EXPECT_NEAR(fog.GetFogDensity(1, 0, 1), 0.1f, 1e-6f);
}

TEST_F(FogTest, AfterFogGroupsSuspendTheOperations) {
    fog.EnableFogOfWar(4, 1, 4);
    // Clearing the flag suspends the fog without ending it: changes are refused with a log line,
    // and DisableFogOfWar has no effect until SetFogOfWarFlag is called.
    fog.ClearFogOfWarFlag();
    EXPECT_FALSE(fog.IsFogOfWarActive());
    // The same line may have been logged before, so the test compares counts from before and after
    // the call.
    const int before = CountLogged("graphic::CGraphic::SetFogDensity - fog of war is right now disabled");
    fog.SetFogDensity(1, 0, 1, 1);
    EXPECT_EQ(CountLogged("graphic::CGraphic::SetFogDensity - fog of war is right now disabled"), before + 1);
    EXPECT_EQ(fog.GetFogDensity(1, 0, 1), 1.0f);
    fog.SetMinimalFogDensity(0.5f);
    EXPECT_GE(CountLogged("graphic::CGraphic::SetMinimalFogDensity - fog of war is right now disabled"), 1);
    fog.DisableFogOfWar(); // not while suspended
    EXPECT_TRUE(fog.IsOn());
    fog.SetFogOfWarFlag();
    fog.DisableFogOfWar();
    EXPECT_FALSE(fog.IsOn());
}

TEST_F(FogTest, SceneDarkensPerLevelThroughStageThree) {
    gfx::Device* d = graphic->GetDevice();
    graphic->SetCameraTarget(5, 0, 5);
    fog.EnableFogOfWar(10, 2, 10);
    fog.SetFogDensity(2, 0, 2, 1.0f); // level 0: cell (2, 2) fogged
    fog.SetFogDensity(7, 1, 7, 1.0f); // level 1: cell (7, 7) fogged
    fog.ApplyFogOfWarChanges();
    fog.SetFogOfWarTransforms(graphic->GetViewMatrix());

    // Laid out as the vertex format below says: the position, then the diffuse colour.
    struct V {
        float x, y, z;
        std::uint32_t c;
    };
    const V quad[4] = {
        {0, 0, 0, 0xffffffffu}, {0, 0, 10, 0xffffffffu}, {10, 0, 0, 0xffffffffu}, {10, 0, 10, 0xffffffffu}};
    // Draws the same white square for either level. Only the fog texture in stage 3 differs, so a
    // difference between the two pictures comes from it.
    auto draw = [&](std::uint32_t level) {
        d->BeginScene();
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff0000ffu, 1.0f, 0);
        d->SetRenderState(gfx::RS_LIGHTING, 0);
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        const plat::math::Matrix identity = plat::math::MatrixIdentity();
        d->SetTransform(gfx::TS_WORLD, &identity);
        d->SetTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::TSS_COLORARG1, gfx::TA_DIFFUSE);
        // Stage 0 takes the vertex colour, and stages 1 and 2 pass it on unchanged so that it
        // reaches the fog in stage 3.
        for (unsigned stage : {1u, 2u}) {
            d->SetTextureStageState(stage, gfx::TSS_COLOROP, gfx::TOP_SELECTARG1);
            d->SetTextureStageState(stage, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
            d->SetTextureStageState(stage, gfx::TSS_ALPHAOP, gfx::TOP_SELECTARG1);
            d->SetTextureStageState(stage, gfx::TSS_ALPHAARG1, gfx::TA_CURRENT);
        }
        d->SetTexture(3, fog.GetLevelTexture(level));
        d->SetFVF(gfx::FVF_XYZ | gfx::FVF_DIFFUSE);
        d->DrawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(V));
        // The device keeps its state after the scene, so the fog texture is unbound and the stages
        // are set back for later drawing.
        d->SetTexture(3, nullptr);
        for (unsigned stage : {0u, 1u, 2u}) {
            d->SetTextureStageState(stage, gfx::TSS_COLOROP,
                                    stage == 0 ? gfx::TOP_MODULATE : gfx::TOP_DISABLE);
            d->SetTextureStageState(stage, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        }
        d->EndScene();
    };
    auto at = [&](float x, float z) {
        plat::math::Vector2 p = graphic->Project3DPoint({x, 0, z});
        return Pixel(static_cast<int>(p.x), static_cast<int>(p.y)) & 0xffffffu;
    };
    draw(0);
    // 2.5 is the middle of the fogged cell 2. The point (5.5, 4.5) lies in a clear cell that
    // borders on no fogged one, so it has to stay white.
    EXPECT_EQ(at(2.5f, 2.5f), 0u);
    EXPECT_EQ(at(7.5f, 7.5f), 0xffffffu);
    EXPECT_EQ(at(5.5f, 4.5f), 0xffffffu);
    draw(1);
    EXPECT_EQ(at(2.5f, 2.5f), 0xffffffu);
    EXPECT_EQ(at(7.5f, 7.5f), 0u);
    fog.DisableFogOfWar();
}
