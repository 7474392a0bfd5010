#pragma once
// The node of every keyword tree: ordered children by lower-cased key (owned or linked), a typed
// value, and the line-based text format in which trees are read and written. Node classes decide
// through createNew what a line of their block becomes, and may retype and rewrite values.
#include "core/our_object.h"
#include "scripts/scripts.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CParser;
class CStream;

namespace scripts {
class CMap;
}

namespace AnimStruct {

class CDirectory : public COurObject {
public:
    using LinkMap = std::map<std::string, std::string>;
    using ChildMap = std::map<std::string, CDirectory*>;

    CDirectory() = default;
    ~CDirectory() override;
    CDirectory(const CDirectory&) = delete;
    CDirectory& operator=(const CDirectory&) = delete;

    const char* GetClassName() const override { return "AnimStruct::CDirectory"; }

    // Reads a file of the file system into this node, as an include line of the format does.
    virtual void resolveFile(const std::string& path);
    virtual void saveBegin(CStream* stream);
    virtual void saveMiddle(CStream* stream);
    virtual void saveMiddleInternal(CStream* stream, const std::string& key, CDirectory* child);
    virtual void saveEnd(CStream* stream);
    // The node for a key line of this node's block; null makes the reader skip the line.
    virtual CDirectory* createNew(const std::string& key, const std::string& value);
    virtual std::string getIndent();
    virtual std::string getHeader();
    // Types a value text of a child of this node; the caller owns the result.
    virtual scripts::CValue* AnalyzeValue(const std::string& text);
    virtual scripts::CValue* GetValue();
    // Takes the value over, destroying the old one.
    virtual void SetValue(scripts::CValue* value);
    virtual void addSymlink(const std::string& path, CDirectory* start);
    virtual CDirectory* GetSub(const std::string& key);
    virtual CDirectory* findNode(const std::string& key);
    virtual CDirectory* addNode(const std::string& key, CDirectory* node, const std::string& link);
    virtual CDirectory* insertNode(const std::string& key, CDirectory* node, const std::string& link);
    virtual CDirectory* GetParent();
    virtual CDirectory* findParent();
    virtual void SetParent(CDirectory* parent);
    virtual void dump();
    // Takes the key out of both maps; the caller releases the child.
    virtual void removeNode(const std::string& key);
    virtual void LoadFromText(CParser* reader, const std::string& name);
    virtual void LoadFromBinary(CStream* stream);
    virtual void SaveToBinary(CStream* stream);
    virtual void LoadFromFile(CStream* stream);
    virtual void save(CStream* stream);
    virtual void clear();
    // One map less holds the node; at none it deletes itself and answers true. A tree's root is
    // deleted by its owner only, so a link to it never frees it.
    virtual bool release();

    CDirectory* resolvePath(const std::string& path, CDirectory* start);
    CDirectory* findPath(const std::string& path, CDirectory* start);
    scripts::ValueList parseList(const std::string& text);
    // A new map of the node's name, value, class name and children; the caller owns it.
    scripts::CMap* toScriptObject();

    CDirectory* GetRoot() const { return m_root; }
    void SetRoot(CDirectory* root) { m_root = root; }
    bool GetNoSave() const { return m_noSave; }
    void SetNoSave(bool noSave) { m_noSave = noSave; }
    std::int32_t GetRefCount() const { return m_refCount; }
    const ChildMap& GetChildren() const { return m_children; }
    const LinkMap& GetLinks() const { return m_links; }
    bool HasChildren() const { return !m_children.empty(); }

    static void WriteText(CStream* stream, const std::string& text);

    // The deepest nesting of blocks a text may hold.
    static constexpr int kMaxBlockDepth = 256;

protected:
    // The indentation level of the save in progress: -1 at the node saved first.
    static int s_saveLevel;

    LinkMap m_links;
    ChildMap m_children;
    scripts::CValue* m_value = nullptr;
    CDirectory* m_parent = nullptr;
    std::string m_indent;
    bool m_noSave = false;
    CDirectory* m_root = nullptr;
    std::int32_t m_refCount = 0;

private:
    // What one reading of a text shares across its blocks and "#" includes: how deep the
    // blocks nest and which files are being read, so that deep or circular inputs end with an
    // error instead of the stack.
    struct LoadState {
        int depth = 0;
        std::vector<std::string> files;
    };
    void loadBlockInto(CDirectory* node, CParser* reader, LoadState& state);
    // The root's part of its destruction: frees every node of the tree that nothing outside holds.
    void releaseTree();

    LoadState* m_loadState = nullptr;
    bool m_destroying = false;
    bool m_walking = false;
};

// Splits a dotted path at every "."; the last element runs to the end.
std::vector<std::string> splitPath(const std::string& path);

} // namespace AnimStruct
