// The renderer's group, batch and cache commands and the graphics services on a real headless
// renderer: the depth test of the transparent groups while they draw, the caches of a mission,
// the multisample types, the display modes, the decals and the listing of folders and packs.
#include "core/big_file.h"
#include "platform/mesh/mesh.h"
#include "renderer/decal_source.h"
#include "renderer/group_objects.h"
#include "renderer/renderer_fixture.h"
#include "services/game_scripts.h"

namespace {

namespace gfx = plat::gfx;

// Records the depth comparison the device holds while its group draws it.
struct DepthProbe : TestObject {
    DepthProbe() : TestObject("probe", {0, 0, 0}) {}
    void Render(gfx::Device* device) override {
        // The probe reads the state back from the device during its own draw, so it sees what the
        // renderer set for its group and not what the switch command stored.
        std::uint32_t value = 0;
        device->GetRenderState(gfx::RS_ZFUNC, &value);
        zFuncs.push_back(value);
    }
    // One entry is added per draw, so the length of the list also shows how many frames drew the
    // probe.
    std::vector<std::uint32_t> zFuncs;
};

// A flat terrain of 10 x 10 cells on one level, one square per cell.
class FlatTerrain : public graphic::CDecalSource {
public:
    // Builds a grid over the cells x0 to x1 and z0 to z1, both ends included: cells 0 to 1 each
    // way give nx = nz = 2, so 9 vertices and 8 triangles. Both arrays come from new[] and leave
    // through the reference parameters; nothing here frees them.
    void GetGeometry(int, int x0, int z0, int x1, int z1, float*& vertices, std::uint16_t*& indices,
                     int& vertexCount, int& triangleCount) override {
        const int nx = x1 - x0 + 1, nz = z1 - z0 + 1;
        vertexCount = (nx + 1) * (nz + 1);
        triangleCount = 2 * nx * nz;
        vertices = new float[static_cast<std::size_t>(vertexCount) * 8]();
        // The trailing parentheses zero the indices, so each triangle names vertex 0 three times.
        // The decal tests look at the records of the decals and not at drawn shapes, so the counts
        // and array sizes are what must be right.
        indices = new std::uint16_t[static_cast<std::size_t>(triangleCount) * 3]();
        for (int i = 0; i <= nx; ++i)
            for (int k = 0; k <= nz; ++k) {
                // Vertices are stored column by column with eight floats each: with nz = 2, i = 1
                // and k = 2 give vertex 5, at float 40. Positions count from 0 and do not add x0
                // or z0.
                float* v = vertices + (i * (nz + 1) + k) * 8;
                v[0] = float(i);
                v[2] = float(k);
                v[4] = 1;
            }
    }
    void GetGridSize(float& x, float& levels, float& z) override {
        x = 10;
        levels = 1;
        z = 10;
    }
};

// Static frames of one cached mesh, which the instancing manager batches.
struct StaticFrame : graphic::CGroupableObject {
    // The same type is reported for every frame here, whatever its info holds.
    int GetType() override { return graphic::OBJECT_XFILE_FRAME; }
    graphic::CInstancingFrames::FrameInfo info;
};
class Frames : public graphic::CInstancingFrames {
public:
    bool Describe(graphic::CGroupableObject* o, FrameInfo& info) override {
        // The cast is unchecked, so every object that reaches this accessor while it is installed
        // has to be a StaticFrame. That holds as long as the test adds nothing else to the groups
        // that are batched.
        info = static_cast<StaticFrame*>(o)->info;
        return true;
    }
};

// Makes a flat unit square of four vertices and two triangles with its normals pointing up. The
// caller holds the reference and has to release it.
plat::mesh::Mesh* Square() {
    plat::mesh::Mesh* mesh = nullptr;
    // The vertex format has to agree with the eight floats per vertex that are copied below:
    // position, normal and one pair of texture coordinates.
    EXPECT_EQ(plat::mesh::Mesh::CreateFVF(2, 4, 0, 0x112, &mesh), 0);
    float* v = nullptr;
    std::uint16_t* i = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i));
    for (unsigned k = 0; k < 4; ++k) {
        // The two low bits of k pick the corner: k = 1 is x 1, z 0; k = 2 is x 0, z 1; k = 3 is x
        // 1, z 1. The texture coordinates follow the same bits.
        const float values[8] = {float(k & 1), 0, float((k >> 1) & 1), 0, 1, 0, float(k & 1), float(k >> 1)};
        std::copy(values, values + 8, v + k * 8);
    }
    // The two triangles share the edge from vertex 1 to vertex 2 and list their corners in the
    // same turning direction, so both face the same side.
    const std::uint16_t tri[6] = {0, 2, 1, 1, 2, 3};
    std::copy(tri, tri + 6, i);
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return mesh;
}

