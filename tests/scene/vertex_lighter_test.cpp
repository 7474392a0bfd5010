// The vertex lighter: light-ramp intensities and coordinates, lighting triangle objects from
// the first lightmap light, and lightmap meshes with their planar face coordinates.
#include "scene_fixture.h"

#include "renderer/light.h"
#include "renderer/mesh_cache.h"
#include "scene/vertex_lighter.h"

#include <cmath>
#include <numbers>

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;
using plat::math::Vector3;
namespace gfx = plat::gfx;
namespace mesh = plat::mesh;

namespace {
gfx::Light Directional(const Vector3& d) {
    gfx::Light l;
    l.type = gfx::LIGHT_DIRECTIONAL;
    l.direction = d;
    return l;
}
gfx::Light Point(const Vector3& at, float a0, float a1, float a2) {
    gfx::Light l;
    l.type = gfx::LIGHT_POINT;
    l.position = at;
    l.attenuation0 = a0;
    l.attenuation1 = a1;
    l.attenuation2 = a2;
    return l;
}
// A spot at the origin shining down, cones of 60 (inner) and 90 (outer) degrees.
gfx::Light Spot(float falloff) {
    gfx::Light l;
    l.type = gfx::LIGHT_SPOT;
    l.direction = {0, -1, 0};
    l.attenuation0 = 1;
    l.theta = std::numbers::pi_v<float> / 3;
    l.phi = std::numbers::pi_v<float> / 2;
    l.falloff = falloff;
    return l;
}
} // namespace

TEST(VertexLighterIntensity, ByLightType) {
    const float cosOuter = std::cos(std::numbers::pi_v<float> / 4),
                cosInner = std::cos(std::numbers::pi_v<float> / 6);
    // A point straight below at an angle between the cones: c = cos(angle).
    const float between = std::acos((cosOuter + cosInner) / 2);
    const Vector3 middle{std::sin(between), -std::cos(between), 0};
    const struct {
        gfx::Light light;
        Vector3 point, normal;
        float intensity;
    } cases[] = {
        {Directional({0, -1, 0}), {}, {0, 1, 0}, 1},
        {Directional({0, -1, 0}), {}, {0, -1, 0}, -1},
        {Directional({0, -1, 0}), {}, {1, 0, 0}, 0},
        {Point({0, 2, 0}, 1, 0, 0), {}, {0, 1, 0}, 1},
        {Point({0, 2, 0}, 0, 1, 0), {}, {0, 1, 0}, 0.5f},
        {Point({0, 2, 0}, 0, 0, 1), {}, {0, 1, 0}, 0.25f},
        // Attenuation never raises the light above 1; a light at the vertex gives nothing.
        {Point({0, 2, 0}, 0, 0.1f, 0), {}, {0, 1, 0}, 1},
        {Point({0, 0, 0}, 1, 0, 0), {}, {0, 1, 0}, 0},
        {Point({0, 2, 0}, 1, 0, 0), {}, {0, -1, 0}, -1},
        // Inside the inner cone, outside the outer one, and halfway along the falloff curve.
        {Spot(1), {0, -3, 0}, {0, 1, 0}, 1},
        {Spot(1), {3, -1, 0}, {0, 1, 0}, 0},
        {Spot(1), middle * 2, {0, 1, 0}, 0.5f},
        {Spot(2), middle * 2, {0, 1, 0}, 0.25f},
        {Spot(1), {0, 0, 0}, {0, 1, 0}, 0},
    };
    int row = 0;
    for (const auto& c : cases)
        EXPECT_NEAR(LightRampIntensity(c.light, c.point, c.normal), c.intensity, 1e-4) << "row " << row++;
    EXPECT_EQ(LightRampCoordinates(1), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(LightRampCoordinates(0.5f), (Vector2{0.5f, 0.25f}));
    EXPECT_EQ(LightRampCoordinates(-1), (Vector2{0.5f, 0}));
}

TEST(VertexLighterIntensity, FaceCoordinatesSpanTheFace) {
    const struct {
        Vector3 points[3];
        Vector2 expected[3];
    } cases[] = {
        // Facing y: x and z; facing z: x and y; facing x: y and z.
        {{{0, 1, 0}, {2, 1, 0}, {0, 1, 4}}, {{0, 0}, {1, 0}, {0, 1}}},
        {{{1, 1, 5}, {3, 1, 5}, {1, 2, 5}}, {{0, 0}, {1, 0}, {0, 1}}},
        {{{7, 0, 0}, {7, 0, 2}, {7, 3, 0}}, {{0, 0}, {0, 1}, {1, 0}}},
        // A face without extent gets 0 where it has none: a sliver along z, a line (no normal,
        // projected on y and z) along x.
        {{{0, 0, 0}, {0, 1, 1}, {0, 0, 2}}, {{0, 0}, {1, 0.5f}, {0, 1}}},
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        Vector2 t[3];
        FaceCoordinates(c.points, t);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(t[i].x, c.expected[i].x, 1e-6) << i;
            EXPECT_NEAR(t[i].y, c.expected[i].y, 1e-6) << i;
        }
    }
}

