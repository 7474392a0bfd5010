// The terrain as drawn: textures and orientations of its fields, and the fading border strips.
#include "terrain_render_fixture.h"

namespace {

class TerrainRenderTest : public TerrainRenderSuite {
protected:
    // The colour at a point of a field of level 0, in field units from its low corner.
    static std::uint32_t FieldAt(int x, int z, float fx, float fz) {
        return GroundAt(static_cast<float>(x) + fx, 0, static_cast<float>(z) + fz);
    }
    // 'r', 'g', 'w' for a colour near red, green or white (filtering may mix in a little).
    static char Kind(std::uint32_t colour) {
        const int r = colour >> 16 & 255, g = colour >> 8 & 255, b = colour & 255;
        if (r > 0xe0 && g > 0xe0 && b > 0xe0)
            return 'w';
        if (r > 0xe0 && g < 0x20 && b < 0x20)
            return 'r';
        if (g > 0xe0 && r < 0x20 && b < 0x20)
            return 'g';
        return '?';
    }
    static int Brightness(std::uint32_t colour) {
        return static_cast<int>((colour >> 16 & 255) + (colour >> 8 & 255) + (colour & 255));
    }
};

TEST_F(TerrainRenderTest, TwoTexturesAndATurnedField) {
    game::CTerrain* terrain = MakeTerrain(4, 1, 4, "textures\\halves.dds");
    terrain->SetTexture(2, 0, 2, "textures\\white.dds");
    terrain->SetOrientation(1, 0, 1, 2);
    LookDownAt(2, 2, 7);
    ASSERT_EQ(Frame(), 0);

    EXPECT_EQ(Kind(FieldAt(2, 2, 0.5f, 0.5f)), 'w');
    // A field of orientation 1 and the turned one: each quarter shows one half of the texture,
    // the halves lying along one axis of the field, and along the other once it is turned.
    auto quarters = [](int x, int z) {
        std::string kinds;
        for (const auto& [fx, fz] : {std::pair{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}})
            kinds += Kind(FieldAt(x, z, fx, fz));
        return kinds;
    };
    const std::string plain = quarters(0, 0), turned = quarters(1, 1);
    EXPECT_TRUE(plain == "rrgg" || plain == "ggrr" || plain == "rgrg" || plain == "grgr") << plain;
    EXPECT_TRUE(turned == "rrgg" || turned == "ggrr" || turned == "rgrg" || turned == "grgr") << turned;
    const bool plainAlongX = plain[0] != plain[1];
    EXPECT_EQ(plainAlongX, plain[0] == plain[2]) << "one axis changes, the other does not";
    const bool turnedAlongX = turned[0] != turned[1];
    EXPECT_EQ(turnedAlongX, turned[0] == turned[2]);
    EXPECT_NE(plainAlongX, turnedAlongX);
    // The untouched fields look like the first one.
    EXPECT_EQ(quarters(3, 0), plain);
    EXPECT_EQ(quarters(0, 3), plain);

    // Turning it back, and a texture change, rebuild only that field's mesh.
    terrain->SetOrientation(1, 0, 1, 1);
    terrain->SetTexture(3, 0, 3, "textures\\red.dds");
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(quarters(1, 1), plain);
    EXPECT_EQ(quarters(3, 3), "rrrr");
}

TEST_F(TerrainRenderTest, TheBorderStripFadesBelowItsHeight) {
    game::CTerrain* terrain = MakeTerrain(4, 1, 4, "textures\\white.dds");
    terrain->SetBorder(1.0f, 1.0f, "textures\\white.dds");
    // Lit from the camera's side only, so that the vertex colours show.
    graphic->GetDevice()->SetRenderState(plat::gfx::RS_AMBIENT, 0xff000000u);
    graphic::CLight light;
    ASSERT_EQ(light.SetDevice(graphic->GetDevice()), 0);
    light.SetDirectional(0, 0, 1, 1, 1, 1);
    // Facing the strip along x = 0 ... 4 on z = 0 from the outside (z below 0).
    graphic->SetCameraLookAt({2, -1, -5}, {2, -1, 0});
    ASSERT_EQ(Frame(), 0);
    auto at = [](float y) { return GroundAt(2.5f, y, 0); };
    const std::uint32_t top = at(-0.3f);
    EXPECT_GT(Brightness(top), 3 * 0xc0) << std::hex << top;
    EXPECT_EQ(at(-0.8f), top); // white down to its height
    // Then darker and darker over the fade.
    const int upper = Brightness(at(-1.2f)), middle = Brightness(at(-1.5f)), lower = Brightness(at(-1.85f));
    EXPECT_LT(upper, Brightness(top));
    EXPECT_LT(middle, upper);
    EXPECT_LT(lower, middle);
    EXPECT_LT(lower, 3 * 0x40);
}

} // namespace
