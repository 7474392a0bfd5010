// The lightmap calculator: registration, the face grid sizes, texel lighting with soft shadows,
// the ray-test tree, packing, the log of a calculation and drawing with the baked texels.
#include "radiosity_fixture.h"

#include "platform/image/dxt.h"
#include "support/log_lines.h"

#include <zlib.h>

#include <algorithm>
#include <set>

using namespace graphic;
using namespace scenetest;
using plat::math::Vector2;
using plat::math::Vector3;

namespace {

// The texture layout a saved file should show for one format. The pitch is in bytes per row of
// texels, or per row of 4 x 4 blocks for DXT1.
struct Calculated {
    bool dxt1 = false;
    std::uint32_t pitch = 0, dataSize = 0;
};

// The sizes hold for a texture of 128 x 64 and no other. DXT1 has 32 blocks of 8 bytes in a row,
// so a pitch of 256 and 16 block rows make 4096 bytes; the 32-bit format has a pitch of 512 and 64
// rows, 32768 bytes.
Calculated Expected(std::uint32_t format) {
    Calculated c;
    c.dxt1 = format == kLightmapFormatDxt1;
    c.pitch = c.dxt1 ? 128 / 4 * 8 : 128 * 4;
    c.dataSize = c.dxt1 ? 16 * c.pitch : 64 * c.pitch;
    return c;
}

} // namespace

