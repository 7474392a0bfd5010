#pragma once
// Filters redundant device calls for the states scene objects change most while drawing: the
// texture-stage states and texture of stages 0-3, and the material. It is only right while every
// change of these states goes through it between resets.
#include "platform/gfx/device.h"

#include <cstdint>

class CRenderStateCache {
public:
    static constexpr unsigned kStages = 4;
    static constexpr unsigned kStateTypes = 32;
    // Stands for a state not known since the last reset.
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;

    CRenderStateCache() { Reset(); }

    void SetTextureStageState(plat::gfx::Device* device, unsigned stage, plat::gfx::TextureStageState type,
                              std::uint32_t value);
    void SetTexture(plat::gfx::Device* device, unsigned stage, plat::gfx::Texture* texture);
    void SetMaterial(plat::gfx::Device* device, const plat::gfx::Material& material);
    void Reset();

private:
    plat::gfx::Texture* m_textures[kStages];
    std::uint32_t m_states[kStages][kStateTypes];
    plat::gfx::Material m_material;
};

extern CRenderStateCache* g_renderStateCache;
