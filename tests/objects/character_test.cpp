// The sprite character on the scout of the sample data: its gearbox and billboard, parts and
// frames through the gearbox, the placement by direction, visibility with its field, and the
// shadow decal on a terrain.
#include "graphic_objects_fixture.h"
#include "support/log_lines.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace objtest;

namespace {

class Characters : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "sprites");
        std::filesystem::copy(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "sprites" / "scout",
                              folder / "Data" / "sprites" / "scout",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        WriteData("shadow.dds", sample::Encode({0x80000000u}, 1, 1));
        // The scout again with its two directions numbered 1 and 3 (the sheets keep their names).
        std::ifstream in(folder / "Data" / "sprites" / "scout" / "scout.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string turned =
            std::regex_replace(text.str(), std::regex("\\bdirection_0(\\s*\\r?\\n)"), "direction_1$1");
        turned = std::regex_replace(turned, std::regex("\\bdirection_4(\\s*\\r?\\n)"), "direction_3$1");
        WriteData("sprites/scout/turned.txt", std::vector<std::uint8_t>(turned.begin(), turned.end()));
    }

protected:
    void SetUp() override {
        GraphicObjectsSuite::SetUp();
        if (!game::g_allocatedUnits) {
            game::StartAllocatedUnits();
            m_ownUnits = true;
        }
    }
    void TearDown() override {
        held.clear();
        // The grid, with the characters still on fields, and the terrain shadows.
        abstractModel::ShutdownWorld();
        if (m_ownUnits)
            game::StopAllocatedUnits();
        GraphicObjectsSuite::TearDown();
    }
    bool m_ownUnits = false;
    // A scout whose init function also runs the statements on it ("c"); no shadow unless asked.
    game::CCharacter* Scout(const std::string& setup, bool shadow = false) {
        const std::string number = std::to_string(++m_scripts);
        scripts->runner.Load("initScout" + number +
                                 "(c) { c.scriptFileName = \"sprites\\\\scout\\\\scout.vscr\"; "
                                 "c.fileName = \"sprites\\\\scout\\\\scout.txt\"; c.character = \"scout\"; "
                                 "c.resolutionX = 16; c.resolutionY = 16; c.enabledShadow = " +
                                 (shadow ? "true" : "false") + "; " + setup + " }\n",
                             "scout" + number + ".vscr");
        try {
            return Make<game::CCharacter>("CCharacter", "initScout" + number);
        } catch (const COurException& e) {
            ADD_FAILURE() << e.GetMessage();
            throw;
        }
    }
    static std::vector<std::string> Names(const std::string& list) {
        std::vector<std::string> out;
        std::size_t start = list.find('"');
        while (start != std::string::npos) {
            const std::size_t end = list.find('"', start + 1);
            out.push_back(list.substr(start + 1, end - start - 1));
            start = list.find('"', end + 1);
        }
        return out;
    }
    int m_scripts = 0;
};

TEST_F(Characters, MadeWithItsGearboxAndAnEmptyBillboard) {
    game::CCharacter* c = Scout("c.direction = 0;");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetGearbox(), nullptr);
    ASSERT_NE(c->GetGraphicObject(), nullptr);
    EXPECT_EQ(Call(c, "getstate"), "idle"); // the first frame step ran
    EXPECT_EQ(Call(c, "listparts"), "[]");
    EXPECT_EQ(Call(c, "isenabled"), "true");
    // It is one of the allocated units while it lives.
    ASSERT_NE(game::g_allocatedUnits, nullptr);
    EXPECT_EQ(game::g_allocatedUnits->GetUnits().count(c), 1u);

    for (const char* part : {"legs", "body", "body.head", "arm"})
        Call(c, "addpart", {S(part)});
    Call(c, "update");
    EXPECT_EQ(Names(Call(c, "listparts")), (std::vector<std::string>{"arm", "body", "body.head", "legs"}));
    EXPECT_EQ(c->GetGraphicObject()->GetPartOrder(),
              (std::vector<std::string>{"legs", "body", "body.head", "arm"}));
    // A part the animation lacks is a warning.
    const int warned = qaxtest::CountLogged("WARNING: ");
    Call(c, "addpart", {S("cape")});
    EXPECT_EQ(qaxtest::CountLogged("WARNING: "), warned + 1);

    // Commands and frame steps run the state machine; its flags read back.
    Call(c, "addcommand", {S("walk")});
    Call(c, "nextframe");
    EXPECT_EQ(Call(c, "getstate"), "walk");
    Call(c, "nextframe");
    EXPECT_EQ(Call(c, "getflag", {S("moving")}), "true");
    EXPECT_EQ(Call(c, "getflag", {S("none")}), "null");
    // Frames 2 and 3 of the walk swing the arm behind.
    Call(c, "nextframe");
    Call(c, "update");
    EXPECT_EQ(c->GetGraphicObject()->GetPartOrder().front(), "arm");

    // getpart: the corners of the first part with the prefix; null for none.
    EXPECT_EQ(Call(c, "getpart", {S("nothing")}), "null");
    scripts::ValueList args{S("body")};
    scripts::ValueHolder corners(c->invokeByName("getpart", &args));
    scripts::ReleaseValues(args);
    ASSERT_EQ(corners->getType(), scripts::VT_OBJECT);
    scripts::ValueHolder x1(corners->toObject()->getProperty("x1"));
    scripts::ValueHolder x2(corners->toObject()->getProperty("x2"));
    EXPECT_LT(x1->toFloat(), x2->toFloat());

    // The prefix rule of removepart: the part and those below it.
    Call(c, "removepart", {S("body")});
    Call(c, "update");
    EXPECT_EQ(Names(Call(c, "listparts")), (std::vector<std::string>{"arm", "legs"}));

    Drop(c);
    EXPECT_EQ(game::g_allocatedUnits->GetUnits().count(c), 0u);
}