// Walks the saved bytes field by field with a moving offset, so a change to the size of any record
// shifts each check after it. No light is made, which leaves the ambient 0x20 in each channel as
// the only light in the texels.
TEST_F(RadiositySuite, AUnitQuadWithoutLightsIsSavedAsSpecified) {
    CGrObjectTriangles* quad = Quad("white.dds", 0.5f);
    ASSERT_NE(quad, nullptr);
    radiosity->AddObject(quad, 4);
    ASSERT_EQ(radiosity->Calculate(false), 0);
    ASSERT_EQ(radiosity->SaveLightmaps("unit.lmf", false), 0);
    const std::vector<std::uint8_t> file = ReadData("unit.lmf");
    // The header takes 108 bytes; without this stop the reads below could run past the end of a
    // short file.
    ASSERT_GT(file.size(), 108u);

    // The header.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "BLMF");
    EXPECT_EQ(U32(file, 4), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[8]), "DEFAULTBLOCK");
    // The name field runs from byte 8 to byte 40. The 12 letters of the name must be followed by
    // zeros up to its end, not by leftover memory.
    EXPECT_TRUE(std::all_of(file.begin() + 8 + 12, file.begin() + 40, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(file[40], 0);
    // Bytes 44 and 48 hold the plain and the compressed length of the body. The compressed length
    // stays 0 in a file saved without compression.
    EXPECT_EQ(U32(file, 44), file.size() - 108);
    EXPECT_EQ(U32(file, 48), 0u);
    EXPECT_EQ(U32(file, 52), 1u);
    EXPECT_EQ(file[56], 2);

    // One texture of 128 x 64.
    std::size_t at = 108;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), "LMAP");
    EXPECT_EQ(U32(file, at + 4), 128u);
    EXPECT_EQ(U32(file, at + 8), 64u);
    const std::uint32_t format = U32(file, at + 12);
    // Either format is accepted, and the pitch, data size and pixel checks below follow from the
    // one found.
    ASSERT_TRUE(format == 22 || format == kLightmapFormatDxt1) << format;
    const Calculated expected = Expected(format);
    EXPECT_EQ(U32(file, at + 16), expected.pitch);
    EXPECT_EQ(U32(file, at + 20), expected.dataSize);
    EXPECT_EQ(U32(file, at + 24), 1u);
    const std::size_t pixels = at + 44;
    if (expected.dxt1) {
        std::uint32_t block[16];
        plat::image::DecodeDxtBlock(plat::image::DxtKind::Dxt1, &file[pixels], block);
        // Texel (1, 1) is the first one inside the border of the first face. DXT1 keeps red and
        // blue in five bits, so 0x20 comes back as 0x21 and needs a tolerance.
        EXPECT_TRUE(Near(block[1 * 4 + 1], 0x202020, 2));
    } else {
        // One pitch down and 4 bytes in is the same texel (1, 1), exact here because nothing was
        // compressed.
        EXPECT_EQ(U32(file, pixels + expected.pitch + 4), 0x00202020u);
    }

    // The object and its one map.
    at = pixels + expected.dataSize;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), "OLMR");
    EXPECT_EQ(U32(file, at + 4), 1u);
    EXPECT_EQ(U32(file, at + 8), 2u);
    at += 32;
    EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), "IDTC");
    EXPECT_EQ(U32(file, at + 4), 1u);
    EXPECT_EQ(U32(file, at + 8), 6u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&file[at + 12]), "triangle");
    at += 140;
    // Two faces of three corners, 8 bytes of coordinates each, must end the file exactly; a
    // trailing byte would fail here.
    ASSERT_EQ(file.size(), at + 6 * 8);
    // A face of 32 texels takes a square of 34 with its border. The first grid therefore runs from
    // 1 to 33, and the second, whose square starts at 34, from 35 to 67. Dividing by powers of two
    // is exact in a float, so the sets can compare for equality.
    const std::set<float> left = {1 / 128.0f, 33 / 128.0f}, right = {35 / 128.0f, 67 / 128.0f},
                          rows = {1 / 64.0f, 33 / 64.0f};
    std::set<float> faceU[2];
    for (int i = 0; i < 6; ++i) {
        // Corners 0 to 2 belong to the first face and 3 to 5 to the second.
        faceU[i / 3].insert(F32(file, at + i * 8));
        EXPECT_TRUE(rows.count(F32(file, at + i * 8 + 4))) << F32(file, at + i * 8 + 4);
    }
    // Which face is packed first is left open: each one only has to lie wholly within the left or
    // the right square.
    for (const std::set<float>& u : faceU)
        EXPECT_TRUE(std::includes(left.begin(), left.end(), u.begin(), u.end()) ||
                    std::includes(right.begin(), right.end(), u.begin(), u.end()));
    // Exactly one face may start left of texel 34, so the two cannot share a square.
    EXPECT_NE(*faceU[0].begin() < 34 / 128.0f, *faceU[1].begin() < 34 / 128.0f);

    // Compressed, the same body follows the same header fields.
    ASSERT_EQ(radiosity->SaveLightmaps("unit_z.lmf", true), 0);
    const std::vector<std::uint8_t> packed = ReadData("unit_z.lmf");
    ASSERT_GT(packed.size(), 108u);
    EXPECT_EQ(packed[40], 1);
    EXPECT_EQ(U32(packed, 44), file.size() - 108);
    // The compressed length must cover everything behind the header, as the plain length did in
    // the uncompressed file.
    EXPECT_EQ(U32(packed, 48), packed.size() - 108);
    std::vector<std::uint8_t> body(U32(packed, 44));
    // zlib reads this as the room in the buffer and overwrites it with the bytes produced, which
    // is why it is compared again after the call.
    uLongf length = body.size();
    ASSERT_EQ(uncompress(body.data(), &length, &packed[108], U32(packed, 48)), Z_OK);
    EXPECT_EQ(length, body.size());
    EXPECT_TRUE(std::equal(body.begin(), body.end(), file.begin() + 108));

    // The log of the calculation.
    const int memory = expected.dxt1 ? 128 * 64 / 2 : 128 * 64 * 4;
    // The whole log is compared, so the order and the blank lines count. The quad of side 1 is two
    // triangles of area 0.5 each, which puts both in the class that begins at 0.5. For DXT1 the
    // memory is 4096 B, or 4 KB; at 32 bits it is 32768 B, or 32 KB.
    std::vector<std::string> log = {
        "Lightmap log created.",
        "Calculating lightmaps for 1 objects.",
        "Object stats:",
        "0. Type: TRIANGLE  NumFaces: 2 Lightmap size: 128x64 Area: 1.000000 Memory: " +
            std::to_string(memory) + " B",
        "",
        "",
        "--------------------------------------------",
        "",
        "",
        "Global stats:",
        "Assembled lightmaps:",
        "  Total memory used: " + std::to_string(memory / 1024) + " KB",
        "  Lightmap size: 128x64 Count: 1",
        "Merged lightmaps:",
        "  Total memory used: " + std::to_string(expected.dataSize / 1024) + " KB",
        "  Lightmap size: 128x64 Count: 1",
        "Total number of polygons: 2",
        "  Polygons: Area: 0.000000 - 0.001000  Count: 0",
        "  Polygons: Area: 0.001000 - 0.010000  Count: 0",
        "  Polygons: Area: 0.010000 - 0.100000  Count: 0",
        "  Polygons: Area: 0.100000 - 0.200000  Count: 0",
        "  Polygons: Area: 0.200000 - 0.500000  Count: 0",
        "  Polygons: Area: 0.500000 - 0.750000  Count: 2",
        "  Polygons: Area: 0.750000 - 1.000000  Count: 0",
        "  Polygons: Area: 1.000000 - 2.000000  Count: 0",
        "  Polygons: Area: 2.000000 - 5.000000  Count: 0",
        "  Polygons: Area: 5.000000 - 20.000000  Count: 0",
        "  Polygons: Area: 20.000000 - inf  Count: 0",
        "Lightmap log closed.",
    };
    EXPECT_EQ(LogLines(), log);
    // These progress messages are looked up in the program's log, not in the file that the
    // calculation writes.
    for (const char* line : {"Calculating lightmaps for 1 objects.", "Assebling lightmaps ...",
                             "Lightmaps assembled in", "Merging lightmaps ...", "Lightmaps merged in"})
        EXPECT_TRUE(qaxtest::Logged(line)) << line;
}

