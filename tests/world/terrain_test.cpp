/*
 * Checks the terrain from its curve helper up to the meshes made of it: generating, loading and
 * saving, editing with brushes, height queries, subdivision, decal geometry, field meshes and grid
 * links. The tests share one order of work: build the field grid, generate or load a terrain no
 * larger than it, change points, flags or textures, subdivide, then query. Heights are stored as
 * absolute values with levels 2.0 apart, while height queries and field meshes answer relative to
 * the level's base. A height of -1 marks a missing point.
 */
#include "core/memory_stream.h"
#include "renderer/graphic.h"
#include "scripts/script_runner.h"
#include "world_fixture.h"

#include <bit>
#include <functional>
#include <cmath>
#include <memory>

using namespace worldtest;
using plat::math::Vector3;

namespace {

TEST(BSplineTest, SamplesAndResamples) {
    const Vector3 line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    Vector3 out[5];
    // Order 2 joins the points by straight lines, so five samples over x = 0 to 2 lie 0.5 apart.
    CBSpline::Sample(2, 5, 2, line, out);
    const float expected[5] = {0, 0.5f, 1, 1.5f, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i].x, expected[i], 1e-6) << i;

    CBSpline lowered;
    lowered.lastIndex = 2;
    lowered.sampleCount = 5;
    // Order 4 needs at least four control points and there are three, so sampling falls back to
    // order 2. The lowered order is written back into the object.
    lowered.order = 4;
    lowered.Sample(line, out);
    EXPECT_EQ(lowered.order, 2);
    EXPECT_NEAR(out[1].x, 0.5f, 1e-6);

    Vector3 points[3] = {{0, 0, 0}, {1, 2, 5}, {4, 8, 7}};
    CBSpline resample;
    resample.sampleCount = 3;
    // Axis 0 spaces x evenly and takes y from the line between the old points; z is left alone.
    // The middle x becomes 2, a third of the way from 1 to 4, so y = 2 + (8 - 2) / 3 = 4, while z
    // stays 5.
    resample.ResampleUniform(points, 0);
    const Vector3 spaced[3] = {{0, 0, 0}, {2, 4, 5}, {4, 8, 7}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(points[i].x, spaced[i].x) << i;
        EXPECT_FLOAT_EQ(points[i].y, spaced[i].y) << i;
        EXPECT_FLOAT_EQ(points[i].z, spaced[i].z) << i;
    }
    resample.ResampleUniform(points, 2); // any other axis changes nothing
    EXPECT_FLOAT_EQ(points[1].y, 4);
}

TEST(QuadrantMaskTest, TurnsByDirection) {
    struct Case {
        int direction, mask, turned;
    };
    // Each bit is one quarter of a field. Direction 2 moves 1 to 4, 4 to 8, 8 to 2 and 2 to 1, so
    // 3 (1 + 2) becomes 4 + 1 = 5. Direction 3 does this twice and direction 4 goes the other way
    // round. A full mask stays full.
    const Case cases[] = {{1, 6, 6}, {2, 1, 4}, {2, 3, 5}, {2, 6, 9}, {2, 9, 6}, {3, 1, 8},
                          {3, 6, 6}, {3, 9, 9}, {4, 1, 2}, {4, 6, 9}, {4, 9, 6}, {4, 15, 15}};
    for (const Case& c : cases)
        EXPECT_EQ(game::TurnQuadrantMask(c.direction, static_cast<std::uint8_t>(c.mask)), c.turned)
            << c.direction << " " << c.mask;
}

