// The terrain exported as X-file models with texture atlases: the files, the objects placed per
// block, the meshes read back.
#include "graphic_objects_fixture.h"

#include "objects/xfile.h"
#include "platform/mesh/x_file.h"
#include "platform/mesh/x_mesh_loader.h"
#include "world/world.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace objtest;

namespace {

// Each test builds a world model and a terrain over it with Make, exports to files in the shared
// data folder and checks both the returned objects and the bytes on disk.
class TerrainExportTest : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        // The base set-up comes first, because the textures and folders below are written into the
        // data folder it provides.
        GraphicObjectsSuite::SetUpTestSuite();
        WriteData("textures/grass.dds", sample::Encode(std::vector<std::uint32_t>(16, 0xff30a030u), 4, 4));
        WriteData("textures/rock.dds", sample::Encode(std::vector<std::uint32_t>(16, 0xff808080u), 4, 4));
        std::filesystem::create_directories(folder / "Data" / "maps");
        std::filesystem::create_directories(folder / "Data" / "temp");
    }

protected:
    void TearDown() override {
        // The terrain goes before the model it was built over, the reverse of the order in Make,
        // and both go before the base fixture is torn down.
        terrain.reset();
        abstractModel::DeleteModel();
        GraphicObjectsSuite::TearDown();
    }
    game::CTerrain& Make(int x, int levels, int z) {
        // The model has to exist with the same dimensions before the terrain is generated on it.
        abstractModel::BuildModel(x, levels, z);
        terrain = std::make_unique<game::CTerrain>();
        terrain->Generate(x, levels, z, "textures\\grass.dds");
        return *terrain;
    }
    // The export's objects as "file x y z sizex sizey sizez".
    static std::vector<std::string> Placed(scripts::ValueList* list) {
        // Takes over the list: its values are released and the list itself is deleted below, so
        // the caller must not touch the pointer again. The strings are copied out before that.
        std::vector<std::string> out;
        for (scripts::CValue* value : *list) {
            auto* object = value->toObject();
            std::string line;
            for (const char* p : {"fileName", "x", "y", "z", "sizex", "sizey", "sizez"}) {
                scripts::ValueHolder property(object->getProperty(p));
                line += (line.empty() ? "" : " ") + property->toString();
            }
            out.push_back(line);
        }
        scripts::ReleaseValues(*list);
        delete list;
        return out;
    }
    static std::string Read(const std::string& name) {
        // Binary mode keeps the bytes as they are. A missing file gives an empty string, so the
        // signature comparisons fail with a readable message instead of stopping the test.
        std::ifstream in(folder / "Data" / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::unique_ptr<game::CTerrain> terrain;
};

TEST_F(TerrainExportTest, BlocksOfFifteenFieldsWithTheirFilesAndObjects) {
    // 20 fields are cut into blocks of 15 and 5 along x and z, which gives four blocks. The
    // numbers in a file name are the level, the x start and the z start.
    game::CTerrain& t = Make(20, 1, 20);
    // At quality 0 the heights are not smoothed: the raised corner keeps its height.
    t.setProperty("quality", I(0));
    // The raised block gets a sizey of 0.5, the height of its geometry, while the flat blocks
    // report 1 instead of 0.
    t.Raise(3, 3, 0.5f);
    EXPECT_EQ(
        Placed(t.Export("maps\\t", 0, 0, 0, 20, 1, 20)),
        (std::vector<std::string>{"maps\\t0_0_0.x 0 0.03 0 15 0.5 15", "maps\\t0_15_0.x 15 0.03 0 5 1 15",
                                  "maps\\t0_0_15.x 0 0.03 15 15 1 5", "maps\\t0_15_15.x 15 0.03 15 5 1 5"}));
    for (const char* name : {"t0_0_0", "t0_15_0", "t0_0_15", "t0_15_15"}) {
        const std::string dds = Read(std::string("maps/") + name + ".dds");
        EXPECT_EQ(dds.substr(0, 4), "DDS ") << name;
        const std::string x = Read(std::string("maps/") + name + ".x");
        EXPECT_EQ(x.substr(0, 16), "xof 0303bin 0032") << name;
        // No temporary file may be left beside the finished model.
        EXPECT_FALSE(std::filesystem::exists(folder / "Data" / "maps" / (std::string(name) + ".x.tmp")));
    }

    // The mesh layer reads the block back: 225 fields of 4 vertices, its one material naming
    // the atlas beside it.
    const std::string bytes = Read("maps/t0_0_0.x");
    plat::mesh::XFile parser;
    parser.RegisterStandardTemplates();
    std::unique_ptr<plat::mesh::XFileEnumObject> e = parser.CreateEnumObject(bytes);
    // Exactly one top level object is expected, and it is the mesh itself.
    ASSERT_EQ(e->GetChildren(), 1u);
    plat::mesh::MeshRef mesh;
    std::vector<std::uint32_t> adjacency;
    std::vector<plat::mesh::ExtendedMaterial> materials;
    ASSERT_EQ(plat::mesh::LoadMeshFromXof(*e->GetChild(0), plat::mesh::MESH_MANAGED, mesh.Out(), &adjacency,
                                          &materials),
              0);
    // 15 * 15 = 225 fields with 4 vertices each make 900. Neighbors do not share vertices, and two
    // triangles per field make 450 faces.
    EXPECT_EQ(mesh->GetNumVertices(), 900u);
    EXPECT_EQ(mesh->GetNumFaces(), 450u);
    ASSERT_EQ(materials.size(), 1u);
    // The atlas is named without its folder, so the model and its texture have to stay in the same
    // directory.
    EXPECT_EQ(materials[0].textureFilename, "t0_0_0.dds");
    EXPECT_FLOAT_EQ(materials[0].material.emissive.r, t.emissiveR->toFloat());
    // The raised field's four corners stand 0.5 high, each in the four fields that share it.
    const void* data = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, const_cast<void**>(&data)), 0);
    // Vertices are stepped through by the mesh's own stride, since each holds more than its
    // position. The position is taken from the front of the vertex and copied out rather than read
    // through a cast.
    const auto stride = mesh->GetNumBytesPerVertex();
    // A multiset keeps duplicates, and here the count matters: four corners in four fields each
    // give 16 entries. A plain set would also accept a corner missing from one of its fields.
    std::multiset<std::string> raised;
    for (std::uint32_t i = 0; i < mesh->GetNumVertices(); ++i) {
        float p[3];
        std::memcpy(p, static_cast<const std::uint8_t*>(data) + i * stride, sizeof p);
        if (p[1] != 0)
            raised.insert(FormatText("%g %g %g", p[0], p[1], p[2]));
    }
    // The lock must be paired with this call; the data pointer is not used after it.
    mesh->UnlockVertexBuffer();
    std::multiset<std::string> corners;
    for (const char* corner : {"3 0.5 3", "4 0.5 3", "3 0.5 4", "4 0.5 4"})
        for (int i = 0; i < 4; ++i)
            corners.insert(corner);
    EXPECT_EQ(raised, corners);
}