TEST_F(RadiositySuite, RegistrationKeepsTheFirstSizeAndADestroyedObjectLeaves) {
    CGrObjectTriangles* a = Quad("white.dds", 0.5f);
    CGrObjectTriangles* b = Quad("white.dds", 0.5f);
    radiosity->AddObject(a, 8);
    // Adding an object again is ignored, size included: a stays in the list once and keeps 8. A
    // null is skipped, while b with size 0 is still registered.
    radiosity->AddObject(a, 16);
    radiosity->AddObject(nullptr, 4);
    radiosity->AddObject(b, 0);
    EXPECT_EQ(radiosity->GetObjects(), (std::vector<CGrObjectBase*>{a, b}));
    EXPECT_EQ(a->m_lightmapSize, 8);

    radiosity->m_settings.MergeTextures = false;
    radiosity->Calculate(false);
    // The unlit object gets nothing; the lit one its texture in slot 2.
    EXPECT_NE(a->GetLightmapTexture(), nullptr);
    EXPECT_EQ(a->GetSlotTexture(2), a->GetLightmapTexture());
    EXPECT_TRUE(a->IsSlotEnabled(2));
    EXPECT_EQ(b->GetLightmapTexture(), nullptr);
    // The list the calculation worked through leaves out b, because its size is 0.
    EXPECT_EQ(radiosity->GetTriangleList(), (std::vector<CGrObjectTriangles*>{a}));

    // Deleting must take the object out of both the registered objects and the triangle list;
    // either could otherwise hand a dead pointer to the save and the calculation below.
    graphic->DeleteGrObject(a);
    // The pointer is dead now, so it must leave the list of made objects as well.
    made.erase(std::find(made.begin(), made.end(), a));
    EXPECT_EQ(radiosity->GetObjects(), (std::vector<CGrObjectBase*>{b}));
    EXPECT_TRUE(radiosity->GetTriangleList().empty());
    // Saving and calculating again after it went do not touch it.
    EXPECT_EQ(radiosity->SaveLightmaps("after.lmf", false), 0);
    EXPECT_EQ(radiosity->Calculate(false), 0);

    // Cleared objects keep what they have and are left out of the next calculation.
    CGrObjectTriangles* c = Quad("white.dds", 0.5f);
    radiosity->AddObject(c, 4);
    radiosity->Calculate(false);
    plat::gfx::Texture* kept = c->GetLightmapTexture();
    ASSERT_NE(kept, nullptr);
    radiosity->ClearObjects();
    EXPECT_EQ(radiosity->Calculate(false), 0);
    // Unregistering does not release a texture: the object still holds the same one after a
    // calculation that did not include it.
    EXPECT_EQ(c->GetLightmapTexture(), kept);
    // The first calculation of this test logged two objects, so finding 0 in the second line also
    // shows that each calculation starts the log afresh.
    EXPECT_EQ(LogLines().at(1), "Calculating lightmaps for 0 objects.");
}

