/*
 * Takes the device through resizing, loss, off-screen targets and use from a second thread, and
 * checks that drawing is right afterwards. After a size change or a loss, the caller learns from
 * TestCooperativeLevel when to call Reset, and must then set its states again. The threaded tests
 * join the second thread before the first goes on, so they check a handover and not simultaneous
 * use. Adapter queries and the scissor rectangle are covered too.
 */
#include "platform/gfx/direct3d.h"

#include "gfx_fixture.h"

#include <thread>

using namespace gfxtest;

TEST_F(GfxTest, SizeChangeAndSimulatedLossLeadThroughReset) {
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
    // Made before both resets, so that the draw at the end can show that its contents outlived
    // them.
    Texture* kept = SolidTexture(0xff00ff00);
    device->SetRenderState(RS_LIGHTING, 0);

    m_window->SetClientSize(80, 48);
    // The first call after the resize uses up the notice. A caller that ignores this answer is
    // told S_OK the next time.
    EXPECT_EQ(device->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK); // reported once
    PresentParameters pp;
    // No size is asked for. Reset takes it from the window and writes it back, as the next two
    // checks show.
    pp.windowed = true;
    ASSERT_EQ(device->Reset(&pp), S_OK);
    EXPECT_EQ(pp.backBufferWidth, 80u);
    EXPECT_EQ(pp.backBufferHeight, 48u);
    Viewport vp;
    // Reset also stretches the viewport over the new back buffer.
    device->GetViewport(&vp);
    EXPECT_EQ(vp.width, 80u);
    EXPECT_EQ(vp.height, 48u);
    std::uint32_t lighting = 0;
    device->GetRenderState(RS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, 1u); // states are back at their defaults

    device->SimulateDeviceLoss();
    EXPECT_TRUE(device->IsLost());
    EXPECT_EQ(device->Present(), ERR_DEVICELOST);
    // A loss takes two steps: the first query still says lost, the next says that a reset may be
    // tried. A caller therefore keeps asking until it gets the second answer.
    EXPECT_EQ(device->TestCooperativeLevel(), ERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), ERR_DEVICENOTRESET);
    // Fresh parameters drop the 80 by 48 that the first Reset wrote into them.
    pp = PresentParameters{};
    ASSERT_EQ(device->Reset(&pp), S_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), S_OK);
    EXPECT_EQ(device->Present(), S_OK);

    // Managed textures survive.
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetTexture(0, kept);
    // The colour comes from the texture alone, so the white of the quad cannot hide a lost
    // texture.
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    DrawScreenQuad(0xffffffff, 0.5f, 0, 0, 80, 48);
    std::vector<std::uint32_t> px;
    unsigned w = 0, h = 0;
    device->ReadBackBuffer(px, w, h);
    EXPECT_EQ(w, 80u);
    // Row 47, column 79 is the last pixel, so the quad must cover the whole resized target.
    EXPECT_EQ(px[47 * 80 + 79], 0xff00ff00u);
    kept->Release();
}

TEST_F(GfxTest, TextureWrittenOnAnotherThreadIsUploadedBeforeItsNextUse) {
    Texture* t = SolidTexture(0xff0000ff);
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetTexture(0, t);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    // This draw puts the blue contents to use first. Without it, the test would cover only a first
    // upload and not the refresh of a texture already in use.
    DrawScreenQuad(0xffffffff);
    EXPECT_EQ(Pixel(5, 5), 0xff0000ffu);
    // The writer touches the texture but makes no call on the device, so it does not need the
    // context.
    std::thread writer([t] {
        LockedRect lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), S_OK);
        // The pitch is in bytes, so the row is found with a byte pointer before the cast to
        // pixels.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                    0xffffff00;
        t->UnlockRect(0);
    });
    writer.join();
    // The texture is not bound again; the draw itself has to notice the new contents.
    DrawScreenQuad(0xffffffff);
    EXPECT_EQ(Pixel(5, 5), 0xffffff00u);
    t->Release();
}

