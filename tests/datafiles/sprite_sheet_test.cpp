// The sprite-sheet build pass: sheets and their settings from source frames, and the ".iii"
// record that lets a later pass skip pieces whose sources did not change.
#include "anim_fixture.h"
#include "core/file_stream.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/sprite_sheet_builder.h"
#include "datafiles/sprite_sheet_incremental.h"
#include "datafiles/targa_file.h"
#include "platform/os/write_fault.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace AnimStruct;
namespace fs = std::filesystem;

namespace {

// One walk with one direction. The arm is nested in the body, which makes it a sub-piece with its
// own sheet. The origin 20, 30 is later subtracted from the corner of the visible area to give the
// part offset.
const char* const kDescription = R"(root
{
    soldier
    {
        animation
        {
            walk
            {
                frameCount 3
                xOrigin 20
                yOrigin 30
                direction_0
                {
                    body
                    {
                        filename src\body*.tga
                        arm
                        {
                            filename src\arm*.tga
                        }
                    }
                }
            }
        }
        order
        {
        }
    }
}
)";

// A 40 x 40 frame, transparent but for an opaque box whose pixels tell where they came from.
void writeFrame(const std::string& path, Image::CRect box, unsigned char tag) {
    // The right and bottom edges of the box are exclusive: {10, 5, 20, 25} fills 10 by 20 pixels.
    // An empty box such as {0, 0, 0, 0} leaves the whole frame transparent. Coordinates fit in a
    // byte because the frame is only 40 wide and high.
    Image::CData image;
    image.setWidth(40);
    image.setHeight(40);
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            unsigned char* p = image.pixelAt(x, y);
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = tag;
            p[3] = 255;
        }
    }
    CFileStream out(path, 0);
    Image::CTargaFile file;
    file.save(out, image);
}

std::unique_ptr<Image::CDataBase> readSheet(const std::string& path) {
    CFileStream in(path, 1);
    Image::CTargaFile file;
    return file.loadData(in);
}

// Every test works in a folder of its own that is also the current directory, so the relative
// paths in the description, the record and the checks all refer to the same place.
class SpriteSheetTest : public AnimTest {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side apart; a
        // leftover folder of the same name is cleared before use.
        m_folder =
            fs::temp_directory_path() / ("qax_sheets_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "src");
        m_previous = fs::current_path();
        fs::current_path(m_folder);
        // The body boxes together span x 10 to 22 and y 5 to 30, hence frames of 12 by 25. The arm
        // boxes span 0 to 6 and 0 to 5, hence 6 by 5.
        writeFrame("src/body0.tga", {10, 5, 20, 25}, 0);
        writeFrame("src/body1.tga", {12, 5, 22, 25}, 1);
        writeFrame("src/body2.tga", {10, 8, 21, 30}, 2);
        writeFrame("src/arm0.tga", {0, 0, 5, 5}, 10);
        writeFrame("src/arm1.tga", {1, 2, 6, 4}, 11);
    }
    void TearDown() override {
        // The working directory belongs to the whole process, so it is restored first, before the
        // folder under it is removed. The error code overload keeps a failed removal from
        // throwing.
        fs::current_path(m_previous);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // One pass over a fresh copy of the source description; the printed lines.
    std::string Pass(CIncremental& context) {
        // Each pass parses the description again, so nothing from an earlier pass survives in the
        // tree; whatever carries over has to come through the context.
        CRootKeyword* root = Load(kDescription, false);
        ::testing::internal::CaptureStdout();
        try {
            root->Imagine("", &context);
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            // The capture is ended before rethrowing, because GoogleTest allows only one capture
            // of stdout at a time and the next pass starts another.
            throw;
        }
        return ::testing::internal::GetCapturedStdout();
    }

    // Looks in the tree loaded last, so after a second pass it answers the pieces of that pass.
    CPieceKeyword* Piece(const std::string& path) {
        return At<CPieceKeyword>(handler->GetRootEntry(), "soldier.animation.walk.direction_0." + path);
    }

    // The context written to a ".iii" text and read back, as the next run sees it.
    static void Reload(CIncremental& context, CRootKeyword* built, CIncremental& next) {
        // The tree is saved along with the times, so this must be called before the next pass
        // replaces the root held by the handler.
        CMemoryStream stream;
        context.Save(&stream, built);
        stream.Seek(0, 0);
        stream.SetName("anim.iii");
        next.Load(&stream);
    }

    fs::path m_folder;
    fs::path m_previous;
};

// Binary mode keeps the bytes as they are, which the comparison of whole sheets needs. A file that
// cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sheet names are stored and printed with backslashes, while the checks on the disk use forward
// slashes for the same files.
const char* const kBodySheet = "soldier\\walk\\direction_0\\body.tga";
const char* const kArmSheet = "soldier\\walk\\direction_0\\body\\arm.tga";

} // namespace

