/*
 * Draws flat shapes through the device that the fixture supplies and reads single pixels back, so
 * clears, culling, depth, alpha, stencil and buffers are judged by what lands on the 64 by 64
 * target. State defaults and vertex layouts are checked by plain queries instead. The drawing
 * tests clear the target first, so a pixel that still holds the clear colour shows that nothing
 * was drawn there. They change only the states they need and otherwise lean on the defaults that
 * one of the tests pins down, so a changed default can make several of them fail at once.
 */
#include "gfx_fixture.h"

#include <cmath>
#include <numbers>

using namespace gfxtest;
using namespace plat::math;

TEST_F(GfxTest, ClearFillsTheViewportWithTheColour) {
    ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xff336699, 1.0f, 0),
              S_OK);
    // The mask drops the alpha byte, so only red, green and blue are compared. The two opposite
    // corners stand for the whole target.
    EXPECT_EQ(Pixel(0, 0) & 0xffffff, 0x336699u);
    EXPECT_EQ(Pixel(63, 63) & 0xffffff, 0x336699u);

    // The viewport starts at column 8, row 16 and is 8 by 8, so it covers columns 8 to 15 and rows
    // 16 to 23. A clear without rectangles stops at these edges: (15, 23) turns red, while (16,
    // 16) and (8, 15), one pixel outside, keep the first colour.
    Viewport vp{8, 16, 8, 8, 0, 1};
    ASSERT_EQ(device->SetViewport(&vp), S_OK);
    device->Clear(0, nullptr, CLEAR_TARGET, 0xffff0000, 1.0f, 0);
    EXPECT_EQ(Pixel(8, 16) & 0xffffff, 0xff0000u);
    EXPECT_EQ(Pixel(15, 23) & 0xffffff, 0xff0000u);
    EXPECT_EQ(Pixel(16, 16) & 0xffffff, 0x336699u);
    EXPECT_EQ(Pixel(8, 15) & 0xffffff, 0x336699u);
    // 60 + 8 = 68 reaches past the 64 pixel edge, so the viewport is refused rather than clipped.
    Viewport bad{60, 60, 8, 8, 0, 1};
    EXPECT_EQ(device->SetViewport(&bad), ERR_INVALIDCALL);
}

TEST_F(GfxTest, DefaultStatesFollowThePlatform) {
    struct {
        RenderState state;
        std::uint32_t value;
    } cases[] = {{RS_ZENABLE, 1},          {RS_ZWRITEENABLE, 1},         {RS_ZFUNC, CMP_LESSEQUAL},
                 {RS_LIGHTING, 1},         {RS_CULLMODE, CULL_CCW},      {RS_ALPHABLENDENABLE, 0},
                 {RS_SRCBLEND, BLEND_ONE}, {RS_DESTBLEND, BLEND_ZERO},   {RS_ALPHAFUNC, CMP_ALWAYS},
                 {RS_COLORVERTEX, 1},      {RS_STENCILMASK, 0xffffffff}, {RS_COLORWRITEENABLE, 0xf}};
    // The state number goes into the failure text because all rows share this one check.
    for (auto& c : cases) {
        std::uint32_t v = 0;
        device->GetRenderState(c.state, &v);
        EXPECT_EQ(v, c.value) << "state " << c.state;
    }
    // Stage 0 modulates its colour and takes its alpha from the first argument, while stage 1 is
    // disabled. A disabled stage ends the chain, so by default a draw goes through a single
    // texture stage.
    std::uint32_t v = 0;
    device->GetTextureStageState(0, TSS_COLOROP, &v);
    EXPECT_EQ(v, TOP_MODULATE);
    device->GetTextureStageState(0, TSS_ALPHAOP, &v);
    EXPECT_EQ(v, TOP_SELECTARG1);
    device->GetTextureStageState(1, TSS_COLOROP, &v);
    EXPECT_EQ(v, TOP_DISABLE);
    // A stage reads the texture coordinate set with its own number until told otherwise, hence 3
    // for stage 3.
    device->GetTextureStageState(3, TSS_TEXCOORDINDEX, &v);
    EXPECT_EQ(v, 3u);
    device->GetSamplerState(2, SAMP_ADDRESSU, &v);
    EXPECT_EQ(v, TADDRESS_WRAP);
    device->GetSamplerState(2, SAMP_MIPFILTER, &v);
    EXPECT_EQ(v, TEXF_NONE);
}

