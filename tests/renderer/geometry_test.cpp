/*
 * Checks the renderer's numeric helpers, its parsers for text lines and its mesh tools against
 * small inputs with results worked out by hand. The numeric and parser tests are plain calls that
 * need no renderer. The mesh tests build small meshes from vertex and face lists, split or merge
 * them, and then read the counts, indices and attribute ranges back from the results.
 */
#include "core/console.h"
#include "renderer/geometry.h"
#include "renderer/line_values.h"
#include "renderer/mesh_tools.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace graphic;
using plat::math::Plane;
using plat::math::Vector3;
using plat::mesh::Mesh;
using plat::mesh::MeshRef;

TEST(GeometryNumbers, NextPowerOfTwoAndWrapAngle) {
    // A power of two stays as it is and other values go up to the next one, so 1024 stays and 1025
    // gives 2048. Zero stays zero.
    const int cases[][2] = {{0, 0}, {1, 1}, {3, 4}, {5, 8}, {64, 64}, {300, 512}, {1024, 1024}, {1025, 2048}};
    for (auto& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];

    // Whole turns are taken off towards zero and the sign is kept: 7 less one turn is 0.7168, and
    // 13 less two turns is 0.4336. An angle of exactly one turn is left alone in both directions.
    const float angles[][2] = {{7.0f, 0.7168147f},         {-7.0f, -0.7168147f}, {6.2831855f, 6.2831855f},
                               {-6.2831855f, -6.2831855f}, {13.0f, 0.4336290f},  {1.0f, 1.0f}};
    for (auto& a : angles) {
        float v = a[0];
        WrapAngle(v);
        EXPECT_NEAR(v, a[1], 1e-4f) << a[0];
    }
}

