// Subtitle files read through the file system into their track, and the text at each time.
#include "core/exceptions.h"
#include "core/file_system.h"
#include "forms/subtitles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using graphic::CSubtitles;

// Checks how subtitle files become a track, a map from a start in milliseconds to the text shown
// from then on, and how a text is looked up by time. The track has no separate end times: an empty
// text marks where a cue stops. Each test gets its own temporary folder with a Data directory and
// a file system installed in g_fileSystem, which must be in place before a CSubtitles is built,
// since its constructor reads the file by bare name.
class SubtitlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_folder = std::filesystem::temp_directory_path() / ("qax_subtitles_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder / "Data");
        m_fileSystem = std::make_unique<CFileSystem>("Data", (m_folder / "qax").string());
        m_previousFileSystem = g_fileSystem;
        g_fileSystem = m_fileSystem.get();
    }
    void TearDown() override {
        // The global pointer goes back first, so it never refers to the file system destroyed on
        // the next line.
        g_fileSystem = m_previousFileSystem;
        m_fileSystem.reset();
        std::filesystem::remove_all(m_folder);
    }
    CSubtitles Read(const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the constructor below opens the file. Each call overwrites the previous text, and
        // binary mode keeps CR LF as given.
        std::ofstream(m_folder / "Data/cues.srt", std::ios::binary) << text;
        return CSubtitles("cues.srt");
    }
    std::filesystem::path m_folder;
    std::unique_ptr<CFileSystem> m_fileSystem;
    // Not owned: only remembered so that TearDown can put it back.
    CFileSystem* m_previousFileSystem = nullptr;
};

using Track = std::map<std::int32_t, std::string>;

TEST_F(SubtitlesTest, CuesBecomeTimedTexts) {
    struct Case {
        const char* name;
        std::string file;
        Track track;
    };
    // Worked example: 01:02:03,004 is 3600000 + 120000 + 3000 + 4 = 3723004. A key holds one text,
    // so when a cue starts at 2000 where another ends, the empty text keeps 2000 and the new one
    // goes to 2001. The entry at 0 is there even for an empty file, and a cue starting at 0 takes
    // its place.
    const Case cases[] = {
        {"two cues, CR LF",
         "1\r\n00:00:01,500 --> 00:00:02,000\r\nFirst\r\n\r\n2\r\n01:02:03,004 --> "
         "01:02:04,000\r\nSecond\r\n\r\n",
         {{0, ""}, {1500, "First"}, {2000, ""}, {3723004, "Second"}, {3724000, ""}}},
        {"touching cues: the second starts 1 ms later",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\nB\n\n",
         {{0, ""}, {1000, "A"}, {2000, ""}, {2001, "B"}, {3000, ""}}},
        {"two lines, trimmed, joined by an empty line",
         "1\n00:00:01,000 --> 00:00:02,000\n  top  \n\tbottom\n\n",
         {{0, ""}, {1000, "top\n\nbottom"}, {2000, ""}}},
        {"blank lines before and between cues",
         "\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n   \n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{0, ""}, {1000, "A"}, {2000, ""}, {3000, "B"}, {4000, ""}}},
        {"a cue from the start is shown from the first frame",
         "1\r\n00:00:00,000 --> 00:00:00,500\r\nAt once\r\n\r\n",
         {{0, "At once"}, {500, ""}}},
        {"the last line of a file without a closing blank line is kept",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\nTwo",
         {{0, ""}, {1000, "One\n\nTwo"}, {2000, ""}}},
        {"a single last line at the end of the file",
         "1\n00:00:01,000 --> 00:00:02,000\nOnly\n",
         {{0, ""}, {1000, "Only"}, {2000, ""}}},
        {"a timing line that cannot be read leaves its cue out",
         "1\n00:00:01 --> 2\nLost\n\n2\n00:00:03,000 --> 00:00:04,000\nKept\n\n",
         {{0, ""}, {3000, "Kept"}, {4000, ""}}},
        {"a time beyond the track's milliseconds leaves its cue out",
         "1\n00:00:00,080 --> 0999999990:00:00,50\nLost\n\n2\n00:00:03,000 --> 00:00:04,000\nKept\n\n",
         {{0, ""}, {3000, "Kept"}, {4000, ""}}},
        {"a cue without its timing at the end",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n",
         {{0, ""}, {1000, "A"}, {2000, ""}}},
        {"empty file", "", {{0, ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.file).GetTrack(), c.track) << c.name;
}

TEST_F(SubtitlesTest, TheTextAtATimeIsTheLastEntryAtOrBeforeIt) {
    CSubtitles s = Read("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
    struct Case {
        std::int32_t ms;
        const char* text;
    };
    // The times straddle both edges: 999 and 1000 around the start, 1999 and 2000 around the end.
    // At -1 no entry lies at or before the time, and the text is still empty.
    for (const Case& c : {Case{-1, ""}, Case{0, ""}, Case{999, ""}, Case{1000, "Hello"}, Case{1999, "Hello"},
                          Case{2000, ""}, Case{100000, ""}})
        EXPECT_EQ(s.GetText(c.ms), c.text) << c.ms;
}

TEST_F(SubtitlesTest, AMissingFileRaisesTheFileSystemsError) {
    // SetUp leaves the Data directory empty, so the name cannot be found.
    EXPECT_THROW(CSubtitles("none.srt"), CFileSysException);
}

TEST_F(SubtitlesTest, TheSampleSubtitlesReadAsWritten) {
    // The sample is copied because the installed file system reads from the temporary Data
    // directory. A missing source makes copy_file throw, which fails the test here.
    std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data/videos/bands.srt",
                               m_folder / "Data/bands.srt");
    EXPECT_EQ(CSubtitles("bands.srt").GetTrack(), (Track{{0, "Red above"},
                                                         {500, ""},
                                                         {501, "Blue below"},
                                                         {1000, ""},
                                                         {1200, "Two lines\n\nof text"},
                                                         {1800, ""}}));
}

} // namespace
