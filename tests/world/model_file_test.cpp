/*
 * Checks the text form of a grid: what saving writes, what loading restores or recomputes, and
 * which texts are refused. Load feeds a string through a memory stream and turns a model file
 * exception into its message, so a test compares one string for success and failure alike. A
 * successful load leaves its result in g_model, which the tests then inspect; an empty or refused
 * text leaves g_model null.
 */
#include "world_fixture.h"

using namespace worldtest;

namespace {

// Reads the text as a grid file named "grid.txt"; the error message, or empty.
std::string Load(const std::string& text) {
    CMemoryStream stream;
    stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    // Writing leaves the stream at its end; without going back, LoadModel would find nothing to
    // read.
    stream.Seek(0, 0);
    try {
        abstractModel::LoadModel(&stream, "grid.txt");
    } catch (const abstractModel::CModelFileException& e) {
        return e.GetMessage();
    }
    return {};
}

// One pair stands for one direction, type first and flags second. Saving writes 999 for a
// direction without a link.
std::string NoLinks(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "999 999 ";
    return text;
}

TEST_F(GridTest, TheFileTextOfASmallGrid) {
    Build(2, 1, 1);
    // A field line holds x, level, z and the field's flags, then ten pairs in order of direction.
    // Field 0 has its only link in direction 0, so nine empty pairs follow; field 1 has its link
    // in direction 4, with four empty pairs before it and five after.
    EXPECT_EQ(abstractModel::ModelFileText(), "2 1 1 \r\n"
                                              "0 0 0 1 1 1 " +
                                                  NoLinks(9) +
                                                  "\r\n"
                                                  "1 0 0 1 " +
                                                  NoLinks(4) + "1 1 " + NoLinks(5) + "\r\n");
    abstractModel::DeleteModel();
    EXPECT_EQ(abstractModel::ModelFileText(), "");
}

TEST_F(GridTest, SavedAndLoadedGridsKeepWhatTheFileHolds) {
    Build(3, 2, 2);
    F(1, 0, 1)->SetFlags(0);
    F(2, 1, 0)->SetFlags(0x85);
    F(0, 0, 0)->links[0]->SetType(9);
    F(0, 1, 0)->links[0]->SetFlags(0x40 | 0x4); // bit 2 is recomputed, the others stay
    F(0, 0, 0)->links[abstractModel::kLinkUp]->SetFlags(0);
    const std::string saved = abstractModel::ModelFileText();
    ASSERT_EQ(Load(saved), "");
    ASSERT_NE(g_model, nullptr);
    EXPECT_EQ(g_model->X, 3);
    EXPECT_EQ(g_model->levels, 2);
    EXPECT_EQ(g_model->Z, 2);
    EXPECT_EQ(F(1, 0, 1)->GetFlags(), 0);
    EXPECT_EQ(F(2, 1, 0)->GetFlags(), 0x85);
    EXPECT_EQ(F(0, 0, 0)->links[0]->GetType(), 9);
    // Bit 4 goes because the wide step would enter (2, 1, 0), whose 0x85 contains the 0x80 bit.
    // Bit 1 comes from the walkable target, and 0x40 is kept from the file.
    EXPECT_EQ(LinkFlags(0, 1, 0, 0), 0x40 | 0x1);
    EXPECT_EQ(LinkFlags(0, 0, 0, abstractModel::kLinkUp), 0x5); // no longer an air link
    // Saving again after the recomputation gives a stable text.
    const std::string again = abstractModel::ModelFileText();
    ASSERT_EQ(Load(again), "");
    EXPECT_EQ(abstractModel::ModelFileText(), again);
}

TEST_F(GridTest, FieldLinesChangeOnlyWhatTheyName) {
    // Comments are removed; 999 leaves a value as built; types are truncated; a later line wins;
    // values for a direction without a link are ignored.
    const std::string text = "// a grid\r\n2 /* levels */ 1 1\r\n\r\n"
                             "0 0 0 1 2.7 999 " +
                             NoLinks(1) + "5 7 " + NoLinks(7) + "\r\n1 0 0 1 " + NoLinks(4) + "999 3 " +
                             NoLinks(5) + "\r\n1 0 0 1 " + NoLinks(4) + "999 11 " + NoLinks(5) + "\r\n";
    ASSERT_EQ(Load(text), "");
    ASSERT_NE(g_model, nullptr);
    EXPECT_EQ(F(0, 0, 0)->links[0]->GetType(), 2);
    EXPECT_EQ(LinkFlags(0, 0, 0, 0), 1);
    EXPECT_EQ(F(0, 0, 0)->links[2], nullptr);
    EXPECT_EQ(F(1, 0, 0)->links[4]->GetType(), 1);
    // 11 is 8 + 2 + 1: the later line replaces the 3, and the recomputation keeps the 8 and the 2
    // and finds the target walkable.
    EXPECT_EQ(LinkFlags(1, 0, 0, 4), 11);
}

TEST_F(GridTest, AHeaderAloneGivesAFreshGrid) {
    ASSERT_EQ(Load("3 2 3 \r\n"), "");
    ASSERT_NE(g_model, nullptr);
    // Types as built: 1 straight and 2 diagonal on the ground, 3 and 4 for the same on the level
    // above, 5 for down.
    EXPECT_EQ(F(1, 0, 1)->links[0]->GetType(), 1);
    EXPECT_EQ(F(1, 0, 1)->links[1]->GetType(), 2);
    EXPECT_EQ(F(1, 1, 1)->links[0]->GetType(), 3);
    EXPECT_EQ(F(1, 1, 1)->links[1]->GetType(), 4);
    EXPECT_EQ(F(1, 1, 1)->links[abstractModel::kLinkDown]->GetType(), 5);
    EXPECT_EQ(LinkFlags(1, 0, 1, abstractModel::kLinkUp), 7); // recomputed
    EXPECT_EQ(LinkFlags(0, 0, 0, 0), 5);
}

TEST_F(GridTest, AnEmptyFileLeavesNoGrid) {
    for (const char* text : {"", "// nothing\r\n", "\r\n\r\n"}) {
        // A grid must exist beforehand, or the null check would not show that loading removed it.
        Build(2, 1, 1);
        EXPECT_EQ(Load(text), "");
        EXPECT_EQ(g_model, nullptr);
    }
}

TEST_F(GridTest, DamagedFilesAreRefusedWithTheirLine) {
    const std::string header = "2 1 2 \r\n";
    // Completes a line after its three coordinates: 3 + 1 + 10 * 2 = 24 numbers, the count named
    // in the message for a short line.
    const std::string field = " 1 " + NoLinks(10) + "\r\n";
    struct Case {
        std::string text;
        std::string message;
    };
    // Lines count from 1 with the header as the first. Field flags must be whole numbers that fit,
    // so 1.5 is refused here, although a link type of 2.7 is truncated. In a grid of size 2 the
    // highest x is 1, which puts field 2,0,0 outside.
    const Case cases[] = {
        {"0 1 1 \r\n", "LoadModel::Invalid grid size 0 1 1 in grid.txt line 1"},
        {"2 -1 1 \r\n", "LoadModel::Invalid grid size 2 -1 1 in grid.txt line 1"},
        {"5000 5000 5000\r\n", "LoadModel::Invalid grid size 5000 5000 5000 in grid.txt line 1"},
        {"2 1\r\n", "LoadModel::Expected 3 numbers, found 2 in grid.txt line 1"},
        {"2 x 1\r\n", "LoadModel::Not a number: x in grid.txt line 1"},
        {header + "0 0 0" + field + "2 0 0" + field,
         "LoadModel::Field 2,0,0 lies outside the grid in grid.txt line 3"},
        {header + "0 0 -1" + field, "LoadModel::Field 0,0,-1 lies outside the grid in grid.txt line 2"},
        {header + "0 0 0 1 1 1\r\n", "LoadModel::Expected 24 numbers, found 6 in grid.txt line 2"},
        {header + "0 0 0 1 " + NoLinks(9) + "999 abc\r\n", "LoadModel::Not a number: abc in grid.txt line 2"},
        {header + "0 0 0 1.5 " + NoLinks(10) + "\r\n", "LoadModel::Not a number: 1.5 in grid.txt line 2"},
        {header + "0 0 0 99999999999 " + NoLinks(10) + "\r\n",
         "LoadModel::Not a number: 99999999999 in grid.txt line 2"},
    };
    for (const Case& c : cases) {
        Build(1, 1, 1);
        EXPECT_EQ(Load(c.text), c.message);
        EXPECT_EQ(g_model, nullptr) << c.message;
    }
}

} // namespace
