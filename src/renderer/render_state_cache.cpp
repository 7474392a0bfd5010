/*
 * Each setter compares the new value with the last one it recorded, returns early when they match,
 * and otherwise calls the device and updates the record. Reset changes only the record and sends
 * nothing to the device.
 */
#include "renderer/render_state_cache.h"

#include <cstring>

static CRenderStateCache s_renderStateCache;
CRenderStateCache* g_renderStateCache = &s_renderStateCache;

void CRenderStateCache::SetTextureStageState(plat::gfx::Device* device, unsigned stage,
                                             plat::gfx::TextureStageState type, std::uint32_t value) {
    // States outside the cached range go straight to the device.
    if (stage >= kStages || type >= kStateTypes) {
        device->SetTextureStageState(stage, type, value);
        return;
    }
    if (m_states[stage][type] == value)
        return;
    device->SetTextureStageState(stage, type, value);
    m_states[stage][type] = value;
}

void CRenderStateCache::SetTexture(plat::gfx::Device* device, unsigned stage, plat::gfx::Texture* texture) {
    // With kStages at 4, stage 4 and above have no slot in m_textures, so they are passed on
    // unfiltered.
    if (stage >= kStages) {
        device->SetTexture(stage, texture);
        return;
    }
    if (m_textures[stage] == texture)
        return;
    device->SetTexture(stage, texture);
    m_textures[stage] = texture;
}

void CRenderStateCache::SetMaterial(plat::gfx::Device* device, const plat::gfx::Material& material) {
    // Compared byte by byte, so values that are equal but stored differently, such as 0.0 and
    // -0.0, merely cost one more call.
    if (std::memcmp(&m_material, &material, sizeof material) == 0)
        return;
    device->SetMaterial(&material);
    m_material = material;
}

void CRenderStateCache::Reset() {
    for (auto& t : m_textures)
        t = nullptr;
    m_material = plat::gfx::Material{};
    // After this, an ordinary value such as 0 differs from the record and reaches the device
    // again.
    for (auto& stage : m_states)
        for (auto& s : stage)
            s = kUnknown;
}