TEST_F(SpriteSheetTest, BuildsSheetsAndSettingsFromTheSourceFrames) {
    CIncremental context;
    std::string out = Pass(context);
    EXPECT_NE(out.find("-----------------------------------------------------Now in part... body\n"),
              std::string::npos);
    EXPECT_NE(out.find("CPieceKeyword::Imagine::Missing output .tga file. Regenerating.\n"),
              std::string::npos);
    EXPECT_NE(out.find("Loading src\\body0.tga\n"), std::string::npos);
    // The sub-piece is built first, in its piece's folder.
    EXPECT_LT(out.find("Saving to " + std::string(kArmSheet)),
              out.find("Saving to " + std::string(kBodySheet)));

    CPieceKeyword* body = Piece("body");
    EXPECT_EQ(body->GetFileName(), kBodySheet);
    EXPECT_EQ(body->GetFrameWidth(), 12);
    EXPECT_EQ(body->GetFrameHeight(), 25);
    // The visible area starts at 10, 5 and the origin is 20, 30, so the offsets are -10 and -25.
    EXPECT_EQ(body->GetPartOffsetX(), 10 - 20);
    EXPECT_EQ(body->GetPartOffsetY(), 5 - 30);
    EXPECT_EQ(body->GetXCount(), 3);
    EXPECT_EQ(body->GetYCount(), 1);
    CPieceKeyword* arm = Piece("body.arm");
    EXPECT_EQ(arm->GetFileName(), kArmSheet);
    EXPECT_EQ(arm->GetFrameWidth(), 6);
    EXPECT_EQ(arm->GetFrameHeight(), 5);

    auto sheet = readSheet("soldier/walk/direction_0/body.tga");
    // Each cell is the frame plus a border of one pixel on every side: 12 + 2 = 14 wide and 25 + 2
    // = 27 high, three cells in one row.
    ASSERT_EQ(sheet->GetWidth(), 3 * 14);
    ASSERT_EQ(sheet->GetHeight(), 27);
    // Frame 1's pixel (12, 5) lands at the top-left of cell 1, inside its 1-pixel border.
    unsigned char* p = sheet->pixelAt(14 + 1 + (12 - 10), 1);
    // The pixel carries its source coordinates 12, 5 and the tag of frame 1, which proves where it
    // was copied from.
    EXPECT_EQ(p[0], 12);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 255);
    // Column 14 is the left border of cell 1 and must stay transparent.
    EXPECT_EQ(sheet->pixelAt(14, 1)[3], 0);
    // Frame 2 starts at 10, 8, which is 0, 3 inside the common area, so it lands at x 29 and y 4
    // with tag 2.
    EXPECT_EQ(sheet->pixelAt(2 * 14 + 1 + 0, 1 + 3)[2], 2);
    EXPECT_TRUE(fs::exists("soldier/walk/direction_0/body/arm.tga"));

    // Three body frames and two arm frames; the sheets written by the pass are not recorded.
    EXPECT_EQ(context.GetTimes().size(), 5u);
    EXPECT_EQ(context.Find("src\\arm1.tga"), getFileTime("src\\arm1.tga"));
}

