// The texture commands on a real headless renderer: the cache, texture sets, memory figures and
// the state textures, read and re-owned texel by texel.
#include "renderer/renderer_fixture.h"
#include "services/game_scripts.h"
#include "support/log_lines.h"

namespace {

using qaxtest::Logged;

// One row of texels whose red bytes are known; u = (i + 0.5) / 8 reads texel i.
const std::uint8_t kReds[8] = {171, 99, 243, 27, 108, 189, 36, 0};

std::vector<std::uint32_t> StatePixels() {
    std::vector<std::uint32_t> pixels;
    for (std::uint8_t red : kReds)
        pixels.push_back(0xff000000u | (std::uint32_t{red} << 16) | 0x00a0b0u);
    return pixels;
}

std::string U(int texel) {
    return std::to_string((texel + 0.5) / 8);
}

class TextureCommands : public RendererSuite {
protected:
    static void SetUpTestSuite() {
        RendererSuite::SetUpTestSuite();
        WriteData("maps/state.dds", sample::Encode(StatePixels(), 8, 1));
        WriteData("maps/plain16.dds",
                  sample::Encode(StatePixels(), 8, 1, plat::image::IFF_DDS, plat::image::FMT_R5G6B5));
        const std::vector<std::uint32_t> grey(16, 0xff808080u);
        for (const char* name : {"units/tank.dds", "Units/ship.dds", "other/units.dds", "sets/one.dds",
                                 "sets/two.dds", "plain.dds"})
            WriteData(name, sample::Encode(grey, 4, 4));
        const std::string set = "sets\\*.dds\r\n";
        WriteData("sets/all.set", std::vector<std::uint8_t>(set.begin(), set.end()));
    }
    void SetUp() override { ASSERT_EQ(initResult, 0); }
    void TearDown() override { g_textureManager->UnloadTextures(""); }
    std::string Eval(const std::string& expression) {
        try {
            return s.Eval(expression);
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
    static int Count(const std::string& name) {
        CTextureManager::TextureEntry entry;
        return g_textureManager->GetTextureInfo(name, &entry) == 0 ? entry.refCount : -1;
    }
    static int Red(const std::string& name, int texel) {
        std::uint8_t a, r, g, b;
        if (g_textureManager->GetPixelFromUV(name, (texel + 0.5f) / 8, 0.5f, a, r, g, b) != 0)
            return -1;
        return r;
    }
    test::GameScripts s;
};

TEST_F(TextureCommands, StateValuesEncodeStateAndOwner) {
    const std::pair<const char*, const char*> cases[] = {
        {"GetStateTextureValue(0, 0)", "9"},    {"GetStateTextureValue(8, 2)", "243"},
        {"GetStateTextureValue(2, 1)", "108"},  {"GetStateTextureValue(9, 0)", "255"},
        {"GetStateTextureValue(0, 3)", "255"},  {"GetStateTextureValue(-1, 0)", "255"},
        {"GetStateTextureValue(0, -1)", "255"}, {"GetStateTextureValue(\"8\", \"1\")", "162"},
    };
    for (auto& [expression, expected] : cases)
        EXPECT_EQ(Eval(expression), expected) << expression;
}

TEST_F(TextureCommands, StatesAreReadFromTheRedByteOfTheTexel) {
    const int states[8] = {0, 1, 8, 2, 2, 2, 3, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\state.dds\", " + U(i) + ", 0.5)"), std::to_string(states[i]))
            << "red " << int(kReds[i]);
    // Outside 0 .. 1 the coordinates are clamped to the first and the last texel.
    EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\state.dds\", -0.5, 3)"), "0");
    EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\state.dds\", 1.0, 0)"), "-1");
    // The request was given back, and the texture stays cached with its exact colours.
    EXPECT_EQ(Count("maps\\state.dds"), 0);
    EXPECT_EQ(Red("maps\\state.dds", 2), 243);

    // A texel that cannot be read holds no state, after the manager's line.
    EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\missing.dds\", 0, 0)"), "-1");
    EXPECT_TRUE(Logged("CTextureManager::GetPixelFromUV error: 'maps\\missing.dds' not found!"));
    EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\plain16.dds\", 0, 0)"), "-1");
    EXPECT_TRUE(Logged("CTextureManager::GetPixelFromUV error: 'maps\\plain16.dds' is in invalid format!"));
    EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\state.dds\", \"a\", 0)"), "0"); // text converts to 0
    EXPECT_EQ(Eval("GetStateFromUV(\"maps\\\\state.dds\", createObject(\"CMap\"), 0)"),
              "error: Can't convert object to float.");
}