TEST_F(RadiositySuite, FaceGridSidesFollowTheArea) {
    struct Case {
        float area;
        std::int32_t side;
    };
    // The expected sides fit the root of the area times 32 texels, raised to a power of two and
    // held between 4 and 2048. An area of 0.3 gives 17.5 and so 32, 0.25 gives exactly 16, and
    // 0.01 gives 3.2 and so 4. Zero and negative areas get the smallest side.
    for (const Case& c : {Case{1, 32}, Case{0.01f, 4}, Case{0, 4}, Case{4096, 2048}, Case{1e9f, 2048},
                          Case{0.5f, 32}, Case{0.25f, 16}, Case{0.3f, 32}, Case{-1, 4}})
        EXPECT_EQ(radiosity->LightmapSizeFromArea(c.area), c.side) << c.area;
    radiosity->m_settings.LightmapUnitSize = 64;
    EXPECT_EQ(radiosity->LightmapSizeFromArea(1), 64);
}

TEST_F(RadiositySuite, TerrainSidesAndNeighbourAverages) {
    struct Case {
        float extent;
        std::int32_t side;
    };
    // The expected sides fit half of the extent times 32, cut to a whole number and raised to a
    // power of two. An extent of 60 gives 960 and so 1024, 2.5 gives 40 and so 64, and 0.05 gives
    // 0.8, which is cut to 0.
    for (const Case& c :
         {Case{0.1f, 1}, Case{60, 1024}, Case{0.05f, 0}, Case{3, 64}, Case{2.5f, 64}, Case{128, 2048}})
        EXPECT_EQ(TerrainLightmapSide(c.extent, 32), c.side) << c.extent;

    // 3 x 3 texels whose red channel counts 1 to 9 row by row.
    std::vector<std::uint32_t> grid;
    // Green is 7 in every texel, so a channel picked with the wrong shift shows up at once.
    for (std::uint32_t i = 1; i <= 9; ++i)
        grid.push_back(i << 16 | 7 << 8);
    // The last argument is the channel's bit shift. Only neighbours inside the grid count,
    // together with the texel itself: 12 / 4 = 3 in the corner, 21 / 6 cut to 3 at the edge and 45
    // / 9 = 5 in the middle.
    EXPECT_EQ(AverageNeighbours(0, 0, grid.data(), 3, 3, 16), (1 + 2 + 4 + 5) / 4u);
    EXPECT_EQ(AverageNeighbours(1, 0, grid.data(), 3, 3, 16), (1 + 2 + 3 + 4 + 5 + 6) / 6u);
    EXPECT_EQ(AverageNeighbours(1, 1, grid.data(), 3, 3, 16), 45 / 9u);
    EXPECT_EQ(AverageNeighbours(2, 2, grid.data(), 3, 3, 8), 7u);
    EXPECT_EQ(AverageNeighbours(0, 0, grid.data(), 1, 1, 16), 1u);
}

TEST_F(RadiositySuite, AreaClassesOfTheLog) {
    struct Case {
        float area;
        int cls;
    };
    // A bound belongs to the class above it, so 0.001 is already in class 1. Classes 0 to 10 match
    // the eleven polygon lines of the log, and a value that is not a number gets -1.
    for (const Case& c : {Case{0, 0}, Case{0.000999f, 0}, Case{0.001f, 1}, Case{0.05f, 2}, Case{0.1f, 3},
                          Case{0.2f, 4}, Case{0.5f, 5}, Case{0.75f, 6}, Case{1, 7}, Case{1.5f, 7},
                          Case{4.9f, 8}, Case{5, 9}, Case{20, 10}, Case{1e30f, 10}, Case{std::nanf(""), -1}})
        EXPECT_EQ(LightmapAreaClass(c.area), c.cls) << c.area;
}

