/*
 * Checks the global light list, the lighting sums done on the CPU, and what lights write to the
 * device. A light joins the list when constructed, and its place there is also its device slot, so
 * removing one shifts those behind it. The first tests need no renderer; the LightDevice ones
 * share one and read its state back after each change. The list is shared by the whole program, so
 * lights left alive elsewhere would upset the counts.
 */
#include "renderer_fixture.h"

#include "renderer/light.h"
#include "scene/gr_object_base.h"
#include "scene/groupable_object.h"

#include <cmath>
#include <memory>

namespace gfx = plat::gfx;
using graphic::CLight;
using graphic::g_lightList;
using plat::math::Vector3;

TEST(Lights, RemovalRenumbersTheLightsBehind) {
    std::vector<std::unique_ptr<CLight>> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(std::make_unique<CLight>());
    ASSERT_EQ(g_lightList.size(), 5u);
    CLight* third = lights[2].get();
    third->SetRegistered(false);
    ASSERT_EQ(g_lightList.size(), 4u);
    // The third light sat at index 2, so the fourth and fifth move down to 2 and 3.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(g_lightList[i]->GetIndex(), i);
    EXPECT_EQ(g_lightList[2], lights[3].get());
    third->SetRegistered(true);
    // Registering again appends: the light gets index 4, not its old 2.
    EXPECT_EQ(third->GetIndex(), 4u);
    // No SetDevice call was made, so Apply reports that instead of touching a device.
    EXPECT_EQ(third->Apply(), graphic::kLightNoDevice);
    lights.clear();
    EXPECT_TRUE(g_lightList.empty());
}

TEST(Lights, ColourAtPointByType) {
    CLight light;
    light.SetDirectional(0, -1, 0, 1, 0.5f, 2);
    // Starts at -1 so that an output left unwritten fails the checks.
    int r = -1, g = -1, b = -1;
    light.GetColorAtPoint({0, 0, 0}, {0, 1, 0}, r, g, b);
    EXPECT_EQ(r, 255);
    // 0.5 x 255 = 127.5 is cut to 127 here, whereas the ambient colour on the device rounds up to
    // 128.
    EXPECT_EQ(g, 127);
    EXPECT_EQ(b, 255); // limited to 1
    EXPECT_TRUE(light.IlluminatesPoint({100, 100, 100}));

    light.SetPoint(0, 2, 0, 2, 1, 0, 0, 1, 1, 1);
    light.GetColorAtPoint({0, 0, 0}, {0, 1, 0}, r, g, b); // exactly at the range
    EXPECT_EQ(r, 255);
    // The range is treated differently by the two calls: at distance 2 of 2 the colour is still
    // full, but the point doesn't count as illuminated.
    EXPECT_FALSE(light.IlluminatesPoint({0, 0, 0}));
    EXPECT_TRUE(light.IlluminatesPoint({0, 1, 0}));
    light.GetColorAtPoint({0, -1, 0}, {0, 1, 0}, r, g, b); // beyond the range
    EXPECT_EQ(r, 0);

    // A spot pointing down with a 90 degree outer cone: the edge point is black.
    light.SetSpot(0, 1, 0, 0, -1, 0, 10, 0.5f, 1.5707964f, 1, 1, 0, 0, 1, 1, 1);
    light.GetColorAtPoint({0, 0, 0}, {0, 1, 0}, r, g, b);
    EXPECT_EQ(r, 255);
    // From height 1 with a half angle of 45 degrees, the cone meets the ground at x = tan(45) = 1.
    float edge = std::tan(1.5707964f / 2);
    light.GetColorAtPoint({edge, 0, 0}, {0, 1, 0}, r, g, b);
    EXPECT_EQ(r, 0);
    // x = 2 lies about 63 degrees off the axis, outside the cone, though well within the range of
    // 10.
    EXPECT_FALSE(light.IlluminatesPoint({2, 0, 0}));
    EXPECT_TRUE(light.IlluminatesPoint({0.1f, 0, 0}));
}

namespace {
// A scene object that draws nothing.
struct Placed : graphic::CGrObjectBase {
    void ReleaseResources() override {}
    void Render(plat::gfx::Device*) override {}
};
} // namespace

// The box spans x = 10 to 11 once placed. The first light is about 0.87 from the corner (11, 0,
// 0), inside its range of 1, while the box centre is exactly 1 away and wouldn't count. The second
// light would reach the box only if its position were ignored.
TEST(Lights, ObjectIsLitWhenOneCornerIs) {
    Placed object;
    object.SetBox({0, 0, 0}, {1, 1, 1});
    object.SetPosition(10, 0, 0);
    CLight light;
    light.SetPoint(11.5f, 0.5f, 0.5f, 1.0f, 1, 0, 0, 1, 1, 1);
    EXPECT_TRUE(light.IlluminatesObject(&object));
    light.SetPoint(1.5f, 0.5f, 0.5f, 1.0f, 1, 0, 0, 1, 1, 1);
    EXPECT_FALSE(light.IlluminatesObject(&object));
}

