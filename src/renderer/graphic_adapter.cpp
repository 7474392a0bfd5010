// What the renderer asks of the adapter before and beside its device: capabilities, formats,
// multisampling, display modes and device creation. Answers follow what the device layer
// supports: shader model 3.0, scissor tests, border addressing and hardware transform and
// lighting; DXT textures (decoded by the image layer); no multisampling beyond the
// non-maskable type; the desktop's current mode.
#include "renderer/graphic.h"

#include "platform/window/window.h"

namespace graphic {

namespace gfx = plat::gfx;

bool CGraphic::CreateDirect3D() {
    m_d3dCreated = plat::window::EnsureVideo();
    return m_d3dCreated;
}

void CGraphic::DestroyDirect3D() {
    m_d3dCreated = false;
}

gfx::HRESULT CGraphic::AdapterCaps(gfx::Caps* caps) const {
    if (m_device)
        return m_device->GetDeviceCaps(caps);
    *caps = gfx::Caps{};
    caps->deviceType = gfx::DEVTYPE_HAL;
    caps->devCaps = gfx::DEVCAPS_HWTRANSFORMANDLIGHT;
    caps->rasterCaps = gfx::PRASTERCAPS_SCISSORTEST;
    caps->textureAddressCaps = gfx::PTADDRESSCAPS_WRAP | gfx::PTADDRESSCAPS_MIRROR |
                               gfx::PTADDRESSCAPS_CLAMP | gfx::PTADDRESSCAPS_BORDER;
    caps->maxActiveLights = 8;
    caps->vertexShaderVersion = gfx::ShaderVersion(3, 0, false);
    caps->pixelShaderVersion = gfx::ShaderVersion(3, 0, true);
    return gfx::S_OK;
}

gfx::HRESULT CGraphic::AdapterCheckTextureFormat(gfx::Format adapterFormat, gfx::Format textureFormat) const {
    if (adapterFormat != plat::image::FMT_X8R8G8B8 && adapterFormat != plat::image::FMT_R5G6B5)
        return gfx::ERR_NOTAVAILABLE;
    if (plat::image::IsConvertible(textureFormat))
        return gfx::S_OK;
    return gfx::ERR_NOTAVAILABLE;
}

gfx::HRESULT CGraphic::AdapterCheckMultiSample(gfx::Format, bool, std::uint32_t type,
                                               std::uint32_t* levels) const {
    if (type > gfx::MULTISAMPLE_NONMASKABLE) {
        if (levels)
            *levels = 0;
        return gfx::ERR_NOTAVAILABLE;
    }
    if (levels)
        *levels = 1;
    return gfx::S_OK;
}

gfx::HRESULT CGraphic::AdapterDisplayMode(gfx::DisplayMode* mode) const {
    if (!plat::window::EnsureVideo())
        return gfx::ERR_NOTAVAILABLE;
    int w = 0, h = 0;
    plat::window::GetScreenSize(w, h);
    mode->width = static_cast<unsigned>(w > 0 ? w : 1024);
    mode->height = static_cast<unsigned>(h > 0 ? h : 768);
    mode->refreshRate = 60;
    mode->format = plat::image::FMT_X8R8G8B8;
    return gfx::S_OK;
}

std::vector<gfx::DisplayMode> CGraphic::AdapterModes(gfx::Format format) const {
    std::vector<gfx::DisplayMode> modes;
    gfx::DisplayMode current;
    if (gfx::Succeeded(AdapterDisplayMode(&current))) {
        current.format = format;
        modes.push_back(current);
    }
    return modes;
}

gfx::HRESULT CGraphic::AdapterCheckDeviceType(gfx::Format format, bool) const {
    return format == plat::image::FMT_X8R8G8B8 || format == plat::image::FMT_R5G6B5 ? gfx::S_OK
                                                                                    : gfx::ERR_NOTAVAILABLE;
}

gfx::HRESULT CGraphic::AdapterCreateDevice(std::uint32_t behaviorFlags, gfx::Device** device) {
    return gfx::Device::Create(m_window, behaviorFlags, &m_presentParams, device);
}

} // namespace graphic
