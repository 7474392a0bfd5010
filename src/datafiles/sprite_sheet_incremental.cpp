/*
 * Keeps a build record as a parsed tree plus a map from path to time, and converts it to and from
 * text. Load parses the stream into a fresh CIncrementalFile, whose createNew picks the node class
 * by key, then copies the times into m_times. Find and SetTime work on that map alone. Save writes
 * the tree it is given and then the map, in the block layout that Load looks up by name.
 */
#include "datafiles/sprite_sheet_incremental.h"

#include "datafiles/anim_exceptions.h"
#include "scripts/scripts.h"

#include <cstdlib>

namespace AnimStruct {

namespace {

// The times block keeps each value as text: the times are 64-bit, wider than a typed integer.
class CSourceTimes : public CKeyword {
public:
    const char* GetClassName() const override { return "AnimStruct::CSourceTimes"; }
    CDirectory* createNew(const std::string& key, const std::string&) override {
        auto* leaf = new COptiKeyword();
        leaf->SetName(key);
        return leaf;
    }
    scripts::CValue* AnalyzeValue(const std::string& text) override {
        return scripts::g_valuePool ? scripts::g_valuePool->newString(text) : new scripts::CStringValue(text);
    }
};

// The root of a ".iii" file: the built tree and the times.
class CIncrementalFile : public CDirectory {
public:
    // The keys are the block names Save writes; any other key gives null instead of a node.
    CDirectory* createNew(const std::string& key, const std::string&) override {
        CDirectory* node = nullptr;
        if (key == "tree")
            node = new CRootKeyword();
        else if (key == "times")
            node = new CSourceTimes();
        if (node)
            node->SetName(key);
        return node;
    }
};

} // namespace

CIncremental::CIncremental() : m_file(std::make_unique<CIncrementalFile>()) {
    m_file->SetRoot(m_file.get());
}

CIncremental::~CIncremental() = default;

std::uint64_t CIncremental::Find(const std::string& path) const {
    auto it = m_times.find(path);
    if (it == m_times.end())
        throw CIncrementalCannotBeDone("CIncremental::Find::" + path + " cannot be found in .iii file.\n");
    return it->second;
}

void CIncremental::SetTime(const std::string& path, std::uint64_t time) {
    m_times[path] = time;
}

// Replacing m_file destroys the old nodes, so both node pointers are cleared before parsing. If
// the parsing throws, the record is left with no tree and no times.
void CIncremental::Load(CStream* stream) {
    m_file = std::make_unique<CIncrementalFile>();
    m_file->SetRoot(m_file.get());
    m_tree = nullptr;
    m_current = nullptr;
    m_times.clear();
    m_file->LoadFromFile(stream);
    m_tree = dynamic_cast<CRootKeyword*>(m_file->findNode("tree"));
    if (CDirectory* times = m_file->findNode("times")) {
        for (auto& [key, leaf] : times->GetChildren()) {
            scripts::CValue* value = leaf->GetValue();
            // A leaf without a value is recorded as 0, so Find returns 0 for it instead of
            // throwing.
            m_times[leaf->GetName()] = value ? std::strtoull(value->toString().c_str(), nullptr, 10) : 0;
        }
    }
}

// Only the children of built are written, since the literal tree block takes the place of the root
// entry. A null built leaves that block empty.
void CIncremental::Save(CStream* stream, CRootKeyword* built) {
    CDirectory::WriteText(stream, "tree\r\n{\r\n");
    if (built)
        for (auto& [key, child] : built->GetChildren())
            child->save(stream);
    CDirectory::WriteText(stream, "}\r\ntimes\r\n{\r\n");
    for (auto& [path, time] : m_times) {
        // Paths with a blank are quoted so they read back whole.
        std::string key = path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
        CDirectory::WriteText(stream, "    " + key + " " + std::to_string(time) + "\r\n");
    }
    CDirectory::WriteText(stream, "}\r\n");
}

} // namespace AnimStruct
