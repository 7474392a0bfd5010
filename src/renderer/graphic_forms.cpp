// The form list, the clip stack, the hardware cursor and the background.
#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/string_helpers.h"
#include "forms/form.h"
#include "renderer/graphic_private.h"
#include "renderer/texture_manager.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;

// Manages the list of forms, the nested clip rectangles, the mouse cursor and the background
// image. m_forms owns its forms, and its last entry is the one in front. A form deleted while an
// event is being dispatched leaves the list at once but waits in m_deferredForms until
// DeleteDeferredForms runs outside a dispatch. Each PushScissorRect saves the area in force and
// needs a matching PopScissorRect to restore it. The cursor and background borrow their textures
// from the texture manager by name.
static bool Dispatching() {
    return event::g_eventDispatcher && event::g_eventDispatcher->IsDispatching();
}

// Returns null if the textures cannot be set; the form is then deleted before it ever reaches the
// list. Otherwise the list owns the form, and the caller must hand it to DeleteForm instead of
// deleting it.
CForm* CGraphicImpl::CreateForm(const std::string& name, const std::string& texture1,
                                const std::string& texture2, const std::string& texture3, float x, float y,
                                float width, float height, bool modal) {
    CForm* form = new CForm(name, nullptr, modal);
    if (form->SetTextures(texture1, texture2, texture3) != 0) {
        delete form;
        return nullptr;
    }
    m_forms.push_back(form);
    form->SetResolution(m_designSizeF, m_screenSize, {0, 0});
    form->SetPosition(x, y);
    form->SetSize(width, height);
    form->SetWindowed(m_presentParams.windowed);
    return form;
}

void CGraphicImpl::BringFormToFront(const std::string& name) {
    auto it = std::find_if(m_forms.begin(), m_forms.end(), [&](CForm* f) { return f->GetName() == name; });
    if (it == m_forms.end())
        return;
    CForm* form = *it;
    // The others keep their order: bringing A forward in A, B, C gives B, C, A. If two forms share
    // a name, the first one found moves.
    m_forms.erase(it);
    m_forms.push_back(form);
}

int CGraphicImpl::DeleteForm(CForm* form) {
    auto it = std::find(m_forms.begin(), m_forms.end(), form);
    // A form already waiting for deletion is no longer listed, so asking twice cannot queue or
    // delete it twice.
    if (it == m_forms.end())
        return kFormNotListed;
    m_forms.erase(it);
    // A form's own event handler may be deleting it: it goes at the start of the next frame.
    if (Dispatching())
        m_deferredForms.push_back(form);
    else
        delete form;
    return 0;
}

void CGraphicImpl::DeleteDeferredForms() {
    if (Dispatching())
        return;
    while (!m_deferredForms.empty()) {
        CForm* form = m_deferredForms.back();
        // Taken off the queue before the delete, so a destructor that queues another form finds it
        // consistent and the loop picks the new one up.
        m_deferredForms.pop_back();
        delete form;
    }
}

// Clips to the overlap of the requested rectangle and the area already in force, so a nested area
// can never grow beyond its parent. Without a device nothing is saved, and PopScissorRect does
// nothing either.
int CGraphicImpl::PushScissorRect(int x, int y, int w, int h) {
    if (!m_device)
        return gfx::ERR_INVALIDCALL;
    ClipRect previous;
    if (m_settings.scissorTesting) {
        // Only the outermost push enables the test; the pop that empties the stack disables it.
        if (m_clipStack.empty())
            m_device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 1);
        gfx::Rect r;
        m_device->GetScissorRect(&r);
        // The order of the fields is x, width, y, height, unlike the arguments of this method.
        previous = {static_cast<int>(r.left), static_cast<int>(r.right - r.left), static_cast<int>(r.top),
                    static_cast<int>(r.bottom - r.top)};
    } else {
        plat::math::Viewport v;
        m_device->GetViewport(&v);
        previous = {static_cast<int>(v.x), static_cast<int>(v.width), static_cast<int>(v.y),
                    static_cast<int>(v.height)};
    }
    m_clipStack.push_back(previous);
    const int x0 = previous.x, w0 = previous.width, y0 = previous.y, h0 = previous.height;
    // Moving the left edge must leave the right edge in place. With a parent from 100 to 300, x =
    // 80 and w = 50 become x = 100 and w = 30, both ending at 130.
    if (x < x0) {
        w += x - x0;
        x = x0;
        if (w < 0)
            w = 0;
    }
    if (y < y0) {
        h += y - y0;
        y = y0;
        if (h < 0)
            h = 0;
    }
    // Cuts the right edge to the parent's: x = 250 and w = 100 in that parent leave w = 50.
    if (x + w > x0 + w0)
        w = x0 + w0 - x;
    if (y + h > y0 + h0)
        h = y0 + h0 - y;
    // A rectangle outside its parent clips to nothing instead of a negative size, which would
    // draw unclipped.
    if (w < 0 || x > x0 + w0) {
        // For example x = 350 and w = 10 in a parent from 100 to 300 reach this point with w =
        // -50, and end as x = 300 and w = 0. The std::max keeps the upper bound of the clamp from
        // falling below the lower one.
        w = 0;
        x = std::clamp(x, x0, x0 + std::max(w0, 0));
    }
    if (h < 0 || y > y0 + h0) {
        h = 0;
        y = std::clamp(y, y0, y0 + std::max(h0, 0));
    }
    if (m_settings.scissorTesting) {
        gfx::Rect r{x, y, x + w, y + h};
        return m_device->SetScissorRect(&r);
    }
    plat::math::Viewport v{static_cast<unsigned>(x),
                           static_cast<unsigned>(y),
                           static_cast<unsigned>(w),
                           static_cast<unsigned>(h),
                           0.0f,
                           1.0f};
    return m_device->SetViewport(&v);
}

