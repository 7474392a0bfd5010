/*
 * Keeps a light's description in memory and sends it to the device slot that equals the light's
 * place in g_lightList. The setters for the ambient, directional, point and spot forms fill
 * m_light, switch the light on and end in Apply, which refreshes the shared ramp texture and then
 * writes either the slot or the ambient render state. Before SetDevice supplies a device no slot
 * is written; SetDevice then sends what was stored. The colour and illumination queries read the
 * stored description alone, so a disabled light answers them like an enabled one.
 */
#include "renderer/light.h"

#include "renderer/texture_manager.h"
#include "scene/gr_object_base.h"

#include <algorithm>
#include <cmath>

namespace graphic {

using plat::math::Vector3;
namespace gfx = plat::gfx;

std::vector<CLight*> g_lightList;

namespace {
constexpr const char* kDynamicLightmap = "dynamicLightmap";
// Byte level from which each channel of the ramp starts, before the first step is added.
constexpr float kRampStart = 37.0f;
} // namespace

unsigned ColorChannelToByte(float c) {
    if (c >= 1.0f)
        return 255;
    // Not a number gives 0 as well.
    if (!(c > 0.0f))
        return 0;
    // The added half rounds to nearest before the cast cuts the fraction: 0.5 gives 127.5 + 0.5,
    // so 128.
    return static_cast<unsigned>(c * 255.0f + 0.5f);
}

CLight::CLight() {
    m_light = gfx::Light{};
    m_light.type = gfx::LIGHT_DIRECTIONAL;
    m_light.diffuse = {0, 0, 0, 1};
    m_light.specular = {};
    m_light.ambient = {};
    m_light.direction = {0, -1, 0};
    // With m_device still null this only appends the light to the list and gives it an index.
    SetRegistered(true);
}

CLight::~CLight() {
    // Must run before m_device is cleared, because unregistering uses the device to switch the
    // slot off. The device therefore has to be alive while a registered light that holds it is
    // destroyed.
    SetRegistered(false);
    m_device = nullptr;
    if (!m_lightmapName.empty() && g_textureManager)
        g_textureManager->ReleaseTexture(m_lightmapName, false);
}

int CLight::SetDevice(gfx::Device* device) {
    m_device = device;
    return Apply();
}

// Returns 0 or one of the kLight codes. The ramp is refreshed first, so it follows the colour even
// for a light that is unregistered or has no device. An unregistered light owns no slot and counts
// as success.
int CLight::Apply() {
    UpdateDynamicLightmap();
    if (!m_registered)
        return 0;
    if (!m_device)
        return kLightNoDevice;
    if (!m_ambientOnly) {
        if (gfx::Failed(m_device->SetLight(m_index, &m_light)))
            return kLightSetFailed;
        if (gfx::Failed(m_device->LightEnable(m_index, m_enabled)))
            return kLightEnableFailed;
        return 0;
    }
    // A disabled ambient light writes opaque black instead of leaving the previous colour in
    // place. The device has one ambient state, so the last ambient light applied decides it.
    std::uint32_t ambient = 0xFF000000u;
    if (m_enabled)
        ambient =
            gfx::ColorArgb(ColorChannelToByte(m_light.diffuse.a), ColorChannelToByte(m_light.diffuse.r),
                           ColorChannelToByte(m_light.diffuse.g), ColorChannelToByte(m_light.diffuse.b));
    m_device->SetRenderState(gfx::RS_AMBIENT, ambient);
    return 0;
}

void CLight::SetAmbient(float r, float g, float b) {
    m_light.diffuse = {r, g, b, 1};
    // The flag stays set, so later Enable and Disable calls switch between this colour and black
    // rather than using a slot.
    m_ambientOnly = true;
    m_enabled = true;
    Apply();
}

void CLight::SetDirectional(float dx, float dy, float dz, float r, float g, float b) {
    m_light.type = gfx::LIGHT_DIRECTIONAL;
    m_light.direction = plat::math::Vec3Normalize({dx, dy, dz});
    m_light.diffuse = {r, g, b, 1};
    m_enabled = true;
    Apply();
}

void CLight::SetPoint(float x, float y, float z, float range, float att0, float att1, float att2, float r,
                      float g, float b) {
    m_light.type = gfx::LIGHT_POINT;
    m_light.position = {x, y, z};
    m_light.range = range;
    m_light.attenuation0 = att0;
    m_light.attenuation1 = att1;
    m_light.attenuation2 = att2;
    m_light.diffuse = {r, g, b, 1};
    m_enabled = true;
    Apply();
}

void CLight::SetSpot(float x, float y, float z, float dx, float dy, float dz, float range, float theta,
                     float phi, float falloff, float att0, float att1, float att2, float r, float g,
                     float b) {
    m_light.type = gfx::LIGHT_SPOT;
    m_light.position = {x, y, z};
    m_light.direction = plat::math::Vec3Normalize({dx, dy, dz});
    m_light.range = range;
    m_light.theta = theta;
    m_light.phi = phi;
    m_light.falloff = falloff;
    m_light.attenuation0 = att0;
    m_light.attenuation1 = att1;
    m_light.attenuation2 = att2;
    m_light.diffuse = {r, g, b, 1};
    m_enabled = true;
    Apply();
}

void CLight::Enable() {
    m_enabled = true;
    Apply();
}

void CLight::Disable() {
    m_enabled = false;
    Apply();
}

// Repeating the current state does nothing, so a light is never listed twice.
void CLight::SetRegistered(bool on) {
    if (on && !m_registered) {
        // Taken before the push, the size is the position the light is about to get.
        m_index = static_cast<unsigned>(g_lightList.size());
        g_lightList.push_back(this);
        m_registered = true;
    } else if (!on && m_registered) {
        // A light taken out no longer lights the scene from its device slot.
        if (m_device) {
            // The slot is switched off while m_index still names it, before the list closes up.
            if (m_ambientOnly)
                m_device->SetRenderState(gfx::RS_AMBIENT, 0xFF000000u);
            else
                m_device->LightEnable(m_index, false);
        }
        auto it = std::find(g_lightList.begin(), g_lightList.end(), this);
        if (it != g_lightList.end()) {
            // Keeps m_index equal to the list position: with four lights, removing index 1 turns 2
            // and 3 into 1 and 2. It must precede the erase, which invalidates these iterators.
            for (auto behind = it + 1; behind != g_lightList.end(); ++behind)
                --(*behind)->m_index;
            g_lightList.erase(it);
        }
        m_registered = false;
    }
}

void CLight::SetDynamicLightmap(bool on) {
    m_lightmap = on;
    UpdateDynamicLightmap();
}

// Inverse of the distance polynomial, capped at 1 so that nearness never brightens beyond the
// diffuse colour. With factors 0, 0.5, 0 a distance of 4 gives 1/2, while a distance of 1 gives 2,
// capped to 1. A zero sum divides to infinity and also ends as 1.
static float Attenuation(const gfx::Light& light, float d) {
    float sum = light.attenuation0 + light.attenuation1 * d + light.attenuation2 * d * d;
    float a = 1.0f / sum;
    return std::min(a, 1.0f);
}

void CLight::GetColorAtPoint(const Vector3& p, const Vector3& n, int& r, int& g, int& b) const {
    // Capping the colour at 1 keeps an overbright diffuse from pushing a channel past 255.
    const float c[3] = {std::min(m_light.diffuse.r, 1.0f), std::min(m_light.diffuse.g, 1.0f),
                        std::min(m_light.diffuse.b, 1.0f)};
    int* out[3] = {&r, &g, &b};
    switch (m_light.type) {
    case gfx::LIGHT_DIRECTIONAL: {
        // The direction points away from the light, so the negated dot product is the cosine for a
        // unit normal; surfaces facing away get 0. A cosine of 0.5 with a channel of 0.5 gives
        // 63.75, cut to 63.
        float k = std::max(0.0f, -plat::math::Vec3Dot(m_light.direction, n));
        for (int i = 0; i < 3; ++i)
            *out[i] = static_cast<int>(k * c[i] * 255.0f);
        break;
    }
    case gfx::LIGHT_POINT: {
        // Zeroed first so that the early return beyond the range leaves black, not the caller's
        // old values.
        r = g = b = 0;
        Vector3 l = m_light.position - p;
        float d = plat::math::Vec3Length(l);
        if (d > m_light.range)
            return;
        float a = Attenuation(m_light, d);
        float k = std::max(0.0f, plat::math::Vec3Dot(plat::math::Vec3Normalize(l), n));
        for (int i = 0; i < 3; ++i)
            *out[i] = static_cast<int>(k * c[i] * 255.0f * a);
        break;
    }
    case gfx::LIGHT_SPOT: {
        r = g = b = 0;
        Vector3 v = p - m_light.position;
        float d = plat::math::Vec3Length(v);
        if (d > m_light.range)
            return;
        float a = Attenuation(m_light, d);
        // Cosine of the angle between the cone's axis and the ray to the point; larger means
        // nearer to the axis.
        float rho = plat::math::Vec3Dot(m_light.direction, plat::math::Vec3Normalize(v));
        // phi and theta are full cone angles, hence the halves: co is the cosine at the outer
        // edge, ci at the inner one.
        float co = std::cos(m_light.phi / 2.0f), ci = std::cos(m_light.theta / 2.0f);
        float s;
        if (co >= rho)
            s = 0.0f;
        else if (rho > ci)
            s = 1.0f;
        else
            s = std::pow((rho - co) / (ci - co), m_light.falloff);
        float k = std::max(0.0f, -plat::math::Vec3Dot(m_light.direction, n));
        for (int i = 0; i < 3; ++i)
            *out[i] = static_cast<int>(k * c[i] * 255.0f * s * a);
        break;
    }
    }
}

bool CLight::IlluminatesPoint(const Vector3& p) const {
    switch (m_light.type) {
    case gfx::LIGHT_POINT:
    case gfx::LIGHT_SPOT: {
        Vector3 v = p - m_light.position;
        float d = plat::math::Vec3Length(v);
        float sum = m_light.attenuation0 + m_light.attenuation1 * d + m_light.attenuation2 * d * d;
        // Beyond the range test, a light attenuated to 1% or less counts as not reaching the
        // point: with factors 0, 0, 1 that happens from distance 10. The negated form also turns a
        // not-a-number result into false.
        if (!(m_light.range > d && 1.0f / sum > 0.01f))
            return false;
        if (m_light.type == gfx::LIGHT_POINT)
            return true;
        return plat::math::Vec3Dot(plat::math::Vec3Normalize(v), m_light.direction) >
               std::cos(m_light.phi / 2.0f);
    }
    case gfx::LIGHT_DIRECTIONAL:
        return true;
    }
    return false;
}

// True as soon as one corner of the object's box is lit. Stale bounds are rebuilt first, since the
// corners come from them.
bool CLight::IlluminatesObject(CGrObjectBase* object) const {
    if (object->m_boundsDirty)
        object->UpdateBounds();
    Vector3 lo = object->GetLocalBoxMin(), hi = object->GetLocalBoxMax();
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick high or low per axis, so 5 gives high x, low y, high z. The
        // corner is then moved to world space, where the light's position is given.
        Vector3 corner{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        if (IlluminatesPoint(plat::math::Vec3TransformCoord(corner, object->m_worldMatrix)))
            return true;
    }
    return false;
}

// Gives up the texture name when the ramp is switched off; otherwise finds or creates the shared 1
// by 32 texture and repaints it. All lights with the ramp on write the same texture, so the last
// one updated sets its colours.
void CLight::UpdateDynamicLightmap() {
    if (!m_lightmap) {
        if (!m_lightmapName.empty()) {
            if (g_textureManager)
                g_textureManager->ReleaseTexture(m_lightmapName, false);
            m_lightmapName.clear();
        }
        return;
    }
    if (!m_lightmapName.empty() && m_lightmapName != kDynamicLightmap)
        return;
    if (!g_textureManager)
        return;
    if (g_textureManager->GetTextureInfo(kDynamicLightmap, nullptr) != 0) {
        gfx::Texture* texture = nullptr;
        if (g_textureManager->CreateTexture(1, 32, 1, 0, plat::image::FMT_A8R8G8B8, gfx::POOL_MANAGED,
                                            &texture))
            return;
        g_textureManager->AddTexture(kDynamicLightmap, texture);
    }
    m_lightmapName = kDynamicLightmap;
    gfx::Texture* texture = g_textureManager->GetTexture(kDynamicLightmap);
    if (!texture)
        return;
    const float diffuse[3] = {m_light.diffuse.r, m_light.diffuse.g, m_light.diffuse.b};
    float step[3], channel[3];
    for (int i = 0; i < 3; ++i) {
        // The component as a byte (a wrap of out-of-range values is kept, as bytes do).
        std::uint8_t byte = static_cast<std::uint8_t>(static_cast<int>(diffuse[i] * 255.0f));
        // One sixteenth of the way from the start level to the colour's byte. For byte 197 that is
        // (197 - 37) / 16, or 10 levels a row; a byte below 37 makes the ramp fall.
        step[i] = (byte - kRampStart) / 255.0f * 0.0625f;
        channel[i] = kRampStart / 255.0f;
    }
    gfx::LockedRect locked;
    if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0)))
        return;
    auto toByte = [](float x) { return static_cast<std::uint32_t>(std::min(x * 255.0f, 255.0f)); };
    // The step is added before writing, so the first row is already one step up and the sixteenth
    // reaches the full colour. Each pixel also goes to the mirrored row, which puts the full
    // colour in the two middle rows, 15 and 16.
    for (int i = 0; i < 16; ++i) {
        for (float& c : channel)
            c += step[&c - channel];
        std::uint32_t pixel =
            0xFF000000u | toByte(channel[0]) << 16 | toByte(channel[1]) << 8 | toByte(channel[2]);
        auto* bytes = static_cast<std::uint8_t*>(locked.bits);
        *reinterpret_cast<std::uint32_t*>(bytes + i * locked.pitch) = pixel;
        *reinterpret_cast<std::uint32_t*>(bytes + (31 - i) * locked.pitch) = pixel;
    }
    texture->UnlockRect(0);
}

} // namespace graphic
