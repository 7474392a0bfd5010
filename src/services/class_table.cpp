/*
 * Turns class names into functions that make new script objects. The names stand in a fixed array
 * and the makers in a member array beside it, so one index ties a name to its maker. The
 * constructor fills the rows listed here, other libraries add theirs through Register, and Find
 * hands out a maker without calling it. StartClassTable begins with a fresh table, so rows added
 * from outside have to be registered again after each start.
 */
#include "services/class_table.h"

#include "core/core.h"
#include "datafiles/datafiles.h"
#include "services/frame_call.h"

namespace game {

CClassTable* g_classTable = nullptr;

namespace {

// Row i belongs to m_makers[i]. A new name needs kClassCount raised with it: one name too many
// does not compile, one too few leaves a null pointer at the end, which the loops below would turn
// into a std::string.
constexpr std::array<const char*, CClassTable::kClassCount> kNames = {
    "CScriptObject",
    "CTerrain",
    "CLight",
    "CBillboard",
    "CCompoundBillboard",
    "CCamera",
    "CXFile",
    "CFrameCall",
    "CModel",
    "CEditorPreview",
    "CVector",
    "CMap",
    "CVehicle",
    "CMouseCursor",
    "CAudioPlayer",
    "CAudioSound",
    "CMusic",
    "CAudio3DSound",
    "CCharacter",
    "CScriptConfig",
    "CObjectFactory",
    "CSmokeEffect",
    "CFireEffect",
    "CFloorRect",
    "CShadowManager",
    "CShaderManager",
    "CDoor",
    "CLightmapManager",
    "CSpline",
    "CParticleSystem",
    "CResourceBundle",
    "CAbstractObject",
    "C3DVector",
    "CSystemConfig",
};

const CreatableClass kOwnClasses[] = {
    {"CScriptObject",
     [](const std::string&) -> scripts::CScriptObject* { return new scripts::CScriptObject(); }},
    {"CFrameCall",
     [](const std::string& command) -> scripts::CScriptObject* { return new CFrameCall(command); }},
    {"CVector", [](const std::string&) -> scripts::CScriptObject* { return new scripts::CVector(); }},
    {"CMap", [](const std::string&) -> scripts::CScriptObject* { return new scripts::CMap(); }},
    {"CScriptConfig",
     [](const std::string& init) -> scripts::CScriptObject* { return new CScriptConfig(init); }},
    {"CObjectFactory",
     [](const std::string& init) -> scripts::CScriptObject* { return new CObjectFactory(init); }},
    {"C3DVector", [](const std::string&) -> scripts::CScriptObject* { return new scripts::C3DVector(); }},
    {"CSystemConfig", [](const std::string&) -> scripts::CScriptObject* { return new CSystemConfig(); }},
};

} // namespace

CClassTable::CClassTable() {
    Register(kOwnClasses);
}

void CClassTable::Register(const char* name, ObjectMaker make) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // Letter case counts here, unlike in Find: registering "cvector" throws, while
        // Find("cvector") reaches the CVector row.
        if (std::string(kNames[i]) != name)
            continue;
        // Thrown before the row is written, so the first maker stays in place.
        if (m_makers[i])
            throw COurException(std::string("CClassTable::Register::Class registered twice: ") + name);
        m_makers[i] = make;
        return;
    }
    throw COurException(std::string("CClassTable::Register::No such class name: ") + name);
}

// Rows are filled one by one; when one throws, those before it stay filled.
void CClassTable::Register(std::span<const CreatableClass> classes) {
    for (const CreatableClass& c : classes)
        Register(c.name, c.make);
}

ObjectMaker CClassTable::Find(const std::string& name) const {
    const std::string key = ToLower(name);
    // A listed name whose row is empty is passed over and ends in null, just like an unknown name.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (m_makers[i] && ToLower(kNames[i]) == key)
            return m_makers[i];
    return nullptr;
}

std::span<const char* const> CClassTable::Names() {
    return kNames;
}

void StartClassTable() {
    delete g_classTable;
    g_classTable = new CClassTable();
}

void ShutdownClassTable() {
    delete g_classTable;
    g_classTable = nullptr;
}

} // namespace game
