// The vision commands on a small fogged grid: densities cleared fully or by distance, objects
// that hide in the fog revealed, particle systems let emit again, and fields never darker.
#include "graphic_objects_fixture.h"
#include "renderer/fog_of_war.h"
#include "services/game_command_table.h"
#include "world/world.h"

using namespace objtest;

namespace {

class Vision : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        const std::string definition = "LifeTime = 1;\r\nEmitPerSecond = 10;\r\nStartEffect = true;\r\n";
        WriteData("fx/sparks.par", std::vector<std::uint8_t>(definition.begin(), definition.end()));
    }

protected:
    void SetUp() override {
        GraphicObjectsSuite::SetUp();
        saved = graphic::g_fogOfWar;
        fog.SetDevice(graphic->GetDevice());
        graphic::g_fogOfWar = &fog;
        abstractModel::BuildModel(30, 3, 2);
        ASSERT_EQ(fog.EnableFogOfWar(30, 3, 2), 0);
    }
    void TearDown() override {
        abstractModel::DeleteModel();
        graphic::g_fogOfWar = saved;
        GraphicObjectsSuite::TearDown();
    }
    // 0 clear, 1 fully fogged.
    float Density(int x, int level, int z) const {
        return 1.0f - fog.GetFogDensity(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(level),
                                        static_cast<std::uint32_t>(z));
    }
    void Fog(int x, int level, int z, float density) {
        fog.SetFogDensity(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(level),
                          static_cast<std::uint32_t>(z), density);
    }
    static void Put(scripts::CScriptObject* object, int x, int level, int z, int type) {
        game::CFieldWrapper field(abstractModel::g_model->Field(x, level, z));
        scripts::ValueList args{scripts::g_valuePool->newObject(object), I(type), I(0)};
        scripts::ValueHolder result(field.invokeByName("addobject", &args));
        scripts::ReleaseValues(args);
    }
    // A hidden billboard that stands on the field with a type that hides in the fog.
    game::CBillboard* HiddenBoard(int x, int level, int z) {
        auto* board = Make<game::CBillboard>("CBillboard");
        Set(board, "texture", S("white.dds"));
        Set(board, "sizeX", F(1));
        Set(board, "sizeY", F(1));
        Set(board, "visible", B(false));
        Call(board, "update");
        Put(board, x, level, z, 100);
        return board;
    }
    // A list of field wrappers (and whatever else is given as it stands).
    static scripts::CValue* Fields(std::initializer_list<std::array<int, 3>> cells, bool withNoise = false) {
        auto* list = new scripts::CVector();
        if (withNoise)
            list->pushBack(I(5));
        for (const auto& c : cells)
            list->pushBack(scripts::g_valuePool->newObject(
                new game::CFieldWrapper(abstractModel::g_model->Field(c[0], c[1], c[2]))));
        return scripts::g_valuePool->newObject(list);
    }
    static scripts::CValue* Observer(float x, float y, float z) {
        auto* o = new scripts::CScriptObject();
        o->addProperty("x", F(x), false, false);
        o->addProperty("y", F(y), false, false);
        o->addProperty("z", F(z), false, false);
        return scripts::g_valuePool->newObject(o);
    }
    // Runs the command; the script error's text, or "" when it ran.
    static std::string Run(const char* name, scripts::ValueList args) {
        struct Release {
            scripts::ValueList& values;
            ~Release() { scripts::ReleaseValues(values); }
        } release{args};
        for (const game::GameCommand& c : game::VisionCommands())
            if (std::string(c.name) == name) {
                EXPECT_EQ(static_cast<int>(args.size()), c.args);
                try {
                    scripts::ValueHolder result(c.handler(&args));
                } catch (const scripts::CScriptException& e) {
                    return e.GetMessage();
                }
                return "";
            }
        return "no such command";
    }
    static scripts::CValue* Model() { return scripts::g_valuePool->newObject(new game::CModel()); }
    static bool Shown(const game::CBillboard* board) {
        return board->GetGraphicObject() && board->GetGraphicObject()->m_shown;
    }

    graphic::CFogOfWar fog;
    graphic::CFogOfWar* saved = nullptr;
};

