/*
 * Carries the renderer object from construction to teardown and handles what reaches it from
 * outside: window messages, console commands and texture requests. Construction registers the
 * object as target for window messages and input, then Init reads the configuration and opens the
 * window with it. Window messages enter through a static procedure, which forwards them to the
 * registered object, where they update the visible and active flags that other steps consult. The
 * destructor runs in a strict order, because forms, managers and textures must go before the
 * device, and the device before the window.
 */
#include "renderer/graphic_private.h"

#include "core/config.h"
#include "core/console.h"
#include "forms/form.h"
#include "platform/os/clock.h"
#include "platform/window/message_queue.h"

#include "renderer/font_manager.h"
#include "renderer/light.h"
#include "renderer/render_state_cache.h"
#include "renderer/texture_manager.h"
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;

CGraphic* g_graphic = nullptr;

namespace {
// The object the static window procedure forwards to.
CGraphicImpl* s_windowProcTarget = nullptr;

// The layout has to match FVF_XYZ | FVF_DIFFUSE, with which the axes buffer is created: three
// floats, then one packed colour.
struct AxisVertex {
    float x, y, z;
    std::uint32_t color;
};
static_assert(sizeof(AxisVertex) == 16);
} // namespace

CGraphic* CreateGraphic() {
    return new CGraphicImpl();
}

std::uint32_t PackColor(float r, float g, float b, float a) {
    // ColorArgb takes alpha first, so the channels are reordered here; opaque red (1, 0, 0, 1)
    // packs to 0xffff0000.
    return gfx::ColorArgb(ColorChannelToByte(a), ColorChannelToByte(r), ColorChannelToByte(g),
                          ColorChannelToByte(b));
}

CGraphicImpl::CGraphicImpl() {
    // The latest renderer constructed takes over the window messages. This is set before any
    // window is opened by Init, so messages sent during window creation already find their object.
    s_windowProcTarget = this;
    m_lastFpsUpdate = static_cast<float>(plat::os::MultimediaTime()) / 1000.0f;
    g_inputRendererTarget = this;
    CreateManagers();
}

CGraphicImpl::~CGraphicImpl() {
    if (g_fontManager)
        g_fontManager->ReleaseFont(kDefaultFontName, false);
    // Device objects.
    m_ready = false;
    // m_ready is already false, so a WM_SETCURSOR arriving during teardown leaves the device
    // alone.
    ReleaseDeviceObjects();
    if (g_fontManager)
        g_fontManager->ReleaseFont(kDefaultFontName, true);
    m_defaultFont = nullptr;
    // Reuses the console path to free the axes buffer while the device still exists.
    if (m_axesOn)
        OnConsoleCommand("AxisOFF");
    // Managers and groups, then the forms, then the managers whose fonts, meshes, shaders and
    // textures those may still hold.
    DeleteManagers();
    // One at a time: a form's widgets delete their tooltip forms, which are in the same list.
    while (!m_forms.empty()) {
        // The form leaves the list before it is deleted, so its destructor may change the list
        // without meeting itself, and the loop rereads the front each time.
        CForm* form = m_forms.front();
        m_forms.pop_front();
        delete form;
    }
    for (auto it = m_deferredForms.rbegin(); it != m_deferredForms.rend(); ++it)
        delete *it;
    m_deferredForms.clear();
    DeleteLateManagers();
    // The background's reference goes back while the texture manager still exists; the manager in
    // turn is deleted before the device its textures came from.
    if (m_backgroundTexture && g_textureManager)
        g_textureManager->ReleaseTexture(m_backgroundName, false);
    m_backgroundTexture = nullptr;
    delete g_textureManager;
    g_textureManager = nullptr;
    gfx::SafeRelease(m_device);
    DestroyDirect3D();
    // The window outlives the device that draws into it. s_windowProcTarget is still set here, so
    // messages sent while it closes reach this object.
    if (m_window) {
        m_window->Destroy();
        m_window = nullptr;
    }
    // Windows opened after this one (the console's) get the system pointer back.
    if (m_systemCursorHidden)
        plat::window::ShowSystemCursor(true);
    m_clipStack.clear();
    // The comparisons keep this destructor from clearing a pointer that another renderer has since
    // taken over.
    if (g_inputRendererTarget == this)
        g_inputRendererTarget = nullptr;
    if (s_windowProcTarget == this)
        s_windowProcTarget = nullptr;
    if (g_graphic == this)
        g_graphic = nullptr;
}

void CGraphicImpl::ReleaseDeviceObjects() {
    ReleaseSprite();
    for (auto& d : m_declarations)
        gfx::SafeRelease(d);
}

void CGraphicImpl::SetOverlayText(bool* visible, std::string* textB, std::string* textA) {
    // Only the pointers are kept, so the caller's flag and strings must outlive their use here.
    // Note the parameter order: text B comes before text A.
    m_overlayVisible = visible;
    m_overlayTextB = textB;
    m_overlayTextA = textA;
}

