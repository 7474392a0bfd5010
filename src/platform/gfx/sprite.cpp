/*
 * Turns each sprite into two triangles on the CPU, collects them per texture, and draws them with
 * the fixed-function pipeline. Begin records the flags and, unless told not to, the device state;
 * Draw then only appends vertices, and the device is not touched again until Flush or End. Flush
 * sets the sprite state once and submits the batches in call order. End flushes what is left and
 * puts the saved state back, so Draw and Flush are refused outside a Begin/End pair. Each batch
 * holds a reference on its texture until it has been drawn.
 */
#include "platform/gfx/sprite.h"

#include "platform/gfx/shader.h"

#include <algorithm>

namespace plat::gfx {

HRESULT Sprite::Create(Device* device, Sprite** sprite) {
    if (!device || !sprite)
        return ERR_INVALIDCALL;
    *sprite = new Sprite(device);
    return S_OK;
}

// The reference taken here keeps the device alive for as long as the sprite, since Flush, End and
// the destructor all call it.
Sprite::Sprite(Device* device) : m_device(device) {
    m_device->AddRef();
}

// An open pass is ended first, because flushing and restoring still need the device that is
// released last.
Sprite::~Sprite() {
    if (m_begun)
        End();
    for (Batch& b : m_batches)
        SafeRelease(b.texture);
    m_device->Release();
}

HRESULT Sprite::GetDevice(Device** device) {
    if (!device)
        return ERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return S_OK;
}

HRESULT Sprite::SetTransform(const math::Matrix* transform) {
    if (!transform)
        return ERR_INVALIDCALL;
    m_transform = *transform;
    return S_OK;
}

HRESULT Sprite::GetTransform(math::Matrix* transform) const {
    if (!transform)
        return ERR_INVALIDCALL;
    *transform = m_transform;
    return S_OK;
}

// The objects fetched here come with a reference each, held until RestoreState has bound them
// again and released them.
void Sprite::SaveState() {
    Saved& s = m_saved;
    s.state = m_device->GetState();
    m_device->GetTexture(0, &s.texture);
    m_device->GetFVF(&s.fvf);
    m_device->GetVertexDeclaration(&s.decl);
    m_device->GetVertexShader(&s.vs);
    m_device->GetPixelShader(&s.ps);
    m_device->GetStreamSource(0, &s.stream, &s.streamOffset, &s.streamStride);
    m_hasSaved = true;
}

void Sprite::RestoreState() {
    if (!m_hasSaved)
        return;
    Saved& s = m_saved;
    // Only what the sprite changes goes back; stages and samplers it leaves alone keep what was set
    // meanwhile.
    DeviceState state = m_device->GetState();
    // The current state is the base and the saved parts are laid over it. Writing back the whole
    // saved state would undo changes made to other stages and samplers during the pass.
    state.render = s.state.render;
    state.stages[0] = s.state.stages[0];
    state.stages[1] = s.state.stages[1];
    state.samplers[0] = s.state.samplers[0];
    m_device->SetState(state);
    m_device->SetTexture(0, s.texture);
    // A saved declaration takes precedence; the vertex format code is set only when no declaration
    // was saved.
    if (s.decl)
        m_device->SetVertexDeclaration(s.decl);
    else
        m_device->SetFVF(s.fvf);
    m_device->SetVertexShader(s.vs);
    m_device->SetPixelShader(s.ps);
    m_device->SetStreamSource(0, s.stream, s.streamOffset, s.streamStride);
    // The references go only after every object has been bound again, so none can be freed while
    // it is still needed here.
    SafeRelease(s.texture);
    SafeRelease(s.decl);
    SafeRelease(s.vs);
    SafeRelease(s.ps);
    SafeRelease(s.stream);
    m_hasSaved = false;
}

// Works from the flags stored by Begin and runs at each Flush that has something to draw, so state
// changed by the caller between two flushes is set again.
void Sprite::SetSpriteState() {
    Device* d = m_device;
    if (!(m_flags & SPRITE_DONOTMODIFY_RENDERSTATE)) {
        if (m_flags & SPRITE_ALPHABLEND) {
            d->SetRenderState(RS_ALPHABLENDENABLE, 1);
            d->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            d->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            d->SetRenderState(RS_BLENDOP, BLENDOP_ADD);
            d->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
            // With the reference at 0 and the test set to greater, pixels whose alpha is exactly 0
            // are dropped and all others are blended.
            d->SetRenderState(RS_ALPHATESTENABLE, 1);
            d->SetRenderState(RS_ALPHAFUNC, CMP_GREATER);
            d->SetRenderState(RS_ALPHAREF, 0);
        } else {
            d->SetRenderState(RS_ALPHABLENDENABLE, 0);
            d->SetRenderState(RS_ALPHATESTENABLE, 0);
        }
        d->SetRenderState(RS_CULLMODE, CULL_NONE);
        d->SetRenderState(RS_ZENABLE, 0);
        d->SetRenderState(RS_LIGHTING, 0);
        d->SetRenderState(RS_FOGENABLE, 0);
        d->SetRenderState(RS_STENCILENABLE, 0);
        d->SetRenderState(RS_FILLMODE, FILL_SOLID);
        d->SetRenderState(RS_COLORWRITEENABLE, 0xf);
        d->SetRenderState(RS_SPECULARENABLE, 0);
        // Colour and alpha are both texture times vertex colour, so a white, opaque sprite colour
        // leaves the texture unchanged.
        d->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        d->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        d->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
        d->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
        d->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        d->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        d->SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        d->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        d->SetTextureStageState(0, TSS_RESULTARG, TA_CURRENT);
        // Disabling stage 1 ends the stage chain, so whatever the caller left in later stages has
        // no effect.
        d->SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
        d->SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
        d->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_CLAMP);
        d->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_CLAMP);
        d->SetSamplerState(0, SAMP_MAGFILTER, TEXF_LINEAR);
        d->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR);
        d->SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
    }
    // These are set even with SPRITE_DONOTMODIFY_RENDERSTATE, because the vertices can only be
    // read with this layout and without shaders. The format's field order must match Vertex: four
    // position floats, the colour, then one pair of texture coordinates.
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
}