TEST_F(Vision, ClearingRevealsWhatStandsOnFoggedFields) {
    game::CBillboard* fogged = HiddenBoard(1, 0, 1);
    game::CBillboard* clear = HiddenBoard(2, 0, 1);
    auto* particles = Make<game::CParticleSystem>("CParticleSystem");
    Call(particles, "load", {S("fx\\sparks.par")});
    ASSERT_NE(particles->GetSystem(), nullptr);
    Put(particles, 3, 0, 1, 13);
    Fog(1, 0, 1, 1);
    Fog(3, 0, 1, 0.5f);

    // The wrong classes fail before anything changes.
    EXPECT_EQ(Run("checkVisionInternal", {Observer(0, 0, 0), Fields({{1, 0, 1}}), B(true)}),
              "Invalid object type in checkVisionInternal, expected CModel.");
    EXPECT_EQ(Run("checkVisionInternal", {Model(), Model(), B(true)}),
              "Invalid object type in checkVisionInternal, expected CVector.");
    EXPECT_EQ(Density(1, 0, 1), 1);

    // Without reveal only the fog changes.
    Fog(4, 0, 1, 1);
    game::CBillboard* quiet = HiddenBoard(4, 0, 1);
    ASSERT_EQ(Run("checkVisionInternal", {Model(), Fields({{4, 0, 1}}), B(false)}), "");
    EXPECT_EQ(Density(4, 0, 1), 0);
    EXPECT_FALSE(Shown(quiet));

    ASSERT_EQ(Run("checkVisionInternal", {Model(), Fields({{1, 0, 1}, {2, 0, 1}, {3, 0, 1}}, true), B(true)}),
              "");
    EXPECT_EQ(Density(1, 0, 1), 0);
    EXPECT_EQ(Density(3, 0, 1), 0);
    EXPECT_TRUE(Shown(fogged));
    EXPECT_FALSE(Shown(clear)); // its field was clear already
    EXPECT_TRUE(particles->GetSystem()->IsEnabled());

    // The field is clear now: a second look changes nothing.
    Set(fogged, "visible", B(false));
    Call(fogged, "update");
    ASSERT_EQ(Run("checkVisionInternal", {Model(), Fields({{1, 0, 1}}), B(true)}), "");
    EXPECT_FALSE(Shown(fogged));

    // With fog of war off every field reads clear: nothing is revealed.
    fog.DisableFogOfWar();
    ASSERT_EQ(Run("checkVisionInternal", {Model(), Fields({{1, 0, 1}}), B(true)}), "");
    EXPECT_FALSE(Shown(fogged));
}

TEST_F(Vision, AtNightTheFogThinsWithTheDistanceAndNeverDarkens) {
    game::CBillboard* near = HiddenBoard(5, 2, 0);
    game::CBillboard* light = HiddenBoard(1, 2, 0);
    for (int x : {5, 20})
        Fog(x, 2, 0, 1);
    Fog(1, 2, 0, 0.02f);
    Fog(2, 2, 0, 0.3f);
    // The observer at y 5 stands on level 2; darkness 0.515 over range 10 gives 0.05 a cell.
    const auto fields = [] { return Fields({{5, 2, 0}, {20, 2, 0}, {1, 2, 0}, {2, 2, 0}}, true); };
    ASSERT_EQ(Run("checkVisionInternalNightE", {Observer(0, 5, 0), fields(), F(10), F(0.515f), B(true)}), "");
    EXPECT_NEAR(Density(5, 2, 0), 0.25f, 1e-6);
    EXPECT_EQ(Density(20, 2, 0), 1); // s = 1: no lighter than it was
    EXPECT_NEAR(Density(1, 2, 0), 0.02f, 1e-6);
    EXPECT_NEAR(Density(2, 2, 0), 0.1f, 1e-6);
    // Revealed where the fog was thicker than the darkness.
    EXPECT_TRUE(Shown(near));
    EXPECT_FALSE(Shown(light));

    EXPECT_EQ(Run("checkVisionInternalNightE", {Observer(0, 5, 0), Model(), F(10), F(0.515f), B(true)}),
              "Invalid object type in checkVisionInternalNightE, expected CVector.");
}

} // namespace
