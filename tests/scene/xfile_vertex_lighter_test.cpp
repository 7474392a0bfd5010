// The vertex lighter on X-file objects: light-ramp coordinates in each frame's second stream,
// and lightmap meshes per frame shared through the mesh cache by "/lm" names.
#include "xfile_fixture.h"

#include "renderer/light.h"
#include "renderer/mesh_cache.h"
#include "scene/vertex_lighter.h"

#include <cstring>

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;
namespace gfx = plat::gfx;
namespace mesh = plat::mesh;

class XFileVertexLighterTest : public XFileSuite {
protected:
    void TearDown() override {
        for (CLight* light : lights)
            graphic->RemoveLight(light);
        lights.clear();
        XFileSuite::TearDown();
    }
    void RampLight(float x, float y, float z) {
        CLight* light = graphic->CreateLight();
        light->SetDirectional(x, y, z, 1, 1, 1);
        light->SetDynamicLightmap(true);
        lights.push_back(light);
    }
    // The frame's second stream, one pair per vertex of its mesh.
    static std::vector<Vector2> Stream(const CGrObjectXFileFrame* frame) {
        std::vector<Vector2> out;
        if (!frame->m_lightmapCoordinates || !frame->GetMesh())
            return out;
        out.resize(frame->GetMesh()->GetNumVertices());
        if (frame->m_lightmapCoordinates->Desc().size < out.size() * sizeof(Vector2))
            return {};
        std::memcpy(out.data(), frame->m_lightmapCoordinates->Data(), out.size() * sizeof(Vector2));
        return out;
    }
    // The frames that have a mesh, a frame before its children.
    static void MeshFrames(CGrObjectXFileFrame* frame, std::vector<CGrObjectXFileFrame*>& out) {
        if (frame->GetMesh())
            out.push_back(frame);
        for (CGrObjectXFileFrame* child : frame->GetChildren())
            MeshFrames(child, out);
    }
    static std::vector<CGrObjectXFileFrame*> MeshFrames(CGrObjectXFile* object) {
        std::vector<CGrObjectXFileFrame*> out;
        for (CGrObjectXFileFrame* frame : object->GetFrames())
            MeshFrames(frame, out);
        return out;
    }

    std::vector<CLight*> lights;
};

TEST_F(XFileVertexLighterTest, EveryFrameGetsRampCoordinatesInItsSecondStream) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    const std::vector<CGrObjectXFileFrame*> frames = MeshFrames(tank);
    ASSERT_EQ(frames.size(), 5u);
    // Disabled frames are lit like the others.
    frames[1]->m_enabled = false;

    // No lightmap light: each frame still gets its stream, and no light texture.
    ASSERT_EQ(g_vertexLighter->LightObject(tank), 0);
    for (CGrObjectXFileFrame* frame : frames) {
        ASSERT_NE(frame->m_lightmapCoordinates, nullptr) << frame->GetName();
        EXPECT_EQ(frame->m_lightTexture, nullptr) << frame->GetName();
    }
    // The faces look along -z: a light along +z lights them fully, the second light (from the
    // other side) does not count.
    RampLight(0, 0, 1);
    RampLight(0, 0, -1);
    ASSERT_EQ(g_vertexLighter->LightObject(tank), 0);
    for (CGrObjectXFileFrame* frame : frames) {
        const std::vector<Vector2> t = Stream(frame);
        ASSERT_EQ(t.size(), 4u) << frame->GetName();
        for (const Vector2& c : t)
            EXPECT_EQ(c, (Vector2{0.5f, 0.5f})) << frame->GetName();
        EXPECT_NE(frame->m_lightTexture, nullptr) << frame->GetName();
        // The mesh keeps its layout: the coordinates live beside it.
        EXPECT_EQ(frame->GetMesh()->GetFVF(), kMeshVertexFvf);
    }
}

