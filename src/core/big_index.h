#pragma once
// The in-memory index of a pack: entry name to entry record, shared by reference count.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/string_helpers.h"

struct CBigIndexRecord {
    // Marks every field of a directory entry, and the unpacked size of one.
    static constexpr std::uint32_t kDirectory = 0xFFFFFFFFu;

    std::uint32_t offset = kDirectory;
    std::uint32_t storedSize = kDirectory;
    std::uint32_t unpackedSize = 0; // 0: stored raw
    std::uint16_t nameLength = 0;

    bool IsDirectory() const { return unpackedSize == kDirectory; }
};

class CBigIndex {
public:
    CBigIndex() = default;
    virtual ~CBigIndex() = default;
    virtual const char* GetClassName() const { return "CBigIndex"; }
    virtual bool AlwaysTrue() const { return true; }
    CBigIndex(const CBigIndex&) = delete;
    CBigIndex& operator=(const CBigIndex&) = delete;

    void AddRef() { ++m_refCount; }
    void Release() {
        if (--m_refCount <= 0)
            delete this;
    }

    // The record of a name (exact spelling), or null.
    const CBigIndexRecord* Find(const std::string& name) const;
    // Inserts a record unless the name is present; answers the record kept under the name.
    CBigIndexRecord* Insert(const std::string& name, const CBigIndexRecord& record);

    // The entries in the order they were inserted, which is also the order they are listed in.
    using Entry = std::pair<std::string, CBigIndexRecord>;
    const std::deque<Entry>& Entries() const { return m_entries; }
    std::size_t Count() const { return m_entries.size(); }

private:
    int m_refCount = 1;
    std::deque<Entry> m_entries; // a deque keeps records in place while it grows
    std::unordered_map<std::string, std::size_t, CStringHashCompare::Hasher> m_lookup;
};