class TerrainTest : public GridTest {
protected:
    // Builds a new grid on each call, so fields of an earlier grid must not be used after it.
    std::unique_ptr<game::CTerrain> Make(int x, int levels, int z, const std::string& texture = "grass") {
        Build(x, levels, z);
        auto terrain = std::make_unique<game::CTerrain>();
        terrain->Generate(x, levels, z, texture);
        return terrain;
    }
    static std::string Message(const std::function<void()>& action) {
        try {
            action();
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "no error";
    }
    // The name appears in error messages. With merge the terrain already held is kept and the
    // records are laid over it; without it the load starts afresh.
    static void Load(game::CTerrain& terrain, const std::string& text, bool merge = false) {
        CMemoryStream stream;
        stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
        stream.Seek(0, 0);
        terrain.Load(&stream, "test.ter", merge);
    }

    test::ScriptRunner m_runner;
};

TEST_F(TerrainTest, DefaultsAndEmptyQueries) {
    game::CTerrain terrain;
    EXPECT_EQ(terrain.quality->toInt(), 1);
    // Compared as bits because EXPECT_FLOAT_EQ would let a constant pass that is off in its last
    // places.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(terrain.r->toFloat()), 0x3F169692u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(terrain.b->toFloat()), 0x3F169692u);
    EXPECT_EQ(terrain.a->toFloat(), 1.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(terrain.emissiveG->toFloat()), 0x3DF0F0E9u);
    EXPECT_EQ(terrain.GetTerrainY(1.5f, 0, 1.5f), 0.0f);
    EXPECT_EQ(terrain.GetFlag(0, 0, 0), 0);
    // Reading outside a terrain answers 0, but writing there throws.
    EXPECT_EQ(Message([&] { terrain.SetFlag(0, 0, 0, 1); }), "Invalid flag coordinates. (0,0,0)");
}

TEST_F(TerrainTest, HeightsFlagsAndCells) {
    auto terrain = Make(20, 2, 20);
    terrain->Subdivide();
    // Both outer borders are valid places to ask: x = 20 is the far edge of the last field, not
    // outside.
    EXPECT_EQ(terrain->GetTerrainY(0, 0, 5), 0.0f);
    EXPECT_EQ(terrain->GetTerrainY(20, 0, 5), 0.0f);
    EXPECT_EQ(terrain->GetTerrainY(5.5f, 0, 5.5f), 0.0f);
    // Level 1 has no terrain: -1, and the floor stays at the level base.
    EXPECT_EQ(terrain->GetTerrainY(5.5f, 1, 5.5f), -1.0f);
    EXPECT_EQ(terrain->GetFloorY(5.5f, 1, 5.5f), 2.0f);
    // A floor at absolute 2.5 on level 1 answers 0.5; the floor height compares that with the
    // level base and answers 2.
    terrain->CreateFloor(3, 1, 4, "rock");
    for (int dx = 0; dx <= 1; ++dx)
        for (int dz = 0; dz <= 1; ++dz)
            terrain->SetPoint(terrain->points, 3 + dx, 1, 4 + dz,
                              {static_cast<float>(3 + dx), 2.5f, static_cast<float>(4 + dz)});
    // Height queries work on the sub-points, so changed points show only after subdividing again.
    terrain->Subdivide();
    EXPECT_FLOAT_EQ(terrain->GetTerrainY(3.5f, 1, 4.5f), 0.5f);
    EXPECT_FLOAT_EQ(terrain->GetFloorY(3.5f, 1, 4.5f), 2.0f);
    terrain->RemoveFloor(3, 1, 4);
    EXPECT_EQ(terrain->GetTerrainY(3.5f, 1, 4.5f), -1.0f);

    // Naming a texture sets the low four bits and clearing the name removes them; the high bits
    // survive both. 0x30 becomes 0x3F and then 0x30 again.
    terrain->SetFlag(2, 1, 2, 0x30);
    terrain->SetTextureCell(2, 1, 2, "grass", 1);
    EXPECT_EQ(terrain->GetFlag(2, 1, 2), 0x3F);
    terrain->SetTextureCell(2, 1, 2, "", 1);
    EXPECT_EQ(terrain->GetFlag(2, 1, 2), 0x30);
    // A cell that was never set reads as orientation 1 without a name.
    EXPECT_EQ(terrain->GetTextureCell(7, 1, 7).orientation, 1);
    EXPECT_EQ(terrain->GetTextureCell(7, 1, 7).name, "");
    EXPECT_EQ(Message([&] { terrain->SetTextureCell(20, 0, 0, "x", 1); }), "Invalid flag coordinates. (20,0,0)");
    EXPECT_EQ(Message([&] { terrain->CreateFloor(0, 2, 0, "x"); }), "Invalid flag coordinates. (0,2,0)");
    // One point written in a block leaves the other points of the block missing.
    terrain->SetPoint(terrain->points, 16, 1, 16, {16, 2, 16});
    EXPECT_EQ(terrain->GetPoint(terrain->points, 17, 1, 16).y, -1.0f);
    EXPECT_EQ(terrain->GetPoint(terrain->points, 16, 1, 16).y, 2.0f);
}

TEST_F(TerrainTest, RefusesTerrainsLargerThanTheGrid) {
    Build(10, 1, 10);
    game::CTerrain terrain;
    EXPECT_EQ(Message([&] { terrain.Generate(11, 1, 10, "grass"); }),
              "Terrain of 11*1*10 fields doesn't fit the field grid of 10*1*10 fields.");
    // The file header orders the sizes x, z, levels, while the message orders them x, levels, z.
    EXPECT_EQ(Message([&] { Load(terrain, "12*10*1\r\n"); }),
              "Terrain of 12*1*10 fields doesn't fit the field grid of 10*1*10 fields.");
    abstractModel::DeleteModel();
    EXPECT_NE(Message([&] { terrain.Generate(2, 1, 2, "grass"); }).find("there is no grid"), std::string::npos);
    // The refused calls have left no points behind.
    EXPECT_FALSE(terrain.HasPoints());
}

TEST_F(TerrainTest, BrushesRaiseAndLower) {
    auto terrain = Make(10, 1, 10);
    auto h = [&](int x, int z) { return terrain->GetPoint(terrain->points, x, 0, z).y; };
    terrain->Raise(5, 5, 0.5f);
    for (int x = 3; x <= 7; ++x)
        for (int z = 3; z <= 7; ++z) {
            // The brush raises the four corners of field (5, 5). On flat ground it goes no
            // further, since no neighbour is lower than the point it came from.
            const bool corner = (x == 5 || x == 6) && (z == 5 || z == 6);
            EXPECT_FLOAT_EQ(h(x, z), corner ? 0.5f : 0.0f) << x << "," << z;
        }
    EXPECT_TRUE(terrain->smoothGround);

    auto steep = Make(10, 1, 10);
    // Point (4, 5) starts below its neighbour (5, 5), so the brush carries on to it and raises it
    // by the same amount: -0.2 + 0.5 = 0.3.
    steep->SetPoint(steep->points, 4, 0, 5, {4, -0.2f, 5});
    steep->Raise(5, 5, 0.5f);
    EXPECT_FLOAT_EQ(steep->GetPoint(steep->points, 4, 0, 5).y, 0.3f);

    auto top = Make(10, 1, 10);
    // Five raises would add up to 2.5 but stop at 1.8, below the next level's base of 2.0;
    // lowering by 5 stops at 0.
    for (int i = 0; i < 5; ++i)
        top->Raise(5, 5, 0.5f);
    EXPECT_FLOAT_EQ(top->GetPoint(top->points, 5, 0, 5).y, 1.8f);
    top->Lower(5, 5, 5.0f);
    EXPECT_FLOAT_EQ(top->GetPoint(top->points, 5, 0, 5).y, 0.0f);

    auto edge = Make(10, 1, 10);
    // A brush set on a border point, here x = 0 and then z = 10, changes nothing, not even the
    // inner corners of the field.
    edge->Raise(0, 5, 0.5f);
    edge->Raise(5, 10, 0.5f);
    for (int x = 0; x <= 10; ++x)
        for (int z = 0; z <= 10; ++z)
            EXPECT_EQ(edge->GetPoint(edge->points, x, 0, z).y, 0.0f);
}

TEST_F(TerrainTest, BrushKeepsItsOwnStackOnALargeSlope) {
    // Ground falling away from the middle: every point reached is higher than its outer
    // neighbours, so the brush spreads over the whole map; a recursion would go as deep as the
    // map has points.
    auto terrain = Make(100, 1, 100);
    terrain->setProperty("quality", scripts::g_valuePool->newInt(0));
    auto slope = [](int x, int z) { return -0.001f * static_cast<float>(std::abs(x - 50) + std::abs(z - 50)); };
    for (int x = 0; x <= 100; ++x)
        for (int z = 0; z <= 100; ++z)
            terrain->SetPoint(terrain->points, x, 0, z,
                              {static_cast<float>(x), slope(x, z), static_cast<float>(z)});
    // The brush can reach 99 x 99 inner points here. Those checked lie far out in several
    // directions, with a little slack for rounding.
    terrain->Raise(50, 50, 0.5f);
    for (auto [x, z] : {std::pair{1, 1}, {99, 99}, {1, 99}, {50, 50}, {73, 12}})
        EXPECT_GE(terrain->GetPoint(terrain->points, x, 0, z).y, slope(x, z) + 0.5f - 1e-5f) << x << "," << z;
    // Border points are never raised, even when the brush reaches their neighbours.
    EXPECT_FLOAT_EQ(terrain->GetPoint(terrain->points, 0, 0, 7).y, slope(0, 7));
}

TEST_F(TerrainTest, FileWrittenAndReadBack) {
    auto terrain = Make(3, 2, 2);
    terrain->Raise(1, 1, 0.5f);
    // A level-1 corner just under the next level's base keeps its level.
    terrain->CreateFloor(0, 1, 0, "rock");
    terrain->SetPoint(terrain->points, 0, 1, 0, {0, 3.96f, 0});
    terrain->SetOrientation(2, 0, 1, 3);
    auto record = [](std::initializer_list<const char*> corners, const char* texture) {
        std::string text;
        for (const char* c : corners)
            text += std::string(c) + "\r\n";
        return text + texture + "\r\n";
    };
    // A record lists its corners as (x, z + 1), (x + 1, z + 1), (x + 1, z), (x, z) with absolute
    // heights, then orientation and texture. Fields run along x first, then z, then level, and
    // fields without terrain are left out, so level 1 has a single record. The raised corners at z
    // = 2 stay 0.0 because they lie on the border.
    const std::string expected =
        "3*2*2\r\n" + record({"0.0;0.0;1.0", "1.0;0.5;1.0", "1.0;0.0;0.0", "0.0;0.0;0.0"}, "1;grass") +
        record({"1.0;0.5;1.0", "2.0;0.5;1.0", "2.0;0.0;0.0", "1.0;0.0;0.0"}, "1;grass") +
        record({"2.0;0.5;1.0", "3.0;0.0;1.0", "3.0;0.0;0.0", "2.0;0.0;0.0"}, "1;grass") +
        record({"0.0;0.0;2.0", "1.0;0.0;2.0", "1.0;0.5;1.0", "0.0;0.0;1.0"}, "1;grass") +
        record({"1.0;0.0;2.0", "2.0;0.0;2.0", "2.0;0.5;1.0", "1.0;0.5;1.0"}, "1;grass") +
        record({"2.0;0.0;2.0", "3.0;0.0;2.0", "3.0;0.0;1.0", "2.0;0.5;1.0"}, "3;grass") +
        record({"0.0;2.0;1.0", "1.0;2.0;1.0", "1.0;2.0;0.0", "0.0;3.96;0.0"}, "1;rock");
    const std::string text = terrain->FileText();
    EXPECT_EQ(text, expected);

    game::CTerrain copy;
    Load(copy, text);
    EXPECT_EQ(copy.X, 3);
    EXPECT_EQ(copy.levels, 2);
    EXPECT_FLOAT_EQ(copy.GetPoint(copy.points, 1, 0, 1).y, 0.5f);
    EXPECT_FLOAT_EQ(copy.GetPoint(copy.points, 0, 1, 0).y, 3.96f);
    // 3.96 must not be taken for a point of level 2, whose base is 4.0.
    EXPECT_EQ(copy.GetPoint(copy.points, 0, 2, 0).y, -1.0f);
    EXPECT_EQ(copy.GetTextureCell(2, 0, 1).orientation, 3);
    EXPECT_EQ(copy.GetTextureCell(0, 1, 0).name, "rock");
    EXPECT_EQ(copy.GetFlag(0, 1, 0), 15);
    // Writing the copy again gives the same text, so nothing is lost or reordered on the way
    // through the file.
    EXPECT_EQ(copy.FileText(), expected);
}

TEST_F(TerrainTest, LoadHeaderFormsRecordsAndCuts) {
    Build(40, 3, 30);
    game::CTerrain terrain;
    // Without a third number the terrain takes its levels from the grid, which has 3.
    Load(terrain, "40*30\r\n");
    EXPECT_EQ(terrain.X, 40);
    EXPECT_EQ(terrain.Z, 30);
    EXPECT_EQ(terrain.levels, 3);
    Load(terrain, "  40*30*2  \r\n");
    EXPECT_EQ(terrain.levels, 2);

    const std::string record = "12.0;0.0;8.0\r\n13.0;0.0;8.0\r\n13.0;0.0;7.0\r\n12.0;0.5;7.0\r\n";
    // The corners name the field by their lowest x and z, here (12, 7), and by their height, which
    // puts 0.0 to 0.5 on level 0.
    Load(terrain, "40*30*2\r\n" + record + "3;grass\r\n" + "12.0;2.5;8.0\r\n13.0;2.0;8.0\r\n");
    EXPECT_EQ(terrain.GetTextureCell(12, 0, 7).name, "grass");
    EXPECT_EQ(terrain.GetTextureCell(12, 0, 7).orientation, 3);
    EXPECT_EQ(terrain.GetFlag(12, 0, 7), 15);
    // A height other than 0 on level 0 turns smoothing on.
    EXPECT_TRUE(terrain.smoothGround);
    EXPECT_FLOAT_EQ(terrain.GetPoint(terrain.points, 12, 0, 7).y, 0.5f);
    // The cut record is dropped: its points are not stored.
    EXPECT_EQ(terrain.GetPoint(terrain.points, 12, 1, 8).y, -1.0f);

    // Height 2.5 belongs to level 1. The last line has no texture name, so the placeholder is
    // used, and smoothing is off again because level 0 has no raised point after this fresh load.
    Load(terrain, "40*30*2\r\n12.0;2.5;8.0\r\n13.0;2.5;8.0\r\n13.0;2.5;7.0\r\n12.0;2.5;7.0\r\n3\r\n");
    EXPECT_EQ(terrain.GetTextureCell(12, 1, 7).name, "invalid texture");
    EXPECT_FALSE(terrain.smoothGround);

    // A corner beyond what an int holds names no position: the record is skipped.
    Load(terrain, "40*30*2\r\n3e38;0.5;1.0\r\n1.0;0.5;1.0\r\n1.0;0.5;nan\r\n0.0;inf;0.0\r\n1;rock\r\n", true);
    EXPECT_EQ(terrain.GetTextureCell(0, 0, 0).name, "");

    // A merged record beyond the terrain's extents is skipped.
    Load(terrain, "40*30*2\r\n12.0;4.5;8.0\r\n13.0;4.5;8.0\r\n13.0;4.5;7.0\r\n12.0;4.5;7.0\r\n1;rock\r\n", true);
    // Height 4.5 would be level 2, but a merge does not add levels. The texture from the earlier
    // load is still there, which shows that merging kept the old terrain.
    EXPECT_EQ(terrain.levels, 2);
    EXPECT_EQ(terrain.GetTextureCell(12, 1, 7).name, "invalid texture");
}

TEST_F(TerrainTest, SubdivisionSteppedAndSmoothed) {
    auto terrain = Make(4, 2, 4);
    terrain->CreateFloor(1, 1, 1, "rock");
    terrain->SetPoint(terrain->points, 2, 1, 2, {2, 3.0f, 2});
    // Quality 2 cuts each field into 2 x 2 sub-cells, so sub-point index 3 lies at 3 / 2 = 1.5 and
    // index 4 is the corner at 2.
    terrain->setProperty("quality", scripts::g_valuePool->newInt(2));
    terrain->Subdivide();
    // Stepped: the middle of field (1, 1, 1) has the height of its first corner.
    EXPECT_FLOAT_EQ(terrain->GetSubPoint(3, 1, 3).y, 2.0f);
    EXPECT_FLOAT_EQ(terrain->GetSubPoint(4, 1, 4).y, 3.0f);
    EXPECT_FLOAT_EQ(terrain->GetSubPoint(3, 1, 3).x, 1.5f);
    // Halfway along a sub-cell the height interpolates between its two sub-points only.
    EXPECT_FLOAT_EQ(terrain->GetTerrainY(1.75f, 1, 1.5f), 0.5f * (0.0f + 0.0f));

    terrain->Raise(2, 2, 1.0f); // smooths level 0 from now on
    EXPECT_TRUE(terrain->smoothGround);
    // Smoothing may pull the raised corner below its height of 1.0 but not above it; the extra
    // 0.0001 is for rounding.
    EXPECT_GT(terrain->GetSubPoint(4, 0, 4).y, 0.5f);
    EXPECT_LT(terrain->GetSubPoint(4, 0, 4).y, 1.0001f);
    EXPECT_FLOAT_EQ(terrain->GetSubPoint(1, 0, 0).x, 0.5f);
}

TEST_F(TerrainTest, DecalGeometry) {
    auto terrain = Make(6, 2, 6);
    float* vertices = nullptr;
    std::uint16_t* indices = nullptr;
    int vertexCount = 0, triangleCount = 0;
    // Level, then the first field's x and z, then the last field's, both ends included, so this
    // asks for field (1, 1) alone.
    terrain->GetGeometry(0, 1, 1, 1, 1, vertices, indices, vertexCount, triangleCount);
    // The caller owns both arrays and frees them with delete[]. Later calls only overwrite the raw
    // pointers, so the new arrays are handed over by reset, which also frees the old ones.
    std::unique_ptr<float[]> v(vertices);
    std::unique_ptr<std::uint16_t[]> i(indices);
    ASSERT_EQ(vertexCount, 4);
    ASSERT_EQ(triangleCount, 2);
    const std::uint16_t faces[6] = {0, 2, 1, 1, 2, 3};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(indices[k], faces[k]);
    // A vertex has 8 floats, the position first and then the normal. Positions count from the
    // corner of the part: the far corner of field (1, 1) is at 1, not 2.
    EXPECT_EQ(vertices[8 * 3 + 0], 1.0f);
    EXPECT_EQ(vertices[8 * 3 + 2], 1.0f);
    EXPECT_EQ(vertices[8 * 3 + 4], 1.0f); // normal up

    terrain->setProperty("quality", scripts::g_valuePool->newInt(2));
    terrain->SetFlag(1, 0, 0, 1); // one quarter of one field drawn
    terrain->SetFlag(0, 0, 1, 0); // a field without terrain
    terrain->Subdivide();
    terrain->GetGeometry(0, 0, 0, 1, 2, vertices, indices, vertexCount, triangleCount);
    v.reset(vertices);
    i.reset(indices);
    // 2 x 3 fields with 9 vertices and 8 triangles each give 54 and 48. The counts do not shrink
    // for quarters that are not drawn.
    EXPECT_EQ(vertexCount, 54);
    EXPECT_EQ(triangleCount, 48);
    // Four full fields of 8 triangles and one quarter with 2 make 34, and the field without
    // terrain adds none. The remaining 14 are padding without area, (0, 1, 0), placed after the
    // drawn ones.
    const int drawn = 8 * 4 + 2;
    for (int t = drawn; t < triangleCount; ++t)
        EXPECT_TRUE(indices[3 * t] == 0 && indices[3 * t + 1] == 1 && indices[3 * t + 2] == 0) << t;
    EXPECT_NE(indices[3 * (drawn - 1) + 1], 1);

    EXPECT_EQ(Message([&] { terrain->GetGeometry(0, 2, 0, 1, 0, vertices, indices, vertexCount, triangleCount); }),
              "Invalid terrain part size for clone. (tileXSize = 0, tileZSize = 1)");
    EXPECT_EQ(Message([&] { terrain->GetGeometry(0, 0, 0, 6, 0, vertices, indices, vertexCount, triangleCount); }),
              "Invalid terrain part coordinates. (y = 0, x1 = 0, x2 = 6, z1 = 0, z1 = 0)");
    Build(200, 1, 200);
    auto big = Make(200, 1, 200);
    big->setProperty("quality", scripts::g_valuePool->newInt(2));
    // 100 x 100 fields with 9 vertices each are 90000, more than 16-bit indices can address.
    EXPECT_NE(Message([&] { big->GetGeometry(0, 0, 0, 99, 99, vertices, indices, vertexCount, triangleCount); })
                  .find("more than 65535"),
              std::string::npos);
}

TEST_F(TerrainTest, UpdateLinksPassesTheTerrainToTheGrid) {
    auto terrain = Make(4, 2, 4);
    terrain->CreateFloor(1, 1, 1, "rock");
    terrain->UpdateLinks();
    CField* floor = F(1, 1, 1);
    EXPECT_EQ(floor->links[abstractModel::kLinkDown], nullptr);
    EXPECT_EQ(F(1, 0, 1)->links[abstractModel::kLinkUp], nullptr);
    EXPECT_EQ(floor->GetFlags() & abstractModel::kFieldNoFloor, 0);
    // Links may be null, so this checks just those present: even directions have type 1, odd ones
    // type 2.
    for (int d = 0; d < 8; ++d)
        if (floor->links[d]) {
            EXPECT_EQ(floor->links[d]->GetType(), d % 2 == 0 ? 1 : 2) << d;
            EXPECT_EQ(floor->links[d]->GetFlags(), 1) << d;
        }
    EXPECT_NE(F(2, 1, 2)->GetFlags() & abstractModel::kFieldNoFloor, 0);
    EXPECT_EQ(F(2, 0, 2)->GetFlags() & abstractModel::kFieldNoFloor, 0);
}

} // namespace