TEST(LightmapPacking, SquaresSplitTheFreeRectangles) {
    // Three faces of 4 (squares of 6) in 16 x 16: the first splits the root across.
    PackNode root;
    InitPackNode(root, 0, 0, 16, 16);
    LightmapFace faces[3];
    for (LightmapFace& f : faces)
        f.size = 4;
    ASSERT_NE(PackFace(root, faces[0]), nullptr);
    ASSERT_TRUE(root.children[0] && root.children[1]);
    // Ten texels are left over both ways, and the split goes across: a strip of 16 x 6 for the
    // face's row and 16 x 10 below it.
    EXPECT_EQ((std::vector<int>{root.children[0]->x, root.children[0]->y, root.children[0]->width,
                                root.children[0]->height}),
              (std::vector<int>{0, 0, 16, 6}));
    EXPECT_EQ((std::vector<int>{root.children[1]->x, root.children[1]->y, root.children[1]->width,
                                root.children[1]->height}),
              (std::vector<int>{0, 6, 16, 10}));
    EXPECT_EQ(faces[0].node->x, 0);
    EXPECT_EQ(faces[0].node->y, 0);
    EXPECT_EQ(faces[0].node->width, 6);
    ASSERT_NE(PackFace(root, faces[1]), nullptr);
    // The second square goes beside the first in the same strip. That leaves 4 texels of width,
    // too few for a square of 6, so the third moves to the rectangle below at y = 6.
    EXPECT_EQ(faces[1].node->x, 6);
    EXPECT_EQ(faces[1].node->y, 0);
    ASSERT_NE(PackFace(root, faces[2]), nullptr);
    EXPECT_EQ(faces[2].node->y, 6);

    // A rectangle too large for what is left, and the exact fit of the root.
    PackNode small;
    InitPackNode(small, 0, 0, 8, 8);
    EXPECT_EQ(PackTexture(small, 9, 2), nullptr);
    // An exact fit returns the node itself without splitting it. From then on it is taken, so even
    // a 1 x 1 rectangle is refused.
    EXPECT_EQ(PackTexture(small, 8, 8), &small);
    EXPECT_EQ(PackTexture(small, 1, 1), nullptr);
}

TEST(LightmapPacking, CoordinatesAddressTheFaceSquareInsideItsBorder) {
    // A face of 4 placed at (0, 0) in 64 x 64: u 0 to 1 becomes 1/64 to 5/64.
    LightmapFace face;
    face.size = 4;
    PackNode node;
    InitPackNode(node, 0, 0, 6, 6);
    face.node = &node;
    face.indices[0] = 0;
    face.indices[1] = 1;
    face.indices[2] = 2;
    face.vertices[0].lu = 0;
    face.vertices[1].lu = 1;
    face.vertices[2].lv = 1;
    float pairs[6] = {};
    RemapFaceUVs(face, reinterpret_cast<std::uint8_t*>(pairs), 8, 0, 3, 64, 64);
    // Each coordinate becomes (1 + 4 * value) / 64: one texel of border, then the four texels of
    // the grid. Entry 2 is u of vertex 1 and entry 5 is v of vertex 2, both 1 before the call.
    EXPECT_FLOAT_EQ(pairs[0], 1 / 64.0f);
    EXPECT_FLOAT_EQ(pairs[2], 5 / 64.0f);
    EXPECT_FLOAT_EQ(pairs[5], 5 / 64.0f);

    // The grid lands at (1, 1) of its square with its edge texels repeated around it.
    face.texels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<std::uint32_t> texture(8 * 8, 0);
    CopyFaceIntoTexture(face, reinterpret_cast<std::uint8_t*>(texture.data()), 8 * 4);
    // Row 0 is border: it repeats the grid's first row, with the end texels doubled to fill the
    // corners.
    const std::vector<std::uint32_t> top(texture.begin(), texture.begin() + 6);
    EXPECT_EQ(top, (std::vector<std::uint32_t>{1, 1, 2, 3, 4, 4}));
    const std::vector<std::uint32_t> last(texture.begin() + 5 * 8, texture.begin() + 5 * 8 + 6);
    EXPECT_EQ(last, (std::vector<std::uint32_t>{13, 13, 14, 15, 16, 16}));
    // Column 3 of row 2 is column 2 of row 1 in the grid, once the border is taken off: 1 * 4 + 2
    // = index 6, which holds 7.
    EXPECT_EQ(texture[2 * 8 + 3], 7u);
    // The square ends at column 5, and the texel beside it must stay untouched, since it could
    // belong to another face.
    EXPECT_EQ(texture[6], 0u);
}

