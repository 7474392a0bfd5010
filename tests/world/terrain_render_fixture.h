#pragma once
// A renderer, a fresh interpreter, a grid and a generated terrain in the global variable
// "terrain", seen from straight above: what the terrain's shadows and drawn meshes are tested on.
#include "renderer/renderer_fixture.h"
#include "scripts/script_runner.h"
#include "world/world.h"

#include <memory>

class TerrainRenderSuite : public RendererSuite {
public:
    static void SetUpTestSuite() {
        RendererSuite::SetUpTestSuite();
        WriteData("textures/white.dds", sample::Encode({0xffffffffu}, 1, 1));
        WriteData("textures/red.dds", sample::Encode({0xffff0000u}, 1, 1));
        // Left half red, right half green: which way a field's texture is turned shows.
        WriteData("textures/halves.dds",
                  sample::Encode({0xffff0000u, 0xff00ff00u, 0xffff0000u, 0xff00ff00u}, 2, 2));
        WriteData("textures/shadow.dds", sample::Encode(std::vector<std::uint32_t>(16, 0xc0000000u), 4, 4));
    }

protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        m_runner = std::make_unique<test::ScriptRunner>();
        graphic->SetCurrentLevel(0);
        graphic->GetDevice()->SetRenderState(plat::gfx::RS_AMBIENT, 0xffffffffu);
    }
    void TearDown() override {
        CTerrainShadows::ShutdownShadows();
        CCollision::ShutdownCollisionMaps();
        abstractModel::DeleteModel();
        m_runner.reset(); // the terrain goes with its variable
        graphic->GetDevice()->SetRenderState(plat::gfx::RS_AMBIENT, 0xff000000u);
    }

    // A grid and a terrain of one texture, kept in "terrain"; meshes built when asked.
    game::CTerrain* MakeTerrain(int x, int levels, int z, const std::string& texture, bool meshes = true) {
        abstractModel::BuildModel(x, levels, z);
        auto* terrain = new game::CTerrain();
        scripts::g_globalContext->getNamespace()->declareVariable("terrain", false,
                                                                  scripts::g_valuePool->newObject(terrain));
        terrain->Generate(x, levels, z, texture);
        // Full white emissive light: the drawn colour is the texture's.
        for (const char* channel : {"emissiveR", "emissiveG", "emissiveB"})
            terrain->setProperty(channel, scripts::g_valuePool->newFloat(1.0f));
        terrain->Subdivide();
        if (meshes)
            terrain->BuildMeshes(-1, -1, -1);
        return terrain;
    }
    // Looks down on the point from the height, steeply, from the -z side.
    static void LookDownAt(float x, float z, float height) {
        graphic->SetCameraLookAt({x, height, z - height * 0.5f}, {x, 0, z});
    }
    // The drawn colour (alpha dropped) at the point of the ground.
    static std::uint32_t GroundAt(float x, float y, float z) {
        const plat::math::Vector2 p = graphic->Project3DPoint({x, y, z});
        return Pixel(static_cast<int>(p.x), static_cast<int>(p.y)) & 0xffffffu;
    }

    std::unique_ptr<test::ScriptRunner> m_runner;
};