namespace {

class TerrainMeshTest : public GridTest {
protected:
    test::ScriptRunner m_runner;
};

TEST_F(TerrainMeshTest, FieldMeshesByQualityAndMask) {
    struct Case {
        int quality, mask, vertices, triangles;
    };
    // Quality q gives (q + 1) x (q + 1) vertices whatever the mask, and two triangles per drawn
    // sub-cell. With q = 3 the halves are uneven: mask 1 covers 1 sub-cell, mask 8 covers 2 x 2,
    // hence 8 triangles. With q = 1 a single bit already draws the whole field, and quality 0
    // counts as 1.
    const Case cases[] = {{1, 1, 4, 2},  {1, 15, 4, 2}, {2, 1, 9, 2}, {2, 15, 9, 8},
                          {3, 1, 16, 2}, {3, 8, 16, 8}, {2, 0, 9, 0}, {0, 4, 4, 2}};
    for (const Case& c : cases) {
        Build(4, 1, 4);
        game::CTerrain terrain;
        terrain.Generate(4, 1, 4, "grass");
        terrain.setProperty("quality", scripts::g_valuePool->newInt(c.quality));
        terrain.SetFlag(1, 0, 1, static_cast<std::uint8_t>(c.mask));
        terrain.Subdivide();
        std::vector<graphic::MeshVertex> vertices;
        std::vector<std::uint16_t> indices;
        terrain.MakeFieldMesh(1, 0, 1, vertices, indices);
        EXPECT_EQ(static_cast<int>(vertices.size()), c.vertices) << c.quality << " " << c.mask;
        EXPECT_EQ(static_cast<int>(indices.size() / 3), c.triangles) << c.quality << " " << c.mask;
    }
    // Quality 2, mask 1: the sub-cell of low x and low z, (K, K + 3, K + 1), (K + 1, K + 3, K + 4).
    Build(4, 2, 4);
    game::CTerrain terrain;
    terrain.Generate(4, 2, 4, "grass");
    terrain.setProperty("quality", scripts::g_valuePool->newInt(2));
    terrain.SetFlag(1, 0, 1, 1);
    terrain.CreateFloor(2, 1, 2, "rock");
    terrain.SetPoint(terrain.points, 3, 1, 3, {3, 3.0f, 3});
    terrain.Subdivide();
    std::vector<graphic::MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    terrain.MakeFieldMesh(1, 0, 1, vertices, indices);
    EXPECT_EQ(indices, (std::vector<std::uint16_t>{0, 3, 1, 1, 3, 4}));
    // Vertices run along x first, in rows of three, and their positions count from the field's low
    // corner.
    EXPECT_FLOAT_EQ(vertices[1].x, 0.5f);
    EXPECT_FLOAT_EQ(vertices[3].z, 0.5f);
    EXPECT_FLOAT_EQ(vertices[0].u, 1.0f);
    EXPECT_FLOAT_EQ(vertices[0].v, 1.0f);
    // A level above 0 is stepped: the middle vertex has the height of the first corner.
    terrain.MakeFieldMesh(2, 1, 2, vertices, indices);
    EXPECT_FLOAT_EQ(vertices[4].y, 0.0f);
    // Vertex 8 is the far corner (3, 3), set to 3.0; less the level base of 2.0 it is 1.0.
    EXPECT_FLOAT_EQ(vertices[8].y, 1.0f);
}

TEST_F(TerrainMeshTest, BorderNormalsAgreeAcrossAField) {
    Build(6, 1, 6);
    game::CTerrain terrain;
    terrain.Generate(6, 1, 6, "grass");
    terrain.setProperty("quality", scripts::g_valuePool->newInt(2));
    // Two raises of different size make the ground slope unevenly on both sides of the shared
    // edge, so equal normals there cannot come from flat ground.
    terrain.Raise(2, 2, 0.8f);
    terrain.Raise(3, 2, 0.4f);
    std::vector<graphic::MeshVertex> left, right;
    std::vector<std::uint16_t> indices;
    terrain.MakeFieldMesh(2, 0, 2, left, indices);
    terrain.MakeFieldMesh(3, 0, 2, right, indices);
    terrain.SmoothBorderNormals(left.data(), static_cast<std::uint32_t>(left.size()), 2, 2);
    terrain.SmoothBorderNormals(right.data(), static_cast<std::uint32_t>(right.size()), 3, 2);
    // The right edge of field (2, 2) is the left edge of field (3, 2): i along z, j = 2 and 0.
    for (int i = 0; i <= 2; ++i) {
        // For i = 1 this compares vertex 5 of the left field with vertex 3 of the right one.
        const graphic::MeshVertex& a = left[static_cast<std::size_t>(i * 3 + 2)];
        const graphic::MeshVertex& b = right[static_cast<std::size_t>(i * 3)];
        EXPECT_FLOAT_EQ(a.nx, b.nx) << i;
        EXPECT_FLOAT_EQ(a.ny, b.ny) << i;
        EXPECT_FLOAT_EQ(a.nz, b.nz) << i;
        // Without this, two normals left at zero would also count as equal.
        EXPECT_GT(a.ny, 0.5f) << i;
    }
    // The middle vertex is not on the border and keeps the renderer's normal.
    EXPECT_EQ(left[4].ny, 0.0f);
}

} // namespace
