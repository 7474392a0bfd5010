// The class table behind "createObject": its fixed order of names, rows filled by the libraries
// that own the classes, and the wiring faults it refuses.
#include "services/class_table.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test::GameScripts;

// A class of another library, as it fills its row: it keeps the argument it was made with.
class CProbe : public scripts::CScriptObject {
public:
    // Storing the argument as a script property lets a script read it back as ".argument", so a
    // test can see exactly what createObject handed to the maker.
    explicit CProbe(const std::string& argument) {
        addProperty("argument", scripts::g_valuePool->newString(argument), false, false);
    }
    const char* GetClassName() const override { return "test::CProbe"; }
};

scripts::CScriptObject* MakeProbe(const std::string& argument) {
    return new CProbe(argument);
}

// Throws before any object exists. The argument goes into the message, so "cannot make x" also
// proves that the "x" of the script call arrived here.
scripts::CScriptObject* MakeFailing(const std::string& argument) {
    throw scripts::CScriptException("cannot make " + argument);
}

TEST(ClassTable, NamesInTheirOrder) {
    const std::vector<std::string> expected = {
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
    auto names = game::CClassTable::Names();
    // Compares whole vectors, so a missing, added or swapped name fails, not just a wrong
    // spelling.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), expected);
}

TEST(ClassTable, RowsFilledByTheirLibraryAreOffered) {
    GameScripts s;
    // CDoor is among the names, but until a row is filled for it the script gets the unknown-type
    // error.
    EXPECT_EQ(s.EvalError("createObject(\"CDoor\")"), "Unknown object type CDoor");
    const game::CreatableClass rows[] = {{"CDoor", &MakeProbe}, {"CSpline", &MakeFailing}};
    game::g_classTable->Register(rows);
    EXPECT_EQ(s.Eval("createObject(\"cdoor\", \"openDoor\").argument"), "\"openDoor\"");
    EXPECT_EQ(s.Eval("createObject(\"CDOOR\").argument"), "\"\"");
    // A maker's error passes on unchanged and no object is made.
    EXPECT_EQ(s.EvalError("createObject(\"CSpline\", \"x\")"), "cannot make x");
}

TEST(ClassTable, WiringFaultsAreRefused) {
    // A table local to the test, apart from g_classTable, so the rows added here don't reach
    // createObject.
    game::CClassTable table;
    auto message = [&](const char* name) {
        try {
            table.Register(name, &MakeProbe);
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        // The explicit std::string gives both returns of the lambda one type; a bare literal would
        // make its deduced return type ambiguous.
        return std::string("<no error>");
    };
    EXPECT_EQ(message("CModel"), "<no error>");
    EXPECT_EQ(message("CModel"), "CClassTable::Register::Class registered twice: CModel");
    // This is the first CMap registration made here and it is already refused: a new table brings
    // its own CMap row.
    EXPECT_EQ(message("CMap"), "CClassTable::Register::Class registered twice: CMap");
    EXPECT_EQ(message("CTimedCall"), "CClassTable::Register::No such class name: CTimedCall");
    // Register wants the exact spelling, while Find below ignores case and finds CModel as
    // "CMODEL".
    EXPECT_EQ(message("cmodel"), "CClassTable::Register::No such class name: cmodel");
    EXPECT_EQ(table.Find("CMODEL"), &MakeProbe);
    // A listed name without a maker gives null.
    EXPECT_EQ(table.Find("CTerrain"), nullptr);
}

} // namespace