TEST_F(TextureCommands, ChangeStateOwnerReownsOneStateUnderEveryOwner) {
    ASSERT_EQ(Eval("GetStateFromUV(\"maps\\\\state.dds\", 0, 0)"), "0"); // cached for the change
    EXPECT_EQ(Eval("ChangeStateOwner(\"maps\\\\state.dds\", 2, 1)"), "null");
    const int after[8] = {171, 99, 243, 108, 108, 108, 36, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Red("maps\\state.dds", i), after[i]) << i;
        EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\state.dds\", " + U(i) + ", 0).r"), std::to_string(after[i]));
    }
    EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\state.dds\", 0, 0)"),
              "scripts::CScriptObject"); // an object of a, r, g, b
    EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\state.dds\", 0, 0).a"), "255");
    EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\state.dds\", 0, 0).g"), "160");
    EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\state.dds\", 0, 0).b"), "176");
    EXPECT_EQ(Eval("GetStateFromARGB(GetARGBFromUV(\"maps\\\\state.dds\", " + U(4) + ", 0))"), "2");
    // Back to owner 0: every owner's texel of state 2 now reads 27.
    EXPECT_EQ(Eval("ChangeStateOwner(\"maps\\\\state.dds\", 2, 0)"), "null");
    EXPECT_EQ(Red("maps\\state.dds", 5), 27);
    EXPECT_EQ(Red("maps\\state.dds", 6), 36);

    // A texture that is not cached is not loaded for it: the manager says so and nothing fails.
    EXPECT_EQ(Eval("ChangeStateOwner(\"plain.dds\", 2, 1)"), "null");
    EXPECT_TRUE(Logged("CTextureManager::ReplaceChannelValue error: 'plain.dds' not found!"));
    EXPECT_EQ(Count("plain.dds"), -1);
    // The texel errors of GetARGBFromUV reach the script.
    EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\missing.dds\", 0, 0)"),
              "error: Can't read a texel of the texture maps\\missing.dds");
    EXPECT_EQ(Eval("GetARGBFromUV(\"maps\\\\plain16.dds\", 0, 0)"),
              "error: Can't read a texel of the texture maps\\plain16.dds");
}

TEST_F(TextureCommands, PreloadKeepsTheUseCountAndDeleteForcesOut) {
    EXPECT_EQ(Eval("preloadTexture(\"plain.dds\")"), "null");
    EXPECT_EQ(Count("plain.dds"), 0); // loaded, and the request given back
    g_textureManager->RequestTexture("plain.dds", false, 0, false, false);
    EXPECT_EQ(Eval("preloadTexture(\"plain.dds\")"), "null");
    EXPECT_EQ(Count("plain.dds"), 1);
    EXPECT_EQ(Eval("deleteTexture(\"plain.dds\")"), "null"); // referenced: freed at its last release
    EXPECT_EQ(Count("plain.dds"), 1);
    g_textureManager->ReleaseTexture("plain.dds", false);
    EXPECT_EQ(Count("plain.dds"), -1);

    // The extended preload keeps its request.
    EXPECT_EQ(Eval("preloadTextureEx(\"plain.dds\", 2, false)"), "null");
    EXPECT_EQ(Count("plain.dds"), 1);
    CTextureManager::TextureEntry entry;
    ASSERT_EQ(g_textureManager->GetTextureInfo("plain.dds", &entry), 0);
    EXPECT_EQ(entry.width, 2.0f); // detail 2 halves the 4 x 4 image
    EXPECT_EQ(entry.keep, 0);
    EXPECT_EQ(Eval("deleteTexture(\"plain.dds\")"), "null");
    g_textureManager->ReleaseTexture("plain.dds", false);
    EXPECT_EQ(Count("plain.dds"), -1);
}

