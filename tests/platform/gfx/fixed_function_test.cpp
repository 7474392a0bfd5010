/*
 * Checks the device's fixed-function drawing by rendering small shapes, reading single pixels back
 * and comparing them with colours worked out by hand. The lighting tests draw tiny quads under an
 * orthographic view, so a world position converts directly into the pixel to read. The stage tests
 * switch the depth test off and then set up texture stages, transforms, fog or points. Device
 * state stays in force until it is changed, so later steps in a test often build on earlier ones
 * and their order matters.
 */
#include "gfx_fixture.h"

#include <bit>
#include <cmath>

using namespace gfxtest;
using namespace plat::math;

namespace {

// Position then normal, in the order that FVF_XYZ | FVF_NORMAL describes; reordering the fields
// would make the device misread the vertices.
struct NormalVertex {
    float x, y, z, nx, ny, nz;
};

struct TexVertex {
    float x, y, z;
    std::uint32_t color;
};

} // namespace

// Shows 8 by 8 world units on the 64 by 64 screen, so one unit is 8 pixels and (0, 0) lands on
// pixel (32, 32). The identity view matrix puts the eye at the origin, looking along +z.
class LightingTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        Matrix id = MatrixIdentity(), proj = MatrixOrthoLH(8, 8, 0, 10);
        device->SetTransform(TS_WORLD, &id);
        device->SetTransform(TS_VIEW, &id);
        device->SetTransform(TS_PROJECTION, &proj);
        Material m;
        // With a white diffuse material the expected greys need no material factor, just the
        // light's own terms.
        m.diffuse = {1, 1, 1, 1};
        device->SetMaterial(&m);
    }

    // A small quad facing the camera around (cx, cy) at depth 5, one pixel per 1/8 unit.
    void DrawPatch(float cx, float cy) {
        // The quad is 0.2 units or 1.6 pixels wide: enough to cover its centre pixel, yet so small
        // that the distance to a light hardly changes across it.
        const float h = 0.1f;
        // The normals point along -z, back at the eye, so light travelling along +z meets the
        // patch head on.
        NormalVertex v[4] = {{cx - h, cy + h, 5, 0, 0, -1},
                             {cx + h, cy + h, 5, 0, 0, -1},
                             {cx - h, cy - h, 5, 0, 0, -1},
                             {cx + h, cy - h, 5, 0, 0, -1}};
        device->SetFVF(FVF_XYZ | FVF_NORMAL);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(NormalVertex)), S_OK);
    }

    // Takes a world coordinate from -4 up to, but not including, 4: -2 gives 2 / 8 * 64 = 16.
    // World y runs up and screen y runs down, so callers pass the negated y to get a row.
    static unsigned ToPixel(float world) { return unsigned((world + 4.0f) / 8.0f * 64.0f); }
    // Intensities above 1 are clamped to white. 0.5 gives 127.5, which lround takes up to 128, or
    // 0x80.
    static std::uint32_t Gray(float f) {
        unsigned c = unsigned(std::lround(std::fmin(f, 1.0f) * 255.0f));
        return 0xff000000u | c << 16 | c << 8 | c;
    }
};

