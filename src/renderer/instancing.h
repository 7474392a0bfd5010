#pragma once
// Instancing: static X-file frames that share a cached mesh are baked into batches of 4 to 16
// instances, each drawn with one shader-instanced call from the world matrices of the instances
// seen this frame.
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"
#include "platform/mesh/mesh.h"

#include <map>
#include <string>
#include <vector>

namespace graphic {

class CGroupableObject;
class CInstancingBatch;

// What the instancing manager reads and writes of X-file frames and their owners. The scene
// objects install theirs; the default knows no frames, so nothing is batched.
class CInstancingFrames {
public:
    struct FrameInfo {
        unsigned materialCount = 0;
        plat::mesh::Mesh* mesh = nullptr; // 32-byte vertices, 16-bit indices
        bool hasTextures = false;
        plat::gfx::Texture* texture = nullptr; // the first of the texture array
        plat::gfx::Texture* lightmap = nullptr;
        const float* lightmapCoords = nullptr; // two floats per vertex, or none
        std::string name, meshCacheName;
        bool alpha = false;
        plat::math::Vector3 boxCenter;
        std::string ownerShader;
        bool ownerDoNotBatch = false;
        bool ownerOwnPosition = false;
        plat::math::Vector3 ownerPosition;
        bool hasColor = false;
        float color[4] = {1, 1, 1, 1};
    };
    virtual ~CInstancingFrames() = default;
    // The frames of an X-file object: each frame, then its children, depth first.
    virtual void CollectFrames(CGroupableObject*, std::vector<CGroupableObject*>&) {}
    virtual bool Describe(CGroupableObject*, FrameInfo&) { return false; }
    virtual void UpdateWorldMatrix(CGroupableObject*) {}
    virtual plat::math::Matrix GetWorldMatrix(CGroupableObject*) { return plat::math::MatrixIdentity(); }
    virtual void SetBatch(CGroupableObject*, CInstancingBatch*) {}
};
CInstancingFrames& InstancingFrames();
void SetInstancingFrames(CInstancingFrames* frames);

class CInstancingBatch {
public:
    struct Member {
        CGroupableObject* frame = nullptr;
        bool visible = false;
    };
    CInstancingBatch() = default;
    ~CInstancingBatch();
    CInstancingBatch(const CInstancingBatch&) = delete;
    CInstancingBatch& operator=(const CInstancingBatch&) = delete;

    // Called by a batched frame that would be drawn: marks it instead. False when not a member.
    bool MarkVisible(CGroupableObject* frame);

    bool m_drawnThisFrame = false;
    bool m_lightmap = false;
    int m_instances = 0;
    unsigned m_vertexCount = 0, m_indexCount = 0;
    float m_color[4] = {1, 1, 1, 1};
    float m_height = 0;
    std::string m_name;
    plat::gfx::VertexBuffer* m_vertices = nullptr;
    plat::gfx::IndexBuffer* m_indices = nullptr;
    plat::gfx::Texture* m_texture = nullptr;
    plat::gfx::Texture* m_lightmapTexture = nullptr;
    std::map<CGroupableObject*, Member> m_members; // by the frame's address
};

class CInstancingManager {
public:
    static constexpr int kMaxInstances = 16;
    static constexpr int kMinInstances = 4;
    static constexpr unsigned kMaxBatchVertices = 65535;

    CInstancingManager() = default;
    ~CInstancingManager();
    CInstancingManager(const CInstancingManager&) = delete;
    CInstancingManager& operator=(const CInstancingManager&) = delete;

    void SetDevice(plat::gfx::Device* device);
    void GenerateBatches(CGroupableObject* group);
    void RenderBatches();
    void ClearBatches();

    const std::vector<CInstancingBatch*>& GetBatches() const { return m_batches; }

private:
    struct Description {
        int instances = 0;
        bool lightmap = false;
        std::string name;
        float height = 0;
        std::map<CGroupableObject*, CInstancingBatch::Member> members;
        std::map<plat::gfx::Texture*, std::vector<CGroupableObject*>> byTexture, byLightmap;
        plat::gfx::Texture* texture = nullptr;
        plat::gfx::Texture* lightmapTexture = nullptr;
    };
    using Descriptions = std::map<std::string, Description>;

    static float FrameHeight(const CInstancingFrames::FrameInfo& info);
    static void CollectFrames(CGroupableObject* group, std::vector<CGroupableObject*>& frames);
    void BuildBatch(const Description& description);
    void RenderBatch(CInstancingBatch& batch);

    plat::gfx::Device* m_device = nullptr;
    plat::gfx::VertexDeclaration* m_plain = nullptr;
    plat::gfx::VertexDeclaration* m_lightmapped = nullptr;
    plat::math::Matrix m_matrices[128];
    std::vector<CInstancingBatch*> m_batches;
};

// Created by the renderer.
extern CInstancingManager* g_instancingManager;

} // namespace graphic