TEST_F(GfxTest, ClockwiseTrianglesAreDrawnAndCounterClockwiseCulled) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // Lighting is on by default. With it off, the vertex colour reaches the pixel as given, which
    // the exact comparisons below depend on.
    device->SetRenderState(RS_LIGHTING, 0);
    Matrix id = MatrixIdentity();
    device->SetTransform(TS_WORLD, &id);
    // Clockwise on screen (y up in clip space): top-left, top-right, bottom-left.
    ColorVertex cw[3] = {{-1, 1, 0.5f, 0xffff0000}, {1, 1, 0.5f, 0xffff0000}, {-1, -1, 0.5f, 0xffff0000}};
    // These three corners are listed clockwise at first; the swap gives top right, bottom left,
    // bottom right. The triangle fills the half that the red one leaves free, so each of the two
    // sampled pixels belongs to one triangle only.
    ColorVertex ccw[3] = {{1, 1, 0.5f, 0xff00ff00}, {1, -1, 0.5f, 0xff00ff00}, {-1, -1, 0.5f, 0xff00ff00}};
    std::swap(ccw[1], ccw[2]); // now counter-clockwise
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, cw, sizeof(ColorVertex)), S_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)), S_OK);
    EXPECT_EQ(Pixel(4, 4), 0xffff0000u);   // top left: the clockwise triangle
    EXPECT_EQ(Pixel(60, 60), 0xff000000u); // bottom right: culled
    // The same vertices now appear, which shows that the black pixel above came from the winding
    // and not from a misplaced triangle.
    device->SetRenderState(RS_CULLMODE, CULL_CW);
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex));
    EXPECT_EQ(Pixel(60, 60), 0xff00ff00u);
}

TEST_F(GfxTest, TheStateAsOneValueSavesAndRestoresWhatIsDrawn) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetRenderState(RS_LIGHTING, 0);
    Matrix id = MatrixIdentity();
    device->SetTransform(TS_WORLD, &id);
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    // The copy is taken after lighting, transform and vertex format are set. Restoring it brings
    // these back too, so the second draw needs no setup of its own.
    const DeviceState saved = device->GetState();
    // Counter-clockwise: drawn only while culling is off.
    ColorVertex ccw[3] = {{1, 1, 0.5f, 0xff00ff00}, {-1, -1, 0.5f, 0xff00ff00}, {1, -1, 0.5f, 0xff00ff00}};
    // One render state, one sampler state and one texture stage state are changed, so a saved
    // value that left out one of these groups would not compare equal after the restore.
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetSamplerState(3, SAMP_ADDRESSU, TADDRESS_CLAMP);
    device->SetTextureStageState(2, TSS_COLOROP, TOP_ADD);
    EXPECT_NE(device->GetState(), saved);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)), S_OK);
    EXPECT_EQ(Pixel(60, 60), 0xff00ff00u);

    device->SetState(saved);
    EXPECT_EQ(device->GetState(), saved);
    std::uint32_t v = 0;
    // The getters are asked as well, to show that the restored value is also what single queries
    // see.
    device->GetRenderState(RS_CULLMODE, &v);
    EXPECT_EQ(v, CULL_CCW);
    device->GetSamplerState(3, SAMP_ADDRESSU, &v);
    EXPECT_EQ(v, TADDRESS_WRAP);
    // The green triangle from the first draw is still on the target. Without this clear the last
    // check could not tell a culled triangle from a drawn one.
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)), S_OK);
    EXPECT_EQ(Pixel(60, 60), 0xff000000u); // culled again
}