TEST_F(LightingTest, DirectionalPointAndSpotLightsMatchTheHandComputation) {
    // Directional, 45 degrees off the normal: N.L = cos 45.
    Light dir;
    dir.type = LIGHT_DIRECTIONAL;
    dir.diffuse = {1, 1, 1, 1};
    // The vector has length sqrt(2), so the expected 0.707, or grey 180, also needs the device to
    // normalise the direction.
    dir.direction = {1, 0, 1};
    device->SetLight(0, &dir);
    device->LightEnable(0, true);
    DrawPatch(-2, 2);
    EXPECT_TRUE(ColorNear(Pixel(ToPixel(-2), ToPixel(-2)), Gray(std::sqrt(0.5f))));
    device->LightEnable(0, false);

    // Point light at the eye, 5 units away: attenuation 1 / (1 + 0.04 * 25) = 0.5.
    Light point;
    point.type = LIGHT_POINT;
    point.diffuse = {1, 1, 1, 1};
    point.position = {0, 0, 0};
    point.range = 100;
    point.attenuation0 = 1;
    point.attenuation2 = 0.04f;
    device->SetLight(1, &point);
    device->LightEnable(1, true);
    DrawPatch(0, 0);
    EXPECT_TRUE(ColorNear(Pixel(32, 32), Gray(0.5f)));
    // Beyond the range: dark.
    point.range = 4;
    // Light 1 stays enabled while its definition is replaced. The next patch is sqrt(4 + 4 + 25) =
    // 5.74 units away, past the new range of 4.
    device->SetLight(1, &point);
    DrawPatch(2, -2);
    EXPECT_TRUE(ColorNear(Pixel(ToPixel(2), ToPixel(2)), 0xff000000));
    device->LightEnable(1, false);

    // Spot along +z; the patch at x = 1.5 lies between the inner and outer cones.
    Light spot;
    spot.type = LIGHT_SPOT;
    spot.diffuse = {1, 1, 1, 1};
    spot.position = {0, 0, 0};
    spot.direction = {0, 0, 1};
    spot.range = 100;
    spot.attenuation0 = 1;
    // Theta and phi are full cone angles, hence the halves 0.1 and 0.5 in the formula below. The
    // patch is atan(1.5 / 5) = 0.29 radians off the axis.
    spot.theta = 0.2f;
    spot.phi = 1.0f;
    // An exponent of 1 keeps the fade between the cones linear in the cosine, as the formula below
    // assumes.
    spot.falloff = 1;
    device->SetLight(2, &spot);
    device->LightEnable(2, true);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    DrawPatch(1.5f, 0);
    float dist = std::sqrt(1.5f * 1.5f + 25.0f);
    float rho = 5.0f / dist; // angle to the spot axis
    // (0.9578 - 0.8776) / (0.9950 - 0.8776) is about 0.683; times the N.L of 0.9578 that is 0.655,
    // or grey 167.
    float factor = (rho - std::cos(0.5f)) / (std::cos(0.1f) - std::cos(0.5f));
    float ndl = 5.0f / dist;
    EXPECT_TRUE(ColorNear(Pixel(ToPixel(1.5f), 32), Gray(factor * ndl)));
    // Outside the outer cone: dark.
    DrawPatch(-3.5f, 0);
    EXPECT_TRUE(ColorNear(Pixel(ToPixel(-3.5f), 32), 0xff000000));
}

// The indices 5 and 2 leave gaps and are set in falling order, so code that expects lights packed
// from 0 would fail here.
TEST_F(LightingTest, EnabledLightsAddUpWhateverTheirIndices) {
    Light dir;
    dir.type = LIGHT_DIRECTIONAL;
    dir.diffuse = {0.25f, 0.25f, 0.25f, 1};
    dir.direction = {1, 0, 1};
    Light point;
    point.type = LIGHT_POINT;
    point.diffuse = {1, 1, 1, 1};
    // The position is left at its default, which has to be the origin for the distance of 5 to
    // hold.
    point.range = 100;
    point.attenuation0 = 1;
    point.attenuation2 = 0.04f; // 0.5 at the patch, 5 units away
    device->SetLight(5, &dir);
    device->SetLight(2, &point);
    device->LightEnable(5, true);
    device->LightEnable(2, true);
    DrawPatch(0, 0);
    // 0.5 + 0.25 * 0.707 = 0.677, or grey 173. With the point light off 0.177 is left, or grey 45.
    EXPECT_TRUE(ColorNear(Pixel(32, 32), Gray(0.5f + 0.25f * std::sqrt(0.5f))));
    // One light fewer makes another program; the other light keeps its values.
    device->LightEnable(2, false);
    // Redrawn at the same depth with no clear in between, so the new colour shows only if equal
    // depth passes the depth test.
    DrawPatch(0, 0);
    EXPECT_TRUE(ColorNear(Pixel(32, 32), Gray(0.25f * std::sqrt(0.5f))));
    device->LightEnable(2, true);
    DrawPatch(0, 0);
    EXPECT_TRUE(ColorNear(Pixel(32, 32), Gray(0.5f + 0.25f * std::sqrt(0.5f))));
}

