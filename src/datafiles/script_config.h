#pragma once
// A keyword tree as a script configuration store: values read and written by dotted path below
// a prefix node, nodes deleted and linked, the tree loaded from and saved to files or streams.
#include "scripts/scripts.h"

#include <memory>
#include <string>
#include <vector>

class CStream;

namespace AnimStruct {
class CDirectory;
}

namespace game {

class CConfigKeyword;

class CScriptConfig : public scripts::CScriptObject {
public:
    enum MethodId {
        M_READVALUE = 3700001,
        M_SAVE,
        M_DELETE,
        M_LOAD,
        M_CLEAR,
        M_CREATESYMLINK,
        M_WRITEVALUE,
        M_GETNODETYPE
    };

    explicit CScriptConfig(const std::string& initFunction = std::string());
    ~CScriptConfig() override;

    const char* GetClassName() const override { return "game::CScriptConfig"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // The value at the path, or at the nearest outer level that gives one; the node's own value.
    scripts::CValue* readValue(const std::string& path);
    // As readValue, but null where readValue fails.
    scripts::CValue* lookupValue(const std::string& path);
    // -1 for no node, 1 for a node without children, 2 for one with children.
    int getNodeType(const std::string& path);
    std::vector<std::string> listChildren(const std::string& path);
    // Stores a copy of the value, making the missing nodes of the path.
    void writeValue(const std::string& path, const scripts::CValue* value);
    void deleteNode(const std::string& path);
    void createSymlink(const std::string& nodePath, const std::string& targetPath);
    void load(const std::string& fileName);
    void loadFromStream(CStream* stream, const std::string& name);
    void save(const std::string& fileName);
    void saveToStream(CStream* stream);
    void clear();

    std::string GetPrefix() const;
    AnimStruct::CDirectory* GetPrefixNode() const { return m_prefixNode; }
    CConfigKeyword* GetRoot() const { return m_root.get(); }

private:
    std::string fullPath(const std::string& path) const { return GetPrefix() + "." + path; }
    scripts::CValue* walkForValue(const std::string& path, bool failing);
    AnimStruct::CDirectory* makeChild(const std::string& name, AnimStruct::CDirectory* parent);
    AnimStruct::CDirectory* savedNode() const;
    void newRoot();

    std::unique_ptr<CConfigKeyword> m_root;
    AnimStruct::CDirectory* m_prefixNode = nullptr;
};

// Calls the command of that name with an object value of the object, while the object holds an
// extra reference of its own so the call cannot free it.
void CallInitFunction(scripts::CScriptObject* object, const std::string& name);

} // namespace game
