/*
 * Feeds CParser texts from memory streams, with include files placed in a DataFolder, and compares
 * the lines, file names and line numbers it reports. The helpers rewind a text and drain it with a
 * chosen read method. Tests that need the file name or number after each read, or expect an
 * exception midway, run their own loop on IsEOF.
 */
#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "core/parser.h"
#include "core/stream.h"
#include "data_folder.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<CMemoryStream> MemoryOf(const std::string& text) {
    auto m = std::make_unique<CMemoryStream>();
    m->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    m->Seek(0, 0);
    return m;
}

// Reads until IsEOF turns true, then calls the same method `extra` more times to show what a read
// past the end returns: "" from ReadLine, "EOF" from the other two.
std::vector<std::string> Lines(const std::string& text, std::string (CParser::*read)(), int extra = 1) {
    auto s = MemoryOf(text);
    CParser p(s.get(), "t.txt");
    std::vector<std::string> out;
    while (!p.IsEOF())
        out.push_back((p.*read)());
    for (int i = 0; i < extra; ++i)
        out.push_back((p.*read)());
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(Parser, LineEndsAndTheEndOfTheInput) {
    EXPECT_EQ(Lines("A\r\nB\r\nC\r\n", &CParser::ReadLine), (V{"A", "B", "C", ""}));
    EXPECT_EQ(Lines("A\r\nB\r\nC\r\n", &CParser::ReadNonEmptyLine), (V{"A", "B", "C", "EOF"}));
    EXPECT_EQ(Lines("A\r\nB\r\nC", &CParser::ReadLine), (V{"A", "B", "C", ""}));
    // Line feeds alone end lines too, and nothing of the line is lost.
    EXPECT_EQ(Lines("ab\ncd\n\nx\n", &CParser::ReadRawLine), (V{"ab", "cd", "", "x", "EOF"}));
    EXPECT_EQ(Lines("", &CParser::ReadNonEmptyLine, 0), V{});
    // IsEOF is still false in front of blank lines, so the loop makes one call, which skips both
    // and returns "EOF" itself.
    EXPECT_EQ(Lines("\r\n\r\n", &CParser::ReadNonEmptyLine, 0), (V{"EOF"}));
    // Lines longer than one chunk of the source.
    std::string longLine(450, 'z');
    EXPECT_EQ(Lines(longLine + "\r\nq", &CParser::ReadLine, 0), (V{longLine, "q"}));

    auto s = MemoryOf("A\r\nB\r\nC");
    CParser p(s.get(), "t.txt");
    p.ReadLine();
    EXPECT_EQ(p.GetLineNumber(), 1);
    p.ReadLine();
    p.ReadLine();
    EXPECT_EQ(p.GetLineNumber(), 2); // an unterminated line raises no counter
    EXPECT_TRUE(p.IsEOF());
    EXPECT_EQ(p.ReadRawLine(), "EOF");

    auto s2 = MemoryOf("A\r\n");
    CParser attached;
    // Numbering depends on how the source is attached: after one line the counter is 2 here, but 1
    // for a parser built with its stream and name.
    attached.SetSource(s2.get());
    attached.ReadLine();
    EXPECT_EQ(attached.GetLineNumber(), 2);
}

TEST(Parser, Comments) {
    struct Case {
        std::string text;
        V lines;
    } cases[] = {
        {"// only\r\nnext\r\n", {"", "next"}},
        {"value /* block */ more // line\r\n", {"value  more "}},
        {"   // note\r\n", {"   "}},
        {"keep /*\r\none\r\ntwo\r\n*/after\r\n", {"keep ", "after"}},
        {"a /** stars ***/b\r\n", {"a b"}},
        {"x /*/ still comment */y\r\n", {"x y"}},
        {"x /* a /* b */ c */\r\n", {"x  c */"}},
        {"say \"http://x\"\r\n", {"say \"http:"}},
        {"*/ plain\r\n", {"*/ plain"}},
        {"open /* never closed\r\nhidden\r\n", {"open "}},
    };
    for (const Case& c : cases) {
        auto s = MemoryOf(c.text);
        CParser p(s.get(), "t.txt");
        V got;
        while (!p.IsEOF())
            got.push_back(p.ReadLine());
        // The last read may find only the end and return an empty line, which is dropped unless
        // the case expects one.
        if (!got.empty() && got.back().empty() && !c.lines.empty() && !c.lines.back().empty())
            got.pop_back();
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST(Parser, IncludesAreFollowedOnceWithTheirOwnNamesAndLines) {
    DataFolder data;
    data.Put("Inc/Common.txt", "c1\r\n/* open\r\n");
    data.Put("other.txt", "o1\r\n#include inc/common.txt\r\no2\r\n");
    // The first include differs from the stored name in case and slash and is still found. A space
    // before the # or a tab after the word makes the line plain text.
    auto s = MemoryOf("top\r\n#include  Inc\\COMMON.txt \r\nafter\r\n#include other.txt\r\n"
                      " #include other.txt\r\n#include\tother.txt\r\nend\r\n");
    CParser p(s.get(), "top.txt");
    struct Seen {
        std::string line, file;
        int number;
    };
    std::vector<Seen> seen;
    while (!p.IsEOF()) {
        std::string line = p.ReadNonEmptyLine();
        seen.push_back({line, p.GetFileName(), p.GetLineNumber()});
    }
    std::vector<std::string> lines;
    for (auto& x : seen)
        lines.push_back(x.line);
    // The block comment left open in the included file does not go on in the including one;
    // the second inclusion of common.txt is skipped.
    EXPECT_EQ(lines,
              (V{"top", "c1", "after", "o1", "o2", " #include other.txt", "#include\tother.txt", "end"}));
    EXPECT_EQ(seen[1].file, "inc\\common.txt");
    EXPECT_EQ(seen[1].number, 2);
    EXPECT_EQ(seen[2].file, "top.txt");
    EXPECT_EQ(seen[2].number, 3);
    EXPECT_EQ(seen[3].file, "other.txt");
    EXPECT_EQ(seen[3].number, 2);
    EXPECT_EQ(seen[4].number, 4);

    auto missing = MemoryOf("#include nothing.txt\r\nx\r\n");
    CParser q(missing.get(), "m.txt");
    try {
        q.ReadLine();
        ADD_FAILURE() << "no exception";
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(), "CFileSystem::OpenFile::File not found. nothing.txt");
    }
    // The failed #include line is already consumed when the exception leaves, so reading goes on
    // with the next line.
    EXPECT_EQ(q.ReadLine(), "x");
}

// A chain of included files is followed 16 files deep; a longer one is refused with its names.
TEST(Parser, IncludeChainsEndAtTheirLimit) {
    DataFolder data;
    for (int i = 0; i < 20; ++i)
        data.Put("f" + std::to_string(i) + ".txt",
                 "line" + std::to_string(i) + "\r\n#include f" + std::to_string(i + 1) + ".txt\r\n");
    data.Put("f16.txt", "last\r\n");
    auto text = [] { return MemoryOf("#include f1.txt\r\n"); };
    auto s = text();
    CParser p(s.get(), "top.txt");
    std::vector<std::string> lines;
    while (!p.IsEOF())
        lines.push_back(p.ReadNonEmptyLine());
    // IsEOF is still false once "last" has been read from the innermost file, so the loop makes
    // one more call and gets "EOF".
    EXPECT_EQ(lines.size(), 17u); // line1 .. line15, last, EOF
    EXPECT_EQ(lines[15], "last");

    // This asks for a seventeenth level. The loop above did create f17.txt, so the failure comes
    // from the limit and not from a missing file.
    data.Put("f16.txt", "line16\r\n#include f17.txt\r\n");
    auto t = text();
    CParser q(t.get(), "top.txt");
    try {
        while (!q.IsEOF())
            q.ReadNonEmptyLine();
        ADD_FAILURE() << "no exception";
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(), "CParser::OpenInclude::Includes nest deeper than 16 at f17.txt in f16.txt");
    }
}
