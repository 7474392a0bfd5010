#pragma once
// Fog of war: a visibility value per cell of an (x, level, z) grid, mirrored into one grey
// texture per level that texture stage 3 multiplies into everything drawn with fog. Changes are
// queued and written into the textures once per frame.
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graphic {

struct FogChange {
    std::uint32_t x, level, z;
    float density;
};
bool FogChangeLess(const FogChange* a, const FogChange* b);

class CFogOfWar {
public:
    CFogOfWar() = default;
    ~CFogOfWar();
    CFogOfWar(const CFogOfWar&) = delete;
    CFogOfWar& operator=(const CFogOfWar&) = delete;

    void SetDevice(plat::gfx::Device* device) { m_device = device; }

    int EnableFogOfWar(std::uint32_t xCount, std::uint32_t levels, std::uint32_t zCount);
    void DisableFogOfWar();
    void SetFogDensity(std::uint32_t x, std::uint32_t level, std::uint32_t z, float density);
    float GetFogDensity(std::uint32_t x, std::uint32_t level, std::uint32_t z) const;
    void SetMinimalFogDensity(float density);
    void ApplyFogOfWarChanges();
    // Stage 3 maps camera-space positions back to the world and on to the level texture.
    void SetFogOfWarTransforms(const plat::math::Matrix& view);
    void SetupFogOfWarStage(bool borderAddressing);

    bool IsFogOfWarActive() const { return IsOn() && m_frameFlag; }
    // Cleared by the groups drawn without fog, set again by the frame after the scene.
    void ClearFogOfWarFlag() { m_frameFlag = false; }
    void SetFogOfWarFlag() { m_frameFlag = true; }
    bool GetFogOfWarFlag() const { return m_frameFlag; }

    bool IsOn() const { return !m_textures.empty(); }
    std::uint32_t GetTextureWidth() const { return m_width; }
    std::uint32_t GetTextureHeight() const { return m_height; }
    std::uint32_t GetXCount() const { return m_xCount; }
    std::uint32_t GetLevelCount() const { return m_levels; }
    std::uint32_t GetZCount() const { return m_zCount; }
    plat::gfx::Texture* GetLevelTexture(std::uint32_t level) const {
        return level < m_textures.size() ? m_textures[level] : nullptr;
    }
    const std::string& GetLevelTextureName(std::uint32_t level) const { return m_names.at(level); }
    std::size_t GetQueuedChangeCount() const { return m_queue.size(); }
    // How many times a level texture was locked for writing; one per touched level per frame.
    unsigned GetLevelWriteCount() const { return m_levelWrites; }

private:
    void ReleaseAll();
    float Cell(std::uint32_t x, std::uint32_t level, std::uint32_t z) const {
        return m_grid[(static_cast<std::size_t>(x) * m_levels + level) * m_zCount + z];
    }
    float& Cell(std::uint32_t x, std::uint32_t level, std::uint32_t z) {
        return m_grid[(static_cast<std::size_t>(x) * m_levels + level) * m_zCount + z];
    }
    float Neighbour(std::int64_t x, std::uint32_t level, std::int64_t z) const;
    float FogCornerValue(float f, std::uint32_t x, std::uint32_t level, std::uint32_t z, int dx,
                         int dz) const;
    void WriteFogLevelTexels(const plat::gfx::LockedRect& locked, std::uint32_t level);
    // The level texture, checked and locked; null with the cause logged under the prefix.
    plat::gfx::Texture* LockLevel(std::uint32_t level, const char* prefix, plat::gfx::LockedRect& locked);

    plat::gfx::Device* m_device = nullptr;
    std::vector<plat::gfx::Texture*> m_textures;
    std::vector<std::string> m_names;
    std::uint32_t m_width = 0, m_height = 0;
    std::uint32_t m_xCount = 0, m_levels = 0, m_zCount = 0;
    std::vector<float> m_grid;
    std::vector<FogChange*> m_queue;
    bool m_frameFlag = true;
    unsigned m_levelWrites = 0;
};

// Created by the renderer.
extern CFogOfWar* g_fogOfWar;

// The grey texel of a visibility value.
std::uint32_t FogTexel(float visibility);

} // namespace graphic
