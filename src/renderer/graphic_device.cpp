// The graphic window, device creation with its fallbacks, device resources and the reset.
#include "core/console.h"
#include "core/resource_bundle.h"
#include "forms/bitmap_font.h"
#include "forms/form.h"
#include "platform/os/message_box.h"
#include "platform/window/message_queue.h"
#include "renderer/fog_of_war.h"
#include "renderer/font_manager.h"
#include "renderer/graphic_private.h"
#include "renderer/instancing.h"
#include "renderer/light.h"
#include "renderer/render_group_kinds.h"
#include "renderer/render_state_cache.h"
#include "renderer/scene_membership.h"
#include "renderer/shader_manager.h"
#include "renderer/texture_manager.h"

namespace graphic {

namespace gfx = plat::gfx;
using plat::image::FMT_R5G6B5;
using plat::image::FMT_X8R8G8B8;

// Opens the window, creates the device on it and brings the device back to a working state after a
// change of size. CreateGraphicWindow fills m_presentParams and creates the window first, because
// InitD3D reads both. InitD3D narrows the settings to what the adapter supports, tries ever
// simpler devices, and then sets up managers, resources and vertex declarations.
// InitDeviceResources is shared with Resize, since a reset loses the device's states.
// ListGraphicModes needs no device and describes the modes that can be passed in here.
int CGraphicImpl::CreateGraphicWindow(int width, int height, int format, unsigned, int refreshRate,
                                      unsigned short, unsigned short) {
    m_presentParams = gfx::PresentParameters{};
    m_presentParams.enableAutoDepthStencil = true;
    m_presentParams.autoDepthStencilFormat = plat::image::FMT_D24S8;
    m_presentParams.fullScreenRefreshRateInHz = static_cast<unsigned>(refreshRate);
    m_presentParams.presentationInterval = gfx::PRESENT_INTERVAL_IMMEDIATE;
    // A format of 32 gives 32 bits and other values 16. The value 0 means a window, for which
    // InitD3D later replaces this format with the desktop's.
    m_presentParams.backBufferFormat = format == 32 ? FMT_X8R8G8B8 : FMT_R5G6B5;
    m_presentParams.windowed = format == 0;
    // For a windowed device Direct3D reads a zero size as the size of the client area;
    // ReadBackBufferDesc fetches the real numbers afterwards.
    m_presentParams.backBufferWidth = m_presentParams.windowed ? 0 : static_cast<unsigned>(width);
    m_presentParams.backBufferHeight = m_presentParams.windowed ? 0 : static_cast<unsigned>(height);

    // The window's icons (resources largeIcon and smallIcon) have no image files here; the
    // window keeps the system's icon.
    plat::window::WindowDesc desc;
    desc.title = "Qax: Quorvanthi";
    desc.native = true;
    desc.openGL = true;
    desc.visible = true;
    desc.width = width;
    desc.height = height;
    if (m_presentParams.windowed) {
        desc.x = 400;
        desc.y = 0;
    } else {
        desc.borderless = true;
        desc.resizable = false;
    }
    if (!plat::window::EnsureVideo())
        return kNoDirect3D;
    m_window = plat::window::Window::Create(desc, &CGraphicImpl::WindowProc);
    if (!m_window) {
        g_console->Print("CGraphic::CreateGraphicWindow - the window cannot be created", false, true);
        return kNoDirect3D;
    }
    m_window->Show();
    m_window->Focus();
    // Showing and focusing deliver their size and activation messages before the device exists.
    plat::window::DrainMessages();

    int result = InitD3D();
    // Tests the device and not the result: InitD3D can report a missing default font or a failed
    // sprite although the device exists.
    if (m_device) {
        gfx::Caps caps;
        GetDeviceCaps(&caps);
        if (g_shaderManager)
            g_shaderManager->Init(caps);
        if (g_instancingManager)
            g_instancingManager->SetDevice(m_device);
    }
    g_renderStateCache->Reset();
    return result;
}

// Takes the size from the back buffer itself, as the requested one may be zero. The forms, fonts,
// background and virtual coordinates all scale by m_screenSize, so this has to run before they are
// set up.
void CGraphicImpl::ReadBackBufferDesc() {
    gfx::Surface* backBuffer = nullptr;
    if (gfx::Succeeded(m_device->GetBackBuffer(0, 0, 0, &backBuffer))) {
        backBuffer->GetDesc(&m_backBufferDesc);
        // GetBackBuffer adds a reference, and Direct3D refuses a reset while one is still held.
        backBuffer->Release();
    }
    m_screenSize[0] = static_cast<float>(m_backBufferDesc.width);
    m_screenSize[1] = static_cast<float>(m_backBufferDesc.height);
}

// The early returns leave no device. A missing default font does not stop the set-up: its code is
// kept in result and returned at the end with m_ready set.
int CGraphicImpl::InitD3D() {
    if (!CreateDirect3D())
        return kNoDirect3D;
    gfx::Caps caps;
    AdapterCaps(&caps);
    // The major version is in bits 8 to 15 and the minor in bits 0 to 7, so 0x0300 prints as 3.0.
    g_console->PrintfNoRefresh("Vertex shader version: %d.%d", (caps.vertexShaderVersion >> 8) & 0xff,
                               caps.vertexShaderVersion & 0xff);
    g_console->PrintfNoRefresh("Pixel shader version: %d.%d", (caps.pixelShaderVersion >> 8) & 0xff,
                               caps.pixelShaderVersion & 0xff);
    // The adapter can only switch a setting off. Without scissor testing PushScissorRect clips
    // through the viewport.
    if (!(caps.rasterCaps & gfx::PRASTERCAPS_SCISSORTEST))
        m_settings.scissorTesting = false;
    // Checked against the format chosen from "Format", before a windowed device takes the
    // desktop's format.
    if (gfx::Failed(AdapterCheckTextureFormat(m_presentParams.backBufferFormat, plat::image::FMT_DXT1)))
        m_settings.compressedTextures = false;

    m_presentParams.deviceWindow = m_window;
    m_presentParams.backBufferCount = 1;
    if (m_presentParams.windowed) {
        gfx::DisplayMode mode;
        if (gfx::Failed(AdapterDisplayMode(&mode)))
            return kNoDisplayMode;
        m_presentParams.backBufferFormat = mode.format;
    }
    // Direct3D allows multisampling only with the discard swap effect.
    m_presentParams.swapEffect = gfx::SWAPEFFECT_DISCARD;

    m_presentParams.multiSampleType = gfx::MULTISAMPLE_NONE;
    m_presentParams.multiSampleQuality = 0;
    // Searches downwards for the highest level that both the colour and the depth format support.
    // With 8 requested and 4 the best common level, it tries 8, 7, 6 and 5 first. At level 0 the
    // loop does not run and antialiasing stays off.
    for (int t = m_settings.antialiasLevel; t >= 1; --t) {
        std::uint32_t levels = 0;
        if (gfx::Succeeded(AdapterCheckMultiSample(m_presentParams.backBufferFormat, m_presentParams.windowed,
                                                   static_cast<std::uint32_t>(t), nullptr)) &&
            gfx::Succeeded(AdapterCheckMultiSample(m_presentParams.autoDepthStencilFormat,
                                                   m_presentParams.windowed, static_cast<std::uint32_t>(t),
                                                   &levels))) {
            m_presentParams.multiSampleType = static_cast<gfx::MultiSampleType>(t);
            // The check returns a count while the quality is an index from zero: 4 levels give
            // quality 3. The test keeps a count of 0 from wrapping round to a huge unsigned
            // number.
            m_presentParams.multiSampleQuality = levels ? levels - 1 : 0;
            break;
        }
    }
    if (m_presentParams.multiSampleType != gfx::MULTISAMPLE_NONE)
        g_console->PrintfNoRefresh("Antialiasing enabled - Samples: %u, Quality: %u",
                                   static_cast<unsigned>(m_presentParams.multiSampleType),
                                   m_presentParams.multiSampleQuality);
    else
        g_console->Print("Antialiasing disabled", false, true);

    // Creating a device can write to the parameters even when it fails, so each retry starts again
    // from this copy.
    gfx::PresentParameters requested = m_presentParams;
    gfx::HRESULT hr =
        AdapterCreateDevice(gfx::CREATE_HARDWARE_VERTEXPROCESSING | gfx::CREATE_MULTITHREADED, &m_device);
    if (gfx::Failed(hr)) {
        g_console->PrintfNoRefresh("CreateDevice failed (%x), trying software vertex processing",
                                   static_cast<unsigned>(hr));
        m_presentParams = requested;
        // The second attempt gives up hardware vertex processing but keeps antialiasing; the third
        // gives up both.
        hr =
            AdapterCreateDevice(gfx::CREATE_SOFTWARE_VERTEXPROCESSING | gfx::CREATE_MULTITHREADED, &m_device);
    }
    if (gfx::Failed(hr)) {
        g_console->PrintfNoRefresh("CreateDevice failed (%x), switching antialiasing off",
                                   static_cast<unsigned>(hr));
        m_presentParams = requested;
        m_presentParams.multiSampleType = gfx::MULTISAMPLE_NONE;
        m_presentParams.multiSampleQuality = 0;
        hr =
            AdapterCreateDevice(gfx::CREATE_SOFTWARE_VERTEXPROCESSING | gfx::CREATE_MULTITHREADED, &m_device);
    }
    if (gfx::Failed(hr)) {
        g_console->PrintfNoRefresh("GRERR_CGRAPHIC_INITD3D_CREATEDEVICE code:%x", static_cast<unsigned>(hr));
        std::string text =
            g_resourceBundle ? g_resourceBundle->GetMessage("ERROR_INIT_GRAPHICS") : "ERROR_INIT_GRAPHICS";
        plat::os::ShowMessageBox("Error", text, plat::os::MessageBoxIcon::Error);
        // The rest of the class takes a null device as the sign that there is none.
        m_device = nullptr;
        return hr;
    }

    SetManagerDevices();
    m_device->SetVerticalBlankWait(m_waitForRefresh != 0);
    ReadBackBufferDesc();
    // The texture manager and the font scale must be ready before InitDeviceResources, which loads
    // the cursor texture and the default font.
    g_textureManager->Init(m_device, m_settings.compressedTextures);
    if (g_fontManager)
        g_fontManager->SetResolution(m_designSizeF, m_screenSize);
    int result = InitDeviceResources();

    // Kept for Project3DPoint and UnProjectPoint, which convert between pixels and world through
    // it.
    m_device->GetViewport(&m_viewport);
    // One vertex takes 32 bytes in stream 0: position at 0, normal at 12 and texture coordinates
    // at 24.
    const gfx::VertexElement base[] = {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
                                       {0, 12, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_NORMAL, 0},
                                       {0, 24, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0}};
    // The plain layout, then the same with a colour from stream 1, then with a second set of
    // texture coordinates from stream 1. Each row needs an end marker; the first has two only to
    // fill the array.
    const gfx::VertexElement declarations[3][5] = {
        {base[0], base[1], base[2], gfx::kDeclEnd, gfx::kDeclEnd},
        {base[0],
         base[1],
         base[2],
         {1, 0, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
         gfx::kDeclEnd},
        {base[0],
         base[1],
         base[2],
         {1, 0, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 1},
         gfx::kDeclEnd}};
    for (int i = 0; i < 3; ++i)
        m_device->CreateVertexDeclaration(declarations[i], &m_declarations[i]);
    if (!CreateSprite())
        return kSpriteFailed;
    m_ready = true;
    return result;
}

// Runs after device creation and again after each successful reset. The font comes first: without
// a usable one the method ends there with kNoDefaultFont.
int CGraphicImpl::InitDeviceResources() {
    m_defaultFont = nullptr;
    if (g_fontManager) {
        g_fontManager->RequestFont(kDefaultFontName, static_cast<float>(kDefaultFontSize), true);
        m_defaultFont = g_fontManager->GetFont(kDefaultFontName);
    }
    // The font manager keeps a font whose file was missing, empty: it is not there either.
    if (!m_defaultFont || m_defaultFont->GetGlyphCount() == 0) {
        m_defaultFont = nullptr;
        return kNoDefaultFont;
    }
    // SetCurs ignores a name that is already current. Forgetting it makes the cursor load again
    // after a reset, with the hot spot kept from before.
    m_cursorName.clear();
    SetCursorImage("cursor.dds", m_cursorHotX, m_cursorHotY);

    m_projectionMode = m_projectionMode == 1 ? 1 : 0;
    if (m_scene)
        m_scene->GetRoot()->SetBillboardProjection(m_projectionMode, m_eye, m_lookAt);
    // Sends the matrices to the device and takes the aspect ratio from m_backBufferDesc, which
    // must be up to date by now.
    UpdateCamera();
    m_device->GetCreationParameters(&m_creationParams);

    m_device->SetRenderState(gfx::RS_ZENABLE, gfx::ZB_TRUE);
    m_device->SetRenderState(gfx::RS_AMBIENT, 0xff000000u);
    m_device->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);
    m_device->SetRenderState(gfx::RS_COLORVERTEX, 1);
    m_device->SetRenderState(gfx::RS_DIFFUSEMATERIALSOURCE, gfx::MCS_COLOR1);
    m_device->SetRenderState(gfx::RS_AMBIENTMATERIALSOURCE, gfx::MCS_MATERIAL);
    m_device->SetRenderState(gfx::RS_EMISSIVEMATERIALSOURCE, gfx::MCS_MATERIAL);
    ApplyLights();
    for (unsigned s = 0; s < 5; ++s) {
        m_device->SetSamplerState(s, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
        m_device->SetSamplerState(s, gfx::SAMP_MINFILTER, gfx::TEXF_LINEAR);
        m_device->SetSamplerState(s, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
    }
    // Ordinary transparency: a pixel with alpha 0.25 contributes a quarter of its colour and
    // leaves three quarters of what is behind it.
    m_device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    m_device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    m_device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);

    CRenderStateCache* cache = g_renderStateCache;
    // Stage 0 multiplies the texture by the vertex's diffuse value, for colour and alpha alike.
    cache->SetTextureStageState(m_device, 0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    cache->SetTextureStageState(m_device, 0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
    cache->SetTextureStageState(m_device, 0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE);
    cache->SetTextureStageState(m_device, 0, gfx::TSS_ALPHAOP, gfx::TOP_MODULATE);
    cache->SetTextureStageState(m_device, 0, gfx::TSS_ALPHAARG1, gfx::TA_TEXTURE);
    cache->SetTextureStageState(m_device, 0, gfx::TSS_ALPHAARG2, gfx::TA_DIFFUSE);
    cache->SetTextureStageState(m_device, 0, gfx::TSS_TEXCOORDINDEX, 0);
    // Prepares the next two stages to combine their texture with the result so far, using the
    // first set of texture coordinates. Their colour operation is not chosen here.
    for (unsigned stage = 1; stage <= 2; ++stage) {
        cache->SetTextureStageState(m_device, stage, gfx::TSS_TEXCOORDINDEX, 0);
        cache->SetTextureStageState(m_device, stage, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
        cache->SetTextureStageState(m_device, stage, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
        cache->SetTextureStageState(m_device, stage, gfx::TSS_ALPHAOP, gfx::TOP_DISABLE);
    }
    for (unsigned s = 0; s < 3; ++s) {
        m_device->SetSamplerState(s, gfx::SAMP_ADDRESSU, gfx::TADDRESS_CLAMP);
        m_device->SetSamplerState(s, gfx::SAMP_ADDRESSV, gfx::TADDRESS_CLAMP);
    }
    // Comes after the general stage and sampler loops, which would otherwise overwrite any value
    // the fog sets on the same stages.
    if (g_fogOfWar && g_fogOfWar->IsFogOfWarActive()) {
        gfx::Caps caps;
        GetDeviceCaps(&caps);
        g_fogOfWar->SetupFogOfWarStage((caps.textureAddressCaps & gfx::PTADDRESSCAPS_BORDER) != 0);
        g_fogOfWar->SetFogOfWarTransforms(m_view);
    }
    // Alpha is compared on a scale of 0 to 255, so only pixels that come out as 0 are dropped.
    // They then write no depth either and cannot hide what is drawn behind them later.
    m_device->SetRenderState(gfx::RS_ALPHATESTENABLE, 1);
    m_device->SetRenderState(gfx::RS_ALPHAFUNC, gfx::CMP_GREATEREQUAL);
    m_device->SetRenderState(gfx::RS_ALPHAREF, 1);
    return 0;
}

void CGraphicImpl::ApplyLights() {
    for (CLight* light : g_lightList)
        light->Apply();
}

// Releases what Direct3D will not carry through a reset, resets with the new client size, and
// builds everything up again. A lost device is left alone, as it cannot be reset until it reports
// that it is ready for it.
void CGraphicImpl::Resize() {
    if (!m_device || m_device->TestCooperativeLevel() == gfx::ERR_DEVICELOST)
        return;
    g_console->Print("Calling resize!", false, true);
    if (!(m_visible && m_ready))
        return;
    // Stays false until the end, so that SetCursorPosition ignores calls while the device is being
    // rebuilt.
    m_ready = false;
    // Resources in the default pool have to be gone before Reset, or it fails. The shaders,
    // sprite, default font and particle buffers give theirs up here.
    if (g_shaderManager)
        g_shaderManager->OnLostDevice();
    SpriteLost();
    // Balances the RequestFont in InitDeviceResources, which asks for the font again below.
    if (g_fontManager)
        g_fontManager->ReleaseFont(kDefaultFontName, false);
    if (m_scene && m_scene->GetParticles())
        m_scene->GetParticles()->ReleaseParticleBuffers();
    int cw = 0, ch = 0;
    m_window->GetClientSize(cw, ch);
    m_presentParams.backBufferWidth = static_cast<unsigned>(cw);
    m_presentParams.backBufferHeight = static_cast<unsigned>(ch);
    gfx::HRESULT hr = m_device->Reset(&m_presentParams);
    if (gfx::Failed(hr)) {
        g_console->PrintfNoRefresh("CGraphic::Resize - failed to reset device, error:%x",
                                   static_cast<unsigned>(hr));
        return;
    }
    // Must precede InitDeviceResources, whose camera update needs the new aspect ratio, and the
    // rescaling of forms and fonts by m_screenSize.
    ReadBackBufferDesc();
    // The reset put the device back to its default states, so the cache is cleared before
    // InitDeviceResources writes stage states through it.
    g_renderStateCache->Reset();
    SpriteReset();
    // A missing default font was reported at start-up already.
    InitDeviceResources();
    if (m_scene && m_scene->GetParticles())
        m_scene->GetParticles()->CreateParticleBuffers(m_device);
    if (g_shaderManager)
        g_shaderManager->OnResetDevice();
    for (CForm* form : m_forms)
        form->SetResolution(m_designSizeF, m_screenSize, {0, 0});
    if (g_fontManager)
        g_fontManager->RescaleFonts(m_designSizeF, m_screenSize);
    // A reset also restores the viewport to the whole back buffer, so the stored copy is read
    // again.
    m_device->GetViewport(&m_viewport);
    m_ready = true;
    g_console->Print("Resize called!", false, true);
}

// Asks with the present format, which for a window is the desktop's. The answer can therefore
// differ from the check in InitD3D, made before that format was taken over.
bool CGraphicImpl::SupportsDXT1() {
    gfx::Format format = m_presentParams.backBufferFormat;
    return gfx::Succeeded(AdapterCheckTextureFormat(format, plat::image::FMT_DXT1));
}

void CGraphicImpl::GetDeviceCaps(gfx::Caps* caps) {
    AdapterCaps(caps);
}

// With null records it only counts, so a caller can call once for the size and again to fill. The
// result includes one extra record for the window: 5 modes return 6, with the window at index 5.
// Without Direct3D it returns -1.
int CGraphicImpl::ListGraphicModes(GraphicMode* records) {
    if (!CreateDirect3D())
        return -1;
    std::vector<gfx::DisplayMode> modes = AdapterModes(FMT_X8R8G8B8);
    std::vector<gfx::DisplayMode> more = AdapterModes(FMT_R5G6B5);
    modes.insert(modes.end(), more.begin(), more.end());
    modes = SelectGraphicModes(std::move(modes));

    auto fill = [&](GraphicMode& r, gfx::Format format, bool windowed) {
        // Level 0 has hardware transform and lighting, 1 lacks it, and 2 means the device type is
        // refused; scissor is written only for the first two.
        if (gfx::Failed(AdapterCheckDeviceType(format, windowed))) {
            r.level = 2;
        } else {
            gfx::Caps caps;
            AdapterCaps(&caps);
            r.level = (caps.devCaps & gfx::DEVCAPS_HWTRANSFORMANDLIGHT) ? 0 : 1;
            r.scissor = (caps.rasterCaps & gfx::PRASTERCAPS_SCISSORTEST) ? 1 : 0;
        }
        // Counts as supported only if both DXT1 and DXT5 are.
        r.dxt = gfx::Succeeded(AdapterCheckTextureFormat(format, plat::image::FMT_DXT1)) &&
                        gfx::Succeeded(AdapterCheckTextureFormat(format, plat::image::FMT_DXT5))
                    ? 1
                    : 0;
    };
    int count = 0;
    for (const gfx::DisplayMode& m : modes) {
        if (records) {
            GraphicMode& r = records[count];
            r.width = static_cast<int>(m.width);
            r.height = static_cast<int>(m.height);
            r.bits = m.format == FMT_X8R8G8B8 ? 32 : 16;
            r.refresh = static_cast<int>(m.refreshRate);
            fill(r, m.format, false);
        }
        ++count;
    }
    if (records) {
        GraphicMode& r = records[count];
        r.width = 1024;
        r.height = 768;
        // Zero bits mark the windowed entry, matching the format value that CreateGraphicWindow
        // takes as a window.
        r.bits = 0;
        r.refresh = 0;
        gfx::DisplayMode current;
        gfx::Format format = gfx::Succeeded(AdapterDisplayMode(&current)) ? current.format : FMT_X8R8G8B8;
        fill(r, format, true);
    }
    return count + 1;
}

} // namespace graphic
