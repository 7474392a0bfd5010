/*
 * Places decals on a flat made-up terrain and checks how long they live, which cells they ask for,
 * how the texture lies on them and which pixels they colour. AddDecal fetches the geometry under
 * the decal from FlatTerrain; the stored result is then inspected through GetDecals, or drawn with
 * RenderDecals and read back from the picture. UpdateDecals is the ageing step that removes decals
 * whose lifetime is over.
 */
#include "renderer_fixture.h"

#include "core/exceptions.h"
#include "renderer/decal_manager.h"
#include "renderer/decal_source.h"

#include <cmath>

namespace gfx = plat::gfx;
using namespace graphic;

namespace {

// A flat terrain of 10 x 10 cells, level n at height 2n, one square per cell.
class FlatTerrain : public CDecalSource {
public:
    // Builds the cells x0..x1 and z0..z1, both ends included, with x and z counted from the part's
    // own corner. A part of 3 x 3 cells has 4 x 4 = 16 vertices and 18 triangles. Both arrays come
    // from new[] and are not freed here: the caller takes them over.
    void GetGeometry(int level, int x0, int z0, int x1, int z1, float*& vertices, std::uint16_t*& indices,
                     int& vertexCount, int& triangleCount) override {
        // Recorded before the range check, so a refused request is listed too.
        calls.push_back({x0, z0, x1, z1});
        if (level < 0 || level >= 2 || x0 < 0 || z0 < 0 || x1 >= 10 || z1 >= 10)
            throw COurException("Invalid terrain part coordinates.");
        const int nx = x1 - x0 + 1, nz = z1 - z0 + 1;
        vertexCount = (nx + 1) * (nz + 1);
        triangleCount = 2 * nx * nz;
        vertices = new float[static_cast<std::size_t>(vertexCount) * 8];
        indices = new std::uint16_t[static_cast<std::size_t>(triangleCount) * 3];
        for (int i = 0; i <= nx; ++i)
            for (int k = 0; k <= nz; ++k) {
                float* v = vertices + (i * (nz + 1) + k) * 8;
                // Eight floats a vertex: the position, a normal pointing up, and texture
                // coordinates that run along z first and x second.
                const float values[8] = {float(i), 2.0f * level,  float(k),     0, 1,
                                         0,        float(k) / nz, float(i) / nx};
                std::copy(values, values + 8, v);
            }
        std::uint16_t* p = indices;
        for (int i = 0; i < nx; ++i)
            for (int k = 0; k < nz; ++k) {
                // a and b are neighbours along z, c and d the same pair one step further in x.
                // With nz = 3, the cell i = 1, k = 2 has a = 6, b = 7, c = 10 and d = 11.
                const auto a = static_cast<std::uint16_t>(i * (nz + 1) + k),
                           b = static_cast<std::uint16_t>(a + 1), c = static_cast<std::uint16_t>(a + nz + 1),
                           d = static_cast<std::uint16_t>(c + 1);
                for (std::uint16_t idx : {a, b, c, c, b, d})
                    *p++ = idx;
            }
    }
    void GetGridSize(float& x, float& levels, float& z) override {
        x = 10;
        levels = 2;
        z = 10;
    }
    std::vector<std::array<int, 4>> calls;
};

// The vertex of a decal nearest to a world point on the ground.
const float* VertexAt(const CDecalManager::Decal& decal, float x, float z) {
    for (int i = 0; i < decal.vertexCount; ++i) {
        const float* v = decal.vertices.get() + i * 8;
        if (std::fabs(v[0] - x) < 1e-4f && std::fabs(v[2] - z) < 1e-4f)
            return v;
    }
    return nullptr;
}

std::size_t DecalCount(const CDecalManager& m) {
    std::size_t n = 0;
    for (auto& [texture, list] : m.GetDecals())
        n += list.size();
    return n;
}

} // namespace

class DecalTest : public RendererSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        std::vector<std::uint32_t> red(8 * 8, 0xffff0000u);
        WriteData("decal.dds", sample::Encode(red, 8, 8));
        decals.SetDevice(graphic->GetDevice());
        graphic->SetCurrentLevel(0);
    }

    // Draws nothing but the decals, on blue. With lighting off the light plays no part in their
    // colour, and blending lets transparent texels leave the blue as it is. Blending is switched
    // off again because the device keeps its state after the scene.
    void Draw() {
        gfx::Device* d = graphic->GetDevice();
        d->BeginScene();
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff0000ffu, 1.0f, 0);
        d->SetRenderState(gfx::RS_LIGHTING, 0);
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        decals.RenderDecals();
        d->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
        d->EndScene();
    }
    // Projects a world point to the screen and reads the pixel there, with alpha masked off so
    // that a plain colour can be compared.
    std::uint32_t At(float x, float y, float z) {
        plat::math::Vector2 p = graphic->Project3DPoint({x, y, z});
        return Pixel(static_cast<int>(p.x), static_cast<int>(p.y)) & 0xffffffu;
    }

    FlatTerrain terrain;
    CDecalManager decals;
};

