// What the renderer asks of the adapter beside its device, always adapter 0 with the HAL device.
#include "platform/gfx/direct3d.h"
#include "renderer/graphic_private.h"

namespace graphic {

namespace gfx = plat::gfx;

bool CGraphicImpl::CreateDirect3D() {
    // Created on first demand and reused after that, so repeated calls are cheap and hold one
    // reference. A failed creation leaves null and is tried again by the next call.
    if (!m_d3d)
        m_d3d = gfx::Direct3D::Create(gfx::kSdkVersion);
    return m_d3d != nullptr;
}

void CGraphicImpl::DestroyDirect3D() {
    // The destructor calls this after releasing the device, which was made from this object.
    gfx::SafeRelease(m_d3d);
}

// The record is cleared first, so a caller that ignores a failure for want of Direct3D reads zeros
// instead of leftovers.
gfx::HRESULT CGraphicImpl::AdapterCaps(gfx::Caps* caps) const {
    *caps = gfx::Caps{};
    return m_d3d ? m_d3d->GetDeviceCaps(0, gfx::DEVTYPE_HAL, caps) : gfx::ERR_INVALIDCALL;
}

gfx::HRESULT CGraphicImpl::AdapterCheckTextureFormat(gfx::Format adapterFormat,
                                                     gfx::Format textureFormat) const {
    // Usage 0 asks about plain texturing, not about use as a render target or depth buffer.
    return m_d3d ? m_d3d->CheckDeviceFormat(0, gfx::DEVTYPE_HAL, adapterFormat, 0, gfx::RTYPE_TEXTURE,
                                            textureFormat)
                 : gfx::ERR_INVALIDCALL;
}

gfx::HRESULT CGraphicImpl::AdapterCheckMultiSample(gfx::Format format, bool windowed, std::uint32_t type,
                                                   std::uint32_t* levels) const {
    return m_d3d ? m_d3d->CheckDeviceMultiSampleType(0, gfx::DEVTYPE_HAL, format, windowed,
                                                     static_cast<gfx::MultiSampleType>(type), levels)
                 : gfx::ERR_INVALIDCALL;
}

bool CGraphicImpl::SupportsMultiSampleType(std::uint32_t type) {
    // Creates Direct3D if needed, so the question can be asked before Init. The null pointer
    // declines the number of quality levels.
    return CreateDirect3D() &&
           gfx::Succeeded(AdapterCheckMultiSample(plat::image::FMT_X8R8G8B8, false, type, nullptr));
}

gfx::HRESULT CGraphicImpl::AdapterDisplayMode(gfx::DisplayMode* mode) const {
    return m_d3d ? m_d3d->GetAdapterDisplayMode(0, mode) : gfx::ERR_INVALIDCALL;
}

// Without Direct3D the list is empty. Modes that fail to enumerate are skipped, so a position in
// the result need not equal the adapter's mode index.
std::vector<gfx::DisplayMode> CGraphicImpl::AdapterModes(gfx::Format format) const {
    std::vector<gfx::DisplayMode> modes;
    if (!m_d3d)
        return modes;
    unsigned count = m_d3d->GetAdapterModeCount(0, format);
    for (unsigned i = 0; i < count; ++i) {
        gfx::DisplayMode mode;
        if (gfx::Succeeded(m_d3d->EnumAdapterModes(0, format, i, &mode)))
            modes.push_back(mode);
    }
    return modes;
}

gfx::HRESULT CGraphicImpl::AdapterCheckDeviceType(gfx::Format format, bool windowed) const {
    // One format serves as both display and back buffer format, so no conversion between them is
    // asked for.
    return m_d3d ? m_d3d->CheckDeviceType(0, gfx::DEVTYPE_HAL, format, format, windowed)
                 : gfx::ERR_INVALIDCALL;
}

gfx::HRESULT CGraphicImpl::AdapterCreateDevice(std::uint32_t behaviorFlags, gfx::Device** device) {
    // CreateDirect3D must have succeeded before this call, since m_d3d is used unchecked here. The
    // window and presentation parameters must be filled in too; the parameters go by address, and
    // Direct3D may write the values it settled on back into them.
    return m_d3d->CreateDevice(0, gfx::DEVTYPE_HAL, m_window, behaviorFlags, &m_presentParams, device);
}

} // namespace graphic