class RendererCommands : public RendererSuite {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test touches a renderer
    // that did not start.
    void SetUp() override { ASSERT_EQ(initResult, 0); }
    // Turns a script error into text, so that results and failures are compared in the same way.
    // Exceptions of other types pass through and fail the test.
    std::string Eval(const std::string& expression) {
        try {
            return s.Eval(expression);
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
    test::GameScripts s;
};

TEST_F(RendererCommands, TransparentGroupsDrawWithoutTheDepthTestWhenSwitchedOff) {
    DepthProbe alpha, afterFog;
    // The probes sit in two different groups, so a switch that reached the wrong group would show
    // in the other probe's list.
    ASSERT_EQ(graphic->AddObjectToGroup(graphic::GROUP_ALPHA, &alpha), 0);
    ASSERT_EQ(graphic->AddObjectToGroup(graphic::GROUP_AFTER_FOG_A, &afterFog), 0);
    // The first frame is drawn before any switch is touched and records the default state. Three
    // more follow, one after each change.
    Frame();
    EXPECT_EQ(Eval("alphaGroupZBuffer(false)"), "null");
    Frame();
    EXPECT_EQ(Eval("AfterFogAGroupZBuffer(0)"), "null");
    Frame();
    EXPECT_EQ(Eval("alphaGroupZBuffer(true)"), "null");
    EXPECT_EQ(Eval("AfterFogAGroupZBuffer(true)"), "null");
    Frame();
    const std::uint32_t on = gfx::CMP_LESSEQUAL, off = gfx::CMP_ALWAYS;
    // The alpha switch is off for frames 2 and 3, the other one for frame 3 alone, which gives the
    // two different patterns. Off means that the comparison always passes, not that the state is
    // missing.
    EXPECT_EQ(alpha.zFuncs, (std::vector<std::uint32_t>{on, off, off, on}));
    EXPECT_EQ(afterFog.zFuncs, (std::vector<std::uint32_t>{on, on, off, on}));
    // The probes live on the stack, so they have to leave the groups before the test returns, or
    // the groups would keep dangling pointers.
    graphic->RemoveObjectFromGroups(&alpha);
    graphic->RemoveObjectFromGroups(&afterFog);
    EXPECT_EQ(Eval("alphaGroupZBuffer(createObject(\"CMap\"))"), "error: Can't convert object to bool.");
}

TEST_F(RendererCommands, DeleteMissionGraphicEmptiesDecalsBatchesAndTemplates) {
    Frames access;
    // The accessor is a local object behind a global setting; it is taken out again at the end of
    // the test.
    graphic::SetInstancingFrames(&access);
    plat::mesh::Mesh* mesh = Square();
    // The group is given raw pointers to the frames. Owning each through a unique_ptr keeps its
    // address fixed while the vector grows.
    std::vector<std::unique_ptr<StaticFrame>> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(std::make_unique<StaticFrame>());
        StaticFrame& f = *frames.back();
        f.info.materialCount = 1;
        f.info.mesh = mesh;
        f.info.hasTextures = true;
        f.info.texture = graphic->GetTexture("cursor.dds");
        f.info.meshCacheName = "tree.x";
        f.info.name = "trunk";
        // The box centre is the one thing in which the four frames differ. Mesh, texture and names
        // agree, which is why a single batch is expected below.
        f.info.boxCenter = {float(i), 0, 0};
        ASSERT_EQ(graphic->AddObjectToGroup(graphic::GROUP_TREE, &f), 0);
    }
    EXPECT_EQ(Eval("GenerateBatches()"), "null");
    EXPECT_EQ(graphic::g_instancingManager->GetBatches().size(), 1u);

    FlatTerrain terrain;
    graphic::g_decalManager->AddDecal(&terrain, 0, 5, 5, 0.5f, 2, 1, 7, "cursor.dds");
    graphic::g_decalManager->AddDecal(&terrain, 0, 2, 3, 0, 1, 1, 4, "error.dds");
    EXPECT_EQ(Eval("getAllDecals().size()"), "2");
    const std::string first = "getAllDecals().get(0)";
    // The order of the decals depends on the key of the manager's map, so the test reads which one
    // comes first and picks the expected values from that.
    const std::string decal = graphic::g_decalManager->GetDecals().begin()->second.front().textureName;
    EXPECT_EQ(Eval(first + ".texturename"), "\"" + decal + "\"");
    const bool cursorFirst = decal == "cursor.dds";
    EXPECT_EQ(Eval(first + ".x"), cursorFirst ? "5" : "2");
    EXPECT_EQ(Eval(first + ".z"), cursorFirst ? "5" : "3");
    EXPECT_EQ(Eval(first + ".sizex"), cursorFirst ? "2" : "1");
    // Both decals were added with a z size of 1, so this value needs no choice.
    EXPECT_EQ(Eval(first + ".sizez"), "1");
    EXPECT_EQ(Eval(first + ".rotation"), cursorFirst ? "0.5" : "0");
    EXPECT_EQ(Eval(first + ".level"), "0");
    EXPECT_EQ(Eval(first + ".life"), cursorFirst ? "7" : "4");

    // The cache must hold a template before the command runs, otherwise the count of 0 below would
    // prove nothing.
    ASSERT_TRUE(g_meshCache->StoreXFileTemplate("tree.x", new TestObject("template", {0, 0, 0})));
    EXPECT_EQ(Eval("DeleteMissionGraphic()"), "null");
    EXPECT_TRUE(graphic::g_decalManager->GetDecals().empty());
    EXPECT_TRUE(graphic::g_instancingManager->GetBatches().empty());
    EXPECT_EQ(g_meshCache->GetTemplateCount(), 0u);
    EXPECT_EQ(Eval("getAllDecals().size()"), "0");

    // The command emptied the batches, but the frames were added to the group by this test, so it
    // takes them out before their owners destroy them.
    for (auto& f : frames)
        graphic->RemoveObjectFromGroups(f.get());
    // The accessor is withdrawn while it still exists, since it goes out of scope with the test.
    graphic::SetInstancingFrames(nullptr);
    mesh->Release();
}

TEST_F(RendererCommands, AntialiasingCapsAreWhatTheDeviceTakes) {
    // The list starts with 0 for no multisampling and then takes each supported type in rising
    // order: support for 2 and 4 would give {0,2,4}.
    std::string expected = "scripts::CVector{0";
    for (std::uint32_t t = 1; t <= 15; ++t)
        if (graphic->SupportsMultiSampleType(t))
            expected += "," + std::to_string(t);
    EXPECT_EQ(Eval("GetAntialiasingCaps()"), expected + "}");
    // The device layer takes no multisampling yet.
    EXPECT_EQ(Eval("GetAntialiasingCaps()"), "scripts::CVector{0}");
}

TEST_F(RendererCommands, GraphicModesEndWithTheWindowedRecord) {
    // Called with null, the function just reports the number of records. The second call below
    // fills an array of exactly that size.
    const int count = graphic->ListGraphicModes(nullptr);
    ASSERT_GT(count, 0);
    EXPECT_EQ(Eval("listGraphicModes().size()"), std::to_string(count));
    const std::string last = "listGraphicModes().get(" + std::to_string(count - 1) + ")";
    EXPECT_EQ(Eval(last + ".width"), "1024");
    EXPECT_EQ(Eval(last + ".height"), "768");
    EXPECT_EQ(Eval(last + ".format"), "0");
    std::vector<graphic::GraphicMode> modes(static_cast<std::size_t>(count));
    graphic->ListGraphicModes(modes.data());
    // The loop stops one short of the end because the last record is the windowed one checked
    // above: with a count of 3 it looks at records 0 and 1.
    for (int i = 0; i + 1 < count; ++i) {
        const std::string mode = "listGraphicModes().get(" + std::to_string(i) + ")";
        EXPECT_EQ(Eval(mode + ".width"), std::to_string(modes[i].width));
        EXPECT_EQ(Eval(mode + ".format"), std::to_string(modes[i].bits));
        EXPECT_GE(modes[i].width, 1024);
    }
}

TEST_F(RendererCommands, StatesOfColourObjects) {
    // The script helper makes an object whose one property is r, so red alone decides the state in
    // these cases.
    s.runner.Load("colour(r) { object o = createObject(\"CScriptObject\"); o.addProperty(\"r\", r);"
                  " return o; }\n");
    // The states do not rise with red: 100 and 180 give 1, yet 171 between them gives 0. A red of
    // 0 matches no state and gives -1.
    const std::pair<int, const char*> cases[] = {{9, "0"},   {17, "0"},  {100, "1"}, {180, "1"},
                                                 {171, "0"}, {243, "8"}, {255, "9"}, {0, "-1"}};
    for (auto [red, state] : cases)
        EXPECT_EQ(Eval("GetStateFromARGB(colour(" + std::to_string(red) + "))"), state) << red;
    // An object without r and a null object are answered with -1, while a plain number already
    // fails when the argument is converted to an object.
    EXPECT_EQ(Eval("GetStateFromARGB(createObject(\"CScriptObject\"))"), "-1");
    EXPECT_EQ(Eval("GetStateFromARGB(null)"), "-1");
    EXPECT_EQ(Eval("GetStateFromARGB(1)"), "error: Can't convert int to object.");
}

} // namespace