TEST_F(RadiositySuite, OneLargeFaceGrowsItsTextureWidthFirst) {
    // One face of 32 texels starting from 32 x 32: 64 x 32 is still too low, 64 x 64 fits. A
    // quad of two such faces gets 128 x 64 (see the unit quad).
    CGrObjectTriangles* quad = Quad("white.dds", 0.5f);
    radiosity->m_settings.MergeTextures = false;
    radiosity->AddObject(quad, 4);
    radiosity->Calculate(false);
    plat::gfx::SurfaceDesc desc;
    ASSERT_NE(quad->GetLightmapTexture(), nullptr);
    quad->GetLightmapTexture()->GetLevelDesc(0, &desc);
    // Two squares of 34 need 68 texels side by side, so 64 x 64 holds just one of them and the
    // width doubles once more.
    EXPECT_EQ(desc.width, 128u);
    EXPECT_EQ(desc.height, 64u);

    // Faces that cannot fit the largest texture leave the object without a lightmap.
    radiosity->m_settings.LargestLightmapSize = 64;
    radiosity->Calculate(false);
    // The texture of the earlier calculation must go too, from the object and from slot 2, so that
    // no outdated lightmap is drawn.
    EXPECT_EQ(quad->GetLightmapTexture(), nullptr);
    EXPECT_EQ(quad->GetSlotTexture(2), nullptr);
    EXPECT_TRUE(qaxtest::Logged("Lightmaps for some object do not fit into the largest possible texture."));
    EXPECT_TRUE(qaxtest::Logged("  You should lower value of CRadiosity::LightmapUnitSize."));
}

TEST_F(RadiositySuite, RayTreeMembership) {
    struct Case {
        const char* what;
        Vector3 at;
        float half;
        bool boxes;
        int leaves;
    };
    // Grounds are squares of side 2 * half in y = 0 of their space, moved to `at`.
    const Case cases[] = {
        {"inside one leaf", {5, 1, 5}, 0.5f, true, 1},
        {"over four leaves", {6, 1, 6}, 0.5f, true, 4},
        {"touching a leaf face only", {5, 1, 5}, 1.0f, true, 1},
        {"outside the tree", {-10, 1, -10}, 1.0f, true, 0},
        {"above the leaves' height", {5, 40, 5}, 0.5f, true, 0},
        {"at height 0", {5, 0, 5}, 0.5f, true, 0},
        {"just above height 0", {5, 0.001f, 5}, 0.5f, true, 1},
        {"by position", {6, 1, 6}, 0.5f, false, 4},
        {"by position inside", {5, 1, 5}, 0.5f, false, 1},
    };
    // The cases place a leaf border at x = 6 and z = 6: a ground from 5.5 to 6.5 crosses it both
    // ways and lies in four leaves, while one from 4 to 6 merely touches it and stays in one.
    for (const Case& c : cases) {
        radiosity->ClearObjects();
        CGrObjectTriangles* ground = Ground(c.at, c.half);
        ASSERT_NE(ground, nullptr);
        radiosity->AddObject(ground, 4);
        // The setting decides how objects are sorted into leaves, so it has to be in place before
        // the tree is built.
        radiosity->m_settings.TreeUsesBoxes = c.boxes;
        radiosity->BuildRayTree();
        int leaves = 0;
        std::vector<const RayTreeNode*> stack = {&radiosity->GetRayTreeRoot()};
        while (!stack.empty()) {
            const RayTreeNode* node = stack.back();
            stack.pop_back();
            for (const auto& child : node->children)
                if (child)
                    stack.push_back(child.get());
            // Inner nodes are passed over, and a leaf counts once even if it lists the ground more
            // than once.
            if (!node->hasChildren)
                leaves += std::count(node->objects.begin(), node->objects.end(), ground) > 0;
        }
        EXPECT_EQ(leaves, c.leaves) << c.what;
        // The test built this tree itself, so it frees it before the next pass builds another. The
        // accessor returns a const reference, hence the cast.
        radiosity->FreeRayTree(const_cast<RayTreeNode&>(radiosity->GetRayTreeRoot()));
    }
}

