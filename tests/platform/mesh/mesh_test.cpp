/*
 * Exercises meshes in system memory: creation and layout, normals, tangents, bounds, ray hits,
 * cloning and reordering. MakeMesh copies plain arrays into a mesh through its lock calls, the
 * function under test changes or reads the mesh, and the result is compared with values worked out
 * by hand. Square supplies the usual geometry, a flat quad whose correct normals and texture axes
 * are easy to see. Vertices in the plain format are read through VertexAt, while wider layouts are
 * read at byte offsets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/mesh/mesh.h"
#include "platform/mesh/mesh_geometry.h"

using namespace plat::mesh;
using plat::math::Vector3;

namespace {

// Mirrors the byte layout of kFvf: position at 0, normal at 12, texture coordinates at 24. The
// helpers copy and cast vertices as raw bytes, so a change here needs a matching change of format.
struct Vertex {
    Vector3 p, n;
    float u, v;
};
// VertexAt and several comparisons use a stride of 32 written out as a number; padding would make
// them read the wrong bytes.
static_assert(sizeof(Vertex) == 32);

constexpr uint32_t kFvf = FVF_XYZ | FVF_NORMAL | FVF_TEX1;

// Takes three indices per face and one attribute per face. With no attributes given, the mesh
// keeps what creation put there.
MeshRef MakeMesh(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                 const std::vector<uint32_t>& attributes = {}) {
    MeshRef mesh;
    EXPECT_EQ(Mesh::CreateFVF(static_cast<uint32_t>(indices.size() / 3),
                              static_cast<uint32_t>(vertices.size()), MESH_SYSTEMMEM, kFvf, mesh.Out()),
              kResultOk);
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    // Without MESH_32BIT an index takes two bytes, which matches the uint16_t source.
    std::memcpy(data, indices.data(), indices.size() * 2);
    mesh->UnlockIndexBuffer();
    if (!attributes.empty()) {
        uint32_t* a = nullptr;
        mesh->LockAttributeBuffer(0, &a);
        std::copy(attributes.begin(), attributes.end(), a);
        mesh->UnlockAttributeBuffer();
    }
    return mesh;
}

// Valid only for meshes in the kFvf layout. The reference points into the mesh's own data, so it
// must not outlive that data.
const Vertex& VertexAt(const Mesh& mesh, uint32_t i) {
    return *reinterpret_cast<const Vertex*>(mesh.VertexData().data() + size_t{i} * 32);
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// A unit square in the y = 0 plane, wound so that its faces point up (+y).
std::vector<Vertex> Square() {
    // The first two edges give (0, 0, 1) x (1, 0, 1) = (0, 1, 0). Normals start at zero, so a test
    // sees whether they were computed; u follows x and v follows z.
    return {{{0, 0, 0}, {}, 0, 0}, {{0, 0, 1}, {}, 0, 1}, {{1, 0, 1}, {}, 1, 1}, {{1, 0, 0}, {}, 1, 0}};
}
// The two faces share the diagonal from vertex 0 to vertex 2.
const std::vector<uint16_t> kSquareFaces = {0, 1, 2, 0, 2, 3};

TEST(Mesh, CreationCountsAndLayout) {
    MeshRef mesh;
    ASSERT_EQ(Mesh::CreateFVF(2, 4, MESH_MANAGED, 0x152, mesh.Out()), kResultOk);
    EXPECT_EQ(mesh->GetNumFaces(), 2u);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    EXPECT_EQ(mesh->GetFVF(), 0x152u);
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 36u);
    EXPECT_EQ(mesh->GetOptions(), MESH_MANAGED);
    // The colour follows two 12-byte vectors, at 24, and pushes the texture coordinates to 28;
    // their 8 bytes complete the 36.
    EXPECT_EQ(mesh->ElementOffset(DECLUSAGE_COLOR, 0), 24);
    EXPECT_EQ(mesh->ElementOffset(DECLUSAGE_TEXCOORD, 0), 28);
    EXPECT_EQ(GetFVFVertexSize(0x212), 40u);
    EXPECT_EQ(GetFVFVertexSize(0x062), 20u);

    MeshRef big;
    // A 16-bit index reaches only 65535, so 70000 vertices are refused until MESH_32BIT is given.
    EXPECT_EQ(Mesh::CreateFVF(1, 70000, MESH_MANAGED, kFvf, big.Out()), kResultInvalidCall);
    EXPECT_EQ(Mesh::CreateFVF(1, 70000, MESH_MANAGED | MESH_32BIT, kFvf, big.Out()), kResultOk);
    EXPECT_EQ(Mesh::CreateFVF(0, 3, MESH_MANAGED, kFvf, big.Out()), kResultInvalidCall);
    // Unlocking a buffer that is not locked is an error.
    EXPECT_EQ(mesh->UnlockVertexBuffer(), kResultInvalidCall);
}

TEST(Mesh, TangentDeclarationHasNoFormatCode) {
    const VertexElement tangentLayout[] = {
        {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},  {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
        {0, 24, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0}, {0, 32, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
        {0, 44, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0}, DeclEnd()};
    MeshRef mesh;
    ASSERT_EQ(Mesh::Create(1, 3, MESH_MANAGED, tangentLayout, mesh.Out()), kResultOk);
    EXPECT_EQ(mesh->GetFVF(), 0u);
    // The last element starts at 44 and takes 12 bytes, which makes 56.
    EXPECT_EQ(mesh->GetNumBytesPerVertex(), 56u);
    // The first three elements alone, without tangent and binormal, do have a format code.
    EXPECT_EQ(FVFFromDeclarator(std::vector<VertexElement>(tangentLayout, tangentLayout + 3)), kFvf);
}

TEST(Mesh, NormalsAreAngleWeightedAndFollowAdjacency) {
    MeshRef square = MakeMesh(Square(), kSquareFaces);
    ASSERT_EQ(ComputeNormals(square.Get(), nullptr), kResultOk);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectNear(VertexAt(*square, i).n, {0, 1, 0});

    // Two faces folded along the z axis at a right angle: one in the y = 0 plane facing up, one
    // in the x = 0 plane facing +x. With their own vertices each keeps its face normal; with
    // adjacency the shared edge gets the mean of both.
    std::vector<Vertex> fold = {{{0, 0, 0}, {}, 0, 0}, {{0, 0, 1}, {}, 0, 0}, {{1, 0, 0}, {}, 0, 0},
                                {{0, 0, 1}, {}, 0, 0}, {{0, 0, 0}, {}, 0, 0}, {{0, 1, 0}, {}, 0, 0}};
    MeshRef mesh = MakeMesh(fold, {0, 1, 2, 3, 4, 5});
    ASSERT_EQ(ComputeNormals(mesh.Get(), nullptr), kResultOk);
    ExpectNear(VertexAt(*mesh, 0).n, {0, 1, 0});
    ExpectNear(VertexAt(*mesh, 4).n, {1, 0, 0});
    std::vector<uint32_t> adjacency(6);
    ASSERT_EQ(mesh->GenerateAdjacency(0.001f, adjacency.data()), kResultOk);
    // Three entries per face, one for each edge, starting with the edge between its first two
    // corners. That edge lies on the z axis in both faces, so only entries 0 and 3 name a
    // neighbour. The faces use separate vertices, so the match comes from positions within the
    // tolerance.
    EXPECT_EQ(adjacency, (std::vector<uint32_t>{1, kNoAdjacentFace, kNoAdjacentFace, 0, kNoAdjacentFace,
                                                kNoAdjacentFace}));
    ASSERT_EQ(ComputeNormals(mesh.Get(), adjacency.data()), kResultOk);
    // At each end of the fold the two faces have equal angles, 90 degrees at the origin and 45 at
    // (0, 0, 1). Equal weights make the mean of (0, 1, 0) and (1, 0, 0), which normalizes to (h,
    // h, 0).
    const float h = std::sqrt(0.5f);
    for (uint32_t i : {0u, 1u, 3u, 4u})
        ExpectNear(VertexAt(*mesh, i).n, {h, h, 0});
    // Vertices 2 and 5 lie off the shared edge, so adjacency leaves their face normals as they
    // were.
    ExpectNear(VertexAt(*mesh, 2).n, {0, 1, 0});
    ExpectNear(VertexAt(*mesh, 5).n, {1, 0, 0});
}

TEST(Mesh, BoundingBoxOverStridedPositions) {
    std::vector<Vertex> v = {
        {{1, -2, 3}, {9, 9, 9}, 0, 0}, {{-4, 5, 0.5f}, {-9, -9, -9}, 0, 0}, {{0, 0, 7}, {}, 0, 0}};
    Vector3 lo, hi;
    // The stride of 32 steps from one position to the next. The normals of 9 and -9 lie outside
    // the expected box, so reading them as positions would spoil it.
    ASSERT_EQ(ComputeBoundingBox(&v[0].p, 3, 32, &lo, &hi), kResultOk);
    ExpectNear(lo, {-4, -2, 0.5f});
    ExpectNear(hi, {1, 5, 7});
    // No points means no box, and the call is refused.
    EXPECT_EQ(ComputeBoundingBox(&v[0].p, 0, 32, &lo, &hi), kResultInvalidCall);
}

TEST(Mesh, TangentsInPlaceFollowTheTextureAxes) {
    const VertexElement layout[] = {
        {0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0},  {0, 12, DECLTYPE_FLOAT3, 0, DECLUSAGE_NORMAL, 0},
        {0, 24, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 0}, {0, 32, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
        {0, 44, DECLTYPE_FLOAT3, 0, DECLUSAGE_BINORMAL, 0}, DeclEnd()};
    // u along x and v along z, then u along z and v along x: the frame follows the mapping.
    struct Mapping {
        bool swap;
        Vector3 tangent, binormal;
    };
    for (const Mapping& mapping :
         {Mapping{false, {1, 0, 0}, {0, 0, 1}}, Mapping{true, {0, 0, 1}, {1, 0, 0}}}) {
        SCOPED_TRACE(mapping.swap);
        std::vector<Vertex> square = Square();
        if (mapping.swap)
            for (Vertex& v : square)
                std::swap(v.u, v.v);
        MeshRef source = MakeMesh(square, kSquareFaces);
        MeshRef mesh;
        // Cloning into the wider layout makes room for the tangent and binormal; the in-place
        // calculation has to find those elements in the mesh.
        ASSERT_EQ(source->CloneMesh(MESH_MANAGED, layout, mesh.Out()), kResultOk);
        ASSERT_EQ(ComputeTangentFrameEx(mesh.Get(), 0, 0, 0, 0,
                                        TANGENT_CALCULATE_NORMALS | TANGENT_GENERATE_IN_PLACE, nullptr, 0.01f,
                                        0.25f, 0.01f),
                  kResultOk);
        // The frame is the same across the flat square, so no vertex has to be split.
        EXPECT_EQ(mesh->GetNumVertices(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            // The offsets 12, 32 and 44 and the stride of 56 come from the layout above and must
            // change with it.
            const uint8_t* vertex = mesh->VertexData().data() + size_t{i} * 56;
            Vector3 n, t, b;
            std::memcpy(&n, vertex + 12, 12);
            std::memcpy(&t, vertex + 32, 12);
            std::memcpy(&b, vertex + 44, 12);
            ExpectNear(n, {0, 1, 0});
            ExpectNear(t, mapping.tangent);
            // The binormal follows v and not a fixed cross product: normal x tangent is -z in the
            // first mapping, where +z is expected, but +x in the second, as expected.
            ExpectNear(b, mapping.binormal);
        }
    }
    MeshRef mesh = MakeMesh(Square(), kSquareFaces);
    EXPECT_EQ(ComputeTangentFrameEx(mesh.Get(), 0, 0, 0, 0, TANGENT_CALCULATE_NORMALS, nullptr, 0, 0, 0),
              kResultInvalidCall);
}

TEST(Mesh, IntersectionFromBothSidesNearestAndAll) {
    // Two parallel squares at y = 0 and y = 2; the later faces are the nearer ones from above.
    std::vector<Vertex> v = Square();
    // The copy adds vertices 4 to 7, which faces 2 and 3 use.
    for (Vertex w : Square()) {
        w.p.y = 2;
        v.push_back(w);
    }
    MeshRef mesh = MakeMesh(v, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    bool hit = false;
    uint32_t face = 99, count = 0;
    float u = 0, w = 0, dist = 0;
    std::vector<IntersectInfo> all;
    ASSERT_EQ(Intersect(mesh.Get(), {0.25f, 5, 0.5f}, {0, -1, 0}, &hit, &face, &u, &w, &dist, &all, &count),
              kResultOk);
    ASSERT_TRUE(hit);
    EXPECT_EQ(face, 2u);
    // The ray starts at y = 5 and meets y = 2 first, at distance 3; the lower square is at 5.
    EXPECT_FLOAT_EQ(dist, 3);
    // Hit point (0.25, 2, 0.5) = V0 + U (V1 - V0) + V (V2 - V0) with V0 (0,2,0), V1 (0,2,1), V2 (1,2,1).
    EXPECT_FLOAT_EQ(u, 0.25f);
    // The edges from V0 are (0, 0, 1) and (1, 0, 1), so x gives V = 0.25, and z = U + V = 0.5
    // leaves U = 0.25.
    EXPECT_FLOAT_EQ(w, 0.25f);
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(all.size(), 2u);
    // The list holds the farther hit first, so a caller cannot take its first entry as the
    // nearest; the separate outputs give that one.
    EXPECT_EQ(all[0].FaceIndex, 0u);
    EXPECT_FLOAT_EQ(all[0].Dist, 5);
    EXPECT_EQ(all[1].FaceIndex, 2u);
    // From below the faces are back faces; they still count. Behind the origin they do not.
    ASSERT_EQ(
        Intersect(mesh.Get(), {0.25f, -1, 0.5f}, {0, 2, 0}, &hit, &face, &u, &w, &dist, nullptr, &count),
        kResultOk);
    EXPECT_TRUE(hit);
    EXPECT_EQ(face, 0u);
    // Distance counts in lengths of the direction vector: one unit along a direction of length 2
    // is 0.5.
    EXPECT_FLOAT_EQ(dist, 0.5f);
    ASSERT_EQ(Intersect(mesh.Get(), {0.25f, 3, 0.5f}, {0, 1, 0}, &hit, &face, &u, &w, &dist, nullptr, &count),
              kResultOk);
    EXPECT_FALSE(hit);
    EXPECT_EQ(count, 0u);
}

TEST(Mesh, CloneCopiesMatchingElementsAndZeroesNewOnes) {
    std::vector<Vertex> v = Square();
    // A different normal in each vertex makes swapped or repeated vertices show up.
    for (int i = 0; i < 4; ++i)
        v[static_cast<size_t>(i)].n = {0, 1, static_cast<float>(i)};
    MeshRef mesh = MakeMesh(v, kSquareFaces, {3, 1});
    // The table puts both faces under attribute 1, although the faces themselves carry 3 and 1.
    // The clone must copy the table as it stands and not rebuild it from the attributes.
    AttributeRange range{1, 0, 2, 0, 4};
    mesh->SetAttributeTable(&range, 1);
    MeshRef lit;
    // The clone also changes to 32-bit indices, which is why they are compared through GetIndex
    // and not as raw bytes.
    ASSERT_EQ(mesh->CloneMeshFVF(MESH_SYSTEMMEM | MESH_32BIT, 0x152, lit.Out()), kResultOk);
    EXPECT_EQ(lit->GetNumBytesPerVertex(), 36u);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t* vertex = lit->VertexData().data() + size_t{i} * 36;
        // Position and normal stay in the first 24 bytes. The new colour takes the next four as
        // zero, and the texture coordinates move from 24 to 28.
        EXPECT_EQ(std::memcmp(vertex, &v[i], 24), 0);
        uint32_t colour;
        std::memcpy(&colour, vertex + 24, 4);
        EXPECT_EQ(colour, 0u);
        EXPECT_EQ(std::memcmp(vertex + 28, &v[i].u, 8), 0);
    }
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(lit->GetIndex(i / 3, i % 3), kSquareFaces[i]);
    EXPECT_EQ(std::vector<uint32_t>(lit->Attributes().begin(), lit->Attributes().end()),
              (std::vector<uint32_t>{3, 1}));
    AttributeRange copied;
    uint32_t size = 0;
    lit->GetAttributeTable(&copied, &size);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(copied, range);
    // Back to the plain layout: the colour goes, the rest comes back unchanged.
    MeshRef back;
    ASSERT_EQ(lit->CloneMeshFVF(MESH_MANAGED, kFvf, back.Out()), kResultOk);
    EXPECT_EQ(std::memcmp(back->VertexData().data(), v.data(), 4 * 32), 0);
}

TEST(Mesh, AttributeSortKeepsVertexOrderAndSortedFaces) {
    // Unshared triangles, face f using vertices 3f..3f+2, as the vertex lighter leaves them.
    std::vector<Vertex> v;
    std::vector<uint16_t> idx;
    for (uint16_t i = 0; i < 15; ++i) {
        v.push_back({{static_cast<float>(i), 0, static_cast<float>(i % 3)}, {}, 0, 0});
        idx.push_back(i);
    }
    MeshRef mesh = MakeMesh(v, idx, {2, 0, 2, 1, 0});
    std::vector<uint32_t> adjacency(15, kNoAdjacentFace), adjacencyOut(15);
    // Makes faces 0 and 2 neighbours across their first edges. Adjacency entry 6 is the first edge
    // of face 2, since 6 = 2 * 3 + 0.
    adjacency[0] = 2;
    adjacency[6] = 0;
    std::vector<uint32_t> faceRemap(5);
    ASSERT_EQ(mesh->OptimizeInplace(MESHOPT_ATTRSORT, adjacency.data(), adjacencyOut.data(), faceRemap.data(),
                                    nullptr),
              kResultOk);
    // Entry n names the old face that is now face n. Attribute 0 was on old faces 1 and 4,
    // attribute 1 on face 3 and attribute 2 on faces 0 and 2; faces with equal attributes keep
    // their order.
    EXPECT_EQ(faceRemap, (std::vector<uint32_t>{1, 4, 3, 0, 2}));
    EXPECT_EQ(std::vector<uint32_t>(mesh->Attributes().begin(), mesh->Attributes().end()),
              (std::vector<uint32_t>{0, 0, 1, 2, 2}));
    EXPECT_EQ(std::memcmp(mesh->VertexData().data(), v.data(), v.size() * 32), 0);
    // New face 0 is old face 1, which starts at vertex 3, and new face 1 is old face 4, which
    // starts at 12. The indices move with the faces while the vertices stay.
    EXPECT_EQ(mesh->GetIndex(0, 0), 3u);
    EXPECT_EQ(mesh->GetIndex(1, 0), 12u);
    EXPECT_EQ(adjacencyOut[3 * 3 + 0], 4u); // old face 0 is new face 3, old face 2 new face 4
    EXPECT_EQ(adjacencyOut[4 * 3 + 0], 3u);
    std::vector<AttributeRange> table(3);
    uint32_t size = 0;
    // A null table asks only for the number of entries, so that the caller can size its array.
    ASSERT_EQ(mesh->GetAttributeTable(nullptr, &size), kResultOk);
    ASSERT_EQ(size, 3u);
    mesh->GetAttributeTable(table.data(), &size);
    // The vertex range runs from the lowest to the highest index used: vertices 3 to 5 and 12 to
    // 14 give start 3 and count 12, including the unused ones between.
    EXPECT_EQ(table[0], (AttributeRange{0, 0, 2, 3, 12}));
    EXPECT_EQ(table[1], (AttributeRange{1, 2, 1, 9, 3}));
    EXPECT_EQ(table[2], (AttributeRange{2, 3, 2, 0, 9}));

    // Faces already in attribute order stay where they are.
    MeshRef sorted = MakeMesh(v, idx, {0, 0, 1, 1, 1});
    // The order must hold even though MESHOPT_VERTEXCACHE is requested as well.
    ASSERT_EQ(sorted->OptimizeInplace(MESHOPT_ATTRSORT | MESHOPT_VERTEXCACHE, nullptr, nullptr,
                                      faceRemap.data(), nullptr),
              kResultOk);
    EXPECT_EQ(faceRemap, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(sorted->GetIndex(i / 3, i % 3), i);
}

TEST(Mesh, CompactDropsUnusedVerticesKeepingOrder) {
    std::vector<Vertex> v = Square();
    // The extra vertex goes in at position 1, and the faces below skip that index, so it is the
    // only one unused.
    v.insert(v.begin() + 1, Vertex{{9, 9, 9}, {}, 0, 0});
    MeshRef mesh = MakeMesh(v, {0, 2, 3, 0, 3, 4});
    std::vector<uint32_t> vertexRemap;
    ASSERT_EQ(
        mesh->OptimizeInplace(MESHOPT_COMPACT | MESHOPT_ATTRSORT, nullptr, nullptr, nullptr, &vertexRemap),
        kResultOk);
    EXPECT_EQ(mesh->GetNumVertices(), 4u);
    // Entry n names the old vertex now at n. Old vertex 1 is missing, and the later ones move down
    // by one.
    EXPECT_EQ(vertexRemap, (std::vector<uint32_t>{0, 2, 3, 4}));
    EXPECT_EQ(std::memcmp(mesh->VertexData().data(), Square().data(), 4 * 32), 0);
    // Indices must be rewritten to match: 2, 3 and 4 become 1, 2 and 3, which gives the faces of
    // the plain square again.
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(mesh->GetIndex(i / 3, i % 3), kSquareFaces[i]);
}

TEST(Mesh, IndicesOutsideTheVerticesAreRefused) {
    // Index 7 points past the four vertices. Filling the buffers does not report it, so each
    // operation below that follows indices must refuse the mesh itself.
    MeshRef mesh = MakeMesh(Square(), {0, 1, 7, 0, 2, 3});
    bool hit;
    std::vector<uint32_t> adjacency(6);
    EXPECT_EQ(ComputeNormals(mesh.Get(), nullptr), kResultInvalidData);
    // The detail outputs may be null when the caller wants only the hit flag.
    EXPECT_EQ(
        Intersect(mesh.Get(), {}, {0, 1, 0}, &hit, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        kResultInvalidData);
    EXPECT_EQ(mesh->OptimizeInplace(MESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr),
              kResultInvalidData);
    EXPECT_EQ(mesh->GenerateAdjacency(0.01f, adjacency.data()), kResultInvalidData);
}

} // namespace
