#pragma once
// Shared geometry by name: meshes with their box and materials, counted by reference, and loaded
// X-file objects kept as templates that later loads of the same file copy.
#include "core/string_helpers.h"
#include "platform/gfx/types.h"
#include "platform/math/vector.h"
#include "platform/mesh/mesh.h"

#include <cstdint>
#include <string>

namespace graphic {
class CGroupableObject;
}

class CMeshCache {
public:
    static constexpr int kMaxMaterials = 10;
    static constexpr int kTextureNameSize = 128;

    struct MaterialRecord {
        plat::gfx::Material material;
        char textureName[kTextureNameSize] = {};
    };
    // Written and read by the code that builds the mesh; the cache owns the mesh.
    struct MeshData {
        plat::mesh::Mesh* mesh = nullptr;
        plat::math::Vector3 boxMin, boxMax;
        MaterialRecord materials[kMaxMaterials];
        int materialCount = 0;
    };

    CMeshCache() = default;
    ~CMeshCache();
    CMeshCache(const CMeshCache&) = delete;
    CMeshCache& operator=(const CMeshCache&) = delete;

    // A name already cached keeps its first record (the caller still owns the mesh it passed).
    // Answers whether the data was taken.
    bool StoreMesh(const std::string& name, const MeshData& data, bool keep);
    int AddMeshReference(const std::string& name);
    MeshData* FindMesh(const std::string& name);
    void ReleaseMesh(const std::string& name);
    void UnloadMeshes(const std::string& prefix);

    // The cache owns stored templates; a name already stored keeps its first template.
    bool StoreXFileTemplate(const std::string& name, graphic::CGroupableObject* object);
    graphic::CGroupableObject* FindXFileTemplate(const std::string& name);
    void ClearXFileTemplates();

    std::size_t GetMeshCount() const { return m_meshes.size(); }
    std::size_t GetTemplateCount() const { return m_templates.size(); }
    int GetReferenceCount(const std::string& name) const;

private:
    struct Entry {
        int refCount = 0;
        int keep = 0;
        MeshData data;
    };
    static void Free(Entry& entry);

    CTextHashMap<Entry> m_meshes;
    CTextHashMap<graphic::CGroupableObject*> m_templates;
};

// Created by the renderer.
extern CMeshCache* g_meshCache;
