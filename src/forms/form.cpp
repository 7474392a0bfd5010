/*
 * Decides which input a form keeps and draws it to the screen or into a texture. The key press,
 * key release, button and move handlers run the inherited code and then settle the answer: true
 * lets the event go on, false keeps it, and a modal form keeps clicks and moves. With drag and
 * drop on, moves and releases reach the CDragManager before the form's widgets. RenderToTexture
 * borrows the device, the layout scale and the fonts, draws through Render and puts them back.
 */
#include "forms/form.h"

#include "core/console.h"
#include "core/mouse.h"
#include "forms/drag_manager.h"
#include "platform/gfx/sprite.h"
#include "platform/gfx/texture_io.h"
#include "renderer/graphic.h"

#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;

CForm::CForm(const std::string& name, CFormObjectBase* parent, bool modal)
    : CFormObjectFrameable(name, parent), m_modal(modal) {
    RegisterMouseHandlers();
    RegisterKeyHandlers();
    m_letMouseGo = false;
}

bool CForm::OnKeyDown(event::CEvent* event) {
    const bool r = CFormObjectControlable::OnKeyDown(event);
    // A modal form ignores the inherited answer and leaves the decision to PassesKey; an ordinary
    // one asks it just for keys the inherited handler kept.
    return (!m_modal && r) ? true : PassesKey(ScanCodeOf(event));
}

bool CForm::OnKeyUp(event::CEvent* event) {
    const bool r = CFormObjectControlable::OnKeyUp(event);
    return (!m_modal && r) ? true : PassesKey(ScanCodeOf(event));
}

bool CForm::OnKeyRepeat(event::CEvent* event) {
    // Repeats do not go through the inherited handler, so an ordinary form lets them all pass.
    return !m_modal ? true : PassesKey(ScanCodeOf(event));
}

// The manager's answer is dropped; what the form returns rests on its own handling and on m_modal.
bool CForm::OnMouseUp(event::CEvent* event) {
    if (m_useDragAndDrop)
        if (CDragManager* drag = CDragManager::Get())
            drag->OnMouseUp(event);
    const bool r = CFormObjectControlable::OnMouseUp(event);
    return m_modal ? false : r;
}

bool CForm::OnMouseDown(event::CEvent* event) {
    const bool r = CFormObjectControlable::OnMouseDown(event);
    return m_modal ? false : r;
}

bool CForm::OnCursorMove(event::CEvent* event) {
    if (m_useDragAndDrop)
        if (CDragManager* drag = CDragManager::Get())
            drag->OnCursorMove(event);
    const bool r = CFormObjectControlable::OnCursorMove(event);
    if (m_modal || !r) {
        // The console tracks the cursor for the renderer; a form that keeps the move hands it on.
        if (g_console)
            g_console->OnCursorMove(event);
        return false;
    }
    return true;
}

bool CForm::OnMouseScroll(event::CEvent*) {
    // While the scripts handle the wheel, it is theirs alone: no form keeps it from them.
    if (g_mouse && g_mouse->HasScrollHandler())
        return true;
    return !m_modal;
}

void CForm::Render(gfx::Sprite* sprite) {
    // Drawn first, so that what the base class draws lands on top of the frame.
    RenderFrame(sprite);
    CFormObjectBase::Render(sprite);
}

// Passing false hides the form as well as ending its modal state; it does not stay open as an
// ordinary form.
void CForm::ShowModal(bool show) {
    SetVisible(show);
    m_modal = show;
}

