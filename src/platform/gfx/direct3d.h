#pragma once
// The adapter object: display modes, format and multisample checks, capabilities, and device
// creation. There is one adapter; every format the device can convert is usable, and textures of
// compressed formats are decoded in software where the driver cannot sample them.
#include "platform/gfx/device.h"

#include <vector>

namespace plat::gfx {

constexpr unsigned kSdkVersion = 32;

class Direct3D : public Unknown {
public:
    // Null when the video system cannot start.
    static Direct3D* Create(unsigned sdkVersion);

    unsigned GetAdapterCount() const { return 1; }
    HRESULT GetAdapterDisplayMode(unsigned adapter, DisplayMode* mode) const;
    unsigned GetAdapterModeCount(unsigned adapter, Format format) const;
    HRESULT EnumAdapterModes(unsigned adapter, Format format, unsigned index, DisplayMode* mode) const;
    HRESULT CheckDeviceType(unsigned adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                            bool windowed) const;
    HRESULT CheckDeviceFormat(unsigned adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                              ResourceType resourceType, Format checkFormat) const;
    // Only single-sampled surfaces are offered.
    HRESULT CheckDeviceMultiSampleType(unsigned adapter, DeviceType type, Format surfaceFormat, bool windowed,
                                       MultiSampleType multiSample, std::uint32_t* qualityLevels) const;
    HRESULT GetDeviceCaps(unsigned adapter, DeviceType type, Caps* caps) const;
    HRESULT CreateDevice(unsigned adapter, DeviceType type, window::Window* focusWindow, std::uint32_t flags,
                         PresentParameters* params, Device** device);

private:
    Direct3D() = default;
    std::vector<DisplayMode> Modes(Format format) const;
};

} // namespace plat::gfx
