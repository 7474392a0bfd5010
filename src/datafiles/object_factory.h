#pragma once
// Builds the game's script objects from data: a property list declares each type's script class
// and typed properties, a config tree gives initial data and a saved game overrides it; saving
// writes objects' properties into a save target under the types of a saving property list.
#include "scripts/scripts.h"

#include <memory>
#include <string>

class CStream;

namespace AnimStruct {
class CDirectory;
}

namespace game {

class CPropListKeyword;
class CPropTypeKeyword;
class CScriptConfig;

class CObjectFactory : public scripts::CScriptObject {
public:
    class CPropValueNotFoundException : public scripts::CScriptException {
    public:
        using scripts::CScriptException::CScriptException;
    };

    enum MethodId {
        M_LOADPROPLIST = 3600001,
        M_LOADCONFIG,
        M_LOADSAVEGAME,
        M_CREATE,
        M_LOADSAVINGPROPLIST,
        M_SAVESAVEGAME,
        M_SAVEOBJECT,
        M_CLEARSAVEGAME,
        M_LOADCONFIGFROMSTREAM,
        M_LOADSAVEGAMEFROMSTREAM,
        M_SAVESAVEGAMETOSTREAM,
        M_GETSAVEGAME
    };

    explicit CObjectFactory(const std::string& initFunction = std::string());
    ~CObjectFactory() override;

    const char* GetClassName() const override { return "game::CObjectFactory"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    void loadPropList(const std::string& fileName);
    void loadSavingPropList(const std::string& fileName);
    void loadConfig(const std::string& fileName);
    void loadConfigFromStream(CStream* stream);
    void loadSavegame(const std::string& fileName);
    void loadSavegameFromStream(CStream* stream);
    // A new value (the caller's) of the object stored at the path; a null value for a null object.
    scripts::CValue* create(const std::string& path);
    // Writes the object below the prefix, which ends with ".".
    void saveObject(scripts::CScriptObject* object, const std::string& prefix);

    CScriptConfig* GetConfig() const { return m_config.get(); }
    CScriptConfig* GetSavegame() const;
    CScriptConfig* GetSaveTarget() const { return m_saveTarget.get(); }

private:
    struct Location {
        CScriptConfig* tree = nullptr;
        std::string path;
    };

    void loadPropListInto(const std::string& fileName, std::unique_ptr<CPropListKeyword>& root,
                          AnimStruct::CDirectory*& list);
    CScriptConfig* newSavegame();
    bool establishPath(CScriptConfig* tree, const std::string& path, std::string& classText,
                       std::string& foundPath, std::string& other);
    bool locate(const std::string& key, const std::string& configBase, const std::string& savegameBase,
                bool exact, Location& found);
    Location findPropValue(const std::string& key, const std::string& configBase,
                           const std::string& savegameBase);
    scripts::CValue* createNormalObject(const std::string& path, const std::string& classText,
                                        const std::string& other, const std::string& first,
                                        const std::string& second);
    scripts::CValue* createVector(const std::string& path, const std::string& other, const std::string& first,
                                  const std::string& second);
    scripts::CValue* createMap(const std::string& path, const std::string& other, const std::string& first,
                               const std::string& second);
    void saveNormalObject(scripts::CScriptObject* object, const std::string& prefix);
    void saveVector(scripts::CScriptObject* object, const std::string& prefix);
    void saveMap(scripts::CScriptObject* object, const std::string& prefix);
    void saveOtherData(scripts::CScriptObject* object, const std::string& prefix);

    std::unique_ptr<CPropListKeyword> m_propListRoot;
    AnimStruct::CDirectory* m_propList = nullptr;
    std::unique_ptr<CPropListKeyword> m_savingPropListRoot;
    AnimStruct::CDirectory* m_savingPropList = nullptr;
    std::unique_ptr<CScriptConfig> m_config;
    // Held through a value so scripts can share it (getsavegame).
    scripts::CValue* m_savegame = nullptr;
    std::unique_ptr<CScriptConfig> m_saveTarget;
};

} // namespace game