TEST_F(GfxTest, DepthTestKeepsTheNearerSurfaceAndWritesCanBeOff) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // The default test is less-or-equal. This quad stores 0.3, and the next one fails because 0.6
    // is greater.
    DrawScreenQuad(0xff0000ff, 0.3f);
    DrawScreenQuad(0xffff0000, 0.6f); // behind: rejected
    EXPECT_EQ(Pixel(32, 32), 0xff0000ffu);
    // The test now passes whatever the depth, but nothing is stored: the left half turns green
    // while its depth stays at 0.3.
    device->SetRenderState(RS_ZFUNC, CMP_ALWAYS);
    device->SetRenderState(RS_ZWRITEENABLE, 0);
    DrawScreenQuad(0xff00ff00, 0.9f, 0, 0, 32, 64);
    EXPECT_EQ(Pixel(10, 32), 0xff00ff00u);
    device->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    // 0.4 is greater than the stored 0.3, so both halves reject this quad. Had the green quad
    // stored its 0.9, the left half would now be white.
    DrawScreenQuad(0xffffffff, 0.4f); // still behind the first quad: depth was not written by the second
    EXPECT_EQ(Pixel(10, 32), 0xff00ff00u);
    EXPECT_EQ(Pixel(50, 32), 0xff0000ffu);
}

TEST_F(GfxTest, AlphaTestAndBlending) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // With depth out of the way, alpha alone decides whether a quad reaches the target.
    device->SetRenderState(RS_ZENABLE, 0);
    // Alpha is taken straight from the quad's own colour, so the top byte of each colour below is
    // the value that is tested and blended.
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    device->SetRenderState(RS_ALPHATESTENABLE, 1);
    device->SetRenderState(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    // The two quads sit on either side of the limit: 0 >= 1 fails and 1 >= 1 passes.
    device->SetRenderState(RS_ALPHAREF, 1);
    DrawScreenQuad(0x00ff0000, 0.5f, 0, 0, 32, 64);  // alpha 0: rejected
    DrawScreenQuad(0x01ff0000, 0.5f, 32, 0, 64, 64); // alpha 1: kept
    EXPECT_EQ(Pixel(10, 10) & 0xffffff, 0u);
    EXPECT_EQ(Pixel(40, 10) & 0xffffff, 0xff0000u);

    device->SetRenderState(RS_ALPHATESTENABLE, 0);
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // Alpha 0x80 is 128 / 255, about half. Over black the blue becomes 0x80. Over red, 127 / 255
    // of the old colour stays, so red falls to 0x7f. The near comparison allows for rounding.
    DrawScreenQuad(0x800000ff, 0.5f);
    EXPECT_TRUE(ColorNear(Pixel(10, 10) & 0xffffff, 0x000080));
    EXPECT_TRUE(ColorNear(Pixel(40, 10) & 0xffffff, 0x7f0080));
    // Both factors are one, so the colours add up: blue 0x80 + 0x40 = 0xc0.
    device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    DrawScreenQuad(0xff000040, 0.5f);
    EXPECT_TRUE(ColorNear(Pixel(10, 10) & 0xffffff, 0x0000c0));
}