// Returns 0 or kRenderToTextureFailed. The form is drawn to a separate render target and copied
// into a new texture, which stays with g_textureManager under the name given back in textureName.
int CForm::RenderToTexture(float width, float height, std::uint32_t clearColor, std::string* textureName) {
    if (!g_graphic || !g_textureManager || !g_graphic->IsReady() || !g_graphic->GetDevice())
        return kRenderToTextureFailed;
    gfx::Device* device = g_graphic->GetDevice();
    const plat::math::Vector2 keptPosition = m_position;
    const float* keptDesign = m_designSize;
    const float* keptScreen = m_screenSize;

    std::string name;
    gfx::Texture* texture = nullptr;
    // Fractions are cut off, so 256.7 asks for 256 pixels. The steps below use the size the
    // texture itself reports.
    if (g_textureManager->CreateDynamicTexture(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                               plat::image::FMT_A8R8G8B8, 1, 1, 1, 1, &name, &texture) != 0 ||
        !texture) {
        g_console->Print("graphic::CForm::RenderToTexture - cannot create destination texture", false, true);
        return kRenderToTextureFailed;
    }
    gfx::SurfaceDesc desc;
    texture->GetLevelDesc(0, &desc);
    const gfx::PresentParameters& present = g_graphic->GetPresentParameters();
    const bool multisampled = present.multiSampleType != gfx::MULTISAMPLE_NONE;
    gfx::Surface* target = nullptr;
    // The target is made lockable just without multisampling, which is why the copy at the end has
    // two branches.
    const gfx::HRESULT made = device->CreateRenderTarget(
        desc.width, desc.height, desc.format, multisampled ? present.multiSampleType : gfx::MULTISAMPLE_NONE,
        multisampled ? present.multiSampleQuality : 0, !multisampled, &target);
    if (gfx::Failed(made) || !target) {
        if (made == gfx::ERR_NOTAVAILABLE)
            g_console->Print(
                "graphic::CForm::RenderToTexture - could not create render target - this device does "
                "not support the queried multisample type",
                false, true);
        else
            g_console->Print(
                "graphic::CForm::RenderToTexture - could not create render target - The method call "
                "is invalid. For example, a method's parameter may have an invalid value.",
                false, true);
        // Nobody can name the texture: it goes with the failure.
        g_textureManager->DeleteTexture(name);
        return kRenderToTextureFailed;
    }
    // The present target, viewport, scissor and depth buffer are kept so that later drawing goes
    // on where it was. The surfaces got here are released at the end.
    gfx::Surface* kept = nullptr;
    device->GetRenderTarget(0, &kept);
    plat::math::Viewport keptViewport;
    device->GetViewport(&keptViewport);
    gfx::Rect keptScissor;
    device->GetScissorRect(&keptScissor);
    // A depth buffer of the target's size: one of the back buffer's size would cut the drawing
    // down to the back buffer's area.
    gfx::Surface* keptDepth = nullptr;
    device->GetDepthStencilSurface(&keptDepth);
    gfx::Surface* depth = nullptr;
    device->CreateDepthStencilSurface(desc.width, desc.height, plat::image::FMT_D24S8,
                                      multisampled ? present.multiSampleType : gfx::MULTISAMPLE_NONE,
                                      multisampled ? present.multiSampleQuality : 0, true, &depth);
    device->SetRenderTarget(0, target);
    if (depth)
        device->SetDepthStencilSurface(depth);

    // The form's own size serves as the virtual size and the texture as the screen, so the form
    // fills it: 400 units across 800 pixels puts x 100 at pixel 200. The zeroed position moves the
    // form to the texture's corner.
    const float ownSize[2] = {m_size.x, m_size.y};
    const float textureSize[2] = {static_cast<float>(desc.width), static_cast<float>(desc.height)};
    m_position = {0, 0};
    SetResolution(ownSize, textureSize, {0, 0});
    if (g_fontManager)
        g_fontManager->RescaleFonts(ownSize, textureSize);

    device->Clear(0, nullptr, 3, clearColor, 1.0f, 0);
    device->BeginScene();
    if (gfx::Sprite* sprite = g_graphic->GetSprite()) {
        sprite->Begin(gfx::SPRITE_ALPHABLEND);
        Render(sprite);
        sprite->End();
    }
    device->EndScene();

    // Has to happen before the function returns: ownSize and textureSize are local arrays, and
    // CBitmapFont holds its resolutions as pointers to arrays the caller owns.
    m_position = keptPosition;
    SetResolution(keptDesign, keptScreen, {0, 0});
    if (g_fontManager)
        g_fontManager->RescaleFonts(keptDesign, keptScreen);

    gfx::Surface* level = nullptr;
    if (gfx::Succeeded(texture->GetSurfaceLevel(0, &level)) && level) {
        if (multisampled) {
            gfx::LoadSurfaceFromSurface(level, nullptr, target, nullptr, 1, 0);
        } else {
            gfx::LockedRect to, from;
            if (gfx::Succeeded(level->LockRect(&to, nullptr, 0))) {
                if (gfx::Succeeded(target->LockRect(&from, nullptr, 0))) {
                    // Copied by rows because each surface has its own pitch, which can exceed the
                    // pixel data: 100 pixels take 400 bytes, but a row may span 512. The 4 is the
                    // byte size of an A8R8G8B8 pixel.
                    for (unsigned row = 0; row < desc.height; ++row)
                        std::memcpy(static_cast<std::uint8_t*>(to.bits) +
                                        static_cast<std::size_t>(row) * to.pitch,
                                    static_cast<const std::uint8_t*>(from.bits) +
                                        static_cast<std::size_t>(row) * from.pitch,
                                    static_cast<std::size_t>(desc.width) * 4);
                    target->UnlockRect();
                }
                level->UnlockRect();
            }
        }
        level->Release();
    }
    // The target goes back before the viewport and scissor, so whatever the switch does to those
    // two is overwritten by the kept values.
    device->SetRenderTarget(0, kept);
    device->SetDepthStencilSurface(keptDepth);
    device->SetViewport(&keptViewport);
    device->SetScissorRect(&keptScissor);
    gfx::SafeRelease(kept);
    gfx::SafeRelease(keptDepth);
    gfx::SafeRelease(depth);
    target->Release();
    // With a null textureName the texture is still made, but the caller gets no name to find it
    // by.
    if (textureName)
        *textureName = name;
    return 0;
}

} // namespace graphic
