#pragma once
// The engine's light source: a device light whose place in the global light list is its device
// slot. It can also stand for the ambient colour, and feed the shared "dynamicLightmap" ramp.
#include "platform/gfx/device.h"
#include "platform/math/vector.h"

#include <string>
#include <vector>

namespace graphic {

class CGrObjectBase;

constexpr int kLightSetFailed = 12;
constexpr int kLightEnableFailed = 13;
constexpr int kLightNoDevice = 17;

class CLight {
public:
    CLight();
    virtual ~CLight();
    CLight(const CLight&) = delete;
    CLight& operator=(const CLight&) = delete;

    int SetDevice(plat::gfx::Device* device);
    int Apply();

    void SetAmbient(float r, float g, float b);
    void SetDirectional(float dx, float dy, float dz, float r, float g, float b);
    void SetPoint(float x, float y, float z, float range, float att0, float att1, float att2, float r,
                  float g, float b);
    void SetSpot(float x, float y, float z, float dx, float dy, float dz, float range, float theta, float phi,
                 float falloff, float att0, float att1, float att2, float r, float g, float b);
    void Enable();
    void Disable();
    bool IsEnabled() const { return m_enabled; }

    void SetRegistered(bool on);
    bool IsRegistered() const { return m_registered; }
    void SetDynamicLightmap(bool on);

    // The light's colour at a point with a normal, channels 0..255; another type leaves them.
    void GetColorAtPoint(const plat::math::Vector3& point, const plat::math::Vector3& normal, int& r, int& g,
                         int& b) const;
    bool IlluminatesPoint(const plat::math::Vector3& point) const;
    bool IlluminatesObject(CGrObjectBase* object) const;

    unsigned GetIndex() const { return m_index; }
    const plat::gfx::Light& GetLight() const { return m_light; }
    bool IsAmbientOnly() const { return m_ambientOnly; }
    const std::string& GetLightmapName() const { return m_lightmapName; }
    // The light feeds a light ramp ("lightmap" lights).
    bool IsLightmap() const { return m_lightmap; }

    // Read by the scene code.
    bool m_vertex = false;
    bool m_realtimeShadow = false;
    bool m_staticShadow = false;

private:
    void UpdateDynamicLightmap();

    unsigned m_index = 0;
    plat::gfx::Light m_light;
    bool m_ambientOnly = false;
    bool m_enabled = false;
    plat::gfx::Device* m_device = nullptr;
    std::string m_lightmapName;
    bool m_registered = false;
    bool m_lightmap = false;
};

// Every registered light, in device-slot order.
extern std::vector<CLight*> g_lightList;

// A colour channel 0..1 as a byte: 255 from 1, 0 from 0 or less (or not a number), else rounded.
unsigned ColorChannelToByte(float c);

} // namespace graphic
