// The lightmap manager object over a renderer: registering models, calculating, and the
// lightmap file written and read back onto the same models registered in the same order.
#include "graphic_objects_fixture.h"

#include "core/core.h"

#include <filesystem>
#include <fstream>

using namespace objtest;

namespace {

// Wraps an object for an argument list. Call releases the list's values when it ends, while a
// model from Make stays alive through its own value in the held list.
scripts::CValue* O(scripts::CScriptObject* object) {
    return scripts::g_valuePool->newObject(object);
}

// Adds to the renderer fixture what loading and lighting a model needs: the cube's mesh file in
// the data folder, a file cache and a working folder for the log. The lightmap calculation is
// reached through the global g_radiosity, so models registered by one test have to be cleared
// before the next.
class Lightmaps : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "models");
        std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "models" / "cube.x",
                                   folder / "Data" / "models" / "cube.x",
                                   std::filesystem::copy_options::overwrite_existing);
    }

protected:
    void SetUp() override {
        GraphicObjectsSuite::SetUp();
        g_fileCache = &m_files;
        // The calculation writes its log into the working folder.
        m_previousFolder = std::filesystem::current_path();
        // The working folder belongs to the whole process, so the previous one is kept and
        // restored in TearDown.
        std::filesystem::current_path(folder);
    }
    // The order matters: registered models are cleared while the test still holds them, then the
    // base lets go of the objects, and the cache pointer is reset last, before m_files is
    // destroyed with the fixture.
    void TearDown() override {
        std::filesystem::current_path(m_previousFolder);
        if (graphic::g_radiosity)
            graphic::g_radiosity->ClearObjects();
        GraphicObjectsSuite::TearDown();
        g_meshCache->ClearXFileTemplates();
        g_fileCache = nullptr;
    }
    // Setting the file name is not enough; the test calls update to get the mesh that addobject
    // asks for.
    game::CXFile* Cube() {
        game::CXFile* cube = Make<game::CXFile>("CXFile");
        Set(cube, "fileName", S("models\\cube.x"));
        Call(cube, "update");
        return cube;
    }
    // Turns a script exception into its message for comparison. Other exceptions pass through and
    // fail the test.
    static std::string CallError(scripts::CScriptObject* object, const std::string& method,
                                 scripts::ValueList args) {
        try {
            Call(object, method, std::move(args));
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }
    // One frame with a lightmap texture is enough to count the model as lit.
    static bool Lit(game::CXFile* model) {
        for (const graphic::CGrObjectXFileFrame* frame : model->GetGrObject()->GetFrames())
            if (frame->m_lightmapTexture)
                return true;
        return false;
    }
    CFileCache m_files{1 << 20};
    std::filesystem::path m_previousFolder;
};

TEST_F(Lightmaps, SavedLightmapsComeBackOntoTheModelsRegisteredInTheSameOrder) {
    ASSERT_NE(graphic::g_radiosity, nullptr);
    game::CLight* light = Make<game::CLight>("CLight");
    Set(light, "hardware", B(true));
    Set(light, "z", F(-5.0f));
    Set(light, "range", F(50.0f));
    Set(light, "type", S("point"));
    auto* manager = Make<scripts::CScriptObject>("CLightmapManager");
    ASSERT_NE(manager, nullptr);
    game::CXFile* first = Cube();
    Call(manager, "addobject", {O(first), I(4)});
    Call(manager, "addobject", {O(first), I(4)}); // once only
    EXPECT_EQ(graphic::g_radiosity->GetObjects().size(), 1u);
    Call(manager, "calculate", {B(true)});
    EXPECT_TRUE(Lit(first));
    EXPECT_TRUE(std::filesystem::exists(folder / "ligthmaps.log"));
    Call(manager, "savelightmaps", {S("scene.lmf"), B(true)});
    // The script's file name is relative to the Data folder. The buffer starts as zeros, so a
    // missing or short file gives a plain mismatch.
    std::ifstream file(folder / "Data" / "scene.lmf", std::ios::binary);
    char magic[4] = {};
    file.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "BLMF");

    Call(manager, "clearobjects", {});
    EXPECT_TRUE(graphic::g_radiosity->GetObjects().empty());
    // A new model of the same file starts unlit, so any light seen on it later must come from the
    // loaded lightmaps.
    game::CXFile* second = Cube();
    EXPECT_FALSE(Lit(second));
    Call(manager, "loadlightmaps", {S("scene.lmf")}); // nothing registered: nothing applied
    EXPECT_FALSE(Lit(second));
    Call(manager, "addobject", {O(second), I(4)});
    // A missing file is no script error here: an exception would leave Call and fail the test. The
    // model just stays unlit.
    Call(manager, "loadlightmaps", {S("missing.lmf")});
    EXPECT_FALSE(Lit(second));
    Call(manager, "loadlightmaps", {S("scene.lmf")});
    EXPECT_TRUE(Lit(second));
}

TEST_F(Lightmaps, ObjectsWithoutAMeshAndFailuresAreScriptErrors) {
    auto* manager = Make<scripts::CScriptObject>("CLightmapManager");
    // Without a file name and an update this model has no mesh, unlike those made by Cube.
    game::CXFile* empty = Make<game::CXFile>("CXFile");
    EXPECT_EQ(CallError(manager, "addobject", {O(empty), I(4)}),
              "game::CLightmapManager Object has no mesh.");
    EXPECT_EQ(CallError(manager, "addobject", {O(new scripts::CMap()), I(4)}),
              "game::CLightmapManager Invalid object type for lightmaps.");
    // A plain number gets the same message as an object of the wrong class.
    EXPECT_EQ(CallError(manager, "addobject", {I(3), I(4)}),
              "game::CLightmapManager Invalid object type for lightmaps.");
    // A model is registered and calculated first, so that the save is tried with lightmaps at hand
    // and fails on the folder that does not exist.
    Call(manager, "addobject", {O(Cube()), I(4)});
    Call(manager, "calculate", {B(false)});
    EXPECT_EQ(CallError(manager, "savelightmaps", {S("no\\such\\folder\\scene.lmf"), B(false)}),
              "game::CLightmapManager Can't save lightmaps.");
}

} // namespace