TEST_F(LightingTest, AmbientEmissiveAndVertexColourSources) {
    Material m;
    m.diffuse = {1, 1, 1, 1};
    // The channels differ so that each checks its own sum: red 0.5 * 64 = 32, green 64, blue 64 +
    // 0.25 * 255 = 128 after rounding.
    m.ambient = {0.5f, 1, 1, 1};
    m.emissive = {0, 0, 0.25f, 0};
    device->SetMaterial(&m);
    device->SetRenderState(RS_AMBIENT, 0xff404040); // 0.25 grey
    DrawPatch(0, 0);
    // No lights: emissive + material ambient * global ambient.
    EXPECT_TRUE(ColorNear(Pixel(32, 32), ColorArgb(255, 32, 64, 128)));

    // Lighting off and no vertex colour: white.
    device->SetRenderState(RS_LIGHTING, 0);
    DrawPatch(2, 2);
    EXPECT_EQ(Pixel(ToPixel(2), ToPixel(-2)), 0xffffffffu);
}

class StageTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        // Without the depth test a later quad covers an earlier one even though both lie at the
        // same depth.
        device->SetRenderState(RS_ZENABLE, 0);
    }
};

TEST_F(StageTest, OperationsAndTheCascade) {
    Texture* gray = SolidTexture(0xff808080);
    Texture* white = SolidTexture(0xffffffff);
    device->SetTexture(0, gray);
    // op0, arg1 and arg2 configure stage 0 and diffuse is the vertex colour. With the texture at
    // 0x80, add gives 0x80 + 0x40 = 0xc0, while 0x80 + 0xc0 is held at 0xff. Modulate 2x
    // multiplies by 2 * 0x80 / 0xff, about 1, so the diffuse colour comes back. Complement gives
    // 0xff - 0x20 = 0xdf.
    struct Case {
        const char* name;
        std::uint32_t op0, arg1, arg2;
        std::uint32_t diffuse, expected;
    } cases[] = {
        {"modulate", TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, 0xff00ff00, 0xff008000},
        {"select texture", TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE, 0xff00ff00, 0xff808080},
        {"select diffuse", TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, 0xff00ff00, 0xff00ff00},
        {"add", TOP_ADD, TA_TEXTURE, TA_DIFFUSE, 0xff400000, 0xffc08080},
        {"add clamps", TOP_ADD, TA_TEXTURE, TA_DIFFUSE, 0xffc00000, 0xffff8080},
        {"modulate 2x", TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE, 0xff204080, 0xff204080},
        {"complement", TOP_SELECTARG1, TA_DIFFUSE | TA_COMPLEMENT, TA_DIFFUSE, 0xff204080, 0xffdfbf7f},
    };
    for (const Case& c : cases) {
        // Stage states carry over from one case to the next, so the operation and both arguments
        // are set again each time.
        device->SetTextureStageState(0, TSS_COLOROP, c.op0);
        device->SetTextureStageState(0, TSS_COLORARG1, c.arg1);
        device->SetTextureStageState(0, TSS_COLORARG2, c.arg2);
        DrawScreenQuad(c.diffuse);
        EXPECT_TRUE(ColorNear(Pixel(10, 10), c.expected, 3)) << c.name;
    }

    // Stage 1 disabled ends the cascade: stage 2 (adding white) has no effect.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    device->SetTexture(2, white);
    // If this stage ran, adding white would turn the quad white, which makes a cascade that fails
    // to stop easy to see.
    device->SetTextureStageState(2, TSS_COLOROP, TOP_ADD);
    DrawScreenQuad(0xff00ff00);
    EXPECT_TRUE(ColorNear(Pixel(10, 10), 0xff008000));
    // Enabling stage 1 (passing the current colour through) lets stage 2 add.
    device->SetTextureStageState(1, TSS_COLOROP, TOP_SELECTARG2);
    DrawScreenQuad(0xff00ff00);
    EXPECT_TRUE(ColorNear(Pixel(10, 10), 0xffffffff));

    // An unbound stage texture reads as opaque white.
    device->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
    device->SetTexture(0, nullptr);
    DrawScreenQuad(0xff123456);
    // Stage 0 still modulates, so a white texture value has to return the diffuse colour
    // unchanged.
    EXPECT_TRUE(ColorNear(Pixel(10, 10), 0xff123456, 1));
    // The test gives up its references before TearDown, which expects the device's own count to
    // drop to zero.
    gray->Release();
    white->Release();
}