TEST_F(GfxTest, StencilMarksAreaThatIsThenDarkened) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xffc0c0c0, 1.0f, 0);
    // The marking quad must leave no depth behind, just as it leaves no colour.
    device->SetRenderState(RS_ZWRITEENABLE, 0);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    device->SetRenderState(RS_STENCILENABLE, 1);
    // The stencil starts at 0 from the clear and the test passes everywhere, so the quad below
    // raises the top left 32 by 32 pixels to 1.
    device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device->SetRenderState(RS_STENCILREF, 1);
    device->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_ZERO); // no colour written while marking
    device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    DrawScreenQuad(0xffffffff, 0.5f, 0, 0, 32, 32);
    EXPECT_EQ(Pixel(10, 10) & 0xffffff, 0xc0c0c0u);
    // Darken where 1 <= stencil.
    device->SetRenderState(RS_STENCILFUNC, CMP_LESSEQUAL);
    // The marks are kept while they are read. The reference stays 1 and is the left side of the
    // comparison: 1 <= 1 holds inside the marked square, 1 <= 0 fails outside it.
    device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // The stencil test has to keep working with the depth test off; otherwise (40, 40) would be
    // darkened too.
    device->SetRenderState(RS_ZENABLE, 0);
    // Half transparent black leaves 127 / 255 of the grey: 0xc0 is 192, which becomes about 96, or
    // 0x60.
    DrawScreenQuad(0x80000000, 0.5f);
    EXPECT_TRUE(ColorNear(Pixel(10, 10) & 0xffffff, 0x606060));
    EXPECT_EQ(Pixel(40, 40) & 0xffffff, 0xc0c0c0u);
}

TEST_F(GfxTest, TwoSidedStencilCountsFrontAndBackFacesWithWrappingOps) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0xff000000, 1.0f, 0);
    device->SetRenderState(RS_LIGHTING, 0);
    // Both windings must reach the stencil, so neither may be culled.
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetRenderState(RS_STENCILENABLE, 1);
    device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
    // In two-sided mode clockwise triangles use the first operation and counter-clockwise ones the
    // second.
    device->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    device->SetRenderState(RS_CCW_STENCILPASS, STENCILOP_DECR);
    // Counting touches the stencil alone. The target stays black until the final quad.
    device->SetRenderState(RS_COLORWRITEENABLE, 0);
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    ColorVertex cw[3] = {{-1, 1, 0.5f, 0}, {1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}};
    ColorVertex ccw[3] = {{-1, 1, 0.5f, 0}, {-1, -1, 0.5f, 0}, {1, 1, 0.5f, 0}};
    // The decrements come first on purpose. Operations that stop at zero would give 0, 0, 1;
    // wrapping ones give 255, 254, 255, so the end value tells the two apart. All three triangles
    // share depth 0.5, which passes less-or-equal, so the pass operation runs each time.
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)); // 0 -> 255 (wraps)
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, ccw, sizeof(ColorVertex)); // -> 254
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, cw, sizeof(ColorVertex));  // -> 255
    // One-sided mode and the colour mask must be back before the quad, or it could not show the
    // result. It then appears only where the count is exactly 255; outside the triangles the
    // stencil is still 0.
    device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
    device->SetRenderState(RS_COLORWRITEENABLE, 0xf);
    device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    device->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->SetRenderState(RS_STENCILREF, 255);
    DrawScreenQuad(0xffffffff, 0.5f);
    EXPECT_EQ(Pixel(4, 4), 0xffffffffu);
    EXPECT_EQ(Pixel(60, 60), 0xff000000u);
}

