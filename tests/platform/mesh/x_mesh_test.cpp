/*
 * Tests turning parsed X file objects into meshes, preparing them for drawing and writing them
 * back. The loading helpers parse the bytes, collect the mesh objects in the tree and load the
 * first into a LoadedMesh with its adjacency and materials. Tests then compare vertex bytes,
 * indices and face attributes, or expect inconsistent data to be refused. The writing tests save a
 * mesh, load the result the same way and compare it with the source; the last one also checks that
 * a failed save leaves the existing file alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/math/vector.h"
#include "platform/mesh/mesh_geometry.h"
#include "platform/mesh/x_file.h"
#include "platform/mesh/x_mesh_loader.h"
#include "platform/mesh/x_mesh_writer.h"
#include "platform/os/write_fault.h"
#include "x_file_test_util.h"

using namespace plat::mesh;
using mesh_test::Parse;
using mesh_test::ReadTestFile;
using plat::math::Vector3;

namespace {

// Adds meshes in file order, a parent before its children. Stopping at references keeps a mesh
// that is referred to elsewhere from being listed twice.
void CollectMeshes(const XFileData& object, std::vector<const XFileData*>& out) {
    if (object.IsReference())
        return;
    if (object.GetType() == TID_D3DRMMesh)
        out.push_back(&object);
    for (size_t i = 0; i < object.GetChildren(); ++i)
        CollectMeshes(*object.GetChild(i), out);
}

// The returned pointers belong to the tree in e and are valid just as long as it is, so callers
// keep the parsed object in a local variable.
std::vector<const XFileData*> Meshes(const XFileEnumObject& e) {
    std::vector<const XFileData*> out;
    for (size_t i = 0; i < e.GetChildren(); ++i)
        CollectMeshes(*e.GetChild(i), out);
    return out;
}

struct LoadedMesh {
    MeshRef mesh;
    std::vector<uint32_t> adjacency;
    std::vector<ExtendedMaterial> materials;
};

// Parses the bytes and loads the first mesh in them. The parsed tree is destroyed on return, so
// the result can't depend on it. If there is no mesh or loading fails, a test failure is recorded
// and the caller still gets a LoadedMesh, so tests check its mesh before using it.
LoadedMesh LoadFirst(const std::string& bytes, uint32_t options = MESH_MANAGED) {
    auto e = Parse(bytes);
    auto meshes = Meshes(*e);
    LoadedMesh out;
    // ASSERT macros return without a value and can't be used in a function that returns one, hence
    // the EXPECT followed by an explicit return.
    EXPECT_FALSE(meshes.empty());
    if (meshes.empty())
        return out;
    std::string error;
    EXPECT_EQ(LoadMeshFromXof(*meshes[0], options, out.mesh.Out(), &out.adjacency, &out.materials, &error),
              kResultOk)
        << error;
    return out;
}

// Exact equality: same order of faces, corners and vertices, and the same bytes. A triangle stored
// as 1,2,0 instead of 0,1,2 counts as different, although it covers the same area with the same
// winding.
bool SameMesh(const Mesh& a, const Mesh& b) {
    if (a.GetNumFaces() != b.GetNumFaces() || a.GetNumVertices() != b.GetNumVertices() ||
        a.GetFVF() != b.GetFVF())
        return false;
    for (uint32_t f = 0; f < a.GetNumFaces(); ++f)
        for (uint32_t c = 0; c < 3; ++c)
            if (a.GetIndex(f, c) != b.GetIndex(f, c))
                return false;
    // These comparisons take no end for the second range. That works because equal vertex counts
    // and formats give vertex data of equal size, and equal face counts give attribute lists of
    // equal length.
    return std::equal(a.VertexData().begin(), a.VertexData().end(), b.VertexData().begin()) &&
           std::equal(a.Attributes().begin(), a.Attributes().end(), b.Attributes().begin());
}

TEST(XMeshLoading, TheThreeCubeFilesGiveTheSameMesh) {
    LoadedMesh text = LoadFirst(ReadTestFile("test_cube_text.x"));
    LoadedMesh binary = LoadFirst(ReadTestFile("test_cube_binary.x"));
    LoadedMesh compressed = LoadFirst(ReadTestFile("test_cube_compressed.x"));
    ASSERT_TRUE(text.mesh && binary.mesh && compressed.mesh);
    EXPECT_EQ(text.mesh->GetFVF(), FVF_XYZ | FVF_NORMAL | FVF_TEX1);
    EXPECT_EQ(text.mesh->GetNumFaces(), 12u);
    EXPECT_EQ(text.mesh->GetNumVertices(), 24u);
    EXPECT_TRUE(SameMesh(*text.mesh, *binary.mesh));
    EXPECT_TRUE(SameMesh(*text.mesh, *compressed.mesh));
    EXPECT_EQ(text.adjacency, binary.adjacency);
    ASSERT_EQ(text.materials.size(), 1u);
    EXPECT_EQ(binary.materials, compressed.materials);
    EXPECT_NEAR(text.materials[0].material.diffuse.r, 0.639216f, 1e-6);
    EXPECT_NEAR(text.materials[0].material.power, 96.07843f, 1e-4);
    EXPECT_NEAR(text.materials[0].material.specular.g, 0.498039f, 1e-6);
    Vector3 lo, hi;
    // The stride is 32 bytes: 12 for the position, 12 for the normal and 8 for one pair of texture
    // coordinates. The position comes first, so the start of the vertex data can be passed as the
    // first point.
    ASSERT_EQ(ComputeBoundingBox(reinterpret_cast<const Vector3*>(text.mesh->VertexData().data()), 24, 32,
                                 &lo, &hi),
              kResultOk);
    EXPECT_NEAR(lo.x, -1, 1e-5);
    EXPECT_NEAR(hi.y, 1, 1e-5);
}

TEST(XMeshLoading, VertexColoursAndTexturedMaterials) {
    LoadedMesh box = LoadFirst(ReadTestFile("kwxport_test_cubewithvcolors.x"));
    ASSERT_TRUE(box.mesh);
    EXPECT_EQ(box.mesh->GetFVF(), FVF_XYZ | FVF_NORMAL | FVF_DIFFUSE | FVF_TEX1);
    ASSERT_EQ(box.materials.size(), 3u);
    // The exporter doubled every backslash of the path: it reads as the path it means.
    EXPECT_EQ(box.materials[0].textureFilename,
              "C:\\code\\sourceforge\\kwxport\\trunkMerged\\test\\data\\bottom.tga");
    EXPECT_NE(box.materials[1].textureFilename.find("top.tga"), std::string::npos);
    // Every face names one of the three materials, and all three are used.
    std::vector<bool> used(3);
    for (uint32_t a : box.mesh->Attributes()) {
        // Fatal on purpose, since the value indexes the three-element vector on the next line.
        ASSERT_LT(a, 3u);
        used[a] = true;
    }
    EXPECT_EQ(used, (std::vector<bool>{true, true, true}));
}

TEST(XMeshLoading, ThreeMeshesOfTheExportedCharacter) {
    auto e = Parse(ReadTestFile("BCN_Epileptic.X"));
    auto meshes = Meshes(*e);
    ASSERT_EQ(meshes.size(), 3u);
    for (const XFileData* data : meshes) {
        SCOPED_TRACE(data->GetName());
        MeshRef mesh;
        std::vector<ExtendedMaterial> materials;
        std::string error;
        // Adjacency is optional: null is passed for it here, while materials are still asked for.
        ASSERT_EQ(LoadMeshFromXof(*data, MESH_MANAGED, mesh.Out(), nullptr, &materials, &error), kResultOk)
            << error;
        EXPECT_GT(mesh->GetNumFaces(), 100u);
        EXPECT_TRUE(materials.empty());
        EXPECT_TRUE(mesh->IndicesValid());
    }
}

// A quad and a pentagon sharing an edge, with flat normals per face: the shared corners meet two
// normals and are split; the fan triangles keep the winding.
const char* kPolygons = "xof 0303txt 0032\n"
                        "Mesh polygons {\n"
                        " 7; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;0;0;, 2;1;0;, 1.5;2;0;;\n"
                        " 2; 4;0,3,2,1;, 5;1,2,6,5,4;;\n"
                        " MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 4;0,0,0,0;, 5;1,1,1,1,1;; }\n"
                        " MeshMaterialList { 2; 1; 1;; Material { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
                        "   Material { 0;1;0;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"grass.dds\"; } } }\n"
                        "}\n";

// Corners 1 and 2 belong to both polygons, whose normals point opposite ways, so 7 positions
// become 7 + 2 = 9 vertices. Adjacency must look past the split: triangle 1 is 0,2,1 and its edge
// 1 runs from corner 2 to corner 1, while triangle 2 starts with 7,8, the copies of corners 1 and
// 2. The edges share positions but no indices, and still have to be paired.
TEST(XMeshLoading, PolygonsAreFannedAndSharedCornersSplitByNormal) {
    LoadedMesh m = LoadFirst(kPolygons);
    ASSERT_TRUE(m.mesh);
    EXPECT_EQ(m.mesh->GetNumFaces(), 5u);    // 2 + 3 triangles
    EXPECT_EQ(m.mesh->GetNumVertices(), 9u); // corners 1 and 2 are split
    // A fan keeps the first corner and steps through the rest. The quad 0,3,2,1 gives 0,3,2 and
    // 0,2,1. The pentagon 1,2,6,5,4 comes second, so it gets the new copies 7 and 8 for corners 1
    // and 2, giving 7,8,6, then 7,6,5 and 7,5,4.
    const uint32_t expected[5][3] = {{0, 3, 2}, {0, 2, 1}, {7, 8, 6}, {7, 6, 5}, {7, 5, 4}};
    for (uint32_t f = 0; f < 5; ++f)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(m.mesh->GetIndex(f, c), expected[f][c]) << f << "," << c;
    const uint8_t* v = m.mesh->VertexData().data();
    Vector3 p7, n7, n1;
    // Without texture coordinates a vertex takes 24 bytes, with the normal at offset 12. Vertex 7
    // must have the position of corner 1 but the pentagon's normal, while vertex 1 keeps the
    // quad's.
    std::memcpy(&p7, v + 7 * 24, 12);
    std::memcpy(&n7, v + 7 * 24 + 12, 12);
    std::memcpy(&n1, v + 1 * 24 + 12, 12);
    EXPECT_EQ(p7, Vector3(1, 0, 0));
    EXPECT_EQ(n7, Vector3(0, 0, 1));
    EXPECT_EQ(n1, Vector3(0, 0, -1));
    // A short face-index list gives its last material to the remaining faces.
    EXPECT_EQ(std::vector<uint32_t>(m.mesh->Attributes().begin(), m.mesh->Attributes().end()),
              (std::vector<uint32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(m.materials[1].textureFilename, "grass.dds");
    // The split corners still join the two polygons.
    EXPECT_EQ(m.adjacency[1 * 3 + 1], 2u);
}

TEST(XMeshLoading, RefusesInconsistentMeshData) {
    // Each body is valid syntax whose numbers contradict each other. With 3 vertices the valid
    // indices are 0 to 2, so a 3 is the first one out of range; likewise, a single normal allows
    // just index 0.
    const std::pair<const char*, const char*> cases[] = {
        {"index beyond vertices", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;; }"},
        {"face of two corners", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2;0,1;; }"},
        {"normal faces count",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 0; } }"},
        {"normal corners",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 4;0,0,0,0;; } }"},
        {"normal index",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,0,1;; } }"},
        {"few texture coordinates",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshTextureCoords { 1; 0;0;; } }"},
        {"material index", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 4;; "
                           "Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } } }"},
        {"missing materials",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 2; 1; 0;; } }"},
        {"colour index",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshVertexColors { 1; 9; 1;1;1;1;;; } }"},
        {"no faces", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0; }"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        // Parsing has to succeed here, so that the refusal below comes from the mesh loader and
        // not from the reader.
        auto e = Parse(std::string("xof 0303txt 0032\n") + body);
        ASSERT_EQ(e->GetChildren(), 1u);
        MeshRef mesh;
        std::string error;
        // Neither adjacency nor materials are requested, yet faulty material lists must still be
        // refused. A refusal leaves the mesh empty and gives a message.
        EXPECT_EQ(LoadMeshFromXof(*e->GetChild(0), MESH_MANAGED, mesh.Out(), nullptr, nullptr, &error),
                  kResultInvalidData);
        EXPECT_FALSE(mesh);
        EXPECT_FALSE(error.empty());
    }
}

// The frame loader's path: load, bring to position-normal-texture, sort by material.
TEST(XMeshLoading, ConvertedAndSortedForDrawingByMaterial) {
    LoadedMesh box = LoadFirst(ReadTestFile("kwxport_test_cubewithvcolors.x"));
    ASSERT_TRUE(box.mesh);
    MeshRef plain;
    // The source also has a diffuse colour per vertex; the clone drops it, which makes a vertex 4
    // bytes smaller.
    ASSERT_EQ(box.mesh->CloneMeshFVF(MESH_MANAGED, FVF_XYZ | FVF_NORMAL | FVF_TEX1, plain.Out()), kResultOk);
    // A copy is needed because the next call works on the mesh itself. Sorting by attribute may
    // reorder faces, but the vertex data has to stay as it was.
    const std::vector<uint8_t> before(plain->VertexData().begin(), plain->VertexData().end());
    // The same array serves as input and output, so afterwards box.adjacency describes the new
    // face order. The check at the end of this test relies on that.
    ASSERT_EQ(plain->OptimizeInplace(MESHOPT_ATTRSORT, box.adjacency.data(), box.adjacency.data(), nullptr,
                                     nullptr),
              kResultOk);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), plain->VertexData().begin()));
    uint32_t size = 0;
    // Passing null for the table just asks for the number of ranges; the second call fills a
    // buffer of that size.
    plain->GetAttributeTable(nullptr, &size);
    ASSERT_EQ(size, 3u);
    std::vector<AttributeRange> table(size);
    plain->GetAttributeTable(table.data(), &size);
    // Holds where the next range has to start. Ranges must follow one another from face 0 without
    // gaps or overlap, and the final sum must reach the face count.
    uint32_t next = 0;
    for (uint32_t i = 0; i < size; ++i) {
        EXPECT_EQ(table[i].AttribId, i);
        EXPECT_EQ(table[i].FaceStart, next);
        next += table[i].FaceCount;
        for (uint32_t f = table[i].FaceStart; f < table[i].FaceStart + table[i].FaceCount; ++f)
            EXPECT_EQ(plain->Attributes()[f], i);
    }
    EXPECT_EQ(next, plain->GetNumFaces());
    // The adjacency, updated in place, still pairs faces both ways.
    for (uint32_t f = 0; f < plain->GetNumFaces(); ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            // Slot e of face f names the neighbour across that edge. The marker for an open edge
            // is not a face number, so it must be skipped before g is used as an index.
            uint32_t g = box.adjacency[f * 3 + e];
            if (g == kNoAdjacentFace)
                continue;
            const uint32_t* back = &box.adjacency[g * 3];
            EXPECT_TRUE(back[0] == f || back[1] == f || back[2] == f);
        }
}

// SameMesh compares vertex bytes, so the text form has to print floats with enough digits to
// restore the same bits; nine significant digits are enough for any float.
TEST(XMeshWriting, TextAndBinaryOutputReadsBackEqual) {
    LoadedMesh source = LoadFirst(ReadTestFile("kwxport_test_cubewithvcolors.x"));
    ASSERT_TRUE(source.mesh);
    for (uint32_t format : {XFILE_FORMAT_TEXT, XFILE_FORMAT_BINARY}) {
        SCOPED_TRACE(format);
        std::string bytes;
        ASSERT_EQ(SaveMeshToXMemory(source.mesh.Get(), source.materials.data(),
                                    static_cast<uint32_t>(source.materials.size()), format, &bytes),
                  kResultOk);
        // The header is 16 characters long: signature, version, format and float size.
        EXPECT_EQ(bytes.substr(0, 16), format == XFILE_FORMAT_TEXT ? "xof 0303txt 0032" : "xof 0303bin 0032");
        LoadedMesh back = LoadFirst(bytes);
        ASSERT_TRUE(back.mesh);
        EXPECT_TRUE(SameMesh(*source.mesh, *back.mesh));
        EXPECT_EQ(back.materials, source.materials);
    }
}

TEST(XMeshWriting, SavesOneMaterialMeshToDisk) {
    MeshRef mesh;
    ASSERT_EQ(Mesh::CreateFVF(1, 3, MESH_MANAGED, FVF_XYZ | FVF_NORMAL | FVF_TEX1, mesh.Out()), kResultOk);
    const float vertices[3][8] = {
        {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 1, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 1, 0}};
    // Eight floats per vertex match the chosen format: three for position, three for the normal
    // and two for texture coordinates, so 3 * 32 = 96 bytes are copied.
    std::memcpy(mesh->VertexData().data(), vertices, sizeof vertices);
    void* indices = nullptr;
    mesh->LockIndexBuffer(0, &indices);
    // The indices are 16 bits wide here, so the three of them take 6 bytes.
    const uint16_t idx[3] = {0, 1, 2};
    std::memcpy(indices, idx, 6);
    mesh->UnlockIndexBuffer();
    ExtendedMaterial material;
    material.material.diffuse = material.material.ambient = {0.588235f, 0.588235f, 0.588235f, 1};
    material.material.emissive = {0.117647f, 0.117647f, 0.117647f, 1};
    material.material.specular = {0, 0, 0, 1};
    material.textureFilename = "t0_0_0.dds";
    std::string path = testing::TempDir() + "/mesh_writer_test.x";
    ASSERT_EQ(SaveMeshToX(path, mesh.Get(), nullptr, &material, 1, XFILE_FORMAT_BINARY), kResultOk);
    std::ifstream in(path, std::ios::binary);
    // Kept until the end of the test, where the file on disk is compared with it again.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LoadedMesh read = LoadFirst(bytes);
    ASSERT_TRUE(read.mesh);
    EXPECT_TRUE(SameMesh(*mesh, *read.mesh));
    ASSERT_EQ(read.materials.size(), 1u);
    EXPECT_EQ(read.materials[0].textureFilename, "t0_0_0.dds");
    // The file format has no ambient colour: it reads back as zero.
    EXPECT_EQ(read.materials[0].material.diffuse, material.material.diffuse);
    EXPECT_EQ(read.materials[0].material.emissive, material.material.emissive);
    ExtendedMaterial none;
    // An invalid format is turned down as a bad call. It is given the path of the existing file,
    // so the comparison at the end also shows that this call didn't alter it.
    EXPECT_EQ(SaveMeshToX(path, mesh.Get(), nullptr, &none, 0, 7), kResultInvalidCall);
    // A disk that fills up mid-write leaves the old file as it was, and no temporary beside it.
    {
        // The braces limit the fault object's lifetime to this one save; it is gone before the
        // file is opened again.
        plat::os::WriteFault full(1, plat::os::WriteFault::kShortWrite);
        // The text format is used on purpose for telling the results apart: the existing file is
        // binary, so a partial or complete overwrite would show up in the comparison below.
        EXPECT_EQ(SaveMeshToX(path, mesh.Get(), nullptr, &material, 1, XFILE_FORMAT_TEXT), kResultFail);
    }
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

} // namespace