TEST_F(TerrainExportTest, NamesLevelsQualityAndEmptyBlocks) {
    game::CTerrain& t = Make(4, 3, 4);
    // One textured field on level 1 and one on level 2. Nothing else on these levels is textured,
    // so the exported sizes are 1 although the box is 4 wide.
    t.CreateFloor(1, 1, 1, "textures\\rock.dds");
    t.CreateFloor(2, 2, 2, "textures\\rock.dds");
    // Without a folder the base name is the whole name; levels 1 to 2 lie at 0.03 and 2.03.
    EXPECT_EQ(Placed(t.Export("t", 0, 1, 0, 4, 2, 4)),
              (std::vector<std::string>{"t0_0_0.x 0 0.03 0 1 1 1", "t1_0_0.x 0 2.03 0 1 1 1"}));
    // The level in the name counts from the start of the box, so t0 is level 1 of the terrain
    // here.
    EXPECT_EQ(Read("t0_0_0.dds").substr(0, 4), "DDS ");
    // A box without textured fields (level 1 beyond the floor) writes nothing.
    EXPECT_TRUE(Placed(t.Export("none", 3, 1, 3, 1, 1, 1)).empty());
    EXPECT_FALSE(std::filesystem::exists(folder / "Data" / "none0_0_0.dds"));
    // Quality 2 with mask 1 on a field keeps its low quarter: 9 vertices, 2 triangles.
    t.setProperty("quality", I(2));
    // The flag goes on the field that is exported next. With a quarter left of it, sizex and sizez
    // drop from 1 to 0.5.
    t.SetFlag(0, 0, 0, 1);
    EXPECT_EQ(Placed(t.Export("q", 0, 0, 0, 1, 1, 1)),
              (std::vector<std::string>{"q0_0_0.x 0 0.03 0 0.5 1 0.5"}));
    // One above the limit. The setter accepts the value and the export refuses it.
    t.setProperty("quality", I(17));
    std::string message;
    // This error is a COurException, not the script exception caught in the other tests. Without a
    // throw the message stays empty and the comparison below fails.
    try {
        t.Export("big", 0, 0, 0, 1, 1, 1);
    } catch (const COurException& e) {
        message = e.GetMessage();
    }
    EXPECT_EQ(message, "Can't export terrain of quality 17, the most is 16.");
}

TEST_F(TerrainExportTest, TheScriptMethodTakesOneOrSevenArguments) {
    Make(4, 1, 4);
    scripts::ValueList args{S("whole")};
    // The name alone exports the whole terrain. The arguments are passed by address, remain the
    // test's own and are released after the call.
    scripts::ValueHolder list(terrain->invoke(700014, &args));
    scripts::ReleaseValues(args);
    ASSERT_EQ(list->getType(), scripts::VT_LIST);
    EXPECT_EQ(Read("whole0_0_0.x").substr(0, 4), "xof ");
    scripts::ValueList two{S("x"), I(1)};
    std::string message;
    // The wrong count throws before a holder is made. The two arguments are released after the
    // catch, so they do not leak on that path.
    try {
        scripts::ValueHolder none(terrain->invoke(700014, &two));
    } catch (const scripts::CScriptException& e) {
        message = e.GetMessage();
    }
    scripts::ReleaseValues(two);
    EXPECT_EQ(message, "Invalid parameter count for method game::CTerrain.export needed 1 or 7 found:2");
}

} // namespace