TEST_F(RadiositySuite, ShadowRays) {
    CLight* sun = LightFromAbove(1, 1, 1);
    ASSERT_NE(sun, nullptr);
    // The four grounds stand far apart, so that a ray straight up can meet no more than one of
    // them. This one covers x and z from 9 to 11, which is why a point at x = 12.5 is lit.
    CGrObjectTriangles* roof = Ground({10, 2, 10}, 1);
    CGrObjectTriangles* low = Ground({20, 0.005f, 20}, 1);
    CGrObjectTriangles* near = Ground({30, 0.02f, 30}, 1);
    CGrObjectTriangles* away = Ground({-20, 2, -20}, 1);
    for (CGrObjectTriangles* o : {roof, low, near, away})
        radiosity->AddObject(o, 4);
    radiosity->BuildRayTree();
    const Vector3 up{0, 1, 0};
    EXPECT_TRUE(radiosity->IsShadowed({10, 0, 10}, up, sun, nullptr));
    EXPECT_FALSE(radiosity->IsShadowed({12.5f, 0, 10}, up, sun, nullptr));
    // A point facing away from the light is never shadowed.
    EXPECT_FALSE(radiosity->IsShadowed({10, 0, 10}, {0, -1, 0}, sun, nullptr));
    // Hits nearer than 0.01 do not count.
    EXPECT_FALSE(radiosity->IsShadowed({20, 0, 20}, up, sun, nullptr));
    EXPECT_TRUE(radiosity->IsShadowed({30, 0, 30}, up, sun, nullptr));
    // Outside the tree only the whole list finds it.
    EXPECT_FALSE(radiosity->IsShadowed({-20, 0, -20}, up, sun, nullptr));
    // The tree is not rebuilt for this: the setting alone makes the same ray find the object.
    radiosity->m_settings.TestAllObjects = true;
    EXPECT_TRUE(radiosity->IsShadowed({-20, 0, -20}, up, sun, nullptr));
    radiosity->m_settings.TestAllObjects = false;
    // The face's own object casts no shadow on it unless self-shadowing is on.
    LightmapFace face;
    face.owner = roof;
    EXPECT_FALSE(radiosity->IsShadowed({10, 0, 10}, up, sun, &face));
    radiosity->m_settings.SelfShadowing = true;
    EXPECT_TRUE(radiosity->IsShadowed({10, 0, 10}, up, sun, &face));
    // An ambient light casts no rays.
    CLight* ambient = graphic->CreateLight();
    ASSERT_NE(ambient, nullptr);
    lights.push_back(ambient);
    ambient->SetAmbient(1, 1, 1);
    // The roof is still above this point and shadowed it for the sun, so the result depends on the
    // kind of light.
    EXPECT_FALSE(radiosity->IsShadowed({10, 0, 10}, up, ambient, nullptr));
    radiosity->FreeRayTree(const_cast<RayTreeNode&>(radiosity->GetRayTreeRoot()));
}

TEST_F(RadiositySuite, SoftShadowsWeighTheCentreAndFourSamples) {
    // A ground of 4 x 4 units half covered from above; blur off so the weights show.
    CLight* sun = LightFromAbove(0.5f, 0.5f, 0.5f);
    ASSERT_NE(sun, nullptr);
    CGrObjectTriangles* ground = Ground({64, 0, 64}, 2);
    // The roof covers x from 62 to 64 and z from 63 to 65 of a ground that runs from 62 to 66, so
    // shadow edges fall inside the ground.
    CGrObjectTriangles* roof = Ground({63, 1, 64}, 1);
    radiosity->AddObject(ground, 4);
    radiosity->AddObject(roof, 4);
    // Blurring would mix neighbouring texels into values that are no eighths, and compression
    // would shift them.
    radiosity->m_settings.BlurTexels = false;
    radiosity->m_settings.MergeTextures = false;
    radiosity->m_settings.CompressTextures = false;
    radiosity->Calculate(true);
    const std::vector<std::uint32_t> texels = Texels(ground->GetLightmapTexture());
    ASSERT_FALSE(texels.empty());
    // Lit: 32 + 127; every other value is 32 + 127 times a weight of eighths.
    std::set<int> allowed, seen;
    for (int eighths = 0; eighths <= 8; ++eighths)
        allowed.insert(32 + static_cast<int>(127 * (eighths / 8.0f)));
    for (std::uint32_t t : texels)
        seen.insert(static_cast<int>(t >> 16 & 255));
    // A packed texel has at least the ambient 32, so 0 can only come from unused space.
    seen.erase(0); // the texture outside the packed squares
    for (int value : seen)
        EXPECT_TRUE(allowed.count(value)) << value;
    // Both ends must occur, 159 fully lit and 32 fully shadowed, and at least one value between
    // them, such as 32 + 63 = 95 for half the light.
    EXPECT_TRUE(seen.count(159));
    EXPECT_TRUE(seen.count(32));
    EXPECT_GT(seen.size(), 2u) << "partly shadowed texels at the edge";

    // Without soft shadows only lit and shadowed texels remain.
    radiosity->m_settings.SoftShadows = false;
    radiosity->Calculate(true);
    seen.clear();
    for (std::uint32_t t : Texels(ground->GetLightmapTexture()))
        seen.insert(static_cast<int>(t >> 16 & 255));
    seen.erase(0);
    EXPECT_EQ(seen, (std::set<int>{32, 159}));

    // Without shadows, or from a light without static shadows, everything is lit.
    for (bool shadows : {false, true}) {
        // Each pass turns off one of the two switches: first the light's own with shadows
        // requested, then the calculation's with the light's on. Either one must be enough to
        // leave every texel lit.
        sun->m_staticShadow = shadows;
        radiosity->Calculate(!shadows);
        seen.clear();
        for (std::uint32_t t : Texels(ground->GetLightmapTexture()))
            seen.insert(static_cast<int>(t >> 16 & 255));
        seen.erase(0);
        EXPECT_EQ(seen, (std::set<int>{159})) << shadows;
    }
}

