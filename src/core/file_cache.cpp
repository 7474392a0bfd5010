/*
 * Serves whole files from memory: Get answers from the map or reads through g_fileSystem, and
 * Release only lowers a count, so an entry stays until MakeRoom needs its bytes. The map owns the
 * buffers, m_order lists the same names, and m_used is the sum of the stored sizes. Insertion and
 * eviction must change all three together.
 */
#include "core/file_cache.h"

#include "core/file_system.h"
#include "core/stream.h"

CFileCache* g_fileCache = nullptr;

CFileCache::CFileCache(std::uint32_t budget) : m_budget(budget) {}

const unsigned char* CFileCache::Get(const std::string& name) {
    auto it = m_entries.find(name);
    if (it != m_entries.end()) {
        ++it->second.refCount;
        return it->second.buffer.get();
    }
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(name);
    Entry entry;
    std::uint32_t size = stream->GetSize();
    entry.buffer = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
    stream->Seek(0, 0);
    entry.size = size > 0 ? stream->Read(entry.buffer.get(), size) : 0;
    entry.refCount = 1;
    stream.reset();
    MakeRoom(entry.size);
    // Moving the entry into the map hands over the heap block itself, so this address stays valid
    // until eviction.
    const unsigned char* data = entry.buffer.get();
    m_used += entry.size;
    m_entries.emplace(name, std::move(entry));
    m_order.push_back(name);
    return data;
}

void CFileCache::MakeRoom(std::uint32_t size) {
    // The first test guards the unsigned subtraction: with a budget of 100 and 120 used, the
    // difference would wrap and look like plenty of room.
    while (m_budget < m_used || m_budget - m_used < size) {
        auto victim = m_order.end();
        for (auto it = m_order.begin(); it != m_order.end(); ++it) {
            if (m_entries[*it].refCount == 0) {
                victim = it;
                break;
            }
        }
        // With every entry referenced nothing can go, and the new file is stored over budget.
        if (victim == m_order.end())
            return;
        m_used -= m_entries[*victim].size;
        m_entries.erase(*victim);
        m_order.erase(victim);
    }
}

std::uint32_t CFileCache::GetSize(const std::string& name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? 0 : it->second.size;
}

int CFileCache::GetRefCount(const std::string& name) const {
    auto it = m_entries.find(name);
    return it == m_entries.end() ? 0 : it->second.refCount;
}

void CFileCache::Release(const std::string& name) {
    auto it = m_entries.find(name);
    if (it != m_entries.end() && it->second.refCount > 0)
        --it->second.refCount;
}
