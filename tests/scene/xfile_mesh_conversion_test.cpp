// Frame meshes given tangent frames, vertex colours baked from the "vertex" lights, and the
// surface area of a frame.
#include "xfile_fixture.h"

#include "renderer/light.h"
#include "renderer/mesh_cache.h"

#include <cstring>
#include <functional>

using namespace graphic;
using plat::math::Vector3;
namespace mesh = plat::mesh;

class XFileMeshConversionTest : public XFileSuite {
protected:
    void TearDown() override {
        for (CLight* light : lights)
            graphic->RemoveLight(light);
        lights.clear();
        XFileSuite::TearDown();
    }
    CLight* VertexLight() {
        CLight* light = graphic->CreateLight();
        light->m_vertex = true;
        light->Enable();
        lights.push_back(light);
        return light;
    }
    // The diffuse colour of each vertex of a lit frame mesh.
    static std::vector<std::uint32_t> Colours(const CGrObjectXFileFrame* frame) {
        std::vector<std::uint32_t> out;
        const mesh::Mesh* m = frame->GetMesh();
        if (!m || m->GetNumBytesPerVertex() != 36)
            return out;
        const auto bytes = m->VertexData();
        for (std::uint32_t i = 0; i < m->GetNumVertices(); ++i) {
            std::uint32_t c;
            std::memcpy(&c, bytes.data() + 36 * i + 24, sizeof c);
            out.push_back(c);
        }
        return out;
    }

    std::vector<CLight*> lights;
};

TEST_F(XFileMeshConversionTest, TangentMeshesAreMadeOnceAndShared) {
    CGrObjectXFile* first = Tank();
    CGrObjectXFile* second = Tank();
    ASSERT_TRUE(first && second);
    // The bone at the top has no mesh: the answer is 114, though every mesh got its tangents.
    EXPECT_EQ(first->ComputeTangents(), 114);
    CGrObjectXFileFrame* body = first->FindFrameByPath("body");
    EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body/tangent");
    EXPECT_EQ(body->GetMesh()->GetNumBytesPerVertex(), 56u);
    EXPECT_TRUE(body->m_tangent);
    EXPECT_EQ(first->FindFrameByPath("body/turret")->GetMeshName(), "units\\tank.x/body/turret/tangent");
    const std::size_t meshes = g_meshCache->GetMeshCount();
    // The second object takes the first's copies from the cache.
    EXPECT_EQ(second->ComputeTangents(), 114);
    EXPECT_EQ(g_meshCache->GetMeshCount(), meshes);
    EXPECT_EQ(second->FindFrameByPath("body")->GetMesh(), body->GetMesh());
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body/tangent"), 2);
    // A name that already ends in "tangent" is kept.
    EXPECT_EQ(body->ComputeTangents(), 0);
    EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body/tangent");
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body/tangent"), 2);
}

TEST_F(XFileMeshConversionTest, VertexLightingSumsTheVertexLights) {
    // The body's normals face -z, towards the camera.
    struct Case {
        const char* what;
        std::function<void()> lights;
        std::uint32_t colour;
    };
    const Case cases[] = {
        {"a light from the front", [&] { VertexLight()->SetDirectional(0, 0, 1, 1, 1, 1); }, 0xffffffffu},
        {"a light from behind", [&] { VertexLight()->SetDirectional(0, 0, -1, 1, 1, 1); }, 0xff000000u},
        {"lights not marked vertex are left out",
         [&] {
             VertexLight()->SetDirectional(0, 0, 1, 1, 1, 1);
             lights.back()->m_vertex = false;
         },
         0xff000000u},
        {"two lights add up to 255",
         [&] {
             VertexLight()->SetDirectional(0, 0, 1, 0.8f, 0, 0);
             VertexLight()->SetDirectional(0, 0, 1, 0.8f, 0, 0.2f);
         },
         0xffff0033u},
        {"a point light out of its range adds nothing",
         [&] { VertexLight()->SetPoint(0, 0, -12, 10, 1, 0, 0, 1, 1, 1); }, 0xff000000u},
        {"attenuation is limited to 1",
         [&] { VertexLight()->SetPoint(0, 0, -1, 10, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f); },
         0xff494949u}, // half the colour at a corner facing it by 1 / sqrt(3), not twice that
    };
    for (const Case& c : cases) {
        CGrObjectXFile* tank = Tank();
        ASSERT_NE(tank, nullptr);
        c.lights();
        EXPECT_EQ(tank->CalculateVertexLighting(), 0) << c.what;
        CGrObjectXFileFrame* body = tank->FindFrameByPath("body");
        EXPECT_EQ(body->GetMesh()->GetFVF(), 0x152u) << c.what;
        EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body/338") << c.what;
        const std::vector<std::uint32_t> colours = Colours(body);
        ASSERT_EQ(colours.size(), 4u) << c.what;
        for (std::uint32_t colour : colours)
            EXPECT_EQ(colour, c.colour) << c.what;
        for (CLight* light : lights)
            graphic->RemoveLight(light);
        lights.clear();
    }
}

TEST_F(XFileMeshConversionTest, DisabledFramesAndOtherLayoutsAreNotLit) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    VertexLight()->SetDirectional(0, 0, -1, 1, 1, 1); // from behind: lit means black
    CGrObjectXFileFrame* body = tank->FindFrameByPath("body");
    // A mesh outside the 36-byte layout is not written.
    const std::vector<std::uint8_t> before(body->GetMesh()->VertexData().begin(),
                                           body->GetMesh()->VertexData().end());
    EXPECT_EQ(body->CalculateVertexLighting(), 48);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), body->GetMesh()->VertexData().begin()));
    // A disabled frame and its subtree keep the white they were converted with.
    body->m_enabled = false;
    EXPECT_EQ(tank->CalculateVertexLighting(), 0);
    for (std::uint32_t colour : Colours(body->GetChildren()[0]))
        EXPECT_EQ(colour, 0xffffffffu);
    body->m_enabled = true;
    EXPECT_EQ(tank->CalculateVertexLighting(), 0);
    for (std::uint32_t colour : Colours(body->GetChildren()[0]))
        EXPECT_EQ(colour, 0xff000000u);
}

TEST_F(XFileMeshConversionTest, AreaInTheWorld) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    CGrObjectXFileFrame* body = tank->FindFrameByPath("body");
    EXPECT_FLOAT_EQ(body->GetArea(), 4.0f); // a 2 by 2 quad
    tank->SetScale(2, 3, 1);
    EXPECT_FLOAT_EQ(body->GetArea(), 24.0f);
    EXPECT_EQ(tank->FindFrameByPath("bip01")->GetArea(), 0.0f);
}
