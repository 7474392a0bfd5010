/*
 * Answers queries about the one adapter and hands device creation on to Device::Create. Display
 * modes come from SDL's display 0, while the format, multisample and capability answers are fixed
 * rules that never ask the driver. The object keeps no state of its own: the mode queries go
 * through Modes, which builds its list afresh on every call. A nonzero adapter index is refused
 * with an error code, or with a count of zero where the method returns a number.
 */
#include "platform/gfx/direct3d.h"

#include "platform/window/window.h"

#include <SDL.h>

#include <algorithm>

namespace plat::gfx {

namespace {

// These two formats are the ones accepted for a display mode. Alpha is allowed in a back buffer,
// which CheckDeviceType tests separately.
bool IsDisplayFormat(Format f) {
    return f == image::FMT_X8R8G8B8 || f == image::FMT_R5G6B5;
}

} // namespace

Direct3D* Direct3D::Create(unsigned sdkVersion) {
    if (sdkVersion != kSdkVersion || !window::EnsureVideo())
        return nullptr;
    return new Direct3D();
}

HRESULT Direct3D::GetAdapterDisplayMode(unsigned adapter, DisplayMode* mode) const {
    if (adapter != 0 || !mode)
        return ERR_INVALIDCALL;
    SDL_DisplayMode dm;
    // Without a usable desktop size the caller still gets S_OK and a 1024x768 mode at 60 Hz, so
    // callers need no path for a missing display.
    if (SDL_GetDesktopDisplayMode(0, &dm) != 0 || dm.w <= 0 || dm.h <= 0) {
        *mode = DisplayMode{1024, 768, 60, image::FMT_X8R8G8B8};
        return S_OK;
    }
    mode->width = unsigned(dm.w);
    mode->height = unsigned(dm.h);
    // SDL reports 0 for an unspecified rate; clamping keeps a negative rate from turning into a
    // huge unsigned number.
    mode->refreshRate = unsigned(std::max(dm.refresh_rate, 0));
    mode->format = SDL_BITSPERPIXEL(dm.format) == 16 ? image::FMT_R5G6B5 : image::FMT_X8R8G8B8;
    return S_OK;
}

std::vector<DisplayMode> Direct3D::Modes(Format format) const {
    std::vector<DisplayMode> modes;
    if (!IsDisplayFormat(format))
        return modes;
    // SDL returns a negative count on error, which skips the loop and leads to the desktop
    // fallback below.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode dm;
        if (SDL_GetDisplayMode(0, i, &dm) == 0 && dm.w > 0 && dm.h > 0)
            modes.push_back({unsigned(dm.w), unsigned(dm.h), unsigned(std::max(dm.refresh_rate, 0)), format});
    }
    if (modes.empty()) {
        // The call cannot fail with adapter 0 and a valid pointer, so desktop is filled in before
        // its format is replaced by the requested one. A display format therefore yields at least
        // one mode.
        DisplayMode desktop;
        GetAdapterDisplayMode(0, &desktop);
        desktop.format = format;
        modes.push_back(desktop);
    }
    return modes;
}

unsigned Direct3D::GetAdapterModeCount(unsigned adapter, Format format) const {
    return adapter == 0 ? unsigned(Modes(format).size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(unsigned adapter, Format format, unsigned index, DisplayMode* mode) const {
    if (adapter != 0 || !mode)
        return ERR_INVALIDCALL;
    // The list is rebuilt here, so an index matches an earlier GetAdapterModeCount just as long as
    // SDL's modes stay the same.
    auto modes = Modes(format);
    if (index >= modes.size())
        return ERR_INVALIDCALL;
    *mode = modes[index];
    return S_OK;
}

HRESULT Direct3D::CheckDeviceType(unsigned adapter, DeviceType type, Format displayFormat,
                                  Format backBufferFormat, bool) const {
    if (adapter != 0 || type != DEVTYPE_HAL)
        return ERR_NOTAVAILABLE;
    return IsDisplayFormat(displayFormat) &&
                   (IsDisplayFormat(backBufferFormat) || backBufferFormat == image::FMT_A8R8G8B8)
               ? S_OK
               : ERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceFormat(unsigned adapter, DeviceType type, Format, std::uint32_t usage,
                                    ResourceType resourceType, Format checkFormat) const {
    if (adapter != 0 || type != DEVTYPE_HAL)
        return ERR_NOTAVAILABLE;
    // Depth usage is decided first and by format alone: the resource type plays no part in it.
    if (usage & USAGE_DEPTHSTENCIL)
        return checkFormat == image::FMT_D24S8 || checkFormat == image::FMT_D24X8 ||
                       checkFormat == image::FMT_D16
                   ? S_OK
                   : ERR_NOTAVAILABLE;
    // Block-compressed formats can be sampled but not drawn into, so they are refused as render
    // targets even though they may be convertible.
    if ((usage & USAGE_RENDERTARGET) && image::IsCompressed(checkFormat))
        return ERR_NOTAVAILABLE;
    if (resourceType != RTYPE_TEXTURE && resourceType != RTYPE_SURFACE)
        return ERR_NOTAVAILABLE;
    return image::IsConvertible(checkFormat) ? S_OK : ERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(unsigned adapter, DeviceType type, Format, bool,
                                             MultiSampleType multiSample,
                                             std::uint32_t* qualityLevels) const {
    if (adapter != 0 || type != DEVTYPE_HAL)
        return ERR_NOTAVAILABLE;
    // Level 1 means a single quality level, so the one valid quality index is 0.
    if (multiSample == MULTISAMPLE_NONE) {
        if (qualityLevels)
            *qualityLevels = 1;
        return S_OK;
    }
    return ERR_NOTAVAILABLE;
}

HRESULT Direct3D::GetDeviceCaps(unsigned adapter, DeviceType type, Caps* caps) const {
    if (adapter != 0 || type != DEVTYPE_HAL || !caps)
        return ERR_INVALIDCALL;
    *caps = Caps{};
    caps->deviceType = DEVTYPE_HAL;
    caps->devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    caps->rasterCaps = PRASTERCAPS_SCISSORTEST;
    caps->textureAddressCaps =
        PTADDRESSCAPS_WRAP | PTADDRESSCAPS_MIRROR | PTADDRESSCAPS_CLAMP | PTADDRESSCAPS_BORDER;
    caps->stencilCaps = STENCILCAPS_TWOSIDED;
    caps->maxTextureWidth = caps->maxTextureHeight = 8192;
    caps->maxSimultaneousTextures = 8;
    caps->maxTextureBlendStages = 8;
    caps->maxActiveLights = 8;
    caps->maxStreams = 16;
    caps->maxPointSize = 64;
    caps->vertexShaderVersion = ShaderVersion(3, 0, false);
    caps->pixelShaderVersion = ShaderVersion(3, 0, true);
    caps->maxVertexShaderConst = 256;
    return S_OK;
}

HRESULT Direct3D::CreateDevice(unsigned adapter, DeviceType type, window::Window* focusWindow,
                               std::uint32_t flags, PresentParameters* params, Device** device) {
    if (adapter != 0 || type != DEVTYPE_HAL || !params)
        return ERR_INVALIDCALL;
    // The window named in the parameters wins; the focus window is the fallback when that field is
    // null.
    window::Window* target =
        params->deviceWindow ? static_cast<window::Window*>(params->deviceWindow) : focusWindow;
    return Device::Create(target, flags, params, device);
}

} // namespace plat::gfx
