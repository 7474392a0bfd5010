#pragma once
// A renderer with its lightmap calculator for the lightmap tests: every test starts with no
// registered objects and the default settings, in the data folder (the calculation's log is
// written to the working folder), and removes the lights it made.
#include "scene_fixture.h"

#include "renderer/light.h"
#include "scene/radiosity.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class RadiositySuite : public SceneSuite {
public:
    static void SetUpTestSuite() {
        SceneSuite::SetUpTestSuite();
        configuredDetail = graphic::g_radiosity ? graphic::g_radiosity->m_settings.LightmapDetail : 0;
    }

protected:
    void SetUp() override {
        SceneSuite::SetUp();
        ASSERT_NE(graphic::g_radiosity, nullptr);
        radiosity = graphic::g_radiosity;
        radiosity->ClearObjects();
        radiosity->m_settings = graphic::CRadiosity::Settings{};
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        radiosity->ClearObjects();
        radiosity->m_settings = graphic::CRadiosity::Settings{};
        for (graphic::CLight* light : lights)
            graphic->RemoveLight(light);
        lights.clear();
        std::filesystem::current_path(previousFolder);
        SceneSuite::TearDown();
    }

    // A square of side 2 * half lying in the plane y = 0 of its own space, facing up, moved to
    // the position.
    graphic::CGrObjectTriangles* Ground(const plat::math::Vector3& at, float half) {
        auto v = [&](float x, float z, float u, float tv) {
            graphic::MeshVertex m;
            m.x = x * half;
            m.z = z * half;
            m.ny = 1;
            m.u = u;
            m.v = tv;
            return m;
        };
        std::vector<graphic::MeshVertex> vertices = {v(-1, -1, 0, 1), v(-1, 1, 0, 0), v(1, -1, 1, 1),
                                                     v(1, 1, 1, 0)};
        auto* object = Keep(graphic->CreateTrianglesObject(
            graphic::GROUP_TREE, vertices.data(), 4, scenetest::kQuadIndices.data(), 2, "white.dds", false));
        if (object)
            object->SetPosition(at);
        return object;
    }
    // A lightmap light shining straight down with the colour given, casting lightmap shadows.
    graphic::CLight* LightFromAbove(float r, float g, float b, bool staticShadow = true) {
        graphic::CLight* light = graphic->CreateLight();
        if (!light)
            return nullptr;
        light->SetDirectional(0, -1, 0, r, g, b);
        light->SetDynamicLightmap(true);
        light->m_staticShadow = staticShadow;
        lights.push_back(light);
        return light;
    }
    static std::vector<std::uint8_t> ReadData(const std::string& name) {
        std::ifstream in(folder / "Data" / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::string> LogLines() {
        std::ifstream in(folder / "ligthmaps.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    static float F32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
        float v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // The lightmap coordinates of a triangle object's vertices.
    static std::vector<plat::math::Vector2> LightmapCoordinates(graphic::CGrObjectTriangles* object) {
        std::vector<plat::math::Vector2> pairs;
        plat::mesh::Mesh* m = object->GetMesh();
        if (!m || m->GetFVF() != graphic::kLightmapMeshVertexFvf)
            return pairs;
        const auto data = m->VertexData();
        for (std::uint32_t i = 0; i < m->GetNumVertices(); ++i) {
            plat::math::Vector2 t;
            std::memcpy(&t, data.data() + std::size_t{i} * 40 + 32, sizeof t);
            pairs.push_back(t);
        }
        return pairs;
    }
    // The texels of level 0 of a 32-bit texture, as ARGB words, rows top first.
    static std::vector<std::uint32_t> Texels(plat::gfx::Texture* texture) {
        std::vector<std::uint32_t> out;
        plat::gfx::Surface* surface = nullptr;
        if (texture && plat::gfx::Succeeded(texture->GetSurfaceLevel(0, &surface))) {
            surface->ReadArgb(out);
            surface->Release();
        }
        return out;
    }

    // The detail the renderer's calculator read from the configuration.
    static inline std::int32_t configuredDetail = 0;
    graphic::CRadiosity* radiosity = nullptr;
    std::vector<graphic::CLight*> lights;
    std::filesystem::path previousFolder;
};