void CGraphicImpl::ReadConfiguration() {
    // The configuration must exist before Init, as it is dereferenced unchecked. The form settings
    // are derived from m_settings, so they come second.
    m_settings = ReadGraphicSettings(*config::g_config);
    m_formSettings = MakeFormSettings(m_settings);
}

int CGraphicImpl::Init(unsigned short largeIcon, unsigned short smallIcon) {
    ReadConfiguration();
    return CreateGraphicWindow(m_settings.width, m_settings.height, m_settings.format,
                               m_settings.typeOfAcceleration, m_settings.refreshRate, largeIcon, smallIcon);
}

void CGraphicImpl::ExecuteConsoleCommand(const char* command) {
    // Null becomes an empty command, which matches nothing; building a std::string from null would
    // be undefined.
    OnConsoleCommand(command ? command : "");
}

void CGraphicImpl::OnConsoleCommand(const std::string& command) {
    if (command == "StatusON")
        m_statisticsOn = 1;
    if (command == "StatusOFF")
        m_statisticsOn = 0;
    if (command == "StatusSwitch")
        m_statisticsOn = !m_statisticsOn;
    if (command == "AxisON" && m_device) {
        // A second "AxisON" replaces the buffer instead of leaking it.
        gfx::SafeRelease(m_axesBuffer);
        // Managed-pool buffers survive a device reset, so the axes need no rebuilding afterwards.
        // The size is 6 vertices of 16 bytes, 96 in all.
        if (gfx::Succeeded(m_device->CreateVertexBuffer(6 * sizeof(AxisVertex), gfx::USAGE_WRITEONLY,
                                                        gfx::FVF_XYZ | gfx::FVF_DIFFUSE, gfx::POOL_MANAGED,
                                                        &m_axesBuffer))) {
            void* data = nullptr;
            if (gfx::Succeeded(m_axesBuffer->Lock(0, 0, &data, 0))) {
                // Each pair of vertices is one line of 10 units from the origin: x red, y green, z
                // blue.
                const AxisVertex lines[6] = {{0, 0, 0, 0xffff0000u}, {10, 0, 0, 0xffff0000u},
                                             {0, 0, 0, 0xff00ff00u}, {0, 10, 0, 0xff00ff00u},
                                             {0, 0, 0, 0xff0000ffu}, {0, 0, 10, 0xff0000ffu}};
                std::memcpy(data, lines, sizeof lines);
                m_axesBuffer->Unlock();
            }
            m_axesOn = 1;
            m_axesWorld = plat::math::MatrixIdentity();
        }
    }
    if (command == "AxisOFF") {
        m_axesOn = 0;
        gfx::SafeRelease(m_axesBuffer);
    }
}

std::intptr_t CGraphicImpl::WindowProc(plat::window::Window& window, std::uint32_t message,
                                       std::uintptr_t wParam, std::intptr_t lParam) {
    if (s_windowProcTarget)
        return s_windowProcTarget->HandleWindowMessage(window, message, wParam, lParam);
    return 0;
}

std::intptr_t CGraphicImpl::HandleWindowMessage(plat::window::Window&, std::uint32_t message,
                                                std::uintptr_t wParam, std::intptr_t) {
    using namespace plat::window;
    switch (message) {
    case WM_SIZE:
        // SIZE_MAXHIDE means another window was maximised over this one. Resize is left to the
        // restored and maximised cases, so a minimised window's empty client area never reaches it
        // from here.
        m_visible = !(wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE);
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
            Resize();
        return 0;
    case WM_ACTIVATE:
        // Only the low word holds the activation state; the high word tells whether the window is
        // minimised and has to be masked off.
        m_active = LowWord(static_cast<std::intptr_t>(wParam)) != static_cast<int>(WA_INACTIVE);
        return 0;
    case WM_CLOSE:
        // This only asks the message loop to end; the window itself is destroyed by the
        // destructor.
        plat::window::PostQuitMessage(0);
        return 0;
    case WM_SETCURSOR:
        // The device draws the cursor; the system's pointer would show over it.
        if (m_visible && m_ready && m_device) {
            plat::window::ShowSystemCursor(false);
            m_systemCursorHidden = true;
            m_device->ShowCursor(true);
        }
        // A nonzero answer stops the system from setting its own cursor afterwards.
        return 1;
    case WM_EXITSIZEMOVE:
        Resize();
        return 0;
    default:
        return 0;
    }
}

plat::window::Rect CGraphicImpl::GetClientRect() const {
    return m_window ? m_window->GetClientRectOnScreen() : plat::window::Rect{};
}

gfx::Texture* CGraphicImpl::GetTexture(const std::string& name) {
    // The texture calls from here on use the manager unchecked, so they must not be made after the
    // destructor has deleted it.
    return g_textureManager->GetTexture(name);
}

void CGraphicImpl::PreloadTexture(const std::string& name) {
    g_textureManager->RequestTexture(name, true, 0, true, false);
}

void CGraphicImpl::ReleasePreloadedTexture(const std::string& name) {
    g_textureManager->ReleaseTexture(name, true);
}

void CGraphicImpl::DeleteTexture(const std::string& name) {
    g_textureManager->DeleteTexture(name);
}

} // namespace graphic