TEST_F(DecalTest, LifetimesInAgeingSteps) {
    decals.AddDecal(&terrain, 0, 5, 5, 0, 1, 1, 1, "decal.dds");
    decals.AddDecal(&terrain, 0, 5, 5, 0, 1, 1, 3, "decal.dds");
    // Lifetime 0 does not mean gone at once: this decal outlasts 999999 updates and goes with the
    // next one.
    decals.AddDecal(&terrain, 0, 5, 5, 0, 1, 1, 0, "other.dds");
    EXPECT_EQ(DecalCount(decals), 3u);
    decals.UpdateDecals();
    EXPECT_EQ(DecalCount(decals), 2u);
    decals.UpdateDecals();
    EXPECT_EQ(DecalCount(decals), 2u);
    decals.UpdateDecals();
    EXPECT_EQ(DecalCount(decals), 1u);
    EXPECT_EQ(decals.GetDecals().size(), 1u); // the emptied texture went too
    // Three updates are done, and these 999996 bring them to 999999.
    for (int i = 3; i < 999999; ++i)
        decals.UpdateDecals();
    EXPECT_EQ(DecalCount(decals), 1u);
    decals.UpdateDecals();
    EXPECT_EQ(DecalCount(decals), 0u);
}

TEST_F(DecalTest, FootprintCellsAndTextureMapping) {
    decals.AddDecal(&terrain, 0, 0.5f, 5, 0, 4, 2, 5, "decal.dds");
    ASSERT_EQ(terrain.calls.size(), 1u);
    // The decal spans x -1.5..2.5 and z 4..6.
    EXPECT_EQ(terrain.calls[0], (std::array<int, 4>{0, 4, 2, 6})); // cut at cell 0 on the left
    decals.AddDecal(&terrain, 0, 9.5f, 9.5f, 0, 2, 2, 5, "decal.dds");
    // It spans 8.5..10.5 on both axes, and the last cell is 9.
    EXPECT_EQ(terrain.calls[1], (std::array<int, 4>{8, 8, 9, 9})); // limited to the grid

    // A 2 x 2 decal at (5, 5): the texture's corner (0, 0) sits at (4, 4), turned a quarter at (6, 4).
    decals.Clear();
    decals.AddDecal(&terrain, 0, 5, 5, 0, 2, 2, 5, "decal.dds");
    decals.AddDecal(&terrain, 0, 5, 5, static_cast<float>(M_PI / 2), 2, 2, 5, "decal.dds");
    const auto& list = decals.GetDecals().begin()->second;
    ASSERT_EQ(list.size(), 2u); // one texture, one list
    const CDecalManager::Decal& plain = list.front();
    const CDecalManager::Decal& turned = list.back();
    // The decal's corners lie on cell borders, so there are vertices exactly there. They are
    // looked up by world position although the terrain counts from the part's corner, so the
    // manager has to have moved them. It also lifts them 0.05 above the ground.
    const float* v = VertexAt(plain, 4, 4);
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v[1], 0.05f, 1e-6f);
    EXPECT_NEAR(v[6], 0, 1e-5f);
    EXPECT_NEAR(v[7], 0, 1e-5f);
    v = VertexAt(plain, 6, 6);
    EXPECT_NEAR(v[6], 1, 1e-5f);
    EXPECT_NEAR(v[7], 1, 1e-5f);
    v = VertexAt(turned, 6, 4);
    EXPECT_NEAR(v[6], 0, 1e-5f);
    EXPECT_NEAR(v[7], 0, 1e-5f);
    v = VertexAt(turned, 4, 6);
    EXPECT_NEAR(v[6], 1, 1e-5f);
    EXPECT_NEAR(v[7], 1, 1e-5f);
}

TEST_F(DecalTest, InvalidCoordinatesStoreNothing) {
    // FlatTerrain has levels 0 and 1 only, so level 5 makes GetGeometry throw, and the exception
    // has to pass through AddDecal.
    EXPECT_THROW(decals.AddDecal(&terrain, 5, 5, 5, 0, 1, 1, 1, "decal.dds"), COurException);
    EXPECT_EQ(DecalCount(decals), 0u);
}

TEST_F(DecalTest, DrawnOnTheShownLevelsAndAgedAway) {
    graphic->SetCameraTarget(5, 0, 5);
    decals.AddDecal(&terrain, 0, 5, 5, 0, 2, 2, 1, "decal.dds");
    decals.AddDecal(&terrain, 1, 2, 2, 0, 2, 2, 1, "decal.dds");
    Draw();
    EXPECT_EQ(At(5, 0, 5), 0xff0000u);
    EXPECT_EQ(At(5, 0, 6.5f), 0x0000ffu); // beyond the decal: border texels are transparent
    EXPECT_EQ(At(2, 2, 2), 0x0000ffu);    // level 1 hidden while level 0 is shown
    graphic->SetCurrentLevel(1);
    Draw();
    EXPECT_EQ(At(2, 2, 2), 0xff0000u);
    // Both decals have lifetime 1, so one step removes them and the blue shows again.
    decals.UpdateDecals();
    Draw();
    EXPECT_EQ(At(5, 0, 5), 0x0000ffu);
    EXPECT_EQ(At(2, 2, 2), 0x0000ffu);
    // The level is held by `graphic`, not by the decals, so it is put back to the one SetUp chose.
    graphic->SetCurrentLevel(0);
}
