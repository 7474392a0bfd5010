/*
 * Keeps pack entries in insertion order and finds them by name through a hash map of positions, so
 * an entry's position must not change.
 */
#include "core/big_index.h"

const CBigIndexRecord* CBigIndex::Find(const std::string& name) const {
    auto it = m_lookup.find(name);
    return it == m_lookup.end() ? nullptr : &m_entries[it->second].second;
}

CBigIndexRecord* CBigIndex::Insert(const std::string& name, const CBigIndexRecord& record) {
    auto [it, inserted] = m_lookup.emplace(name, m_entries.size());
    if (inserted)
        m_entries.emplace_back(name, record);
    return &m_entries[it->second].second;
}