TEST_F(SpriteSheetTest, SecondRunWithoutChangesRebuildsNothing) {
    CIncremental first;
    Pass(first);
    auto sheetTime = fs::last_write_time("soldier/walk/direction_0/body.tga");
    CIncremental second;
    Reload(first, handler->GetRootEntry(), second);

    std::string out = Pass(second);
    EXPECT_EQ(out.find("loading images"), std::string::npos) << out;
    // The reasons for a rebuild are printed with this prefix, so its absence shows that no piece
    // found one. The source files are still enumerated, as the next check shows.
    EXPECT_EQ(out.find("CPieceKeyword::"), std::string::npos) << out;
    EXPECT_NE(out.find("Now in part... arm\nEnumerating files.\n"), std::string::npos) << out;
    EXPECT_EQ(fs::last_write_time("soldier/walk/direction_0/body.tga"), sheetTime);
    // The tree is freshly parsed and no frame was loaded, so these values can only come from the
    // record.
    CPieceKeyword* body = Piece("body");
    EXPECT_EQ(body->GetFileName(), kBodySheet);
    EXPECT_EQ(body->GetFrameWidth(), 12);
    EXPECT_EQ(body->GetPartOffsetY(), -25);
    EXPECT_EQ(body->GetXCount(), 3);
    EXPECT_EQ(Piece("body.arm")->GetFrameHeight(), 5);
}

TEST_F(SpriteSheetTest, ChangedSourceRebuildsItsSheetOnly) {
    CIncremental first;
    Pass(first);
    CIncremental second;
    Reload(first, handler->GetRootEntry(), second);

    writeFrame("src/arm1.tga", {1, 2, 9, 4}, 11);
    // Rewriting the file so soon might leave the same time stamp on a coarse clock, so the time is
    // moved on by five seconds.
    fs::last_write_time("src/arm1.tga", fs::last_write_time("src/arm1.tga") + std::chrono::seconds(5));
    std::string out = Pass(second);
    EXPECT_NE(out.find("CPieceKeyword::Imagine::File has changed.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Loading src\\arm1.tga\n"), std::string::npos);
    // A rebuilt sub-piece does not drag its parent along: the arm grows to 9 pixels, from 0 to 9,
    // while the body keeps its 12.
    EXPECT_EQ(out.find("Loading src\\body0.tga\n"), std::string::npos);
    EXPECT_EQ(Piece("body.arm")->GetFrameWidth(), 9);
    EXPECT_EQ(Piece("body")->GetFrameWidth(), 12);
    // The pass stores the new time in the context it was given, so this context can serve as the
    // record for the third run.
    EXPECT_EQ(second.Find("src\\arm1.tga"), getFileTime("src\\arm1.tga"));

    // A source new to the pattern is not in the record.
    CIncremental third;
    Reload(second, handler->GetRootEntry(), third);
    writeFrame("src/body3.tga", {10, 5, 20, 25}, 3);
    out = Pass(third);
    EXPECT_NE(out.find("CIncremental::Find::src\\body3.tga cannot be found in .iii file.\n"),
              std::string::npos);
    // Four frames need at least four cells; the exact shape of the grid is left open here.
    EXPECT_EQ(Piece("body")->GetXCount() * Piece("body")->GetYCount() >= 4, true);
}

TEST_F(SpriteSheetTest, ASheetThatCannotBeWrittenWhollyKeepsThePreviousOne) {
    CIncremental first;
    Pass(first);
    const std::string before = readFile("soldier/walk/direction_0/body/arm.tga");
    CIncremental second;
    Reload(first, handler->GetRootEntry(), second);
    writeFrame("src/arm1.tga", {1, 2, 9, 4}, 11);
    fs::last_write_time("src/arm1.tga", fs::last_write_time("src/arm1.tga") + std::chrono::seconds(5));
    // Set up after the good sheet, the record and the changed source are in place, so only the
    // second pass runs into the fault.
    plat::os::WriteFault full(3, plat::os::WriteFault::kShortWrite);
    try {
        Pass(second);
        ADD_FAILURE() << "the short sheet went unnoticed";
    } catch (const CFileSysException& e) {
        EXPECT_NE(e.GetMessage().find("arm.tga error 112 (There is not enough space on the disk.)"),
                  std::string::npos)
            << e.GetMessage();
    }
    // The old sheet must survive byte for byte, and the temporary file beside it must be gone.
    EXPECT_EQ(readFile("soldier/walk/direction_0/body/arm.tga"), before);
    EXPECT_FALSE(fs::exists("soldier/walk/direction_0/body/arm.tga.tmp"));
}