TEST_F(XFileVertexLighterTest, MeshesInAnotherLayoutComeBackToThe32ByteOne) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    CGrObjectXFileFrame* body = tank->GetFrames()[0];
    // The lit layout, shared by a name of its own and white to begin with.
    ASSERT_EQ(tank->ConvertMeshesToFVF(0x152), 0);
    EXPECT_EQ(tank->GetMeshFVF(), 0x152u);
    EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body/338");
    void* data = nullptr;
    ASSERT_EQ(body->GetMesh()->LockVertexBuffer(0, &data), 0);
    std::uint32_t colour = 0;
    std::memcpy(&colour, static_cast<std::uint8_t*>(data) + 24, sizeof colour);
    body->GetMesh()->UnlockVertexBuffer();
    EXPECT_EQ(colour, 0xffffffffu);
    // A second object of the file takes the same copies.
    CGrObjectXFile* second = Tank();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->ConvertMeshesToFVF(0x152), 0);
    EXPECT_EQ(second->GetFrames()[0]->GetMesh(), body->GetMesh());
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body/338"), 2);

    RampLight(0, 0, 1);
    ASSERT_EQ(g_vertexLighter->LightObject(tank), 0);
    EXPECT_EQ(tank->GetMeshFVF(), kMeshVertexFvf);
    for (CGrObjectXFileFrame* frame : MeshFrames(tank))
        EXPECT_EQ(frame->GetMesh()->GetFVF(), kMeshVertexFvf) << frame->GetName();
    ASSERT_EQ(g_vertexLighter->PrepareLightmapMesh(second), 0);
    EXPECT_EQ(second->GetMeshFVF(), kMeshVertexFvf);
}

TEST_F(XFileVertexLighterTest, PreparedFramesShareTheirLightmapMeshesByName) {
    CGrObjectXFile* tank = Tank();
    ASSERT_NE(tank, nullptr);
    const std::vector<CGrObjectXFileFrame*> frames = MeshFrames(tank);
    CGrObjectXFileFrame* body = frames[0];
    CGrObjectXFileFrame* ground = frames[4];
    ASSERT_EQ(ground->GetMeshName(), "units\\tank.x/frame/terrain");
    mesh::Mesh* groundMesh = ground->GetMesh();

    ASSERT_EQ(g_vertexLighter->PrepareLightmapMesh(tank), 0);
    // A shared quad becomes six vertices; each face spans 0 to 1 both ways in the stream.
    EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body/lm");
    ASSERT_EQ(body->GetMesh()->GetNumVertices(), 6u);
    EXPECT_EQ(body->GetMesh()->GetFVF(), kMeshVertexFvf);
    const std::vector<Vector2> t = Stream(body);
    ASSERT_EQ(t.size(), 6u);
    for (int face = 0; face < 2; ++face) {
        Vector2 lo{1, 1}, hi{0, 0};
        for (int k = 0; k < 3; ++k) {
            const Vector2& c = t[3 * face + k];
            lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
            hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
        }
        EXPECT_EQ(lo, (Vector2{0, 0})) << face;
        EXPECT_EQ(hi, (Vector2{1, 1})) << face;
    }
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body/lm"), 1);
    // A terrain mesh stays as it is, with a fresh stream for its own vertices.
    EXPECT_EQ(ground->GetMesh(), groundMesh);
    EXPECT_EQ(ground->GetMeshName(), "units\\tank.x/frame/terrain");
    ASSERT_NE(ground->m_lightmapCoordinates, nullptr);
    EXPECT_EQ(ground->m_lightmapCoordinates->Desc().size, 4u * 8);
    const int groundReferences = g_meshCache->GetReferenceCount("units\\tank.x/frame/terrain");

    // Preparing again strips "/lm" and finds the same mesh: nothing new, no reference lost.
    mesh::Mesh* prepared = body->GetMesh();
    const std::size_t meshes = g_meshCache->GetMeshCount();
    ASSERT_EQ(g_vertexLighter->PrepareLightmapMesh(tank), 0);
    EXPECT_EQ(body->GetMesh(), prepared);
    EXPECT_EQ(body->GetMeshName(), "units\\tank.x/body/lm");
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body/lm"), 1);
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/frame/terrain"), groundReferences);
    EXPECT_EQ(g_meshCache->GetMeshCount(), meshes);
    // A second object of the file takes the prepared meshes from the cache.
    CGrObjectXFile* second = Tank();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(g_vertexLighter->PrepareLightmapMesh(second), 0);
    EXPECT_EQ(second->GetFrames()[0]->GetMesh(), prepared);
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/body/lm"), 2);
    // It still draws.
    ASSERT_EQ(Frame(), 0);
}