TEST_F(StageTest, TextureTransformTranslatesTwoComponentCoordinatesByTheThirdRow) {
    // A 2x1 texture: red on the left, blue on the right.
    Texture* t = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &t), S_OK);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), S_OK);
    static_cast<std::uint32_t*>(lr.bits)[0] = 0xffff0000;
    static_cast<std::uint32_t*>(lr.bits)[1] = 0xff0000ff;
    t->UnlockRect(0);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    DrawScreenQuad(0xffffffff);
    // u runs from 0 to 1 across the screen: column 10 has u near 0.16, in the red texel, and
    // column 50 has u near 0.78, in the blue one.
    EXPECT_EQ(Pixel(10, 10), 0xffff0000u);
    EXPECT_EQ(Pixel(50, 10), 0xff0000ffu);
    // Shift u by a half: (u, v, 1, 0) * M picks the translation from the third row.
    Matrix m = MatrixIdentity();
    // The third row is multiplied by the constant 1, so this adds 0.5 to u. In the fourth row it
    // would be multiplied by 0 and lost.
    m(2, 0) = 0.5f;
    device->SetTransform(TS_TEXTURE0, &m);
    device->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
    device->SetRenderState(RS_LIGHTING, 0);
    Matrix id = MatrixIdentity();
    // Unlike the pre-transformed quad above, this one passes through the matrices. Its corners at
    // -1 and 1 fill the screen only while the view and projection, left at their defaults, change
    // nothing.
    device->SetTransform(TS_WORLD, &id);
    struct V {
        float x, y, z, u, v;
    } quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    device->SetFVF(FVF_XYZ | FVF_TEX1);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(V));
    // Column 10 now samples u near 0.66, which is blue. Column 50 samples 1.28, which has to wrap
    // round to 0.28 to be red.
    EXPECT_EQ(Pixel(10, 10), 0xff0000ffu);
    EXPECT_EQ(Pixel(50, 10), 0xffff0000u);
    t->Release();
}