TEST_F(SpriteSheetTest, PieceNewToTheRecordIsBuilt) {
    CIncremental first;
    Pass(first);
    // Times known, sheets present, but no previous tree.
    CIncremental record;
    // Copying only the times leaves the sources looking unchanged, so the one reason left to build
    // is that the record has no such part.
    for (const auto& [path, time] : first.GetTimes())
        record.SetTime(path, time);
    std::string out = Pass(record);
    EXPECT_NE(out.find("CPieceKeyword::same::New part.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("loading images"), std::string::npos);
}

TEST_F(SpriteSheetTest, SourcesWithoutVisiblePixelsOrFilesAreRefused) {
    // The body frames remain visible, but the arm is built before its parent, so the error names
    // body.arm.
    writeFrame("src/arm0.tga", {0, 0, 0, 0}, 0);
    writeFrame("src/arm1.tga", {0, 0, 0, 0}, 0);
    CIncremental context;
    try {
        Pass(context);
        ADD_FAILURE();
    } catch (const CException& e) {
        EXPECT_EQ(e.GetMessage(), "CPieceKeyword::Build::No visible pixel in the images of part body.arm.");
    }
    // With the files gone the pattern matches nothing, which is reported differently from files
    // that hold no visible pixel.
    fs::remove("src/arm0.tga");
    fs::remove("src/arm1.tga");
    try {
        Pass(context);
        ADD_FAILURE();
    } catch (const CException& e) {
        EXPECT_EQ(e.GetMessage(),
                  "CPieceKeyword::Build::No source image matches src\\arm*.tga in part body.arm.");
    }
}

TEST(SpriteSheetGrid, ChoosesTheSquarestSheetNearAPowerOfTwo) {
    struct Case {
        int frames, width, height, columns, rows;
    };
    // With the border, 30 becomes 32 and 62 becomes 64, so the first two sheets measure 96 by 96
    // and 128 by 128. The third is 42 by 27.
    const Case cases[] = {
        {8, 30, 30, 3, 3},
        {4, 62, 62, 2, 2},
        {3, 12, 25, 3, 1},
    };
    for (const Case& c : cases) {
        CPieceKeyword piece;
        piece.SetFrameSize(c.width, c.height);
        piece.ChooseGrid(c.frames);
        EXPECT_EQ(piece.GetXCount(), c.columns) << c.frames;
        EXPECT_EQ(piece.GetYCount(), c.rows) << c.frames;
    }
    CPieceKeyword piece;
    piece.SetFrameSize(30, 30);
    // A lower score is better. Three cells of 32 make 96, and 32 is also what is missing to 128; a
    // grid with too few cells gets 999999999, so it loses to one that fits.
    EXPECT_EQ(piece.ScoreGrid(8, 3, 3), 32);
    EXPECT_EQ(piece.ScoreGrid(8, 2, 3), 999999999); // six cells for eight frames
    EXPECT_EQ(piece.ScoreGrid(8, 2, 2), 999999999);
    piece.SetFrameSize(62, 62);
    // Two cells of 64 hit 128 exactly, and such a fit scores below zero.
    EXPECT_EQ(piece.ScoreGrid(4, 2, 2), -50);

    // One frame gives a 1 by 1 grid.
    piece.SetFrameSize(5, 7);
    Image::CData frame;
    frame.setWidth(5);
    frame.setHeight(7);
    std::vector<Image::CDataBase*> images{&frame};
    // MakeSheet picks the grid itself and hands the sheet over to the caller, while the frame
    // stays owned by the test. The border turns 5 by 7 into 7 by 9.
    std::unique_ptr<Image::CDataBase> sheet(piece.MakeSheet(images));
    EXPECT_EQ(piece.GetXCount(), 1);
    EXPECT_EQ(piece.GetYCount(), 1);
    EXPECT_EQ(sheet->GetWidth(), 7);
    EXPECT_EQ(sheet->GetHeight(), 9);
}