TEST_F(RadiositySuite, LightsAddUpAndSaturate) {
    // Three full lights saturate; an ambient light adds nothing.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(LightFromAbove(1, 0.2f, 0), nullptr);
    CLight* ambient = graphic->CreateLight();
    ASSERT_NE(ambient, nullptr);
    lights.push_back(ambient);
    ambient->SetAmbient(1, 1, 1);
    // The ambient light is marked for lightmaps like the others and must still be left out. If it
    // counted, blue would saturate instead of staying at 32.
    ambient->SetDynamicLightmap(true);
    CGrObjectTriangles* ground = Ground({64, 0, 64}, 1);
    radiosity->AddObject(ground, 4);
    // The check below looks for exact words, which compression would change.
    radiosity->m_settings.CompressTextures = false;
    radiosity->Calculate(true);
    const std::vector<std::uint32_t> texels = Texels(ground->GetLightmapTexture());
    // 32 + 153 is 185, or 0xB9, for green. The word is accepted with a full or an empty alpha.
    ASSERT_FALSE(texels.empty());
    // Red 32 + 3 x 255 capped, green 32 + 3 x 51, blue the ambient 32.
    EXPECT_TRUE(std::count(texels.begin(), texels.end(), 0xFFFFB920u) +
                    std::count(texels.begin(), texels.end(), 0xFFB920u) >
                0)
        << std::hex << texels[texels.size() / 2];
}

TEST_F(RadiositySuite, ALightmappedQuadDrawsItsBakedTexels) {
    // The lightmap modulates twice the lit white quad: 2 x (32 + 63, 32, 32).
    CLight* light = graphic->CreateLight();
    ASSERT_NE(light, nullptr);
    lights.push_back(light);
    light->SetDirectional(0, 0, 1, 0.25f, 0, 0);
    light->SetDynamicLightmap(true);
    for (bool compress : {false, true}) {
        // Each pass uses a new quad, so the second cannot draw the texture baked in the first.
        CGrObjectTriangles* quad = Quad("white.dds");
        ASSERT_NE(quad, nullptr);
        radiosity->ClearObjects();
        radiosity->AddObject(quad, 4);
        radiosity->m_settings.CompressTextures = compress;
        radiosity->Calculate(false);
        ASSERT_EQ(quad->GetSlotTexture(2), quad->GetLightmapTexture());
        ASSERT_EQ(Frame(), 0);
        // A quarter of full red is 63, so red is 2 * 95 = 190, or 0xbe, and the other channels are
        // 2 * 32 = 64, or 0x40. The compressed pass gets a wider tolerance because its colours are
        // rounded before they are doubled.
        EXPECT_TRUE(Near(At({0, 0, 0}), 0xbe4040, compress ? 12 : 4)) << std::hex << At({0, 0, 0});
        graphic->DeleteGrObject(quad);
        made.erase(std::find(made.begin(), made.end(), quad));
    }
}