class VertexLighterTest : public SceneSuite {
protected:
    void TearDown() override {
        for (CLight* light : lights)
            graphic->RemoveLight(light);
        lights.clear();
        SceneSuite::TearDown();
    }
    CLight* RampLight(const Vector3& direction, bool lightmap = true) {
        CLight* light = graphic->CreateLight();
        light->SetDirectional(direction.x, direction.y, direction.z, 1, 1, 1);
        light->SetDynamicLightmap(lightmap);
        lights.push_back(light);
        return light;
    }
    // The quad facing up at y = 0.
    CGrObjectTriangles* Floor() {
        std::vector<MeshVertex> v = QuadVertices();
        for (MeshVertex& m : v) {
            m.z = m.y;
            m.y = 0;
            m.nz = 0;
            m.ny = 1;
        }
        return Keep(graphic->CreateTrianglesObject(GROUP_TREE, v.data(), 4, kQuadIndices.data(), 2,
                                                   "white.dds", false));
    }
    static std::vector<Vector2> SecondCoordinates(CGrObjectTriangles* object) {
        std::vector<Vector2> out;
        std::uint8_t* data = nullptr;
        if (object->LockVertexBuffer(reinterpret_cast<void**>(&data)) != 0)
            return out;
        for (std::uint32_t i = 0; i < object->GetNumVertices(); ++i) {
            Vector2 t;
            std::memcpy(&t, data + i * 40 + 32, sizeof t);
            out.push_back(t);
        }
        object->UnlockVertexBuffer();
        return out;
    }
    std::vector<CLight*> lights;
};

TEST_F(VertexLighterTest, LightsTrianglesFromTheFirstRampLight) {
    ASSERT_NE(g_vertexLighter, nullptr);
    CGrObjectTriangles* floor = Floor();
    ASSERT_NE(floor, nullptr);
    // Without a lightmap light the coordinates stay and the light texture is empty.
    RampLight({0, -1, 0}, false);
    ASSERT_EQ(g_vertexLighter->LightObject(floor), 0);
    EXPECT_EQ(floor->GetFVF(), kLightmapMeshVertexFvf);
    for (const Vector2& t : SecondCoordinates(floor))
        EXPECT_EQ(t, (Vector2{0, 0}));
    EXPECT_EQ(floor->GetLightTexture(), nullptr);
    // Straight down: full light. A second ramp light, from below, does not count.
    RampLight({0, -1, 0});
    RampLight({0, 1, 0});
    ASSERT_EQ(g_vertexLighter->LightObject(floor), 0);
    for (const Vector2& t : SecondCoordinates(floor))
        EXPECT_EQ(t, (Vector2{0.5f, 0.5f}));
    EXPECT_NE(floor->GetLightTexture(), nullptr);

    EXPECT_EQ(g_vertexLighter->LightObject(nullptr), kLightRampFailed);
    CGrObjectWireframe* line = Keep(graphic->CreateWireframe(0, 0, 0, 1, 0, 0, kRed));
    EXPECT_EQ(g_vertexLighter->LightObject(line), kLightRampFailed);
    EXPECT_EQ(g_vertexLighter->PrepareLightmapMesh(line), kLightmapPrepareFailed);
    EXPECT_EQ(g_vertexLighter->PrepareLightmapMesh(nullptr), kLightmapPrepareFailed);
}

