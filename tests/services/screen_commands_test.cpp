// The renderer's commands on a real headless renderer: switches, background, cursor, level,
// frames and screenshots.
#include "renderer/decal_manager.h"
#include "renderer/fog_of_war.h"
#include "renderer/renderer_fixture.h"
#include "services/game_scripts.h"

#include <fstream>

namespace {

// Runs the commands through the script interpreter and then looks at the renderer, a pixel or a
// written file to see that they took effect.
class ScreenCommands : public RendererSuite {
protected:
    // Stops the test here when the renderer of the suite could not start.
    void SetUp() override { ASSERT_EQ(initResult, 0); }
    // Script errors come back as text with a fixed prefix, so one comparison covers both a
    // command's value and its failure.
    std::string Eval(const std::string& expression) {
        try {
            return s.Eval(expression);
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
    // Returns the first bytes of a file in the Data folder. A file that is absent or shorter than
    // count gives "<missing>", since a short read also sets the stream's fail state.
    static std::string Head(const std::string& name, std::size_t count) {
        std::ifstream in(folder / "Data" / name, std::ios::binary);
        // The string gets its full size first because read writes straight into its buffer.
        std::string bytes(count, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(count));
        return in ? bytes : std::string("<missing>");
    }
    test::GameScripts s;
};

TEST_F(ScreenCommands, SwitchesLevelCursorAndAxes) {
    EXPECT_EQ(Eval("enableRendering(false)"), "null");
    // Each switch is checked on the renderer itself, since the commands return null whichever way
    // they set it.
    EXPECT_FALSE(graphic->IsRenderingEnabled());
    EXPECT_EQ(Eval("render()"), "null"); // draws on request all the same
    EXPECT_EQ(Eval("enableRendering(true)"), "null");
    EXPECT_TRUE(graphic->IsRenderingEnabled());
    EXPECT_EQ(Eval("enable3DRendering(0)"), "null");
    EXPECT_FALSE(graphic->Is3DRenderingEnabled());
    EXPECT_EQ(Eval("enable3DRendering(true)"), "null");
    EXPECT_EQ(Eval("waitForRefresh(false)"), "null");
    // The level is passed as text on purpose: the command converts "3" to the number 3.
    EXPECT_EQ(Eval("SetCurrentLevel(\"3\")"), "null");
    EXPECT_EQ(graphic->GetCurrentLevel(), 3);
    EXPECT_EQ(Eval("SetCurrentLevel(0)"), "null");
    EXPECT_EQ(Eval("getType(GetFPS())"), "\"float\"");
    EXPECT_EQ(Eval("SetCursor(\"cursor.dds\", 1, 2)"), "null");
    EXPECT_EQ(graphic->GetCursorName(), "cursor.dds");
    EXPECT_EQ(Eval("showDebugAxis()"), "null");
    EXPECT_TRUE(graphic->AreAxesOn());
    // The axes are switched off again through the console, since the script command used above
    // only turns them on.
    graphic->ExecuteConsoleCommand("AxisOFF");
    EXPECT_EQ(Eval("getMousePosition(2).y"), "2");
    EXPECT_EQ(Eval("enableRendering(createObject(\"CMap\"))"), "error: Can't convert object to bool.");
}

TEST_F(ScreenCommands, BackgroundColourReachesTheFrame) {
    EXPECT_EQ(Eval("setBackground(\"\")"), "null");
    EXPECT_EQ(Eval("setBackgroundColor(1, 0, 0)"), "null");
    Frame();
    // The mask drops the alpha byte, so just the colour is compared. A red of 1 on the script's
    // scale of 0 to 1 becomes 0xff in the pixel.
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2) & 0xffffffu, 0xff0000u);
    EXPECT_EQ(Eval("setBackgroundColor(0, 0, 0)"), "null");
}

TEST_F(ScreenCommands, ScreenshotsAreNamedInLowerCaseAndTypedByTheirExtension) {
    Frame();
    // Holds the name given to the command, the name expected on disk and the leading bytes that
    // show the real format.
    struct Case {
        const char* name;
        const char* file;
        std::string head;
    } cases[] = {
        {"Shot.PNG", "shot.png", "\x89PNG"},
        {"both.jpg.png", "both.jpg.png", "\xff\xd8\xff"}, // ".jpg" is tested first
        {"shotjpg", "shotjpg", "BM"},
        {"shot.dds", "shot.dds", "DDS "},
        {"shot.bmp", "shot.bmp", "BM"},
    };
    // The type hangs on the dot: "shotjpg" has no ".jpg" in it and becomes a bitmap, while
    // "both.jpg.png" is written as a JPEG in spite of its ending.
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(std::string("saveScreenToFile(\"") + c.name + "\", 0, 0, 160, 120)"), "null")
            << c.name;
        // Just as many bytes are read as the expected signature has, so a signature of two bytes
        // and one of four use the same check.
        EXPECT_EQ(Head(c.file, c.head.size()), c.head) << c.name;
    }
    // Four backslashes here are two in the script's source and one in the path. The message shows
    // the name after it was turned to lower case.
    EXPECT_EQ(Eval("saveScreenToFile(\"No\\\\Such\\\\Shot.png\", 0, 0, 16, 16)"),
              "error: Can't save screen to file. no\\such\\shot.png");
}

} // namespace