void CGraphicImpl::PopScissorRect() {
    if (m_clipStack.empty() || !m_device)
        return;
    ClipRect c = m_clipStack.back();
    m_clipStack.pop_back();
    if (m_settings.scissorTesting) {
        gfx::Rect r{c.x, c.y, c.x + c.width, c.y + c.height};
        m_device->SetScissorRect(&r);
        if (m_clipStack.empty())
            m_device->SetRenderState(gfx::RS_SCISSORTESTENABLE, 0);
    } else {
        plat::math::Viewport v{static_cast<unsigned>(c.x),
                               static_cast<unsigned>(c.y),
                               static_cast<unsigned>(c.width),
                               static_cast<unsigned>(c.height),
                               0.0f,
                               1.0f};
        m_device->SetViewport(&v);
    }
}

void CGraphicImpl::SetCursorImage(const char* name, int hotX, int hotY) {
    // A std::string must not be built from a null pointer.
    if (!name)
        return;
    SetCurs(name, hotX, hotY);
}

void CGraphicImpl::SetCurs(const std::string& name, int hotX, int hotY) {
    // Names are compared without regard to case. Asking for the current cursor again returns here,
    // so its hot spot stays as it was.
    if (name.empty() || ToLower(name) == ToLower(m_cursorName))
        return;
    m_cursorName = name;
    m_cursorHotX = hotX;
    m_cursorHotY = hotY;
    if (!m_device)
        return;
    g_textureManager->RequestTexture(name, true, 1, false, false);
    gfx::Texture* texture = g_textureManager->GetTexture(name);
    gfx::Surface* level = nullptr;
    gfx::Surface* copy = nullptr;
    // The tests run from left to right, so level may still be null on failure; SafeRelease covers
    // both cases.
    if (!texture || gfx::Failed(texture->GetSurfaceLevel(0, &level)) ||
        g_textureManager->CopySurface(level, &copy, plat::image::FMT_A8R8G8B8) != 0) {
        gfx::SafeRelease(level);
        g_console->Print("CGraphic::SetCurs - can't convert cursor surface to D3DFMT_A8R8G8B8", false, true);
        g_textureManager->ReleaseTexture(name, false);
        return;
    }
    level->Release();
    gfx::SurfaceDesc desc;
    copy->GetDesc(&desc);
    gfx::Surface* cursor = nullptr;
    // The pixels go into a separate surface of exactly the texture's size, in the format Direct3D
    // requires for a cursor.
    if (gfx::Failed(m_device->CreateOffscreenPlainSurface(desc.width, desc.height, plat::image::FMT_A8R8G8B8,
                                                          gfx::POOL_DEFAULT, &cursor))) {
        copy->Release();
        g_console->Print("CGraphic::SetCurs - can't create D3DFMT_A8R8G8B8 cursor surface", false, true);
        g_textureManager->ReleaseTexture(name, false);
        return;
    }
    gfx::LockedRect from, to;
    if (gfx::Succeeded(copy->LockRect(&from, nullptr, gfx::LOCK_READONLY))) {
        if (gfx::Succeeded(cursor->LockRect(&to, nullptr, 0))) {
            // Copied row by row because the two surfaces may pad their rows differently. A row 32
            // pixels wide has 128 bytes of data, whatever the pitch.
            for (unsigned row = 0; row < desc.height; ++row)
                std::memcpy(static_cast<std::uint8_t*>(to.bits) + static_cast<std::size_t>(row) * to.pitch,
                            static_cast<const std::uint8_t*>(from.bits) +
                                static_cast<std::size_t>(row) * from.pitch,
                            desc.width * 4u);
            cursor->UnlockRect();
        }
        copy->UnlockRect();
    }
    m_device->SetCursorProperties(static_cast<unsigned>(hotX), static_cast<unsigned>(hotY), cursor);
    // Direct3D copies the cursor image during SetCursorProperties, so neither surface is needed
    // any longer.
    cursor->Release();
    copy->Release();
}

void CGraphicImpl::SetCursorPosition(std::int32_t x, std::int32_t y) {
    // Ignored until start-up is complete and while Resize is rebuilding the device.
    if (!(m_visible && m_ready && m_device))
        return;
    m_cursorX = x;
    m_cursorY = y;
    m_device->SetCursorPosition(x, y, 1);
}

void CGraphicImpl::SetBackground(const std::string& name) {
    // The old texture must be released before m_backgroundName is overwritten, since it is
    // released by name. An empty new name then just leaves no background.
    if (m_backgroundTexture)
        g_textureManager->ReleaseTexture(m_backgroundName, false);
    m_backgroundTexture = nullptr;
    m_backgroundName = name;
    if (name.empty())
        return;
    g_textureManager->RequestTexture(name, false, 0, true, false);
    m_backgroundTexture = g_textureManager->GetTexture(name);
    CTextureManager::TextureEntry entry;
    float sx = 1, sy = 1;
    if (g_textureManager->GetTextureInfo(name, &entry) == 0 && entry.width > 0 && entry.height > 0) {
        // Stretches the image over the whole screen: 512 by 512 on 1024 by 768 gives factors of 2
        // and 1.5. If the size is unknown or zero, the factors stay 1, which also avoids dividing
        // by zero.
        sx = m_screenSize[0] / entry.width;
        sy = m_screenSize[1] / entry.height;
    }
    m_backgroundTransform = plat::math::MatrixScaling(sx, sy, 1.0f);
}

void CGraphicImpl::SetBackgroundColor(float r, float g, float b, float a) {
    m_backgroundColor[0] = r;
    m_backgroundColor[1] = g;
    m_backgroundColor[2] = b;
    m_backgroundColor[3] = a;
}

} // namespace graphic
