#include "platform/gfx/sprite.h"

#include "gfx_fixture.h"

#include <numbers>

using namespace gfxtest;
using namespace plat::math;

namespace {

// A 4x4 texture with four 2x2 quadrants: red, green / blue, half-transparent white.
Texture* Quadrants(Device* device) {
    Texture* t = nullptr;
    device->CreateTexture(4, 4, 1, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &t);
    LockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 4; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch);
        for (int x = 0; x < 4; ++x)
            row[x] = y < 2 ? (x < 2 ? 0xffff0000 : 0xff00ff00) : (x < 2 ? 0xff0000ff : 0x80ffffff);
    }
    t->UnlockRect(0);
    return t;
}

} // namespace

TEST_F(GfxTest, SpritePlacesTexelsOnPixelsModulatesAndRestoresState) {
    device->Clear(0, nullptr, CLEAR_TARGET, 0xff000000, 1.0f, 0);
    Texture* t = Quadrants(device);
    Sprite* sprite = nullptr;
    ASSERT_EQ(Sprite::Create(device, &sprite), S_OK);
    device->SetRenderState(RS_CULLMODE, CULL_CW);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_ADD);

    ASSERT_EQ(sprite->Begin(SPRITE_ALPHABLEND), S_OK);
    Vector3 at(10, 20, 0);
    ASSERT_EQ(sprite->Draw(t, nullptr, nullptr, &at, 0xffffffff), S_OK);
    Rect green{2, 0, 4, 2};
    Vector3 at2(40, 40, 0);
    sprite->Draw(t, &green, nullptr, &at2, 0xff808080); // modulated to half green
    // Scaled by 4 with a quarter turn about the sprite's top-left corner, then moved.
    Vector2 scale(4, 4), move(40, 4);
    Matrix m = MatrixTransformation2D(&scale, std::numbers::pi_v<float> / 2, &move);
    sprite->SetTransform(&m);
    sprite->Draw(t, nullptr, nullptr, nullptr, 0xffffffff);
    // A stage the sprite does not use keeps what is set during the pass.
    device->SetTextureStageState(2, TSS_COLORARG1, TA_DIFFUSE);
    ASSERT_EQ(sprite->End(), S_OK);

    EXPECT_EQ(Pixel(10, 20), 0xffff0000u);
    EXPECT_EQ(Pixel(11, 21), 0xffff0000u);
    EXPECT_EQ(Pixel(12, 20), 0xff00ff00u);
    EXPECT_EQ(Pixel(10, 22), 0xff0000ffu);
    EXPECT_EQ(Pixel(9, 20), 0xff000000u);
    EXPECT_EQ(Pixel(14, 20), 0xff000000u);
    EXPECT_TRUE(ColorNear(Pixel(13, 23), 0xff808080)); // half-transparent white over black
    EXPECT_TRUE(ColorNear(Pixel(40, 40), 0xff008000));
    EXPECT_EQ(Pixel(42, 40), 0xff000000u);
    // Rotated: x runs down, y runs left; the red quadrant ends left of x = 40.
    EXPECT_EQ(Pixel(36, 6), 0xffff0000u);
    EXPECT_EQ(Pixel(36, 14), 0xff00ff00u);
    EXPECT_EQ(Pixel(28, 6), 0xff0000ffu);

    std::uint32_t v = 0;
    device->GetRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(v, CULL_CW);
    device->GetTextureStageState(0, TSS_COLOROP, &v);
    EXPECT_EQ(v, TOP_ADD);
    device->GetRenderState(RS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, 0u);
    device->GetTextureStageState(2, TSS_COLORARG1, &v);
    EXPECT_EQ(v, TA_DIFFUSE);
    Texture* bound = nullptr;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(sprite->End(), ERR_INVALIDCALL);
    sprite->Release();
    t->Release();
}