TEST_F(Characters, PlacedByDirectionAQuarterOfPiEachStep) {
    game::CCharacter* c = Scout("c.fileName = \"sprites\\\\scout\\\\turned.txt\"; c.direction = 1;");
    ASSERT_NE(c, nullptr);
    Call(c, "addpart", {S("legs")});
    Call(c, "update");
    const plat::math::Vector3 first = c->GetGraphicObject()->GetPosition();
    EXPECT_NEAR(first.x, 0.3f, 1e-6);
    EXPECT_NEAR(first.y, 0.3f, 1e-6);
    EXPECT_NEAR(first.z, 0.4f, 1e-6);
    Set(c, "direction", I(3));
    Call(c, "update");
    const plat::math::Vector3 third = c->GetGraphicObject()->GetPosition();
    EXPECT_NEAR(third.x, 0.4f, 1e-6);
    EXPECT_NEAR(third.y, 0.3f, 1e-6);
    EXPECT_NEAR(third.z, 0.3f, 1e-6);
    // nextframe hands a new direction to the gearbox before its step.
    Set(c, "x", F(2));
    Set(c, "direction", I(1));
    Call(c, "nextframe");
    Call(c, "update");
    EXPECT_NEAR(c->GetGraphicObject()->GetPosition().x, 2.3f, 1e-6);
    EXPECT_NEAR(c->GetGraphicObject()->GetPosition().z, 0.4f, 1e-6);
    // A direction the animation lacks is the gearbox's error.
    Set(c, "direction", I(5));
    EXPECT_THROW(Call(c, "nextframe"), scripts::CScriptException);
}

TEST_F(Characters, VisibleOnlyWithItsFieldAndTheShadowGoesWithIt) {
    abstractModel::StartWorld(
        [](const char* name, abstractModel::ObjectMaker make) { game::g_classTable->Register(name, make); });
    abstractModel::BuildModel(4, 1, 4);
    scripts->runner.Load(
        "makeTerrain() { object t = createObject(\"CTerrain\"); createGlobalVariable(\"terrain\", t); "
        "t.generate(4, 1, 4, \"white.dds\"); }\n",
        "terrain.vscr");
    try {
        scripts->runner.Call("makeTerrain");
    } catch (const COurException& e) {
        FAIL() << e.GetMessage();
    }
    game::CCharacter* c =
        Scout("c.direction = 0; c.x = TOF(1); c.z = TOF(1); c.shadowFileName = \"shadow.dds\";", true);
    ASSERT_NE(c, nullptr);
    Call(c, "addpart", {S("legs")});
    Call(c, "update");
    EXPECT_NE(c->GetShadowId(), -1);
    graphic::CGrObjectMultiBillBoard* board = c->GetGraphicObject();
    EXPECT_TRUE(board->m_shown);

    // Hidden at once with visible, shown again (until the next update) while its field is off.
    Set(c, "visible", B(false));
    EXPECT_FALSE(board->m_shown);
    c->onFieldEnabled(false);
    EXPECT_FALSE(board->m_shown);
    EXPECT_EQ(c->GetShadowId(), -1);
    scripts::ValueHolder shadow(c->getProperty("enabledShadow"));
    EXPECT_FALSE(shadow->toBool());
    Set(c, "visible", B(true));
    EXPECT_TRUE(board->m_shown);
    Call(c, "update");
    EXPECT_FALSE(board->m_shown);
    EXPECT_EQ(c->GetShadowId(), -1);
    // The field back on: the next update draws the decal again.
    c->onFieldEnabled(true);
    Call(c, "update");
    EXPECT_TRUE(board->m_shown);
    EXPECT_NE(c->GetShadowId(), -1);
    // enable(false) hides it as the field does.
    Call(c, "enable", {B(false)});
    EXPECT_FALSE(board->m_shown);
    EXPECT_EQ(Call(c, "isenabled"), "false");
}

TEST_F(Characters, AGearboxThatCannotBeBuiltMakesNothing) {
    const std::size_t units = game::g_allocatedUnits->GetUnits().size();
    scripts->runner.Load("initLost(c) { c.scriptFileName = \"sprites\\\\none.vscr\"; }\n", "lost.vscr");
    EXPECT_THROW(game::g_classTable->Find("CCharacter")("initLost"), COurException);
    EXPECT_EQ(game::g_allocatedUnits->GetUnits().size(), units);
}

TEST_F(Characters, OnFieldsOnlyWithTheTypesOfFigures) {
    abstractModel::BuildModel(2, 1, 1);
    game::CFieldWrapper field(abstractModel::g_model->Field(0, 0, 0));
    for (const auto& [type, onField] :
         {std::pair{5, false}, {6, true}, {7, true}, {19, true}, {20, true}, {21, false}}) {
        game::CCharacter* c = Scout("c.direction = 0;");
        ASSERT_NE(c, nullptr);
        scripts::ValueList args{scripts::g_valuePool->newObject(c), I(type), I(0)};
        scripts::ValueHolder result(field.invokeByName("addobject", &args));
        scripts::ReleaseValues(args);
        EXPECT_EQ(abstractModel::g_model->Field(0, 0, 0)->HasObject(c), onField) << type;
    }
}

} // namespace