TEST(GeometryMaterials, InitAndTint) {
    plat::gfx::Material m;
    // Specular and power start with other values, so the test sees that InitMaterial clears them
    // and does not just leave them.
    m.specular = {1, 1, 1, 1};
    m.power = 5;
    InitMaterial(m, 0.5f, 0.25f, 1, 1);
    EXPECT_EQ(m.diffuse, (plat::gfx::ColorValue{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(m.ambient, m.diffuse);
    EXPECT_EQ(m.specular, plat::gfx::ColorValue{});
    EXPECT_EQ(m.power, 0);

    plat::gfx::Material out;
    // The 9s mark a field that MultiplyMaterialColor must leave alone. Diffuse and emissive are
    // multiplied channel by channel, for example 0.25 * 0.5 = 0.125 for green.
    out.specular = {9, 9, 9, 9};
    m.emissive = {1, 1, 1, 1};
    MultiplyMaterialColor(out, m, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(out.diffuse, (plat::gfx::ColorValue{0.25f, 0.125f, 0.5f, 0.5f}));
    EXPECT_EQ(out.emissive, (plat::gfx::ColorValue{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(out.specular, (plat::gfx::ColorValue{9, 9, 9, 9}));
}

TEST(GeometryPlanes, EdgeCutCarriesTextureCoordinates) {
    Plane plane{1, 0, 0, -1}; // x = 1
    MeshVertex p1{0, 0, 0, 0, 0, 0, 0, 0}, p2{4, 0, 0, 0, 0, 0, 1, 2}, out;
    out.nx = 7;
    // The edge runs from x = 0 to x = 4 and meets the plane a quarter of the way along, so u is
    // 0.25 * 1 and v is 0.25 * 2.
    ASSERT_EQ(IntersectEdgeWithPlane(out, p1, p2, plane), 0);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.u, 0.25f);
    EXPECT_FLOAT_EQ(out.v, 0.5f);
    EXPECT_EQ(out.nx, 7); // normal untouched
    // This edge stays at x = 0, parallel to the plane, so there is no point to compute.
    MeshVertex q{0, 1, 0}, r{0, 2, 0};
    EXPECT_EQ(IntersectEdgeWithPlane(out, q, r, plane), kLineMissesPlane);
}

TEST(GeometryPlanes, SegmentThroughQuad) {
    const Vector3 quad[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    // The quad lies in this plane, y = 0, which is passed along with its corners.
    Plane plane{0, 1, 0, 0};
    EXPECT_TRUE(SegmentIntersectsQuad({0.5f, 1, 0.5f}, {0.5f, -1, 0.5f}, quad, plane));
    EXPECT_FALSE(SegmentIntersectsQuad({0.5f, 2, 0.5f}, {0.5f, 1, 0.5f}, quad, plane)); // both above
    EXPECT_TRUE(SegmentIntersectsQuad({0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, quad, plane));  // end on plane
    EXPECT_FALSE(SegmentIntersectsQuad({2, 1, 0.5f}, {2, -1, 0.5f}, quad, plane));      // outside
}

TEST(GeometryPicking, RayBoxAndTriangleArea) {
    Vector3 lo{0, 0, 0}, hi{1, 1, 1};
    // The origin is inside the box, which counts as a hit even with a direction of zero length.
    EXPECT_TRUE(RayIntersectsBox({0.5f, 0.5f, 0.5f}, {0, 0, 0}, lo, hi));
    EXPECT_TRUE(RayIntersectsBox({-1, 0.5f, 0.5f}, {1, 0, 0}, lo, hi));
    // The box lies behind this ray, so a hit on the line through it does not count.
    EXPECT_FALSE(RayIntersectsBox({-1, 0.5f, 0.5f}, {-1, 0, 0}, lo, hi));
    EXPECT_TRUE(RayIntersectsBox({-1, 1, 0.5f}, {1, 0, 0}, lo, hi)); // bounds inclusive
    EXPECT_FALSE(RayIntersectsBox({-1, 2, 0.5f}, {1, 0, 0}, lo, hi));

    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.5f);
    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {1, 0, 0}, {0, 0, 1}), 0.5f);
    // The edges of this slanted triangle have the cross product (1, -1, 1). The expected 0.5 is
    // half of one component, the area seen along an axis, and not half of the vector's length,
    // which would be about 0.866.
    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {1, 1, 0}, {0, 1, 1}), 0.5f);
}

TEST(LineValues, Parsers) {
    std::string line = "Size = (2.5);";
    // The line is changed in place: the key, the equals sign, brackets, quotes and the semicolon
    // go. A line without a key works too, as the next case shows.
    ExtractValue(line);
    EXPECT_EQ(line, "2.5");
    line = "(true);";
    ExtractValue(line);
    EXPECT_EQ(line, "true");
    line = "File = \"a.dds\";";
    ExtractValue(line);
    EXPECT_EQ(line, "a.dds");

    const std::pair<const char*, bool> bools[] = {
        {"x = TRUE;", true}, {"x=True", true}, {"x = 1;", false}, {"x = yes", false}};
    for (auto& [text, expected] : bools) {
        std::string l = text;
        // Starting from the opposite value makes the check fail if the parser leaves v unwritten.
        bool v = !expected;
        ParseBoolValue(l, v);
        EXPECT_EQ(v, expected) << text;
    }

    float x, y, z;
    // The last number goes to z and missing ones become 0: one number gives (0, 0, 5) and two give
    // (1, 0, 2). The variables are uninitialised before this call, so the parser has to write all
    // three.
    line = "v = 5;";
    ParseVectorValue(line, x, y, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 5);
    line = "v = 1,2";
    ParseVectorValue(line, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 2);
    line = "v = 1, 2, 3";
    ParseVectorValue(line, x, y, z);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 3);
    float r, g, b, a;
    line = "c = 1, 0.5, 0, 1;";
    ParseColorValue(line, r, g, b, a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(g, 0.5f);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 1);

    std::int16_t s;
    // The value does not fit into 16 bits and is cut down without an error: 70000 - 65536 = 4464.
    line = "n = 70000";
    ParseShortValue(line, s);
    EXPECT_EQ(s, static_cast<std::int16_t>(70000));

    // Leading spaces are skipped, case matters, and without an equals sign the line does not
    // match.
    EXPECT_TRUE(IsKey("  Size = 3;", "Size"));
    EXPECT_TRUE(IsKey("Size=3", "Size"));
    EXPECT_FALSE(IsKey("Size=3", "size"));
    EXPECT_FALSE(IsKey("Size 3", "Size"));
}

namespace {
// One triangle with the first corner on the negative side of x = 0.5.
void BuildTriangle(MeshRef& mesh) {
    std::vector<MeshVertex> v = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 1, 0}, {1, 0, 1, 0, 0, 0, 1, 1}};
    std::vector<MeshFace> f = {{{0, 1, 2}}};
    // A failed assertion leaves just this helper; the calling test would go on with an unbuilt
    // mesh.
    ASSERT_EQ(BuildMesh(mesh.Out(), v, f), 0);
}
} // namespace

TEST(MeshTools, SplitCutsOneTriangleIntoThree) {
    MeshRef mesh;
    BuildTriangle(mesh);
    Mesh *a = nullptr, *b = nullptr;
    ASSERT_EQ(SplitMeshByPlane(&a, &b, mesh.Get(), Plane{1, 0, 0, -0.5f}), 0);
    MeshRef ra(a), rb(b);
    // Corner 0 is alone on the negative side and keeps a triangle with the two cut points. The
    // other side is a quad of two corners and two cut points, hence 4 vertices and 2 faces.
    EXPECT_EQ(a->GetNumVertices(), 3u);
    EXPECT_EQ(a->GetNumFaces(), 1u);
    EXPECT_EQ(b->GetNumVertices(), 4u);
    EXPECT_EQ(b->GetNumFaces(), 2u);
    // The input is unlocked again: it can be locked once more.
    void* data;
    EXPECT_EQ(mesh->LockVertexBuffer(0, &data), 0);
    mesh->UnlockVertexBuffer();
}