TEST_F(StageTest, FogOfWarThroughCameraSpaceCoordinates) {
    // Fog texture: left half black, right half white.
    Texture* fog = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &fog), S_OK);
    LockedRect lr;
    fog->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 2; ++y) {
        // Rows are pitch bytes apart, which need not be width * 4, so the step is made in bytes
        // before the cast.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch);
        row[0] = 0xff000000;
        row[1] = 0xffffffff;
    }
    fog->UnlockRect(0);
    Matrix id = MatrixIdentity(), proj = MatrixOrthoLH(8, 8, 0, 10);
    device->SetTransform(TS_WORLD, &id);
    device->SetTransform(TS_VIEW, &id);
    device->SetTransform(TS_PROJECTION, &proj);
    device->SetRenderState(RS_LIGHTING, 0);
    // Stages 1 and 2 pass the colour on, stage 3 multiplies by the fog.
    for (unsigned s = 1; s <= 2; ++s) {
        // A disabled stage would end the cascade here and stage 3 would never run.
        device->SetTextureStageState(s, TSS_COLOROP, TOP_SELECTARG2);
        device->SetTextureStageState(s, TSS_COLORARG2, TA_CURRENT);
    }
    device->SetTexture(3, fog);
    device->SetSamplerState(3, SAMP_ADDRESSU, TADDRESS_CLAMP);
    // The coordinates come from the vertex position in camera space, so the vertices carry none of
    // their own.
    device->SetTextureStageState(3, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(3, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
    device->SetTextureStageState(3, TSS_COLOROP, TOP_MODULATE);
    device->SetTextureStageState(3, TSS_COLORARG1, TA_TEXTURE);
    device->SetTextureStageState(3, TSS_COLORARG2, TA_CURRENT);
    // Scaling applies first, then the shift: x from -4 to 4 becomes u from 0 to 1, and the
    // negative y factor puts y = 4 at v = 0, the top.
    Matrix s = MatrixScaling(1.0f / 8, -1.0f / 8, 1) * MatrixTranslation(0.5f, 0.5f, 0);
    device->SetTransform(TS_TEXTURE0 + 3, &s);
    ColorVertex quad[4] = {
        {-4, 4, 5, 0xffffff00}, {4, 4, 5, 0xffffff00}, {-4, -4, 5, 0xffffff00}, {4, -4, 5, 0xffffff00}};
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    // Column 10 is x = -2.75, so u = 0.16 hits the black texel. Column 54 is x = 2.75, so u = 0.84
    // hits white and leaves the yellow unchanged.
    EXPECT_EQ(Pixel(10, 32), 0xff000000u);
    EXPECT_EQ(Pixel(54, 32), 0xffffff00u);
    fog->Release();
}

TEST_F(StageTest, LinearFogBlendsTowardsTheFogColour) {
    Matrix id = MatrixIdentity(), proj = MatrixOrthoLH(8, 8, 0, 10);
    device->SetTransform(TS_WORLD, &id);
    device->SetTransform(TS_VIEW, &id);
    device->SetTransform(TS_PROJECTION, &proj);
    device->SetRenderState(RS_LIGHTING, 0);
    device->SetRenderState(RS_FOGENABLE, 1);
    device->SetRenderState(RS_FOGCOLOR, 0xffff0000);
    device->SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
    float start = 0, end = 10;
    // Render states are 32-bit integers, so a float is passed as its bit pattern; a numeric
    // conversion would hand over a different value.
    device->SetRenderState(RS_FOGSTART, std::bit_cast<std::uint32_t>(start));
    device->SetRenderState(RS_FOGEND, std::bit_cast<std::uint32_t>(end));
    ColorVertex quad[4] = {
        {-4, 4, 5, 0xffffffff}, {4, 4, 5, 0xffffffff}, {-4, -4, 5, 0xffffffff}, {4, -4, 5, 0xffffffff}};
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    // The fog factor is (10 - 5) / (10 - 0) = 0.5, an even mix of white and red. This needs the
    // view depth of 5: the projected depth of 0.5 would give 0.95, almost white.
    EXPECT_TRUE(ColorNear(Pixel(32, 32), 0xffff8080));
}

TEST_F(StageTest, PointSpritesSpanTheTextureTopLeftFirst) {
    Texture* t = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &t), S_OK);
    LockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    auto* px = static_cast<std::uint32_t*>(lr.bits);
    px[0] = 0xffff0000, px[1] = 0xff00ff00;
    // The pitch is in bytes, so dividing by 4 gives the texel index where the second row starts.
    px[lr.pitch / 4] = 0xff0000ff, px[lr.pitch / 4 + 1] = 0xffffffff;
    t->UnlockRect(0);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    Matrix id = MatrixIdentity();
    device->SetTransform(TS_WORLD, &id);
    device->SetRenderState(RS_LIGHTING, 0);
    device->SetRenderState(RS_POINTSPRITEENABLE, 1);
    // The sprite is centred on (32, 32) and spans 24 to 40, so each texel fills 8 by 8 pixels and
    // (20, 20) keeps the clear colour.
    float size = 16;
    device->SetRenderState(RS_POINTSIZE, std::bit_cast<std::uint32_t>(size));
    ColorVertex p = {0, 0, 0.5f, 0xffffffff};
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_POINTLIST, 1, &p, sizeof p), S_OK);
    EXPECT_EQ(Pixel(28, 28), 0xffff0000u);
    EXPECT_EQ(Pixel(36, 28), 0xff00ff00u);
    EXPECT_EQ(Pixel(28, 36), 0xff0000ffu);
    EXPECT_EQ(Pixel(36, 36), 0xffffffffu);
    EXPECT_EQ(Pixel(20, 20), 0xff000000u);
    t->Release();
}