TEST_F(TextureCommands, UnloadObjectsByPrefixReleasesMeshesAndTextures) {
    for (const char* name : {"units\\\\tank.dds", "Units\\\\ship.dds", "other\\\\units.dds"})
        EXPECT_EQ(Eval(std::string("preloadTexture(\"") + name + "\")"), "null") << name;
    g_textureManager->RequestTexture("Units\\ship.dds", false, 0, false, false);
    ASSERT_NE(g_meshCache, nullptr);
    for (const char* name : {"units\\tank.x", "other\\tank.x"})
        ASSERT_TRUE(g_meshCache->StoreMesh(name, CMeshCache::MeshData{}, false));
    EXPECT_EQ(Eval("unloadObjects(\"UNITS\")"), "null");
    EXPECT_EQ(Count("units\\tank.dds"), -1);
    EXPECT_EQ(Count("Units\\ship.dds"), 1); // in use: goes at its last release
    EXPECT_EQ(Count("other\\units.dds"), 0);
    EXPECT_EQ(g_meshCache->FindMesh("units\\tank.x"), nullptr);
    EXPECT_NE(g_meshCache->FindMesh("other\\tank.x"), nullptr);
    g_textureManager->ReleaseTexture("Units\\ship.dds", false);
    EXPECT_EQ(Count("Units\\ship.dds"), -1);
    // An empty prefix takes everything.
    EXPECT_EQ(Eval("unloadObjects(\"\")"), "null");
    EXPECT_EQ(Count("other\\units.dds"), -1);
    EXPECT_EQ(g_meshCache->GetMeshCount(), 0u);
}

TEST_F(TextureCommands, TextureSetsAndMemoryFigures) {
    EXPECT_EQ(Eval("LoadTextureSetFromFile(\"all\", \"sets\\\\all.set\", false)"), "2");
    EXPECT_EQ(Eval("LoadTextureSetFromFile(\"all\", \"sets\\\\all.set\", true)"), "0");
    EXPECT_TRUE(Logged("Cannot load texture set 'all' => Already loaded"));
    EXPECT_EQ(Eval("LoadTextureSetFromFile(\"none\", \"sets\\\\none.set\", true)"), "0");
    EXPECT_TRUE(Logged("Cannot load texture set 'none' => File not found: 'sets\\none.set'"));
    EXPECT_EQ(Eval("PreloadTextureSet(\"none\", 0)"), "-1");
    EXPECT_EQ(Eval("PreloadTextureSet(\"all\", 0)"), "0");
    EXPECT_EQ(Count("sets\\one.dds"), 1);
    EXPECT_EQ(Eval("GetUsedTextureMemory()"), std::to_string(g_textureManager->ComputeUsedTextureMemory()));
    EXPECT_EQ(Eval("GetAvailTextureMemory()"),
              std::to_string(std::min(g_textureManager->GetAvailableTextureMemory(), 2147483647u)));
    EXPECT_EQ(Eval("FreeTextureSet(\"none\")"), "0");
    // The set's own references keep its textures until they are given back.
    EXPECT_EQ(Eval("FreeTextureSet(\"all\")"), "0");
    EXPECT_EQ(Eval("PreloadTextureSet(\"all\", 0)"), "-1");
    EXPECT_EQ(Eval("LoadTextureSetFromFile(\"all\", \"sets\\\\all.set\", true)"), "2");
    EXPECT_EQ(Count("sets\\two.dds"), 2);
}

} // namespace
