#pragma once
// The record of the previous sprite-sheet build (the ".iii" file): the built description below
// its root entry, and the last-write time of every source image seen.
#include "datafiles/anim_keywords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CStream;

namespace AnimStruct {

class CIncremental {
public:
    CIncremental();
    ~CIncremental();
    CIncremental(const CIncremental&) = delete;
    CIncremental& operator=(const CIncremental&) = delete;

    // The recorded time; CIncrementalCannotBeDone when the path was not recorded.
    std::uint64_t Find(const std::string& path) const;
    void SetTime(const std::string& path, std::uint64_t time);
    const std::map<std::string, std::uint64_t>& GetTimes() const { return m_times; }

    // The previous build's root entry (its children are the characters); empty when new.
    CRootKeyword* GetTree() { return m_tree; }
    CDirectory* GetCurrent() const { return m_current; }
    void SetCurrent(CDirectory* node) { m_current = node; }

    // Reads a context written by Save, replacing what this one holds.
    void Load(CStream* stream);
    // Writes the built description (a root entry after a build pass) and the recorded times.
    void Save(CStream* stream, CRootKeyword* built);

private:
    std::unique_ptr<CDirectory> m_file;
    CRootKeyword* m_tree = nullptr;
    CDirectory* m_current = nullptr;
    std::map<std::string, std::uint64_t> m_times;
};

} // namespace AnimStruct
