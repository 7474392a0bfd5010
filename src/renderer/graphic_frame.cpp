// One frame: clear, background, 3-D scene, 2-D pass of the forms, texts, axes, present.
#include "core/console.h"
#include "core/event_dispatcher.h"
#include "core/string_helpers.h"
#include "forms/bitmap_font.h"
#include "forms/form.h"
#include "forms/form_callback_delayer.h"
#include "platform/os/clock.h"
#include "renderer/fog_of_war.h"
#include "renderer/graphic_private.h"
#include "renderer/render_state_cache.h"
#include "renderer/scene_membership.h"
#include "renderer/shader_manager.h"

namespace graphic {

namespace gfx = plat::gfx;

// Counts this frame and, once the update interval has passed, turns the count into a rate and
// rebuilds the text that DrawTexts shows. RenderFrame calls it after its early exits, so skipped
// frames are not counted.
void CGraphicImpl::UpdateStatistics() {
    ++m_frameCount;
    float t = static_cast<float>(plat::os::MultimediaTime()) / 1000.0f;
    float elapsed = t - m_lastFpsUpdate;
    // With the default of 2 updates per second the interval is 0.5 s: 31 frames in 0.51 s give 31
    // / 0.51 = 60.78 fps, then counting starts again from 0.
    if (elapsed > 1.0f / m_fpsUpdatesPerSecond) {
        m_lastFps = static_cast<float>(m_frameCount) / elapsed;
        m_frameCount = 0;
        m_lastFpsUpdate = t;
        m_statisticsText = FormatText(
            "%.02f fps (%dx%dx%d)\n%s, %s\n%s\nVERTEX_ELEMENTS_SEPARATE", m_lastFps, GetScreenWidth(),
            GetScreenHeight(), m_backBufferDesc.format == plat::image::FMT_X8R8G8B8 ? 32 : 16,
            m_creationParams.deviceType == gfx::DEVTYPE_HAL ? "HAL" : "REF",
            (m_creationParams.behaviorFlags & gfx::CREATE_HARDWARE_VERTEXPROCESSING) ? "HVP" : "SVP",
            m_projectionMode == 0 ? "Perspective" : "Isometric");
    }
}

void CGraphicImpl::DrawAxes() {
    m_device->SetTransform(gfx::TS_WORLD, &m_axesWorld);
    // The vertices carry a position and a colour but no normal, so lighting is off while they
    // draw; it is switched on again at the end whatever it was before.
    m_device->SetRenderState(gfx::RS_LIGHTING, 0);
    g_renderStateCache->SetTexture(m_device, 0, nullptr);
    // A stride of 16 is three floats (12 bytes) plus a 32-bit colour (4). Three lines take six
    // vertices, so the buffer must hold at least 96 bytes.
    m_device->SetStreamSource(0, m_axesBuffer, 0, 16);
    m_device->SetFVF(gfx::FVF_XYZ | gfx::FVF_DIFFUSE);
    m_device->DrawPrimitive(gfx::PT_LINELIST, 0, 3);
    m_device->SetRenderState(gfx::RS_LIGHTING, 1);
}

void CGraphicImpl::ApplyDeferredCameraChange() {
    std::uint16_t change = m_deferredCamera;
    // Cleared before the call below, so a change put off again while this one is applied is kept
    // for the next frame.
    m_deferredCamera = 0;
    if (change == 1)
        UpdateCamera();
    else if (change == 2)
        SetCameraLookAt(m_deferredEye, m_deferredTarget);
}

// Has to run between BeginSprite and EndSprite, since it draws through the shared sprite;
// RenderFrame calls it after the forms.
void CGraphicImpl::DrawTexts() {
    if (!m_defaultFont)
        return;
    // Both the pointer and the flag it points to are tested: the flag belongs to whoever called
    // SetOverlayText and is read afresh here.
    if (m_overlayVisible && *m_overlayVisible) {
        if (m_overlayTextA)
            m_defaultFont->DrawScreenText(m_sprite, *m_overlayTextA, 0, 0, kDefaultFontSize, kFrameTextColor,
                                          0);
        if (m_overlayTextB)
            m_defaultFont->DrawScreenText(m_sprite, *m_overlayTextB, 0, 20, kDefaultFontSize, kFrameTextColor,
                                          0);
    }
    if (m_statisticsOn)
        m_defaultFont->DrawScreenText(m_sprite, m_statisticsText, static_cast<unsigned>(m_screenSize[0]), 0,
                                      kDefaultFontSize, kFrameTextColor, 1);
}

int CGraphicImpl::RenderFrame() {
    // A frame asked for while one is drawn (the console refreshing for a line logged from a form
    // callback) would delete forms under the form loop and nest the scene: it is skipped.
    if (m_inFrame)
        return kFrameSkipped;
    // Stands after the re-entry test, so no form loop is running, and before the visibility test,
    // so a hidden window still gets rid of its deferred forms.
    DeleteDeferredForms();
    if (!m_visible || !m_ready || !m_device)
        return kFrameSkipped;
    gfx::HRESULT state = m_device->TestCooperativeLevel();
    if (state == gfx::ERR_DEVICELOST)
        return kFrameSkipped;
    // The device can be reset now. This call spends itself on Resize and draws nothing; the return
    // code tells the caller so, and a later call draws.
    if (state == gfx::ERR_DEVICENOTRESET) {
        Resize();
        return kDeviceWasReset;
    }
    // Sampled once, so GetCursorPosition gives the same answer throughout the frame unless
    // SetCursorPosition intervenes.
    m_cursorX = g_console->GetCursorX();
    m_cursorY = g_console->GetCursorY();
    UpdateStatistics();
    // Raised after the last early return, so no skipped frame can leave it set and block the ones
    // that follow.
    m_inFrame = 1;

    m_device->Clear(
        0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL,
        PackColor(m_backgroundColor[0], m_backgroundColor[1], m_backgroundColor[2], m_backgroundColor[3]),
        1.0f, 0);
    m_device->BeginScene();

    if (m_backgroundTexture) {
        // Without depth writes the background leaves the cleared depth of 1.0 in place, and the
        // scene is not hidden behind it.
        m_device->SetRenderState(gfx::RS_ZWRITEENABLE, 0);
        BeginSprite();
        DrawSpriteTexture(m_backgroundTexture, m_backgroundTransform, 0xffffffffu);
        EndSprite();
        m_device->SetRenderState(gfx::RS_ZWRITEENABLE, 1);
    }

    if (m_3dRenderingEnabled) {
        if (g_fogOfWar)
            g_fogOfWar->ApplyFogOfWarChanges();
        if (g_shaderManager)
            g_shaderManager->BeginFrame();
        m_scene->RenderScene(m_cameraChanged != 0, m_eye, m_lookAt);
        // The after-fog and cursor groups cleared it while they drew.
        if (g_fogOfWar)
            g_fogOfWar->SetFogOfWarFlag();
        if (g_shaderManager)
            g_shaderManager->EndFrame();
    }

    BeginSprite();
    for (CForm* form : m_forms)
        form->Render(m_sprite);
    // The loop over m_forms has ended, so changes to the list made from here cannot break it.
    // m_inFrame is still 1, so a RenderFrame call from inside is skipped.
    CFormCallbackDelayer::Flush();
    DrawTexts();
    EndSprite();

    if (m_axesOn && m_axesBuffer)
        DrawAxes();
    m_device->EndScene();

    // The device waits in Present (the swap interval, or a refresh period with no display); the
    // raster status answers "in vertical blank" at once.
    if (m_waitForRefresh) {
        // At most 500 polls, so a raster status that does not reach the blank cannot hang the
        // frame; a failed query ends the wait too.
        for (int i = 0; i < 500; ++i) {
            gfx::RasterStatus status;
            if (gfx::Failed(m_device->GetRasterStatus(0, &status)) || status.inVBlank)
                break;
        }
    }
    m_device->Present(nullptr, nullptr, nullptr, nullptr);
    m_inFrame = 0;
    ApplyDeferredCameraChange();
    m_cameraChanged = 0;
    return 0;
}

// The switch is kept even with no device, and RenderFrame reads it for its own polling before
// Present.
void CGraphicImpl::SetWaitForRefresh(bool on) {
    m_waitForRefresh = on;
    if (m_device)
        m_device->SetVerticalBlankWait(on);
}

} // namespace graphic
