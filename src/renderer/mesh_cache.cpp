/*
 * Owns meshes and X-file templates in two maps keyed by lower-cased name. A stored mesh starts
 * with one reference; AddMeshReference and ReleaseMesh move the count, and the last release frees
 * the mesh unless it was stored with keep. Templates are not counted and stay until unloaded by
 * prefix or cleared.
 */
#include "renderer/mesh_cache.h"

#include "scene/groupable_object.h"

CMeshCache* g_meshCache = nullptr;

// Keys are stored lower-cased: the text hash tells letter cases apart while its equality does
// not, so names differing only in case would otherwise land in different buckets.

CMeshCache::~CMeshCache() {
    ClearXFileTemplates();
    for (auto& [name, entry] : m_meshes)
        Free(entry);
    m_meshes.clear();
}

void CMeshCache::Free(Entry& entry) {
    if (entry.data.mesh)
        entry.data.mesh->Release();
    entry.data.mesh = nullptr;
}

bool CMeshCache::StoreMesh(const std::string& name, const MeshData& data, bool keep) {
    Entry entry;
    entry.refCount = 1;
    entry.keep = keep ? 1 : 0;
    entry.data = data;
    // emplace leaves an existing entry alone, including its count and keep flag, and then answers
    // false.
    return m_meshes.emplace(ToLower(name), entry).second;
}

int CMeshCache::AddMeshReference(const std::string& name) {
    auto it = m_meshes.find(ToLower(name));
    if (it == m_meshes.end())
        return 0;
    ++it->second.refCount;
    return 1;
}

// Takes no reference. The pointer leads into the cache's own entry and dies when that entry is
// released or unloaded.
CMeshCache::MeshData* CMeshCache::FindMesh(const std::string& name) {
    auto it = m_meshes.find(ToLower(name));
    return it == m_meshes.end() ? nullptr : &it->second.data;
}

// -1 means not cached, whereas 0 is a kept mesh that nobody references.
int CMeshCache::GetReferenceCount(const std::string& name) const {
    auto it = m_meshes.find(ToLower(name));
    return it == m_meshes.end() ? -1 : it->second.refCount;
}

void CMeshCache::ReleaseMesh(const std::string& name) {
    auto it = m_meshes.find(ToLower(name));
    if (it == m_meshes.end())
        return;
    Entry& entry = it->second;
    // A count of 2 drops to 1 and returns; 1 drops to 0 and goes on; 0 stays 0, so surplus
    // releases of a kept mesh cannot make it negative.
    if (entry.refCount > 0 && entry.refCount-- > 1)
        return;
    if (entry.refCount == 0 && !entry.keep) {
        Free(entry);
        m_meshes.erase(it);
    }
}

// Removes by prefix whatever the count or keep flag says, so no one may still use those meshes or
// templates. An empty prefix matches every name.
void CMeshCache::UnloadMeshes(const std::string& prefix) {
    const std::string lower = ToLower(prefix);
    auto matches = [&lower](const std::string& name) {
        return ToLower(name).compare(0, lower.size(), lower) == 0;
    };
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        if (matches(it->first)) {
            Free(it->second);
            // erase hands back the next entry, because the erased iterator can no longer be
            // advanced.
            it = m_meshes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_templates.begin(); it != m_templates.end();) {
        if (matches(it->first)) {
            delete it->second;
            it = m_templates.erase(it);
        } else {
            ++it;
        }
    }
}

// On false the object was not taken and still belongs to the caller.
bool CMeshCache::StoreXFileTemplate(const std::string& name, graphic::CGroupableObject* object) {
    if (!object)
        return false;
    return m_templates.emplace(ToLower(name), object).second;
}

graphic::CGroupableObject* CMeshCache::FindXFileTemplate(const std::string& name) {
    auto it = m_templates.find(ToLower(name));
    return it == m_templates.end() ? nullptr : it->second;
}

void CMeshCache::ClearXFileTemplates() {
    for (auto& [name, object] : m_templates)
        delete object;
    m_templates.clear();
}