// A class of its own gives these tests one renderer, made once for the suite.
class LightDevice : public RendererSuite {};

TEST_F(LightDevice, AppliesToItsSlotAndTheAmbientColour) {
    gfx::Device* d = graphic->GetDevice();
    CLight ambient;
    ambient.SetDevice(d);
    ambient.SetAmbient(0.5f, 0, 1);
    std::uint32_t v = 0;
    d->GetRenderState(gfx::RS_AMBIENT, &v);
    // 0.5 x 255 = 127.5 rounds to 0x80; alpha is always opaque, also in the black left by Disable.
    EXPECT_EQ(v, 0xff8000ffu);
    ambient.Disable();
    d->GetRenderState(gfx::RS_AMBIENT, &v);
    EXPECT_EQ(v, 0xff000000u);
    ambient.SetPoint(1, 2, 3, 5, 1, 0, 0, 1, 1, 1); // stays ambient-only
    EXPECT_TRUE(ambient.IsAmbientOnly());

    CLight sun;
    EXPECT_EQ(sun.SetDevice(d), 0);
    sun.SetDirectional(0, -2, 0, 1, 1, 1);
    gfx::Light onDevice;
    ASSERT_EQ(d->GetLight(sun.GetIndex(), &onDevice), 0);
    // The direction is normalised on the way, from length 2 to 1. The setter reaches the device by
    // itself, with no call to Apply.
    EXPECT_EQ(onDevice.direction, (Vector3{0, -1, 0}));
    bool enabled = false;
    d->GetLightEnable(sun.GetIndex(), &enabled);
    EXPECT_TRUE(enabled);
    sun.Disable();
    d->GetLightEnable(sun.GetIndex(), &enabled);
    EXPECT_FALSE(enabled);

    // Removing a light switches its slot off.
    auto lamp = std::make_unique<CLight>();
    lamp->SetDevice(d);
    lamp->SetPoint(0, 1, 0, 5, 1, 0, 0, 1, 1, 1);
    // Read before the light is destroyed, as the slot can't be asked for afterwards.
    unsigned slot = lamp->GetIndex();
    d->GetLightEnable(slot, &enabled);
    EXPECT_TRUE(enabled);
    lamp.reset();
    d->GetLightEnable(slot, &enabled);
    EXPECT_FALSE(enabled);
    auto glow = std::make_unique<CLight>();
    glow->SetDevice(d);
    glow->SetAmbient(1, 1, 1);
    d->GetRenderState(gfx::RS_AMBIENT, &v);
    EXPECT_EQ(v, 0xffffffffu);
    // An ambient light has no slot to switch off; leaving the list resets the ambient colour to
    // black instead.
    glow->SetRegistered(false);
    d->GetRenderState(gfx::RS_AMBIENT, &v);
    EXPECT_EQ(v, 0xff000000u);
}

TEST_F(LightDevice, DynamicLightmapIsASymmetricRamp) {
    CLight light;
    light.SetDevice(graphic->GetDevice());
    light.SetDirectional(0, -1, 0, 1, 0.5f, 0);
    light.SetDynamicLightmap(true);
    EXPECT_EQ(light.GetLightmapName(), "dynamicLightmap");
    // Samples one texel of the ramp at u = 0 and packs it as ARGB. The v values used below are
    // centres of rows in a 32-row texture, apart from 0 for the top.
    auto texel = [](float v) {
        std::uint8_t a, r, g, b;
        EXPECT_EQ(g_textureManager->GetPixelFromUV("dynamicLightmap", 0, v, a, r, g, b), 0);
        return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
    };
    std::uint32_t top = texel(0), bottom = texel(31.5f / 32), middle = texel(15.5f / 32),
                  below = texel(16.5f / 32);
    EXPECT_EQ(top, bottom);
    EXPECT_EQ(middle, below);
    EXPECT_EQ(middle >> 24, 0xffu);
    EXPECT_NEAR(double(middle >> 16 & 255), 255.0, 1.0);
    // The middle rows hold the light's own colour, here green 0.5 as 127.
    EXPECT_NEAR(double(middle >> 8 & 255), 127.0, 1.0);
    EXPECT_NEAR(double(middle & 255), 0.0, 1.0);
    // Red climbs from 37 to 255 in 16 steps, and the outermost row is already one step up: 37 +
    // 218 / 16 = 50.6.
    EXPECT_NEAR(double(top >> 16 & 255), 37 + (255 - 37) / 16.0, 1.0);
    light.SetDynamicLightmap(false);
    EXPECT_EQ(light.GetLightmapName(), "");
}