TEST(MeshTools, SplitWithOneSideEmptyAnswersTheInput) {
    MeshRef mesh;
    BuildTriangle(mesh);
    Mesh *a = nullptr, *b = nullptr;
    // The plane is x = -5. When nothing has to be cut, the output is the input mesh itself and no
    // copy, and the other output is set to null.
    ASSERT_EQ(SplitMeshByPlane(&a, &b, mesh.Get(), Plane{1, 0, 0, 5}), 0); // all positive
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, mesh.Get());
    ASSERT_EQ(SplitMeshByPlane(&a, &b, mesh.Get(), Plane{0, 1, 0, 0}), 0); // all on the plane
    EXPECT_EQ(a, mesh.Get());
    EXPECT_EQ(b, nullptr);

    MeshRef other;
    // This mesh has another vertex format than the ones from BuildMesh, and the split refuses it.
    ASSERT_EQ(Mesh::CreateFVF(1, 3, plat::mesh::MESH_SYSTEMMEM, 0x002, other.Out()), 0);
    EXPECT_EQ(SplitMeshByPlane(&a, &b, other.Get(), Plane{0, 1, 0, 0}), kMeshWrongFormat);
}

TEST(MeshTools, SplitSidesFollowTheFaces) {
    // A triangle touching x = 1 from above, and a vertex below that no face uses.
    std::vector<MeshVertex> v = {{1, 0, 0, 0, 0, 0, 0, 0},
                                 {2, 0, 0, 0, 0, 0, 1, 0},
                                 {2, 0, 1, 0, 0, 0, 1, 1},
                                 {0, 0, 0, 0, 0, 0, 0, 0}};
    std::vector<MeshFace> f = {{{0, 1, 2}}};
    MeshRef mesh;
    ASSERT_EQ(BuildMesh(mesh.Out(), v, f), 0);
    Mesh *a = nullptr, *b = nullptr;
    ASSERT_EQ(SplitMeshByPlane(&a, &b, mesh.Get(), Plane{1, 0, 0, -1}), 0);
    // The vertex at x = 0 is below the plane but belongs to no face, and the corner at x = 1 lies
    // on it. Neither may create a negative side, so the mesh comes back whole.
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, mesh.Get());
}

TEST(MeshTools, MergeKeepsPositionsAsSubsetIds) {
    MeshRef m0, m2, merged;
    BuildTriangle(m0);
    BuildTriangle(m2);
    // The null entry is skipped but still uses up its position, so the subsets get the ids 0 and 2
    // and not 0 and 1.
    Mesh* list[3] = {m0.Get(), nullptr, m2.Get()};
    ASSERT_EQ(MergeMeshes(merged.Out(), list, 3), 0);
    EXPECT_EQ(merged->GetNumVertices(), 6u);
    EXPECT_EQ(merged->GetNumFaces(), 2u);
    uint32_t size = 0;
    // Without a table the call reports the number of ranges; the second call fills a table of that
    // size.
    merged->GetAttributeTable(nullptr, &size);
    ASSERT_EQ(size, 2u);
    plat::mesh::AttributeRange table[2];
    merged->GetAttributeTable(table, &size);
    EXPECT_EQ(table[0], (plat::mesh::AttributeRange{0, 0, 1, 0, 3}));
    // Subset 2 is the second range. Its vertices follow the 3 of the first mesh, so its face 0,1,2
    // is stored as 3,4,5.
    EXPECT_EQ(table[1], (plat::mesh::AttributeRange{2, 1, 1, 3, 3}));
    EXPECT_EQ(merged->GetIndex(1, 0), 3u);
    EXPECT_EQ(merged->Attributes()[1], 2u);
    EXPECT_EQ(merged->GetIndex(1, 2), 5u);
    // The merged mesh is printed to the console.
    const auto& lines = g_console->GetLines();
    auto has = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Vertex count:6"));
    // Vertex 4 is the second corner of the second triangle: 3 + 1.
    EXPECT_TRUE(has("vertex: 4 1.000000,0.000000,0.000000 u:1.000000,v:0.000000"));
    EXPECT_TRUE(has("face: 3,4,5"));
    EXPECT_TRUE(has("attrib: 2 vertex s:3 c:3 face s:1 c:1"));
}
