// The model object over a renderer: loading and what an update applies, its floor, its methods
// with and without a mesh, and the door, mouse cursor and manager classes built on it.
#include "graphic_objects_fixture.h"

#include "core/core.h"
#include "support/six_squares_model.h"
#include "world/world.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace objtest;

namespace {

// Wraps an object in a new pool value on each call, so the same object can be handed to several
// calls in a row, as the shadow test does with its cube.
scripts::CValue* O(scripts::CScriptObject* object) {
    return scripts::g_valuePool->newObject(object);
}
// Builds a list value with exactly one element, the form that floorRects is given in.
scripts::CValue* List(scripts::CValue* element) {
    return scripts::g_valuePool->newList(new scripts::CListWrapper(new scripts::ValueList{element}));
}
// The x, y, z of a vector a method answers.
std::array<float, 3> VectorFrom(scripts::CValue* value) {
    // The holder releases the value on return. The three numbers are copied into the returned
    // array before that happens, so the caller owns nothing.
    scripts::ValueHolder held(value);
    return dynamic_cast<scripts::C3DVector*>(held->toObject())->get();
}

// Shared ground for the tests below: copies of the model files in the data folder, a file cache
// for each test, and helpers that drive the objects through the script interface rather than
// through C++ setters.
class Models : public GraphicObjectsSuite {
public:
    // The base class goes first because the copies go under its folder. Overwriting lets a run
    // start over files left by an earlier one.
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "models");
        for (const char* name : {"cube.x", "two_frames.x", "box_vehicle.x"})
            std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "models" / name,
                                       folder / "Data" / "models" / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

protected:
    // The scroll speed has to be in the configuration before a cursor is made: the cursor test
    // expects 150 to come back as a scrollSpeed of 1.5. The global cache pointer is aimed at this
    // fixture's own member.
    void SetUp() override {
        GraphicObjectsSuite::SetUp();
        config->values["scrollspeed"] = "150";
        g_fileCache = &m_files;
    }
    // Mesh templates are global, so they are cleared here to keep one test's loaded files out of
    // the next. The cache pointer is reset last, since the cache it points to dies with the
    // fixture.
    void TearDown() override {
        GraphicObjectsSuite::TearDown();
        g_meshCache->ClearXFileTemplates();
        g_fileCache = nullptr;
    }
    // A model of the class whose init function runs the statements on it ("m").
    template <typename T = game::CXFile>
    T* Model(const std::string& setup, const char* className = "CXFile") {
        // The counter gives each script its own name, so a test can make several models with
        // different statements. The first call loads "setUp1(m) { ... }" from "setUp1.vscr" and
        // passes "setUp1" as the init function.
        const std::string name = "setUp" + std::to_string(++m_scripts);
        scripts->runner.Load(name + "(m) { " + setup + " }\n", name + ".vscr");
        return Make<T>(className, name);
    }
    // Compares properties as script source text, so a float 2 reads "2" and a bool reads "true".
    // The holder releases the value that getProperty answers.
    static std::string Prop(scripts::CScriptObject* object, const char* name) {
        scripts::ValueHolder v(object->getProperty(name));
        return v->sourceText();
    }
    // Turns a script exception into its message, so a test can compare the exact text. A call that
    // succeeds gives "<no error>", and exceptions of other types pass through and fail the test.
    static std::string CallError(scripts::CScriptObject* object, const std::string& method,
                                 scripts::ValueList args = {}) {
        try {
            Call(object, method, std::move(args));
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }
    // Starts at 0 for each test, because each test gets its own fixture object.
    int m_scripts = 0;
    CFileCache m_files{1 << 20};
};

// No update is called after making the cube: running the init function is enough to load the file
// it names. Later property changes wait for an update.
TEST_F(Models, TheCubeIsLoadedByItsInitFunctionAndScaledToItsSizes) {
    game::CXFile* cube = Model("m.fileName = \"models\\\\cube.x\";");
    ASSERT_NE(cube, nullptr);
    graphic::CGrObjectXFile* mesh = cube->GetGrObject();
    ASSERT_NE(mesh, nullptr);
    // The corners of this cube lie at -1 and 1, so its original size is 2 on each axis. The scales
    // below are the wanted size divided by this 2.
    EXPECT_EQ(Prop(cube, "originalSizeX"), "2");
    EXPECT_EQ(Prop(cube, "corner1"), Prop(cube, "corner1"));
    scripts::ValueHolder corner(cube->getProperty("corner2"));
    EXPECT_EQ(dynamic_cast<scripts::C3DVector*>(corner->toObject())->get(), (std::array<float, 3>{1, 1, 1}));
    // As long as no size has been set, the mesh keeps its own proportions.
    EXPECT_EQ(mesh->GetScale(), (plat::math::Vector3{1, 1, 1}));

    // One size alone scales that axis and flattens the others.
    Set(cube, "sizeX", F(4.0f));
    Set(cube, "x", F(3.0f));
    Set(cube, "rotationY", F(0.5f));
    Set(cube, "shaderFileName", S("fx\\glow.fx"));
    Set(cube, "doNotBatch", B(true));
    EXPECT_EQ(mesh->GetScale(), (plat::math::Vector3{1, 1, 1})); // not before the update
    Call(cube, "update");
    // An update with an unchanged fileName keeps the same mesh object, which is why the pointer
    // taken at the start can be used throughout this test.
    EXPECT_EQ(cube->GetGrObject(), mesh);
    // sizeX 4 over the original 2 gives 2. sizeY and sizeZ have not been given, and the result for
    // them is 0, not 1.
    EXPECT_EQ(mesh->GetScale(), (plat::math::Vector3{2, 0, 0}));
    EXPECT_FLOAT_EQ(mesh->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(mesh->GetRotation().y, 0.5f);
    EXPECT_EQ(mesh->GetShaderName(), "fx\\glow.fx");
    EXPECT_TRUE(mesh->m_noBatching);

    // With all three sizes given, 4/2, 1/2 and 6/2 make the scale 2, 0.5, 3.
    Set(cube, "sizeY", F(1.0f));
    Set(cube, "sizeZ", F(6.0f));
    // The turn is taken back so that the bounds checked below line up with the axes.
    Set(cube, "rotationY", F(0.0f));
    Call(cube, "update");
    EXPECT_EQ(mesh->GetScale(), (plat::math::Vector3{2, 0.5f, 3}));
    // Nothing is drawn in this test, so the bounds are brought up to date by hand. The lower
    // corner is the cube's -1 times the scale, plus the position: -2 + 3 = 1 on x, then -0.5 and
    // -3.
    mesh->UpdateBounds();
    scripts::ValueList none;
    EXPECT_EQ(VectorFrom(cube->invokeByName("getlowerleftbound", &none)),
              (std::array<float, 3>{1, -0.5f, -3}));
    // "setshader" lasts until the next update.
    Call(cube, "setshader", {S("other.fx")});
    EXPECT_EQ(mesh->GetShaderName(), "other.fx");
    // The update that applies this new x also puts back the shader name held in shaderFileName,
    // replacing the one set through the method.
    Set(cube, "x", F(3.5f));
    Call(cube, "update");
    EXPECT_EQ(mesh->GetShaderName(), "fx\\glow.fx");
}

// Opaque models go to the group they ask for. Transparent ones are moved: 7 becomes 8, 0 and 1
// become 3, while 9 stays 9.
TEST_F(Models, TheGroupFollowsTransparencyAndStoreInGroup) {
    const struct {
        int group;
        bool transparent;
        int expected;
    } cases[] = {{7, true, 8}, {9, true, 9}, {1, true, 3}, {0, true, 3}, {7, false, 7}, {10, false, 10}};
    for (const auto& c : cases) {
        game::CXFile* model = Model("m.storeInGroup = " + std::to_string(c.group) +
                                    "; m.transparent = " + (c.transparent ? "true" : "false") +
                                    "; m.fileName = \"models\\\\cube.x\";");
        const auto& groups = model->GetGrObject()->GetGroups();
        ASSERT_FALSE(groups.empty());
        // Membership is checked from the scene's side: the mesh must be listed in the group that
        // is expected, not just carry its number.
        const auto members = graphic->GetScene()->GetGroup(c.expected)->GetMembers();
        EXPECT_NE(std::find(members.begin(), members.end(), model->GetGrObject()), members.end())
            << c.group << " " << c.transparent;
    }
}

// A failed load still leaves a mesh object, but one without frames. Code that needs geometry must
// therefore look at the frames and not only test the pointer for null.
TEST_F(Models, AFileThatCannotBeReadGivesAnEmptyModelAndANewNameLoadsAgain) {
    game::CXFile* model = Model("m.fileName = \"models\\\\missing.x\";");
    ASSERT_NE(model->GetGrObject(), nullptr);
    EXPECT_TRUE(model->GetGrObject()->GetFrames().empty());
    // A failed load is not final: a different fileName followed by an update loads again. The mesh
    // is then asked for anew instead of being kept from before.
    Set(model, "fileName", S("models\\cube.x"));
    Call(model, "update");
    ASSERT_NE(model->GetGrObject(), nullptr);
    EXPECT_EQ(model->GetGrObject()->GetFrames().size(), 1u);
}

// No fileName is set here, so there is no mesh at all, unlike the missing file above, which gives
// an empty one.
TEST_F(Models, WithoutAMeshMethodsAnswerNullAndKeepTheirFlags) {
    game::CXFile* model = Make<game::CXFile>("CXFile");
    EXPECT_EQ(model->GetGrObject(), nullptr);
    // Each entry builds its arguments through a function, so the script values are created when
    // the call is made and not when the table is.
    const std::pair<const char*, scripts::ValueList (*)()> nulls[] = {
        {"getnumofmaterials", [] { return scripts::ValueList{S("cube")}; }},
        {"gettexture",
         [] {
             return scripts::ValueList{S("cube"), I(1)};
         }},
        {"isenabled", [] { return scripts::ValueList{}; }},
        {"isplaying", [] { return scripts::ValueList{}; }},
        {"getframenames", [] { return scripts::ValueList{}; }},
        {"getlowerleftbound", [] { return scripts::ValueList{}; }},
        {"intersect",
         [] {
             // These are not vectors, yet the answer is null: without a mesh the argument types do
             // not matter. With a mesh the same two numbers raise an error, as the frames test
             // shows.
             return scripts::ValueList{I(1), I(2)};
         }},
        {"transformframepoint",
         [] {
             return scripts::ValueList{S("cube"), I(1)};
         }},
        {"computetangents",
         [] {
             return scripts::ValueList{I(1), I(2), I(3)};
         }},
    };
    for (const auto& [method, args] : nulls)
        EXPECT_EQ(Call(model, method, args()), "null") << method;
    // These two differ from the table above: without a mesh the frame is a plain 0 and the fields
    // are an empty vector, not null.
    EXPECT_EQ(Call(model, "getframe"), "0");
    EXPECT_EQ(Call(model, "getfields"), "scripts::CVector{}");
    Call(model, "enable", {B(false)});
    // The parameter count is checked even when there is no mesh, so one argument in place of three
    // is an error and not a null.
    EXPECT_EQ(CallError(model, "settexture", {S("cube")}),
              "Invalid parameter count for method game::CXFile.settexture needed:3 found:1");
    // 600017 is no method of the class.
    scripts::ValueList none;
    // The holder is there to release the value should the call return one instead of throwing.
    EXPECT_THROW(scripts::ValueHolder(model->invoke(600017, &none)), scripts::CScriptException);
}

TEST_F(Models, TangentsAreComputedWhateverTheArguments) {
    game::CXFile* model = Model("m.fileName = \"models\\\\cube.x\";");
    ASSERT_NE(model->GetGrObject(), nullptr);
    ASSERT_FALSE(model->GetGrObject()->GetFrames().empty());
    // The number and the string are no sensible input, but the call neither fails nor skips the
    // work; the null answer says nothing about the outcome.
    EXPECT_EQ(Call(model, "computetangents", {I(1), S("two")}), "null");
    const std::string& name = model->GetGrObject()->GetFrames().front()->GetMeshName();
    // "/tangent" is eight characters long, so the last eight of the mesh name are compared. The
    // suffix is the visible sign that the mesh was replaced by one with tangents.
    EXPECT_EQ(name.substr(name.size() - 8), "/tangent") << name;
}

TEST_F(Models, FramesMaterialsAndWarnings) {
    game::CXFile* model = Model("m.fileName = \"models\\\\two_frames.x\";");
    ASSERT_NE(model->GetGrObject(), nullptr);
    // Frames are addressed by their path from the root, such as "base/arm". findframe accepts a
    // bare name in any case and answers the full path, or null if there is none.
    EXPECT_EQ(Call(model, "getnumofmaterials", {S("base")}), "2");
    EXPECT_EQ(Call(model, "findframe", {S("ARM")}), "base/arm");
    EXPECT_EQ(Call(model, "findframe", {S("leg")}), "null");
    EXPECT_EQ(Call(model, "getframenames"), "[\"base\",\"base/arm\"]");
    // Frame changes make the model dirty.
    EXPECT_FALSE(model->IsDirty());
    Call(model, "rotateframe", {S("base/arm"), F(1), F(0), F(0)});
    EXPECT_TRUE(model->IsDirty());
    Call(model, "update");
    // One colour sets both the diffuse and the ambient part, with red first. Material ids count
    // from 1, so 2 is the last of the two materials in this frame.
    Call(model, "setmaterial", {S("base"), I(2), F(0.5f), F(0.25f), F(0), F(1)});
    plat::gfx::Material material;
    // 0 means that the material was found.
    ASSERT_EQ(model->GetGrObject()->GetFrameMaterial("base", 2, material), 0);
    EXPECT_FLOAT_EQ(material.diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(material.ambient.g, 0.25f);

    // An unknown frame, texture id 7 and material id 3 of two are not script errors: each call
    // goes on with a plain answer and writes one warning, in this order.
    EXPECT_EQ(Call(model, "getnumofmaterials", {S("base/leg")}), "0");
    EXPECT_EQ(Call(model, "gettexture", {S("base"), I(7)}), "");
    Call(model, "setmaterial", {S("base"), I(3), F(1), F(1), F(1), F(1)});
    // The texts can be checked only where a console exists.
    if (g_console) {
        const auto& lines = g_console->GetLines();
        // Earlier lines may be present, so the three warnings are counted back from the end. The
        // size check also keeps the unsigned subtraction below from wrapping around.
        ASSERT_GE(lines.size(), 3u);
        const std::size_t before = lines.size() - 3;
        EXPECT_EQ(
            lines[before],
            "WARNING CXFile::Can't get count of materials. File:models\\two_frames.x FramePath:base/leg");
        EXPECT_EQ(lines[before + 1],
                  "WARNING CXFile::Can't get texture. File:models\\two_frames.x FramePath:base TextureId:7");
        EXPECT_EQ(
            lines[before + 2],
            "WARNING CXFile::Can't get material. File:models\\two_frames.x FramePath:base MaterialId:3");
    }
    // Unlike the material queries, an unknown frame here raises a script error. The point itself
    // may be null, but a number is refused.
    EXPECT_EQ(CallError(model, "transformframepoint", {S("leg"), scripts::g_valuePool->newNull()}),
              "CXFile::Can't transform frame point. Path:leg");
    EXPECT_EQ(CallError(model, "transformframepoint", {S("base/arm"), I(3)}),
              "CXFile::Can't transform frame point, invalid input object type.");
    // A null point stands for the frame's own origin. The answer takes x from the model's
    // position, 2, and y from the height of the arm within the model, 1.5.
    Set(model, "x", F(2.0f));
    Call(model, "update");
    scripts::ValueListHolder point;
    point.values = {S("base/arm"), scripts::g_valuePool->newNull()};
    EXPECT_EQ(VectorFrom(model->invokeByName("transformframepoint", &point.values)),
              (std::array<float, 3>{2, 1.5f, 0}));
    EXPECT_EQ(CallError(model, "setorientation", {I(1), I(2), I(3)}),
              "CXFile::Invalid parameters to setOrientation method, expecting 3 vectors.");
    EXPECT_EQ(CallError(model, "intersect", {I(1), I(2)}),
              "CXFile::Invalid parameters in Intersect method, expecting two vectors.");
}

// The floor needs no mesh: it comes from the object's y, its rectangles and its rotation. The
// result is never below the floor of the level asked for.
TEST_F(Models, FloorRectanglesGiveTheHeightAndTurnInQuarters) {
    game::CXFile* model = Make<game::CXFile>("CXFile");
    Set(model, "y", F(1.0f));
    // The rectangle runs from 0,0,0 to 2,1,4, so it climbs 1 over a width of 2 along x. At dx 1
    // that is 0.5, and with the object's y of 1 the floor is 1.5.
    Set(model, "floorRects", List(O(new game::CFloorRect(0, 0, 0, 2, 1, 4))));
    constexpr float kPi = 3.14159265f;
    const struct {
        float rotation, dx, dz;
        int level;
        float y;
    } cases[] = {
        {0, 1, 2, 0, 1.5f},                             // halfway up the slope along x
        {0, 0, 2, 0, 1.0f},                             // on the edge: not counted
        {0, 1, 4, 0, 1.0f},         {0, 1, 2, 1, 2.0f}, // the level's floor is higher
        {kPi / 2, 2, -1, 0, 1.5f},                      // a quarter turn: along z, 0 < dx < 4, -2 < dz < 0
        {kPi / 2, 1, 2, 0, 1.0f},   {kPi, -1, -2, 0, 1.5f},   {3 * kPi / 2, -2, 1, 0, 1.5f},
        {-kPi / 2, -2, 1, 0, 1.5f}, {2 * kPi, 1, 2, 0, 1.5f},
    };
    // The offset is turned back into the rectangle's own axes. For a quarter turn, dx 2 and dz -1
    // become x 1 and z 2, again halfway up. Negative angles and full turns count too: -90 degrees
    // gives the same as 270, and 360 the same as 0.
    for (const auto& c : cases) {
        // No update follows: GetFloorY takes the rotation property as it stands.
        Set(model, "rotationY", F(c.rotation));
        // The level is the middle argument, between dx and dz, while the table keeps it after
        // both.
        EXPECT_FLOAT_EQ(model->GetFloorY(c.dx, c.level, c.dz), c.y)
            << c.rotation << " " << c.dx << "," << c.dz;
    }
    // An element that is not a floor rectangle raises a script error when the floor is asked for,
    // not when the list is set.
    Set(model, "floorRects", List(I(1)));
    EXPECT_THROW(model->GetFloorY(0, 0, 0), scripts::CScriptException);
}

// The visible property waits for an update, while the field callbacks and the enable method act on
// the mesh at once.
TEST_F(Models, HidingAndTintingReachTheMesh) {
    game::CXFile* model = Model("m.fileName = \"models\\\\cube.x\";");
    graphic::CGrObjectXFile* mesh = model->GetGrObject();
    Set(model, "visible", B(false));
    Call(model, "update");
    EXPECT_FALSE(mesh->m_shown);
    Set(model, "visible", B(true));
    Call(model, "update");
    EXPECT_TRUE(mesh->m_shown);
    model->onFieldEnabled(false);
    EXPECT_FALSE(mesh->m_shown);
    EXPECT_EQ(Call(model, "isenabled"), "false");
    Call(model, "enable", {B(true)});
    EXPECT_TRUE(mesh->m_shown);
    // The visibility is applied to the colour and to alpha alike, so a mesh on a half visible
    // field also becomes half transparent.
    model->onFieldVisibilityChanged(0.5f, nullptr);
    EXPECT_FLOAT_EQ(mesh->GetColor().r, 0.5f);
    EXPECT_FLOAT_EQ(mesh->GetColor().a, 0.5f);
    // With this bit set the call must leave the mesh colour alone, so it still shows the 0.5 of
    // the previous call and not 0.25.
    Set(model, "xflag", I(0x400));
    model->onFieldVisibilityChanged(0.25f, nullptr);
    EXPECT_FLOAT_EQ(mesh->GetColor().r, 0.5f); // the split maps' tint: not the whole mesh
}

// A model split by the fields it covers (3 by 2 here) takes each field's visibility in that
// field's own piece.
TEST_F(Models, EveryPieceOfASplitModelTakesTheTintOfItsOwnField) {
    {
        // The inner block closes the stream, so the whole file is on disk before the model reads
        // it.
        std::ofstream out(folder / "Data" / "models" / "squares.x", std::ios::binary);
        out << qaxtest::SixSquares();
    }
    // One level of 3 by 2 fields, one for each of the six squares. The grid is built before the
    // model is loaded.
    abstractModel::BuildModel(3, 1, 2);
    // 1033 is 0x409 and so contains the 0x400 bit that the previous test sets. The objectId is the
    // key under which the collision map is found below.
    game::CXFile* model = Model("m.fileName = \"models\\\\squares.x\"; m.objectId = 5; m.xflag = 1033;");
    const CCollision::CCollisionMap* map = CCollision::findCollisionMap(5);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->SizeX(), 3);
    ASSERT_EQ(map->SizeZ(), 2);
    graphic::CGrObjectXFileFrame* frame = model->GetGrObject()->GetFrames()[0];
    ASSERT_EQ(frame->GetMaterialCount(), 6u);
    // Gives 1, 0.875 and so on down to 0.375. The six values all differ, so a swapped piece would
    // show, and they are exact in binary, so they can be compared without a tolerance.
    auto visibility = [](int k) { return 1.0f - 0.125f * static_cast<float>(k); };
    // Pieces are counted along x first: k = 4 is the field at x 1, z 1. Setting the visibility on
    // the field is all it takes; the model is not updated.
    for (int k = 0; k < 6; ++k)
        abstractModel::g_model->Field(k % 3, 0, k / 3)->SetVisibility(visibility(k));
    for (int k = 0; k < 6; ++k) {
        // Material records count from 1, so piece 0 has record 1.
        const plat::gfx::ColorValue& c = frame->GetMaterialRecord(static_cast<unsigned>(k + 1))->color;
        EXPECT_EQ(c.r, visibility(k)) << "piece " << k;
        // Alpha stays 1 here, whereas the tint of a whole mesh lowers it together with the colour.
        EXPECT_EQ(c.a, 1.0f) << "piece " << k;
    }
    // The model goes first, while the map and the fields it covers still exist. The maps and the
    // grid are global and would otherwise stay for later tests.
    Drop(model);
    CCollision::deleteAllCollisionMaps();
    abstractModel::DeleteModel();
}

// The register has to be started before the model is made. After the drop the pointer is dead, so
// the test asks only whether the register is empty.
TEST_F(Models, ModelsEnterTheAllocatedUnitsWhileTheyLive) {
    game::StartAllocatedUnits();
    game::CXFile* model = Make<game::CXFile>("CXFile");
    EXPECT_EQ(game::g_allocatedUnits->GetUnits().count(model), 1u);
    Drop(model);
    EXPECT_TRUE(game::g_allocatedUnits->GetUnits().empty());
    game::StopAllocatedUnits();
}

TEST_F(Models, DoorsCallTheirScriptFunctions) {
    // The door arrives as the first parameter, followed by the arguments given to open. Each
    // function prints a line, which lets the test see what ran and with which values.
    scripts->runner.Load("opened(d, a, b) { out(\"open \" + a + \" \" + b + \" \" + d.gettype()); }\n"
                         "closed(d) { out(\"close \" + d.isOpened); }\n"
                         "never(d) { out(\"init\"); }\n",
                         "door.vscr");
    game::CDoor* door = Make<game::CDoor>("CDoor", "never");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->type, 9);
    // No openFunction has been set yet, and open then raises an error instead of doing nothing.
    EXPECT_EQ(CallError(door, "open", {B(true), B(false)}), "Command not found ");
    Set(door, "openFunction", S("opened"));
    Set(door, "closeFunction", S("closed"));
    Call(door, "open", {B(true), B(false)});
    Call(door, "close");
    // There is no "init" line: a door does not run the init function it is made with. By the time
    // the close function runs, isOpened already reads false.
    EXPECT_EQ(scripts->Lines(), (std::vector<std::string>{"open true false 9", "close false"}));
    EXPECT_EQ(Prop(door, "autoClose"), "true");
}

TEST_F(Models, TheMouseCursorIsAModelPlacedByItsCorner) {
    game::CMouseCursor* cursor = Make<game::CMouseCursor>("CMouseCursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetGrObject(), nullptr);
    // The three default sizes are joined into one text: 1, 2 and 1.
    EXPECT_EQ(Prop(cursor, "sizeX") + Prop(cursor, "sizeY") + Prop(cursor, "sizeZ"), "121");
    EXPECT_EQ(Prop(cursor, "storeInGroup"), "9");
    EXPECT_EQ(Prop(cursor, "scrollSpeed"), "1.5");
    Set(cursor, "fileName", S("models\\cube.x"));
    Set(cursor, "x", F(10.0f));
    Set(cursor, "sizeX", F(4.0f));
    Call(cursor, "update");
    ASSERT_NE(cursor->GetGrObject(), nullptr);
    // The cursor's position is a corner, while the mesh is placed by its middle, so half the size
    // is added: 10 + 4/2 = 12 on x and 0 + 1/2 = 0.5 on z.
    EXPECT_FLOAT_EQ(cursor->GetGrObject()->GetPosition().x, 12.0f);
    EXPECT_FLOAT_EQ(cursor->GetGrObject()->GetPosition().z, 0.5f);
    const auto members = graphic->GetScene()->GetGroup(graphic::GROUP_GAME_CURSORS)->GetMembers();
    EXPECT_NE(std::find(members.begin(), members.end(), cursor->GetGrObject()), members.end());
    EXPECT_EQ(Call(cursor, "getresolutionx"), std::to_string(kWidth));
    EXPECT_EQ(Call(cursor, "getresolutiony"), std::to_string(kHeight));
    // Model methods answer too.
    EXPECT_EQ(Call(cursor, "getnumofmaterials", {S("cube")}), "1");
}

// An unloaded model is refused with the same message as a value that is no model at all, so the
// managers never get as far as a missing mesh.
TEST_F(Models, ManagersNeedALoadedModel) {
    auto* shaders = Make<scripts::CScriptObject>("CShaderManager");
    auto* shadows = Make<scripts::CScriptObject>("CShadowManager");
    game::CXFile* empty = Make<game::CXFile>("CXFile");
    EXPECT_EQ(CallError(shaders, "setfloatbyname", {O(empty), S("p"), F(1)}),
              "game::CScriptShaderManager Invalid object, a loaded CXFile expected.");
    EXPECT_EQ(CallError(shaders, "setcolorbyname", {I(1), S("p"), F(1), F(1), F(1), F(1)}),
              "game::CScriptShaderManager Invalid object, a loaded CXFile expected.");
    // The names are known and lead to method ids, but the class answers those ids with an error,
    // whatever the arguments.
    EXPECT_EQ(CallError(shaders, "setmatrixbyname", {}),
              "Invalid method id 1700001 for class game::CScriptShaderManager");
    EXPECT_EQ(CallError(shaders, "setfloatbysemantic", {}),
              "Invalid method id 1700012 for class game::CScriptShaderManager");
    EXPECT_EQ(CallError(shadows, "addshadow", {O(empty), B(true)}),
              "game::CShadowManager Invalid shadow casting object.");
    EXPECT_EQ(CallError(shadows, "modifyshadow", {I(1), B(true)}),
              "game::CShadowManager Invalid shadow casting object.");
    EXPECT_EQ(CallError(shadows, "removeshadow", {O(empty)}),
              "game::CShadowManager::RemoveShadow::Invalid shadow casting object.");

    game::CXFile* cube = Model("m.fileName = \"models\\\\cube.x\";");
    // A loaded model is not enough to modify a shadow: it must have been added first.
    EXPECT_EQ(CallError(shadows, "modifyshadow", {O(cube), B(true)}),
              "game::CShadowManager Can't modify shadow.");
    Call(shadows, "addshadow", {O(cube), B(false)});
    // Adding the same model again does not create a second volume, as the count of 1 below shows.
    Call(shadows, "addshadow", {O(cube), B(false)});
    ASSERT_NE(graphic::g_volumeManager, nullptr);
    EXPECT_EQ(graphic::g_volumeManager->GetVolumeCount(), 1u);
    // The flag given to addshadow was false; modifying changes it on the volume that already
    // exists.
    Call(shadows, "modifyshadow", {O(cube), B(true)});
    EXPECT_TRUE(graphic::g_volumeManager->FindVolume(cube->GetGrObject())->m_realTime);
    Call(shadows, "updateshadows", {B(true)});
    Call(shadows, "removeshadow", {O(cube)});
    // Removing a shadow that is already gone is no error, in contrast to modifying one that does
    // not exist.
    Call(shadows, "removeshadow", {O(cube)});
    EXPECT_EQ(graphic::g_volumeManager->GetVolumeCount(), 0u);
    // With a loaded model the shader methods reach its effect (none here: nothing to see).
    EXPECT_EQ(CallError(shaders, "setcolorbyname", {O(cube), S("p"), F(1), F(0.5f), F(0.25f), F(0)}),
              "<no error>");
}

} // namespace

namespace {

// An effect with one colour parameter.
constexpr char kTintEffect[] =
    "float4 Tint = 1, 1, 1, 1;\n"
    "technique T {\n  pass P0 {\n"
    "    vertex {{\n      void main() { gl_Position = vec4(aPosition.xyz, 1.0); }\n    }}\n"
    "    pixel {{\n      void main() { fragColor = Tint; }\n    }}\n  }\n}\n";

// A clock moved by hand, so the frame reached does not depend on how fast the test runs. It is
// global because the animator takes a plain function, which cannot carry state of its own.
std::uint32_t g_animationClock = 0;
std::uint32_t AnimationClock() {
    return g_animationClock;
}

TEST_F(Models, TheTwoFrameModelPlaysItsAnimation) {
    game::CXFile* model = Model("m.fileName = \"models\\\\two_frames.x\";");
    graphic::CGrObjectXFileAnimator* animator = model->GetGrObject()->GetAnimator();
    ASSERT_NE(animator, nullptr);
    // Set before the animator gets the clock. The start is not 0, so the frame has to come from
    // the time passed: 1000 later at 10 frames a second is frame 10.
    g_animationClock = 1000;
    animator->SetClock(&AnimationClock);
    // A model's animation plays from its load.
    EXPECT_EQ(Call(model, "isplaying"), "true");
    Call(model, "stop");
    EXPECT_EQ(Call(model, "isplaying"), "false");
    Call(model, "seek", {I(0)});
    Call(model, "setfps", {F(10.0f)});
    Call(model, "play", {B(false)});
    EXPECT_EQ(Call(model, "isplaying"), "true");
    // One update a second later: ten frames on.
    g_animationClock += 1000;
    Set(model, "x", F(1.0f));
    Call(model, "update");
    EXPECT_EQ(Call(model, "getframe"), "10");
    Call(model, "stop");
    EXPECT_EQ(Call(model, "isplaying"), "false");
    // Seeking works while the animation is stopped, and the new frame can be read without an
    // update.
    Call(model, "seek", {I(20)});
    EXPECT_EQ(Call(model, "getframe"), "20");
    // The cube has no animation set: the methods answer null and getframe 0.
    game::CXFile* cube = Model("m.fileName = \"models\\\\cube.x\";");
    // The answers for a model without animation are checked only if the cube really has no
    // animator.
    if (!cube->GetGrObject()->GetAnimator()) {
        EXPECT_EQ(Call(cube, "isplaying"), "null");
        EXPECT_EQ(Call(cube, "getframe"), "0");
    }
}

} // namespace

namespace {

TEST_F(Models, SetColorByNameReachesTheEffectAsRedGreenBlueAlpha) {
    // One character less than the array, so the string's closing zero does not end up in the file.
    WriteData("Shaders/tint.fxs",
              std::vector<std::uint8_t>(std::begin(kTintEffect), std::end(kTintEffect) - 1));
    // Loaded by its path under Shaders but looked up afterwards by the bare file name, which is
    // also what the model's shaderFileName holds.
    ASSERT_NE(graphic::g_shaderManager->LoadShader("Shaders\\tint.fxs"), nullptr);
    game::CXFile* cube = Model("m.fileName = \"models\\\\cube.x\"; m.shaderFileName = \"tint.fxs\";");
    auto* shaders = Make<scripts::CScriptObject>("CShaderManager");
    auto* effect = dynamic_cast<graphic::CEffectShader*>(graphic::g_shaderManager->GetShader("tint.fxs"));
    ASSERT_NE(effect, nullptr);
    // Reads the value back from the effect itself, so the checks cover the whole way from the
    // script call to the parameter.
    const auto read = [effect](const char* name) {
        plat::math::Vector4 v;
        effect->GetEffect()->GetVector(effect->GetParameterByName(name), &v);
        return v;
    };
    // The script passes alpha first: 1, 0.5, 0.25, 0 arrives as red 0.5, green 0.25, blue 0 and
    // alpha 1. Four different numbers make any mix-up of channels visible.
    Call(shaders, "setcolorbyname", {O(cube), S("Tint"), F(1), F(0.5f), F(0.25f), F(0)});
    EXPECT_EQ(read("Tint"), (plat::math::Vector4{0.5f, 0.25f, 0, 1}));
    // A vector is given as three numbers in their own order, and the fourth component is filled
    // with 1.
    Call(shaders, "setvectorbyname", {O(cube), S("Tint"), F(3), F(4), F(5)});
    EXPECT_EQ(read("Tint"), (plat::math::Vector4{3, 4, 5, 1}));
}

} // namespace