namespace {

// Puts the fixture's own fog of war behind the global pointer that the commands use, so a test can
// look at the object the script changes.
class FogCommands : public ScreenCommands {
protected:
    void SetUp() override {
        ScreenCommands::SetUp();
        // The fog gets its device before any test can switch it on.
        fog.SetDevice(graphic->GetDevice());
        graphic::g_fogOfWar = &fog;
    }
    // The fog is a member and dies with the fixture, so the global pointer has to be cleared
    // first.
    void TearDown() override { graphic::g_fogOfWar = nullptr; }
    graphic::CFogOfWar fog;
};

TEST_F(FogCommands, DensitiesOfCellsWhileFogOfWarIsOn) {
    // While the fog is off, reading gives 0 and the setters still return null. The console line is
    // the one sign that they changed nothing.
    EXPECT_EQ(Eval("getFogDensity(1, 0, 1)"), "0");
    EXPECT_EQ(Eval("setFogDensity(1, 0, 1, 0.5)"), "null");
    EXPECT_EQ(g_console->GetLines().back(),
              "graphic::CGraphic::SetFogDensity - fog of war is right now disabled");
    EXPECT_EQ(Eval("setMinimalFogDensity(0.5)"), "null");
    EXPECT_EQ(g_console->GetLines().back(),
              "graphic::CGraphic::SetMinimalFogDensity - fog of war is right now disabled");
    // The size 4, 2, 4 allows the indices 0 to 3, 0 to 1 and 0 to 3.
    EXPECT_EQ(Eval("enableFogOfWar(4, 2, 4)"), "0");
    EXPECT_TRUE(fog.IsOn());
    EXPECT_EQ(Eval("getFogDensity(3, 1, 3)"), "0");
    EXPECT_EQ(Eval("setFogDensity(3, 1, 2, 0.75)"), "null");
    EXPECT_EQ(Eval("getFogDensity(3, 1, 2)"), "0.75");
    EXPECT_EQ(Eval("setFogDensity(-1, 1, 2, 0.75)"), "null"); // outside: ignored
    // Index 4 is the first one past the width of 4. Writing there changes nothing and reading it
    // gives 0.
    EXPECT_EQ(Eval("setFogDensity(4, 0, 0, 0.75)"), "null");
    EXPECT_EQ(Eval("getFogDensity(4, 0, 0)"), "0");
    EXPECT_EQ(Eval("setMinimalFogDensity(0.25)"), "null");
    // This cell was never set, so the minimum of 0.25 is what it reports.
    EXPECT_EQ(Eval("getFogDensity(0, 0, 0)"), "0.25");
    EXPECT_EQ(Eval("disableFogOfWar()"), "null");
    EXPECT_FALSE(fog.IsOn());
    // The density of 0.75 set above is no longer reported once the fog is off.
    EXPECT_EQ(Eval("getFogDensity(3, 1, 2)"), "0");
    // A refused size must leave the fog off, which the next line checks.
    EXPECT_EQ(Eval("enableFogOfWar(-4, 2, 4)"), "error: Invalid fog of war size -4, 2, 4");
    EXPECT_FALSE(fog.IsOn());
    // With no fog object at all the command raises an error, unlike the switched-off fog before,
    // which just wrote to the console.
    graphic::g_fogOfWar = nullptr;
    EXPECT_EQ(Eval("disableFogOfWar()"), "error: Fog of war is not initialized.");
    // The decal manager was not made by this test, so its pointer is kept and put back after the
    // check with null.
    graphic::CDecalManager* decals = graphic::g_decalManager;
    graphic::g_decalManager = nullptr;
    EXPECT_EQ(Eval("updateDecals()"), "error: Decals are not initialized.");
    graphic::g_decalManager = decals;
}

} // namespace