TEST_F(GfxTest, BuffersDeclarationsAndIndexedDraws) {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetRenderState(RS_LIGHTING, 0);
    // Positions on stream 0, colours on stream 1.
    VertexElement decl[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},
                            {1, 0, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0},
                            kDeclEnd};
    VertexDeclaration* d = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(decl, &d), S_OK);
    unsigned count = 0;
    // A null array asks for the count alone. The end marker is included: two elements and the
    // marker make 3.
    d->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    VertexBuffer *pos = nullptr, *col = nullptr;
    IndexBuffer* ib = nullptr;
    // The sizes are in bytes: four positions of three floats, four packed colours, and six 16-bit
    // indices.
    ASSERT_EQ(device->CreateVertexBuffer(4 * 12, USAGE_WRITEONLY, 0, POOL_MANAGED, &pos), S_OK);
    ASSERT_EQ(device->CreateVertexBuffer(4 * 4, USAGE_WRITEONLY, 0, POOL_MANAGED, &col), S_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, USAGE_WRITEONLY, plat::image::FMT_INDEX16, POOL_MANAGED, &ib),
              S_OK);
    float* p = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    ASSERT_EQ(pos->Lock(0, 0, reinterpret_cast<void**>(&p), 0), S_OK);
    const float quad[12] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    std::copy(quad, quad + 12, p);
    pos->Unlock();
    std::uint32_t* c = nullptr;
    col->Lock(0, 0, reinterpret_cast<void**>(&c), 0);
    c[0] = c[1] = c[2] = c[3] = 0xff00ff00;
    col->Unlock();
    std::uint16_t* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    // The corners are 0 top left, 1 top right, 2 bottom left and 3 bottom right. Both triangles
    // run clockwise, so the default culling keeps them.
    const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::copy(indices, indices + 6, idx);
    ib->Unlock();
    void* tooFar = nullptr;
    // Bytes 8 to 15 would run past the 12 byte buffer.
    EXPECT_EQ(ib->Lock(8, 8, &tooFar, 0), ERR_INVALIDCALL);

    device->SetVertexDeclaration(d);
    device->SetStreamSource(0, pos, 0, 12);
    device->SetStreamSource(1, col, 0, 4);
    device->SetIndices(ib);
    ASSERT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2), S_OK);
    EXPECT_EQ(Pixel(5, 5), 0xff00ff00u);
    EXPECT_EQ(Pixel(60, 60), 0xff00ff00u);
    // Changing the buffer after a draw affects only the next draw.
    col->Lock(0, 0, reinterpret_cast<void**>(&c), 0);
    c[0] = c[1] = c[2] = c[3] = 0xffff00ff;
    col->Unlock();
    // Starting at index 3 draws just the second triangle, 2, 1, 3. The bottom right takes the new
    // colour, while the top left still shows the colour that the first draw used.
    ASSERT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 3, 1), S_OK);
    EXPECT_EQ(Pixel(60, 60), 0xffff00ffu);
    EXPECT_EQ(Pixel(2, 2), 0xff00ff00u);
    // Two triangles from index 3 need 3 + 6 = 9 indices, and there are 6.
    EXPECT_EQ(device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 3, 2), ERR_INVALIDCALL);

    // The bindings are removed before the objects are released, so later use of the device cannot
    // reach them.
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexDeclaration(nullptr);
    d->Release();
    pos->Release();
    col->Release();
    ib->Release();
}

TEST_F(GfxTest, FvfCodesGiveTheirElementLayout) {
    EXPECT_EQ(FvfVertexSize(0x112), 32u);
    EXPECT_EQ(FvfVertexSize(0x152), 36u);
    EXPECT_EQ(FvfVertexSize(0x212), 40u);
    // The codes 0x042 and 0x062 differ in one bit and four bytes. The layout below shows these to
    // be the point size, which sits between position and colour and moves the colour from 12 to
    // 16.
    EXPECT_EQ(FvfVertexSize(0x042), 16u);
    EXPECT_EQ(FvfVertexSize(0x062), 20u);
    EXPECT_EQ(FvfVertexSize(0x100), 8u);
    auto e = DeclarationFromFvf(0x062);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].usage, DECLUSAGE_PSIZE);
    EXPECT_EQ(e[1].offset, 12);
    EXPECT_EQ(e[2].usage, DECLUSAGE_COLOR);
    EXPECT_EQ(e[2].offset, 16);
    // Set 1 is narrowed to one float while set 0 keeps its usual two. Its offset is 12 bytes of
    // position plus 8 bytes of set 0, which gives 20.
    auto t = DeclarationFromFvf(FVF_XYZ | FVF_TEX2 | FvfTexCoordSize1(1));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].type, DECLTYPE_FLOAT1);
    EXPECT_EQ(t[2].offset, 20);
}
