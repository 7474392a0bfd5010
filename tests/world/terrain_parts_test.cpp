/*
 * Writes boxes of a terrain as text and reads them back, moved and turned, for three layers: point
 * heights, textures with orientations, and field flags. Each test starts from a flat grass terrain
 * of 12 x 2 x 12 fields on a grid of the same size. Text becomes parser input through Reader, and
 * the outcome is read from the terrain or, for refused input, from the error text that Message
 * catches. A box starts with a line of its size in x, levels and z, and the direction says by how
 * many quarters it is turned, 1 meaning not at all.
 */
#include "core/memory_stream.h"
#include "scripts/script_runner.h"
#include "world_fixture.h"

#include <functional>
#include <memory>

using namespace worldtest;

namespace {

class TerrainPartsTest : public GridTest {
protected:
    void SetUp() override {
        // The grid has to come first: Generate refuses a terrain that does not fit it.
        Build(12, 2, 12);
        terrain = std::make_unique<game::CTerrain>();
        terrain->Generate(12, 2, 12, "grass");
    }
    // A reader over the text, named "part.txt" in messages.
    CParser& Reader(const std::string& text) {
        // The returned reference is good until the next call, which replaces both stream and
        // parser. The stream is rewound because writing leaves its position at the end, where the
        // parser would find nothing to read.
        m_stream = std::make_unique<CMemoryStream>();
        m_stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
        m_stream->Seek(0, 0);
        m_reader = std::make_unique<CParser>(m_stream.get(), "part.txt");
        return *m_reader;
    }
    static std::string Message(const std::function<void()>& action) {
        try {
            action();
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        // Reached when nothing was thrown, so a missing error shows as a plain text mismatch.
        return "no error";
    }
    float H(int x, int level, int z) const { return terrain->GetPoint(terrain->points, x, level, z).y; }

    // Declared first and so destroyed last: the terrain's properties are script values and should
    // not outlive the interpreter.
    test::ScriptRunner m_runner;
    std::unique_ptr<game::CTerrain> terrain;
    std::unique_ptr<CMemoryStream> m_stream;
    std::unique_ptr<CParser> m_reader;
};

TEST_F(TerrainPartsTest, PointsWrittenAndReadTurned) {
    for (int x = 0; x <= 2; ++x)
        for (int z = 0; z <= 3; ++z)
            terrain->SetPoint(terrain->points, x, 0, z,
                              {static_cast<float>(x), 0.1f * static_cast<float>(x + 10 * z), static_cast<float>(z)});
    std::string text;
    // Sizes count fields, not points: 2 x 3 fields give 3 x 4 points, one line per z with x
    // running along it.
    terrain->SavePartPoints(text, 0, 0, 0, 2, 1, 3);
    EXPECT_EQ(text, "2;1;3\r\n// level:0 z:0\r\n0;0.1;0.2;\r\n// level:0 z:1\r\n1;1.1;1.2;\r\n"
                    "// level:0 z:2\r\n2;2.1;2.2;\r\n// level:0 z:3\r\n3;3.1;3.2;\r\n");
    // Turned a quarter: file column k lands on row z0 + sx - k, file row j on column x0 + j.
    terrain->LoadPartPoints(Reader(text), 5, 0, 5, 2, false);
    EXPECT_FLOAT_EQ(H(5, 0, 7), 0.0f);
    EXPECT_FLOAT_EQ(H(5, 0, 5), 0.2f);
    EXPECT_FLOAT_EQ(H(8, 0, 7), 3.0f);
    // Row 3, column 2 of the file holds 3.2; it lands on x = 5 + 3 = 8 and z = 5 + 2 - 2 = 5.
    EXPECT_FLOAT_EQ(H(8, 0, 5), 3.2f);
    EXPECT_TRUE(terrain->smoothGround);

    // From base level 1 the heights are written 2 lower and come back 2 higher.
    terrain->CreateFloor(0, 1, 0, "rock");
    text.clear();
    terrain->SavePartPoints(text, 0, 1, 0, 1, 1, 1);
    EXPECT_EQ(text.substr(0, 29), "1;1;1\r\n// level:1 z:0\r\n0;0;\r\n");
    terrain->LoadPartPoints(Reader(text), 4, 1, 4, 1, false);
    EXPECT_FLOAT_EQ(H(4, 1, 4), 2.0f);
    // The same text gives 2.0 on level 1 and 0.0 on level 0, since the file holds heights relative
    // to the base level.
    terrain->LoadPartPoints(Reader(text), 4, 0, 4, 1, false);
    EXPECT_FLOAT_EQ(H(4, 0, 4), 0.0f);
    // keepBase leaves the base level alone; a missing value reads back as missing.
    terrain->LoadPartPoints(Reader("1;1;1\r\n5;5;\r\n5;5;\r\n"), 9, 0, 9, 1, true);
    EXPECT_FLOAT_EQ(H(9, 0, 9), 0.0f);
    terrain->LoadPartPoints(Reader("1;1;1\r\n-1;5;\r\n5;5;\r\n"), 9, 0, 9, 1, false);
    EXPECT_EQ(H(9, 0, 9), -1.0f);
    EXPECT_FLOAT_EQ(H(10, 0, 9), 5.0f);
}

TEST_F(TerrainPartsTest, TexturesTurnOrientationsAndFlattenHoles) {
    terrain->SetOrientation(1, 0, 0, 2);
    terrain->SetTexture(1, 0, 0, "rock");
    std::string text;
    terrain->SavePartTextures(text, 0, 0, 0, 2, 1, 1);
    EXPECT_EQ(text, "2;1;1\r\n//// level:0 z:0\r\n1;grass\r\n2;rock\r\n");
    // Direction 3 is a half turn: the two columns swap places and each orientation grows by 2, so
    // grass goes from column 0 to x = 5 with 1 + 2 = 3, and rock to x = 4 with 2 + 2 = 4.
    terrain->LoadPartTextures(Reader("2;1;1\r\n1;grass\r\n2;rock\r\n"), 4, 0, 4, 3);
    EXPECT_EQ(terrain->GetTextureCell(5, 0, 4).orientation, 3);
    EXPECT_EQ(terrain->GetTextureCell(4, 0, 4).name, "rock");
    EXPECT_EQ(terrain->GetTextureCell(4, 0, 4).orientation, 4);
    // A textured cell on a field with missing corners flattens it to its level base.
    terrain->LoadPartTextures(Reader("1;1;1\r\n3\r\n"), 6, 1, 6, 1);
    // The line "3" carries an orientation without a name, hence the placeholder texture. (7,1,7)
    // is the far corner of field (6,1,6), and level 1 starts at 2.0.
    EXPECT_EQ(terrain->GetTextureCell(6, 1, 6).name, "invalid texture");
    EXPECT_FLOAT_EQ(H(7, 1, 7), 2.0f);
}

TEST_F(TerrainPartsTest, FlagRowsInEachModeAndDirection) {
    struct Case {
        const char* file;
        int direction;
        bool keepBase;
        int x, z;
        int flag;
    };
    // A row has either two hex digits per field, a whole byte, or one digit per field. A turn
    // moves the low four bits and keeps the high ones: 31 in direction 2 becomes 0x34. With
    // keepBase the low bits stay as the terrain has them, so 52 over 15 gives 0x5F. A digit 1 does
    // not read the same everywhere: last in 1101 it gives 15, first in 1010 it gives 1.
    const Case cases[] = {
        {"2;1;1\r\n0f00\r\n", 1, false, 0, 0, 0x0F},    {"2;1;1\r\n0f00\r\n", 1, false, 1, 0, 0x00},
        {"4;1;1\r\n1101\r\n", 1, false, 3, 0, 15},      {"4;1;1\r\n1101\r\n", 1, false, 2, 0, 0},
        {"4;1;1\r\n1010\r\n", 1, false, 0, 0, 1},       {"4;1;1\r\n1010\r\n", 1, false, 1, 0, 0},
        {"4;1;1\r\n1A3f\r\n", 1, false, 1, 0, 10},      {"1;1;1\r\n31\r\n", 2, false, 0, 0, 0x34},
        {"1;1;1\r\n03\r\n", 2, false, 0, 0, 5},         {"1;1;1\r\n06\r\n", 2, false, 0, 0, 9},
        {"1;1;1\r\n09\r\n", 3, false, 0, 0, 9},         {"1;1;1\r\n52\r\n", 1, true, 0, 0, 0x5F},
    };
    for (const Case& c : cases) {
        // A new grid and terrain for each case: the flags start at 15 again, which the keepBase
        // case relies on.
        SetUp();
        terrain->LoadPartFlags(Reader(c.file), 0, 0, 0, c.direction, c.keepBase);
        EXPECT_EQ(terrain->GetFlag(c.x, 0, c.z), c.flag) << c.file << " d=" << c.direction;
    }
    // Above the base level keepBase writes whole bytes.
    terrain->LoadPartFlags(Reader("1;2;1\r\n52\r\n52\r\n"), 0, 0, 0, 1, true);
    EXPECT_EQ(terrain->GetFlag(0, 1, 0), 0x52);
    std::string text;
    terrain->SavePartFlags(text, 11, 1, 0, 2, 1, 1);
    // Column 11 has no terrain on level 1 and column 12 lies outside the grid; both are written as
    // 00 instead of failing.
    EXPECT_EQ(text, "2;1;1\r\n// level:1\r\n0000\r\n");
}

TEST_F(TerrainPartsTest, ABoxWithoutCellsEndsAfterItsHeader) {
    // However many levels the header names, there is nothing to read: no endless walk.
    terrain->LoadPartTextures(Reader("0;2147483647;5\r\n"), 0, 0, 0, 1);
    terrain->LoadPartFlags(Reader("4;2147483647;0\r\n"), 3, 0, 0, 2, false);
    EXPECT_EQ(Message([&] { terrain->LoadPartFlags(Reader("1;2147483647;1\r\n0f\r\n"), 5, 1, 0, 1, false); }),
              "Can't load part flags. Unexpected end of file part.txt");
    // Rows are stored as they are read, so the one before the error stays in the terrain; a failed
    // load is not undone.
    EXPECT_EQ(terrain->GetFlag(5, 1, 0), 0x0F);
}

TEST_F(TerrainPartsTest, EveryError) {
    struct Case {
        int kind; // 0 points, 1 textures, 2 flags
        const char* file;
        int x0, direction;
        const char* message;
    };
    // The box at 11 of size 2 would end at 13, past the 12 fields. A points row needs one value
    // more than the width, so two values for width 2 leave (2,0,0) missing. A flag row of width 2
    // must have 2 or 4 digits, so 0f0 fails, also when an earlier row was good.
    const Case cases[] = {
        {0, "1;1;1\r\n", 0, 5, "Can't load part points. Invalid direction 5. part.txt"},
        {0, "", 0, 1, "Can't load part points. Unexpected end of file part.txt"},
        {0, "1;1;1\r\n0;0;\r\n", 0, 1, "Can't load part points. Unexpected end of file part.txt"},
        {0, "2;1;1\r\n", 11, 1, "Can't load part points. Base (11,0,0) size (2,1,1) part.txt"},
        {0, "2;1;1\r\n0;0;\r\n", 0, 1, "Can't load part points. Missing input data at (2,0,0) part.txt"},
        {1, "1;1;1\r\n", 0, 0, "Can't load part textures. Invalid direction 0. part.txt"},
        {1, "// nothing\r\n", 0, 1, "Can't load part textures. Unexpected end of file part.txt"},
        {1, "2;1;1\r\n1;grass\r\n", 0, 1, "Can't load part textures. Unexpected end of file (1,0,0) part.txt"},
        {2, "1;1;1\r\n", 0, 9, "Can't load part flags. Invalid direction 9. part.txt"},
        {2, "1;1;1\r\n", 0, 1, "Can't load part flags. Unexpected end of file part.txt"},
        {2, "2;1;1\r\n0f0\r\n", 0, 1, "Can't load part flags from file part.txt"},
        {2, "2;1;2\r\n0f\r\n0f0\r\n", 0, 1, "Can't load part flags from file part.txt"},
        {2, "3;1;2\r\n111\r\n11\r\n", 0, 1, "Can't load part flags from file part.txt"},
        {2, "2;1;1\r\nz1\r\n", 0, 1, "Invalid part flag z from file part.txt"},
        {2, "1;1;1\r\ng\r\n", 0, 1, "Invalid part flag g from file part.txt"},
    };
    for (const Case& c : cases) {
        CParser& reader = Reader(c.file);
        EXPECT_EQ(Message([&] {
                      if (c.kind == 0)
                          terrain->LoadPartPoints(reader, c.x0, 0, 0, c.direction, false);
                      else if (c.kind == 1)
                          terrain->LoadPartTextures(reader, c.x0, 0, 0, c.direction);
                      else
                          terrain->LoadPartFlags(reader, c.x0, 0, 0, c.direction, false);
                  }),
                  c.message)
            << c.file;
    }
}

} // namespace
