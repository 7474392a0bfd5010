#include "objects/objects.h"

#include "services/services.h"

namespace game {

namespace {

class CObjectFiles : public CFileObjects {
public:
    scripts::CScriptObject* NewInputFile(std::unique_ptr<CStream> stream, const std::string& name) override {
        return new CInputFile(std::move(stream), name);
    }
    scripts::CScriptObject* NewOutputFile(const std::string& name) override { return new COutputFile(name); }
    void WriteText(scripts::CScriptObject* outputFile, const std::string& text) override {
        auto* file = dynamic_cast<COutputFile*>(outputFile);
        if (!file)
            throw scripts::CScriptException("File is not open.");
        file->Write(text);
    }
    void CloseFile(scripts::CScriptObject* file) override {
        if (auto* input = dynamic_cast<CInputFile*>(file))
            input->Close();
        else if (auto* output = dynamic_cast<COutputFile*>(file))
            output->Close();
    }
    scripts::CScriptObject* NewPack(std::unique_ptr<CBigFile> pack, bool forReading) override {
        return new CScriptPack(std::move(pack), forReading);
    }
};

class CWorldObjectClasses : public abstractModel::CGameObjectClasses {
public:
    scripts::CScriptObject* NewRectWrapper(const abstractModel::CVisibilityRect& rect) override {
        return new CRectWrapper(rect);
    }
    const abstractModel::CVisibilityRect* RectOf(const scripts::CScriptObject* object) const override {
        const auto* wrapper = dynamic_cast<const CRectWrapper*>(object);
        return wrapper ? &wrapper->GetRect() : nullptr;
    }
    bool IsVehicle(const abstractModel::CAbstractObject* object) const override {
        return dynamic_cast<const CVehicle*>(object) != nullptr;
    }
    bool IsCharacter(const abstractModel::CAbstractObject* object) const override {
        return dynamic_cast<const CCharacter*>(object) != nullptr;
    }
    bool FloorYOf(const abstractModel::CAbstractObject* object, float x, int level, float z,
                  float& y) const override {
        const auto* xfile = dynamic_cast<const CXFile*>(object);
        if (!xfile)
            return false;
        y = xfile->GetFloorY(x, level, z);
        return true;
    }
    CParser* TextReaderOf(scripts::CScriptObject* object) const override {
        auto* file = dynamic_cast<CInputFile*>(object);
        return file ? file->GetParser() : nullptr;
    }
    bool IsOutputFile(const scripts::CScriptObject* object) const override {
        return dynamic_cast<const COutputFile*>(object) != nullptr;
    }
    scripts::CScriptObject* NewXFile() const override { return new CXFile(); }
    bool XFileOf(scripts::CScriptObject* object, graphic::CGrObjectXFile*& model,
                 std::int32_t& objectId) const override {
        auto* xfile = dynamic_cast<CXFile*>(object);
        if (!xfile)
            return false;
        model = xfile->GetGrObject();
        objectId = xfile->GetObjectId();
        return true;
    }
    void WriteText(scripts::CScriptObject* outputFile, const std::string& text) const override {
        auto* file = dynamic_cast<COutputFile*>(outputFile);
        if (!file)
            throw scripts::CScriptException("File is not open.");
        file->Write(text);
    }
};

const CreatableClass kClasses[] = {
    {"CResourceBundle",
     [](const std::string& file) -> scripts::CScriptObject* { return new CResourceBundleWrapper(file); }},
    {"CBillboard", [](const std::string& init) -> scripts::CScriptObject* { return new CBillboard(init); }},
    {"CSmokeEffect",
     [](const std::string& init) -> scripts::CScriptObject* { return new CSmokeEffect(init); }},
    {"CFireEffect", [](const std::string& init) -> scripts::CScriptObject* { return new CFireEffect(init); }},
    {"CSpline", [](const std::string&) -> scripts::CScriptObject* { return new CSplineWrapper(); }},
};

} // namespace

void StartObjects() {
    if (!g_classTable)
        throw COurException("StartObjects::The class table does not exist.");
    g_classTable->Register(kClasses);
    delete g_fileObjects;
    g_fileObjects = new CObjectFiles();
    delete abstractModel::g_gameObjectClasses;
    abstractModel::g_gameObjectClasses = new CWorldObjectClasses();
}

void StopObjects() {
    delete g_fileObjects;
    g_fileObjects = nullptr;
    delete abstractModel::g_gameObjectClasses;
    abstractModel::g_gameObjectClasses = nullptr;
}

} // namespace game
