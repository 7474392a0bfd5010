#pragma once
// Decals: textures laid onto the terrain, cut out of its geometry, kept grouped by texture so
// each texture is set once, and aged away step by step.
#include "platform/gfx/device.h"

#include <list>
#include <map>
#include <memory>
#include <string>

namespace graphic {

class CDecalSource;

class CDecalManager {
public:
    struct Decal {
        int vertexCount = 0;
        std::unique_ptr<float[]> vertices; // 8 floats per vertex
        int triangleCount = 0;
        std::unique_ptr<std::uint16_t[]> indices;
        int lifetime = 0;
        int level = 0;
        float x = 0, z = 0, rotation = 0, sizeX = 0, sizeZ = 0;
        std::string textureName;
    };
    using DecalMap = std::map<plat::gfx::Texture*, std::list<Decal>>;

    CDecalManager() = default;
    ~CDecalManager() { Clear(); }
    CDecalManager(const CDecalManager&) = delete;
    CDecalManager& operator=(const CDecalManager&) = delete;

    void SetDevice(plat::gfx::Device* device) { m_device = device; }
    int AddDecal(CDecalSource* source, int level, float x, float z, float rotation, float sizeX, float sizeZ,
                 int lifetime, const std::string& textureName);
    void RenderDecals();
    void UpdateDecals();
    void Clear();
    const DecalMap& GetDecals() const { return m_decals; }

private:
    plat::gfx::Device* m_device = nullptr;
    DecalMap m_decals;
};

// Created by the renderer.
extern CDecalManager* g_decalManager;

} // namespace graphic