TEST_F(VertexLighterTest, PreparedMeshesShareNoVertex) {
    CGrObjectTriangles* floor = Floor();
    ASSERT_NE(floor, nullptr);
    ASSERT_EQ(g_vertexLighter->PrepareLightmapMesh(floor), 0);
    ASSERT_EQ(floor->GetNumVertices(), 6u);
    EXPECT_EQ(floor->GetFVF(), kLightmapMeshVertexFvf);
    const std::vector<Vector2> t = SecondCoordinates(floor);
    for (int face = 0; face < 2; ++face) {
        float lo[2] = {1, 1}, hi[2] = {0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vector2& c = t[3 * face + k];
            lo[0] = std::min(lo[0], c.x), lo[1] = std::min(lo[1], c.y);
            hi[0] = std::max(hi[0], c.x), hi[1] = std::max(hi[1], c.y);
        }
        EXPECT_EQ(lo[0], 0) << face;
        EXPECT_EQ(lo[1], 0) << face;
        EXPECT_EQ(hi[0], 1) << face;
        EXPECT_EQ(hi[1], 1) << face;
    }
    // It still draws: white.
    ASSERT_EQ(Frame(), 0);
}

TEST_F(VertexLighterTest, LightmapMeshesByCacheName) {
    CGrObjectTriangles* floor = Floor();
    ASSERT_NE(floor, nullptr);
    mesh::Mesh* source = floor->GetMesh();
    CMeshCache::MeshData record;
    record.mesh = source;
    source->AddRef();
    ASSERT_TRUE(g_meshCache->StoreMesh("wall", record, false));

    // A cached name gets its unshared copy cached beside it, and finds it the next time.
    gfx::VertexBuffer* stream = nullptr;
    mesh::Mesh* first = nullptr;
    std::string name = "wall";
    ASSERT_EQ(g_vertexLighter->BuildLightmapMesh(source, &stream, &first, &name), 0);
    EXPECT_EQ(name, "wall/lm");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetNumVertices(), 6u);
    EXPECT_EQ(first->GetFVF(), 0x112u);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Desc().size, 6u * 8);
    const auto* t = reinterpret_cast<const Vector2*>(stream->Data());
    EXPECT_EQ(t[0].x + t[1].x + t[2].x > 0, true);
    EXPECT_EQ(g_meshCache->FindMesh("wall/lm")->mesh, first);
    mesh::Mesh* again = nullptr;
    name = "wall";
    ASSERT_EQ(g_vertexLighter->BuildLightmapMesh(first, &stream, &again, &name), 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(name, "wall/lm");
    EXPECT_EQ(g_meshCache->GetReferenceCount("wall/lm"), 2);

    // A terrain name keeps its mesh and only gets a fresh second stream.
    gfx::VertexBuffer* old = stream;
    old->AddRef();
    mesh::Mesh* kept = nullptr;
    name = "ground_Terrain";
    ASSERT_EQ(g_vertexLighter->BuildLightmapMesh(source, &stream, &kept, &name), 0);
    EXPECT_EQ(kept, source);
    EXPECT_EQ(name, "ground_Terrain");
    EXPECT_NE(stream, old);
    EXPECT_EQ(stream->Desc().size, 4u * 8);
    // Not in the cache: the copy stays out of it and the name stays.
    mesh::Mesh* loose = nullptr;
    name = "loose";
    ASSERT_EQ(g_vertexLighter->BuildLightmapMesh(source, &stream, &loose, &name), 0);
    EXPECT_EQ(name, "loose");
    EXPECT_EQ(g_meshCache->FindMesh("loose/lm"), nullptr);

    old->Release();
    gfx::SafeRelease(stream);
    for (mesh::Mesh* m : {first, again, kept, loose})
        m->Release();
    g_meshCache->ReleaseMesh("wall/lm");
    g_meshCache->ReleaseMesh("wall/lm");
    g_meshCache->ReleaseMesh("wall");
}