HRESULT Sprite::Begin(std::uint32_t flags) {
    if (m_begun)
        return ERR_INVALIDCALL;
    m_flags = flags;
    if (!(flags & SPRITE_DONOTSAVESTATE))
        SaveState();
    m_begun = true;
    return S_OK;
}

// Source rectangle (16,0)-(48,32) of a 64x64 texture, centre (16,16), position (100,50): the quad
// runs from (84,34) to (116,66), with u from 0.25 to 0.75 and v from 0 to 0.5. With an identity
// transform the half-pixel shift then puts its left edge at 83.5.
HRESULT Sprite::Draw(Texture* texture, const Rect* src, const math::Vector3* center,
                     const math::Vector3* position, Color color) {
    if (!m_begun || !texture)
        return ERR_INVALIDCALL;
    float tw = float(texture->Width()), th = float(texture->Height());
    Rect r = src ? *src : Rect{0, 0, long(texture->Width()), long(texture->Height())};
    math::Vector3 c = center ? *center : math::Vector3{};
    math::Vector3 p = position ? *position : math::Vector3{};
    float x0 = p.x - c.x, y0 = p.y - c.y;
    float x1 = x0 + float(r.right - r.left), y1 = y0 + float(r.bottom - r.top);
    float u0 = float(r.left) / tw, v0 = float(r.top) / th, u1 = float(r.right) / tw,
          v1 = float(r.bottom) / th;
    const float corners[4][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1}, {x1, y1, u1, v1}};
    Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        // The centre is subtracted before the transform, so scaling or rotation in the matrix acts
        // on the position as well as on the quad.
        math::Vector3 q = math::Vec3TransformCoord({corners[i][0], corners[i][1], p.z - c.z}, m_transform);
        // Texel centres land on pixel centres.
        v[i] = {q.x - 0.5f,    q.y - 0.5f,   std::clamp(q.z, 0.0f, 1.0f), 1.0f, color,
                corners[i][2], corners[i][3]};
    }
    // Only neighbouring draws share a batch: textures A, A, B, A give three batches. Merging the
    // last A into the first would change which sprite lies on top.
    if (m_batches.empty() || m_batches.back().texture != texture) {
        texture->AddRef();
        m_batches.push_back({texture, {}});
    }
    auto& out = m_batches.back().vertices;
    // Corners run top left, top right, bottom left, bottom right. Both triangles share the
    // diagonal 1-2 and wind the same way.
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (int i : order)
        out.push_back(v[i]);
    return S_OK;
}

// With nothing queued it returns before SetSpriteState, leaving the device as it is.
HRESULT Sprite::Flush() {
    if (!m_begun)
        return ERR_INVALIDCALL;
    if (m_batches.empty())
        return S_OK;
    SetSpriteState();
    for (Batch& b : m_batches) {
        m_device->SetTexture(0, b.texture);
        m_device->DrawPrimitiveUP(PT_TRIANGLELIST, unsigned(b.vertices.size() / 3), b.vertices.data(),
                                  sizeof(Vertex));
        SafeRelease(b.texture);
    }
    m_batches.clear();
    return S_OK;
}

HRESULT Sprite::End() {
    if (!m_begun)
        return ERR_INVALIDCALL;
    // This must come before m_begun is cleared, since Flush refuses to run outside a pass, and
    // before RestoreState, so the queued sprites are drawn with the sprite state.
    Flush();
    m_begun = false;
    if (!(m_flags & SPRITE_DONOTSAVESTATE))
        RestoreState();
    return S_OK;
}

// Ending the pass releases the textures and saved objects that the sprite still refers to.
HRESULT Sprite::OnLostDevice() {
    if (m_begun)
        End();
    return S_OK;
}

HRESULT Sprite::OnResetDevice() {
    return S_OK;
}

} // namespace plat::gfx