TEST_F(StageTest, CompressedTexturesAreDecoded) {
    Texture* t = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, plat::image::FMT_DXT1, POOL_MANAGED, &t), S_OK);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), S_OK);
    EXPECT_EQ(lr.pitch, 8); // one row of 4x4 blocks
    // Red and blue end points; rows use indices 0, 1, 2, 3.
    const std::uint8_t block[8] = {0x00, 0xf8, 0x1f, 0x00, 0x00, 0x55, 0xaa, 0xff};
    std::memcpy(lr.bits, block, 8);
    t->UnlockRect(0);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    DrawScreenQuad(0xffffffff);
    // Each texel row fills 16 screen rows, and these samples sit in the middle of them. The last
    // two rows mix the end points two to one: 255 * 2 / 3 = 170 = 0xaa, and 85 = 0x55.
    EXPECT_EQ(Pixel(32, 8), 0xffff0000u);
    EXPECT_EQ(Pixel(32, 24), 0xff0000ffu);
    EXPECT_TRUE(ColorNear(Pixel(32, 40), 0xffaa0055));
    EXPECT_TRUE(ColorNear(Pixel(32, 56), 0xff5500aa));
    t->Release();
}

TEST_F(StageTest, LinesFromMemoryIndicesAndScaledPoints) {
    Matrix id = MatrixIdentity(), proj = MatrixOrthoLH(8, 8, 0, 10);
    device->SetTransform(TS_WORLD, &id);
    device->SetTransform(TS_VIEW, &id);
    device->SetTransform(TS_PROJECTION, &proj);
    device->SetRenderState(RS_LIGHTING, 0);
    // A red horizontal line through the middle, as the debug axes draw (no texture, modulate).
    ColorVertex line[2] = {{-4, 0.0625f, 5, 0xffff0000}, {4, 0.0625f, 5, 0xffff0000}};
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_LINELIST, 1, line, sizeof(ColorVertex)), S_OK);
    EXPECT_EQ(Pixel(10, 31), 0xffff0000u);
    EXPECT_EQ(Pixel(10, 28), 0xff000000u);

    // Indexed triangles from memory: a green square in the top-right quarter.
    ColorVertex quad[4] = {
        {0, 4, 5, 0xff00ff00}, {4, 4, 5, 0xff00ff00}, {0, 0, 5, 0xff00ff00}, {4, 0, 5, 0xff00ff00}};
    // Both triangles wind the same way, so culling treats them alike.
    const std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, idx, plat::image::FMT_INDEX16, quad,
                                             sizeof(ColorVertex)),
              S_OK);
    EXPECT_EQ(Pixel(50, 10), 0xff00ff00u);
    EXPECT_EQ(Pixel(10, 50), 0xff000000u);

    // Scaled points: viewport height * size / eye distance = 64 * 0.5 / 4 = 8 pixels.
    device->Clear(0, nullptr, CLEAR_TARGET, 0xff000000, 1.0f, 0);
    auto bits = [](float f) {
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    device->SetRenderState(RS_POINTSCALEENABLE, 1);
    device->SetRenderState(RS_POINTSCALE_A, bits(0));
    device->SetRenderState(RS_POINTSCALE_B, bits(0));
    // With A and B at 0 and C at 1 the size is divided by sqrt(d * d), which is the plain eye
    // distance d.
    device->SetRenderState(RS_POINTSCALE_C, bits(1));
    device->SetRenderState(RS_POINTSIZE, bits(0.5f));
    device->SetRenderState(RS_POINTSIZE_MIN, bits(0));
    ColorVertex p = {0, 0, 4, 0xffffffff};
    ASSERT_EQ(device->DrawPrimitiveUP(PT_POINTLIST, 1, &p, sizeof p), S_OK);
    // Eight pixels centred on 32 run from 28 to 36, so 29 and 35 are inside while 26 and 38 are
    // outside.
    EXPECT_EQ(Pixel(29, 29), 0xffffffffu);
    EXPECT_EQ(Pixel(35, 35), 0xffffffffu);
    EXPECT_EQ(Pixel(26, 32), 0xff000000u);
    EXPECT_EQ(Pixel(38, 32), 0xff000000u);
}
