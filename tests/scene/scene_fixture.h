#pragma once
// A renderer for the scene objects' tests: the camera at (0, 0, -10) looking at the origin, the
// ambient light white (so that a lit object shows its material's ambient colour, tinted), a few
// small textures with distinct texel colours, and helpers to draw a frame and read it.
#include "renderer/renderer_fixture.h"

#include "renderer/mesh_cache.h"
#include "renderer/render_state_cache.h"
#include "renderer/scene_membership.h"
#include "renderer/shader_manager.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace scenetest {

constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu, kWhite = 0xffffffffu;

// The quad x, y in [-1, 1] at z = 0 facing the camera, texture coordinates 0 to 1 with v down.
inline std::vector<graphic::MeshVertex> QuadVertices(float half = 1, float z = 0) {
    auto v = [&](float x, float y, float u, float tv) {
        graphic::MeshVertex m;
        m.x = x * half;
        m.y = y * half;
        m.z = z;
        m.nz = -1;
        m.u = u;
        m.v = tv;
        return m;
    };
    return {v(-1, -1, 0, 1), v(-1, 1, 0, 0), v(1, -1, 1, 1), v(1, 1, 1, 0)};
}
// Clockwise as the camera sees them, so the default culling keeps them.
inline const std::vector<std::uint16_t> kQuadIndices = {0, 1, 2, 2, 1, 3};

} // namespace scenetest

class SceneSuite : public RendererSuite {
public:
    static void SetUpTestSuite() {
        RendererSuite::SetUpTestSuite();
        using namespace scenetest;
        // Top row red, green; bottom row blue, white.
        WriteData("quads.dds", sample::Encode({kRed, kGreen, kBlue, kWhite}, 2, 2));
        WriteData("white.dds", sample::Encode({kWhite}, 1, 1));
        WriteData("green.dds", sample::Encode({kGreen}, 1, 1));
        WriteData("blue.dds", sample::Encode({kBlue}, 1, 1));
        // Left half a quarter grey, right half half grey.
        WriteData("lightmap.dds", sample::Encode({0xff404040u, 0xff808080u}, 2, 1));
        std::ifstream effect(std::string(QAX_TEST_DATA) + "/scene/three_passes.fxs", std::ios::binary);
        std::stringstream text;
        text << effect.rdbuf();
        const std::string s = text.str();
        WriteData("Shaders/three_passes.fxs", std::vector<std::uint8_t>(s.begin(), s.end()));
    }

protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        device = graphic->GetDevice();
        graphic->SetCameraLookAt({0, 0, -10}, {0, 0, 0});
        device->SetRenderState(plat::gfx::RS_AMBIENT, 0xffffffffu);
        graphic->SetCurrentLevel(0);
    }
    void TearDown() override {
        for (graphic::CGroupableObject* object : made)
            graphic->DeleteGrObject(object);
        made.clear();
        device->SetRenderState(plat::gfx::RS_AMBIENT, 0xff000000u);
    }

    // Remembers an object made by a factory, to delete it after the test.
    template <typename T> T* Keep(T* object) {
        if (object)
            made.push_back(object);
        return object;
    }
    graphic::CGrObjectTriangles* Quad(const std::string& texture, float half = 1, float z = 0) {
        auto vertices = scenetest::QuadVertices(half, z);
        return Keep(graphic->CreateTrianglesObject(graphic::GROUP_TREE, vertices.data(), 4,
                                                   scenetest::kQuadIndices.data(), 2, texture, false));
    }
    // The colour of the frame's pixel where the world point lands, alpha dropped.
    static std::uint32_t At(const plat::math::Vector3& point) {
        const plat::math::Vector2 p = graphic->Project3DPoint(point);
        return Pixel(static_cast<int>(p.x), static_cast<int>(p.y)) & 0xffffffu;
    }
    static int ReferencesOf(const std::string& texture) {
        CTextureManager::TextureEntry entry;
        return g_textureManager->GetTextureInfo(texture, &entry) == 0 ? entry.refCount : 0;
    }

    plat::gfx::Device* device = nullptr;
    std::vector<graphic::CGroupableObject*> made;
};

// Channels within a small tolerance of the expected colour (texture filtering and rounding).
inline ::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 3) {
    for (int shift : {0, 8, 16}) {
        const int a = int(actual >> shift & 255), e = int(expected >> shift & 255);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    }
    return ::testing::AssertionSuccess();
}