TEST_F(GfxTest, RenderTargetsDrawOffScreenAndCopyBack) {
    Surface *rt = nullptr, *copy = nullptr, *bb = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(16, 8, plat::image::FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, true, &rt),
              S_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 8, plat::image::FMT_A8R8G8B8, POOL_SYSTEMMEM, &copy),
              S_OK);
    // The back buffer is kept so that it can be made the target again. The reference obtained here
    // is given back at the end.
    ASSERT_EQ(device->GetRenderTarget(0, &bb), S_OK);
    device->Clear(0, nullptr, CLEAR_TARGET, 0xff000000, 1.0f, 0);
    ASSERT_EQ(device->SetRenderTarget(0, rt), S_OK);
    Viewport vp;
    // A new render target brings the viewport to its own size.
    device->GetViewport(&vp);
    EXPECT_EQ(vp.width, 16u);
    // This format stores alpha, so the half transparent clear colour can be compared in full.
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0x80102030, 1.0f, 0);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    DrawScreenQuad(0xffff0000, 0.5f, 0, 0, 8, 4); // top-left quarter
    ASSERT_EQ(device->GetRenderTargetData(rt, copy), S_OK);
    std::vector<std::uint32_t> px;
    ASSERT_TRUE(copy->ReadArgb(px));
    EXPECT_EQ(px[0], 0xffff0000u);
    // Index 127 is the last pixel. Index 56 is row 3, column 8, the first column to the right of
    // the quad.
    EXPECT_EQ(px[7 * 16 + 15], 0x80102030u);
    EXPECT_EQ(px[3 * 16 + 8], 0x80102030u);
    LockedRect lr;
    ASSERT_EQ(rt->LockRect(&lr, nullptr, LOCK_READONLY), S_OK);
    EXPECT_EQ(static_cast<std::uint32_t*>(lr.bits)[0], 0xffff0000u);
    rt->UnlockRect();
    device->SetRenderTarget(0, bb);
    // The back buffer is still black, so none of the off-screen drawing reached it.
    EXPECT_EQ(Pixel(0, 0), 0xff000000u);
    // A plain surface in system memory can receive a copy but cannot be drawn to.
    EXPECT_EQ(device->SetRenderTarget(0, copy), ERR_INVALIDCALL);
    bb->Release();
    copy->Release();
    rt->Release();
}

TEST_F(GfxTest, AdapterAnswersFormatAndCapabilityQueries) {
    Direct3D* d3d = Direct3D::Create(kSdkVersion);
    ASSERT_NE(d3d, nullptr);
    // An interface version that is not accepted gives null instead of an object.
    EXPECT_EQ(Direct3D::Create(31), nullptr);
    DisplayMode mode;
    EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &mode), S_OK);
    EXPECT_GT(mode.width, 0u);
    EXPECT_GE(d3d->GetAdapterModeCount(0, plat::image::FMT_X8R8G8B8), 1u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, plat::image::FMT_R5G6B5, 0, RTYPE_TEXTURE,
                                     plat::image::FMT_DXT1),
              S_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, DEVTYPE_HAL, plat::image::FMT_X8R8G8B8, 0, RTYPE_TEXTURE,
                                     plat::image::FMT_DXT5),
              S_OK);
    std::uint32_t quality = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, plat::image::FMT_X8R8G8B8, true,
                                              MULTISAMPLE_NONE, &quality),
              S_OK);
    // Without multisampling there is exactly one quality level.
    EXPECT_EQ(quality, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, plat::image::FMT_X8R8G8B8, true,
                                              MultiSampleType(4), &quality),
              ERR_NOTAVAILABLE);
    Caps caps;
    ASSERT_EQ(device->GetDeviceCaps(&caps), S_OK);
    // The low 16 bits hold major and minor version, 3 and 0; the mask removes the tag above them.
    EXPECT_EQ(caps.pixelShaderVersion & 0xffff, 0x300u);
    EXPECT_TRUE(caps.rasterCaps & PRASTERCAPS_SCISSORTEST);
    EXPECT_TRUE(caps.textureAddressCaps & PTADDRESSCAPS_BORDER);
    EXPECT_TRUE(caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.stencilCaps & STENCILCAPS_TWOSIDED);
    d3d->Release();
}

TEST_F(GfxTest, ScissorLimitsDrawing) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // The right and bottom edges are exclusive: 15 is inside, 16 is outside.
    Rect r{8, 8, 16, 16};
    device->SetScissorRect(&r);
    device->SetRenderState(RS_SCISSORTESTENABLE, 1);
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG2);
    DrawScreenQuad(0xffffffff);
    EXPECT_EQ(Pixel(8, 8), 0xffffffffu);
    EXPECT_EQ(Pixel(15, 15), 0xffffffffu);
    EXPECT_EQ(Pixel(16, 8), 0xff000000u);
    EXPECT_EQ(Pixel(8, 7), 0xff000000u);
}

TEST_F(GfxTest, AnotherThreadCanDrawAfterTakingTheContext) {
    // The context belongs to one thread at a time. This thread has to let go before the renderer
    // can take it, and the renderer does the same before it ends, or the second acquire here would
    // fail.
    device->ReleaseContext();
    std::thread renderer([this] {
        ASSERT_TRUE(device->AcquireContext());
        device->Clear(0, nullptr, CLEAR_TARGET, 0xff00ff00, 1.0f, 0);
        EXPECT_EQ(device->Present(), S_OK);
        device->ReleaseContext();
    });
    renderer.join();
    ASSERT_TRUE(device->AcquireContext());
    EXPECT_EQ(Pixel(1, 1), 0xff00ff00u);
}
