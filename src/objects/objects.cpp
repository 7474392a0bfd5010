/*
 * Connects the concrete object classes with the subsystems that use them through abstract
 * interfaces. Three factory classes create objects and answer type questions by dynamic_cast, and
 * a table maps class names to creation functions. StartObjects registers the table and installs
 * one instance of each factory in a global pointer; StopObjects deletes the instances again and
 * leaves the pointers null. The class table must exist before StartObjects runs.
 */
#include "objects/objects.h"

#include "renderer/graphic.h"
#include "services/services.h"

namespace game {

namespace {

// Installed as g_fileObjects: creates the text file and pack objects and recovers their real class
// when a script object is handed back.
class CObjectFiles : public CFileObjects {
public:
    scripts::CScriptObject* NewInputFile(std::unique_ptr<CStream> stream, const std::string& name) override {
        return new CInputFile(std::move(stream), name);
    }
    scripts::CScriptObject* NewOutputFile(const std::string& name) override { return new COutputFile(name); }
    void WriteText(scripts::CScriptObject* outputFile, const std::string& text) override {
        auto* file = dynamic_cast<COutputFile*>(outputFile);
        // Null and objects of another class fail the cast alike, so both give this error.
        if (!file)
            throw scripts::CScriptException("File is not open.");
        file->Write(text);
    }
    void CloseFile(scripts::CScriptObject* file) override {
        // Null and objects of other classes are ignored here, where WriteText raises an error.
        if (auto* input = dynamic_cast<CInputFile*>(file))
            input->Close();
        else if (auto* output = dynamic_cast<COutputFile*>(file))
            output->Close();
    }
    scripts::CScriptObject* NewPack(std::unique_ptr<CBigFile> pack, bool forReading) override {
        return new CScriptPack(std::move(pack), forReading);
    }
};

// Installed as abstractModel::g_gameObjectClasses: its callers hold base class pointers, and the
// casts here tell them which game class lies behind one.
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
        // The cast also accepts classes derived from CVehicle, and null gives false.
        return dynamic_cast<const CVehicle*>(object) != nullptr;
    }
    bool IsCharacter(const abstractModel::CAbstractObject* object) const override {
        return dynamic_cast<const CCharacter*>(object) != nullptr;
    }
    bool FloorYOf(const abstractModel::CAbstractObject* object, float x, int level, float z,
                  float& y) const override {
        const auto* xfile = dynamic_cast<const CXFile*>(object);
        // On false y keeps its old value, so callers must test the result before using it.
        if (!xfile)
            return false;
        y = xfile->GetFloorY(x, level, z);
        return true;
    }
    CParser* TextReaderOf(scripts::CScriptObject* object) const override {
        auto* file = dynamic_cast<CInputFile*>(object);
        // Null has two causes: the object is not an input file, or the file has been closed.
        return file ? file->GetParser() : nullptr;
    }
    bool EnableParticleSystem(abstractModel::CAbstractObject* object) const override {
        auto* system = dynamic_cast<CParticleSystem*>(object);
        if (system)
            system->Enable();
        return system != nullptr;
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
        // True confirms the class only; the model can still be null, a case that MeshOf in the
        // lightmap code checks for.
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

// Installed as g_sceneObjectClasses: each New method returns a freshly allocated object, and
// ShipSizeOf measures a model.
class CObjectSceneClasses : public CSceneObjectClasses {
public:
    scripts::CScriptObject* NewFloorRect(float x1, float y1, float z1, float x2, float y2,
                                         float z2) override {
        return new CFloorRect(x1, y1, z1, x2, y2, z2);
    }
    scripts::CScriptObject* NewFloatRect(float left, float top, float right, float bottom) override {
        return new CRect(left, top, right, bottom);
    }
    scripts::CScriptObject* NewLine(const plat::math::Vector3& from, const plat::math::Vector3& to,
                                    std::uint32_t color) override {
        return new CLine(from, to, color);
    }
    scripts::CScriptObject* NewDropArea(const std::string& name, float x, float y, int width, int height,
                                        int columns, int rows) override {
        return new CDropArea(name, x, y, width, height, columns, rows);
    }
    bool ShipSizeOf(const scripts::CScriptObject* object, float& size) const override {
        const auto* model = dynamic_cast<const CXFile*>(object);
        if (!model)
            return false;
        // A model without a mesh has size 0 and still returns true; false is kept for objects that
        // are not a CXFile.
        size = 0;
        // The size is half the diagonal of the world box: sides of 3, 4 and 12 have a diagonal of
        // 13, which gives 6.5.
        if (graphic::CGrObjectXFile* mesh = model->GetGrObject())
            size = plat::math::Vec3Length(mesh->GetWorldBoxMax() - mesh->GetWorldBoxMin()) * 0.5f;
        return true;
    }
};

template <typename T> scripts::CScriptObject* WithInit(const std::string& init) {
    return new T(init);
}
// Ignores the string, so that classes built without an argument fit the same function type as
// WithInit.
template <typename T> scripts::CScriptObject* Plain(const std::string&) {
    return new T();
}

// Each row pairs a class name with the function that builds the object. The name need not match
// the C++ class: "CShaderManager" builds a CScriptShaderManager. The string is the init function
// for the WithInit rows and the lambdas that call it init, a file for "CResourceBundle", and
// unused by "CSpline", "CParticleSystem" and the Plain rows.
const CreatableClass kClasses[] = {
    {"CLight", &WithInit<CLight>},
    {"CCamera", &WithInit<CCamera>},
    {"CXFile", &WithInit<CXFile>},
    {"CVehicle", &WithInit<CVehicle>},
    {"CMouseCursor", &WithInit<CMouseCursor>},
    {"CFloorRect", &Plain<CFloorRect>},
    {"CShadowManager", &Plain<CShadowManager>},
    {"CShaderManager", &Plain<CScriptShaderManager>},
    // A door takes no init function.
    {"CDoor", &Plain<CDoor>},
    {"CLightmapManager", &Plain<CLightmapManager>},
    {"CResourceBundle",
     [](const std::string& file) -> scripts::CScriptObject* { return new CResourceBundleWrapper(file); }},
    {"CBillboard", [](const std::string& init) -> scripts::CScriptObject* { return new CBillboard(init); }},
    {"CCompoundBillboard",
     [](const std::string& init) -> scripts::CScriptObject* { return new CCompoundBillboard(init); }},
    {"CEditorPreview",
     [](const std::string& init) -> scripts::CScriptObject* { return new CEditorPreview(init); }},
    {"CCharacter", [](const std::string& init) -> scripts::CScriptObject* { return new CCharacter(init); }},
    {"CSmokeEffect",
     [](const std::string& init) -> scripts::CScriptObject* { return new CSmokeEffect(init); }},
    {"CFireEffect", [](const std::string& init) -> scripts::CScriptObject* { return new CFireEffect(init); }},
    {"CSpline", [](const std::string&) -> scripts::CScriptObject* { return new CSplineWrapper(); }},
    {"CParticleSystem", [](const std::string&) -> scripts::CScriptObject* { return new CParticleSystem(); }},
};

} // namespace

void StartObjects() {
    // Tested before anything is replaced, so a failed start leaves the installed factories as they
    // were.
    if (!g_classTable)
        throw COurException("StartObjects::The class table does not exist.");
    g_classTable->Register(kClasses);
    // Deleting first lets StartObjects run again without leaking the earlier instance; on the
    // first run the pointer is null and delete does nothing.
    delete g_fileObjects;
    g_fileObjects = new CObjectFiles();
    delete abstractModel::g_gameObjectClasses;
    abstractModel::g_gameObjectClasses = new CWorldObjectClasses();
    delete g_sceneObjectClasses;
    g_sceneObjectClasses = new CObjectSceneClasses();
}

// Setting the pointers to null makes a second call do nothing and lets StartObjects install new
// instances later. The class table is not touched here.
void StopObjects() {
    delete g_fileObjects;
    g_fileObjects = nullptr;
    delete abstractModel::g_gameObjectClasses;
    abstractModel::g_gameObjectClasses = nullptr;
    delete g_sceneObjectClasses;
    g_sceneObjectClasses = nullptr;
}

} // namespace game
