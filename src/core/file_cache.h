#pragma once
// Whole files kept in memory by name (case-sensitive) with reference counts, within a byte
// budget, for loaders that read the same file again and again.
#include "core/our_object.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/string_helpers.h"

class CFileCache : public COurObject {
public:
    explicit CFileCache(std::uint32_t budget);
    const char* GetClassName() const override { return "CFileCache"; }

    // The whole file, read through the file system on the first call; each call takes a
    // reference. The file system's exception passes on, and nothing is cached then.
    const unsigned char* Get(const std::string& name);
    // The cached size, 0 when the name is not cached.
    std::uint32_t GetSize(const std::string& name) const;
    // Drops a reference; the file stays cached until room is needed.
    void Release(const std::string& name);

    bool IsCached(const std::string& name) const { return m_entries.count(name) != 0; }
    int GetRefCount(const std::string& name) const;
    std::uint32_t GetUsed() const { return m_used; }
    std::uint32_t GetBudget() const { return m_budget; }

private:
    struct Entry {
        std::unique_ptr<unsigned char[]> buffer;
        std::uint32_t size = 0;
        int refCount = 0;
    };
    void MakeRoom(std::uint32_t size);

    std::uint32_t m_budget;
    std::uint32_t m_used = 0;
    std::unordered_map<std::string, Entry, CStringHashCompare::Hasher> m_entries;
    std::list<std::string> m_order; // oldest first: the order in which room is made
};

extern CFileCache* g_fileCache;
