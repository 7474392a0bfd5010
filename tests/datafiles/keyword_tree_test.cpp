/*
 * Checks how keyword trees are read from text, looked up, linked and written back. A typical test
 * passes a text to Load or LoadError, which give the tree or the error message, then reaches nodes
 * by name or dotted path and turns them back into text with Saved. The expected values fix two
 * ways of typing a value: COptiKeyword goes by the bare text, while CObjectLoaderKeyword also
 * understands quotes and escapes. Ownership matters in several tests, because a link refers to the
 * same node as its owner and not to a copy.
 */
#include "core/console.h"
#include "core/data_folder.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/keyword.h"
#include "datafiles/keyword_config.h"
#include "keyword_fixture.h"
#include "scripts/map.h"
#include "scripts/vector.h"

using AnimStruct::CDirectory;
using AnimStruct::COptiKeyword;

namespace {

using Tree = std::unique_ptr<COptiKeyword>;

// One row of a typing table. The source column is what sourceText must print, and strings print
// with quotes, so "0.0" in quotes means the text did not become a number.
struct Typed {
    const char* text;
    scripts::ValueType type;
    const char* source;
};

} // namespace

TEST_F(KeywordTest, ValueTextsAreTypedByTheirForm) {
    // A leading number is enough, so 3abc gives 3. Without a dot the exponent is dropped too: 1e5
    // gives 1, while 0.5e1 gives 5. The zeros 00 and 0.0 stay strings, though -0 becomes the
    // integer 0. Lists are split at every comma without matching inner brackets: [a, [b, c]]
    // yields the string a, then the piece [b as a list of one empty string, then the string c].
    const Typed cases[] = {
        {"12", scripts::VT_INT, "12"},
        {"3abc", scripts::VT_INT, "3"},
        {"1e5", scripts::VT_INT, "1"},
        {"-0", scripts::VT_INT, "0"},
        {"12.5", scripts::VT_FLOAT, "12.5"},
        {".5", scripts::VT_FLOAT, "0.5"},
        {"7.", scripts::VT_FLOAT, "7"},
        {"0.5e1", scripts::VT_FLOAT, "5"},
        {"0.0", scripts::VT_STRING, "\"0.0\""},
        {"00", scripts::VT_STRING, "\"00\""},
        {"TRUE", scripts::VT_STRING, "\"TRUE\""},
        {"true", scripts::VT_BOOL, "true"},
        {"false", scripts::VT_BOOL, "false"},
        {"  hello world ", scripts::VT_STRING, "\"hello world\""},
        {"", scripts::VT_STRING, "\"\""},
        {"info", scripts::VT_STRING, "\"info\""},
        {"[1, 2.5, x]", scripts::VT_LIST, "[1,2.5,\"x\"]"},
        {"[a, [b, c]]", scripts::VT_LIST, "[\"a\",[\"\"],\"c]\"]"},
        {"[]", scripts::VT_LIST, "[\"\"]"},
        {"[a,]", scripts::VT_LIST, "[\"a\",\"\"]"},
    };
    COptiKeyword node;
    for (const Typed& c : cases) {
        scripts::ValueHolder value(node.AnalyzeValue(c.text));
        EXPECT_EQ(value->getType(), c.type) << c.text;
        EXPECT_EQ(value->sourceText(), c.source) << c.text;
    }
}

TEST_F(KeywordTest, ReadsBlocksKeysAndValues) {
    Tree root = Load<COptiKeyword>("game\n"
                                   "{\n"
                                   "  Speed   2.5\n"
                                   "  \"my key\" 5\n"
                                   "  \"a b\"x\n"
                                   "  level 3\n"
                                   "  {\n"
                                   "    size 10 // comment\n"
                                   "  }\n"
                                   "  name hello there\n"
                                   "}\n");
    // Keys are found without regard to case, so GAME reaches game, while GetName further down
    // still returns the spelling used in the file.
    CDirectory* game = root->GetSub("GAME");
    EXPECT_EQ(game->GetRoot(), root.get());
    EXPECT_EQ(game->GetParent(), root.get());
    CDirectory* speed = game->GetSub("SPEED");
    EXPECT_EQ(speed->GetName(), "Speed");
    EXPECT_EQ(Source(speed), "2.5");
    EXPECT_EQ(Source(game->GetSub("my key")), "5");
    EXPECT_EQ(Source(game->GetSub("a b")), "\"\"");
    EXPECT_EQ(Source(game->resolvePath("level.size", game)), "10");
    EXPECT_EQ(Source(game->GetSub("name")), "\"hello there\"");
    // A missing part gives a null pointer here, whereas GetSub throws for a name it cannot find.
    EXPECT_EQ(root->findPath("game.level.nothing", root.get()), nullptr);
    // Children are walked in the byte order of their lower-cased keys.
    std::string keys;
    for (auto& [key, child] : game->GetChildren())
        keys += key + ";";
    // Speed is stored as speed and so sorts last; with its capital it would come before "a b".
    EXPECT_EQ(keys, "a b;level;my key;name;speed;");
}

TEST_F(KeywordTest, ReadsVectorsIntoTheLastNode) {
    Tree root = Load<COptiKeyword>("items\n"
                                   "[\n"
                                   "  1\n"
                                   "  two words\n"
                                   "  }\n"
                                   "  {\n"
                                   "    kind sword\n"
                                   "    stats\n"
                                   "    {\n"
                                   "      damage 4\n"
                                   "    }\n"
                                   "  }\n"
                                   "]\n");
    CDirectory* items = root->GetSub("items");
    ASSERT_EQ(items->GetValue()->getType(), scripts::VT_OBJECT);
    auto* vector = dynamic_cast<scripts::CVector*>(items->GetValue()->toObject());
    ASSERT_NE(vector, nullptr);
    // The number, the two words as one string and the block make three elements. The lone } adds
    // none and does not end the vector.
    ASSERT_EQ(vector->size(), 3u);
    scripts::ValueHolder first(vector->get(0));
    EXPECT_EQ(first->sourceText(), "1");
    scripts::ValueHolder second(vector->get(1));
    EXPECT_EQ(second->sourceText(), "\"two words\"");
    scripts::ValueHolder third(vector->get(2));
    auto* element = dynamic_cast<scripts::CMap*>(third->toObject());
    ASSERT_NE(element, nullptr);
    scripts::ValueHolder kind(element->get("kind"));
    EXPECT_EQ(kind->sourceText(), "\"sword\"");
    scripts::ValueHolder className(element->getProperty("className"));
    EXPECT_EQ(className->toString(), "AnimStruct::COptiKeyword");
    scripts::ValueHolder stats(element->get("stats"));
    auto* statsMap = dynamic_cast<scripts::CMap*>(stats->toObject());
    ASSERT_NE(statsMap, nullptr);
    scripts::ValueHolder damage(statsMap->get("damage"));
    EXPECT_EQ(damage->sourceText(), "4");
}

TEST_F(KeywordTest, LinksShareTheTargetNode) {
    Tree root = Load<COptiKeyword>("shared\n{\n  hp 7\n}\nunit\n{\n  @shared\n}\n");
    CDirectory* shared = root->GetSub("shared");
    CDirectory* unit = root->GetSub("unit");
    EXPECT_EQ(unit->GetSub("shared"), shared);
    // One reference belongs to the parent and one to the link in unit. The link text is kept as
    // well, so the writer can put out @shared instead of the whole block.
    EXPECT_EQ(shared->GetRefCount(), 2);
    EXPECT_EQ(unit->GetLinks().at("shared"), "@shared");
    // A node read from a line always has a value, here the empty string: its header ends in a blank.
    EXPECT_EQ(Saved(unit), "unit \r\n{\r\n @shared\r\n}  //unit \r\n");
    // The link keeps the node alive when its owner lets it go.
    root->removeNode("shared");
    // removeNode only detaches the node, so the test gives up the owner's reference itself. One of
    // the two references is left, hence the false, and the node can still be read through unit.
    EXPECT_FALSE(shared->release());
    EXPECT_EQ(Source(unit->resolvePath("shared.hp", unit)), "7");
}

// An @ with nothing after it names the root, stored under an empty key. The unique_ptr owns the
// root, so tearing down the tree must not delete it again through this link.
TEST_F(KeywordTest, ALinkToTheRootDoesNotFreeIt) {
    Tree root = Load<COptiKeyword>("a\n{\n  @\n}\n");
    EXPECT_EQ(root->GetSub("a")->findNode(""), root.get());
}

TEST_F(KeywordTest, IncludesReadIntoTheNodeOfTheLine) {
    DataFolder data;
    // The included lines become children of unit itself, next to its own hp. The include line uses
    // a backslash where the folder has a slash, and both reach the same file.
    data.Put("parts/common.txt", "armor 3\r\nshield\r\n{\r\n  size 2\r\n}\r\n");
    Tree root = Load<COptiKeyword>("unit\n{\n  #parts\\common.txt\n  hp 9\n}\n");
    CDirectory* unit = root->GetSub("unit");
    EXPECT_EQ(Source(unit->GetSub("armor")), "3");
    EXPECT_EQ(Source(unit->resolvePath("shield.size", unit)), "2");
    EXPECT_EQ(Source(unit->GetSub("hp")), "9");
    EXPECT_EQ(LoadError<COptiKeyword>("unit\n{\n  #missing.txt\n}\n"),
              "CFileSystem::OpenFile::File not found. missing.txt in file test.txt at line 4");
}

TEST_F(KeywordTest, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{\n",
         "CDirectory::LoadFromText::Invalid source syntax. Block without name. in file test.txt at line 2"},
        {"a 1\nb 2\n]\n", "CDirectory::LoadFromFile::\"]\" unexpected at 4 in file test.txt at line 4"},
        {"a\n[\n[\n", "CDirectory::LoadFromFile::\"[\" unexpected at 4 in file test.txt at line 4"},
        {"\"open 1\n", "Unclosed quotes in \"open 1 in file test.txt at line 2"},
        {"\"\n", "Unclosed quotes in \" in file test.txt at line 2"},
        {"Speed 1\nspeed 2\n", "Node speed already exists. in file test.txt at line 3"},
        {"a\n{\n@nowhere.x\n}\n", "CDirectory::GetSub::Cannot find nowhere in file test.txt at line 4"},
        {"a\n[\n@a\n]\n",
         "CDirectory::LoadFromText::Symlinks not implemented inside vectors. in file test.txt at line 4"},
        {"a\n[\n#x.txt\n]\n",
         "CDirectory::LoadFromText::File links not implemented inside vectors. in file test.txt at line 4"},
        {"[\n1\n]\n",
         "CDirectory::LoadFromText::Invalid source syntax. Vector without name. in file test.txt at line 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadError<COptiKeyword>(c.text), c.message) << c.text;

    try {
        Load<COptiKeyword>("a\n[\n@a\n]\n");
        FAIL();
    } catch (const AnimStruct::CNotImplementedException&) {
    }
    // Nodes read before the failure stay.
    auto root = std::make_unique<COptiKeyword>();
    root->SetRoot(root.get());
    // The temporary stream lives until the end of this statement, long enough for the read. The
    // duplicate throws, and the first value is kept, not replaced.
    EXPECT_THROW(root->LoadFromFile(Stream("Speed 1\nspeed 2\n").get()), AnimStruct::CException);
    EXPECT_EQ(Source(root->GetSub("speed")), "1");
}

TEST_F(KeywordTest, ReadingStopsAtAnUnmatchedCloseAndSkipsBinary) {
    Tree root = Load<COptiKeyword>("a 1\n}\nb 2\n");
    EXPECT_NE(root->findNode("a"), nullptr);
    EXPECT_EQ(root->findNode("b"), nullptr);

    // The length is passed because the text begins with a zero byte, which would end a plain C
    // string at once. The literal is split after \x11 since a hex escape runs on over hex digits
    // and would swallow the a. Four bytes and four characters make 8.
    root = Load<COptiKeyword>(std::string("\x00\x10\x01\x11"
                                          "a 1\n",
                                          8));
    EXPECT_FALSE(root->HasChildren());
    const auto& lines = g_console->GetLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("CDirectory::LoadFromFile::test.txt is a binary tree; read as empty."),
              std::string::npos);
}

// Inputs made to exhaust the stack end with an error naming the file instead: includes that form
// a cycle or a chain longer than the text reader follows, blocks nested too deeply.
TEST_F(KeywordTest, CircularIncludesAndDeepNestingAreRefused) {
    DataFolder data;
    data.Put("self.txt", "a 1\r\n#self.txt\r\n");
    // The cycle closes through a name in capitals. A check that minded case would go one file
    // further and blame pong.txt instead of PING.txt.
    data.Put("ping.txt", "p\r\n{\r\n#pong.txt\r\n}\r\n");
    data.Put("pong.txt", "q\r\n{\r\n#PING.txt\r\n}\r\n");
    // Each file holds one key and includes the next. chain15 is then replaced by a file without an
    // include, so chain0 to chain15 are exactly 16 files. Later it gets its include back, and
    // chain16 becomes the 17th.
    for (int i = 0; i < 20; ++i)
        data.Put("chain" + std::to_string(i) + ".txt",
                 "k" + std::to_string(i) + " 1\r\n#chain" + std::to_string(i + 1) + ".txt\r\n");
    data.Put("chain20.txt", "end 1\r\n");
    data.Put("chain15.txt", "end 1\r\n");
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "n" + std::to_string(i) + "\n{\n";
        for (int i = 0; i < depth; ++i)
            text += "}\n";
        return text;
    };
    EXPECT_EQ(LoadError<COptiKeyword>("#self.txt\n"),
              "CDirectory::resolveFile::self.txt includes itself. in file test.txt at line 2");
    EXPECT_EQ(LoadError<COptiKeyword>("#ping.txt\n"),
              "CDirectory::resolveFile::PING.txt includes itself. in file test.txt at line 2");
    EXPECT_EQ(LoadError<COptiKeyword>("#chain0.txt\n"), "<no error>"); // 16 files deep
    data.Put("chain15.txt", "k15 1\r\n#chain16.txt\r\n");
    EXPECT_EQ(
        LoadError<COptiKeyword>("#chain0.txt\n"),
        "CDirectory::resolveFile::Includes nest deeper than 16 at chain16.txt. in file test.txt at line 2");
    EXPECT_EQ(LoadError<COptiKeyword>(nested(256)), "<no error>");
    EXPECT_EQ(LoadError<COptiKeyword>(nested(257)),
              "CDirectory::LoadFromText::Blocks nest deeper than 256. in file test.txt at line 515");
    EXPECT_NE(LoadError<COptiKeyword>(nested(30000)).find("Blocks nest deeper than 256."), std::string::npos);
    // 256 blocks are written and read back; a tree made one block deeper is not written.
    Tree deep = Load<COptiKeyword>(nested(256));
    CDirectory* top = deep->GetSub("n0");
    CDirectory* last = top;
    // Each node has one child, so this walks down to n255. That node came from an empty block and
    // has no children, so it is written without a block, and n0 to n254 make only 255.
    while (last->HasChildren())
        last = last->GetChildren().begin()->second;
    auto* leaf = new COptiKeyword();
    leaf->SetName("leaf");
    last->addNode("leaf", leaf, ""); // the innermost node becomes the 256th block
    EXPECT_EQ(LoadError<COptiKeyword>(Saved(top)), "<no error>");
    // A child turns leaf into the 257th block. The writer refuses it, since the reader would not
    // take such a text back.
    auto* below = new COptiKeyword();
    below->SetName("below");
    leaf->addNode("below", below, "");
    try {
        Saved(top);
        ADD_FAILURE() << "a tree deeper than 256 blocks was written";
    } catch (const AnimStruct::CException& e) {
        EXPECT_EQ(e.GetMessage(), "CDirectory::saveMiddle::Blocks nest deeper than 256.");
    }
    // Cutting the first three characters, n0 and its line break, leaves a nameless block as the
    // vector's element, so the depth limit is tested inside vectors too.
    EXPECT_NE(
        LoadError<COptiKeyword>("v\n[\n" + nested(300).replace(0, 3, "") + "]\n").find("Blocks nest deeper"),
        std::string::npos);
}

TEST_F(KeywordTest, WritesBlocksAndLeaves) {
    COptiKeyword game;
    game.SetName("game");
    auto* level = new COptiKeyword();
    level->SetName("level");
    level->SetValue(scripts::g_valuePool->newInt(3));
    game.addNode("level", level, "");
    auto* size = new COptiKeyword();
    size->SetName("size");
    size->SetValue(scripts::g_valuePool->newInt(10));
    level->addNode("size", size, "");
    // game has no value, so its header ends without a blank, unlike a node read from text. level
    // has a value and children, and repeats the 3 in its closing comment. Indentation starts at
    // the second level below game: level gets none, size four blanks.
    const std::string expected = "game\r\n"
                                 "{\r\n"
                                 "level 3\r\n"
                                 "{\r\n"
                                 "    size 10\r\n"
                                 "}  //level 3\r\n"
                                 "}  //game\r\n";
    EXPECT_EQ(Saved(&game), expected);
    Tree root = Load<COptiKeyword>(expected);
    EXPECT_EQ(Source(root->resolvePath("game.level.size", root.get())), "10");
    EXPECT_EQ(Source(root->resolvePath("game.level", root.get())), "3");
}

TEST_F(KeywordTest, WrittenTreesReadBackTheSame) {
    Tree root =
        Load<COptiKeyword>("top\n{\n  \"my key\" 5\n  big 1000000.0\n  half 2.0\n  text some words\n}\n");
    CDirectory* top = root->GetSub("top");
    // Written as it prints, 1e+06 has no dot and would be read back as the integer 1. The writer
    // has to add a dot for the type check on the copy to pass; the same goes for half, which
    // prints as 2.
    EXPECT_EQ(Source(top->GetSub("big")), "1e+06");
    top->GetSub("text")->SetValue(scripts::g_valuePool->newString("a//b /*c*/ \\ \r\nd"));
    std::string text = Saved(top);
    Tree again = Load<COptiKeyword>(text);
    CDirectory* copy = again->GetSub("top");
    ASSERT_NE(copy->findNode("my key"), nullptr) << text;
    EXPECT_EQ(Source(copy->GetSub("my key")), "5");
    EXPECT_EQ(copy->GetSub("big")->GetValue()->getType(), scripts::VT_FLOAT) << text;
    EXPECT_EQ(Source(copy->GetSub("big")), "1e+06");
    EXPECT_EQ(copy->GetSub("half")->GetValue()->getType(), scripts::VT_FLOAT);
    EXPECT_EQ(copy->GetSub("text")->GetValue()->toString(), "a//b /*c*/ \\ \r\nd");
}

TEST_F(KeywordTest, VectorNodesWriteTheirElementsInNumberOrder) {
    // The className line makes the writer treat v as a vector. It counts 0, 1, 2 and stops at the
    // missing 3, so 10 and zzz are left out. Plain key order would have put 10 between 1 and 2.
    Tree root = Load<COptiKeyword>(
        "v\n{\n  10 c\n  2 b\n  0 a\n  1 x\n  zzz 1\n  otherData o\n  className CVector\n}\n");
    EXPECT_EQ(Saved(root->GetSub("v")),
              "v \r\n{\r\n0 a\r\n1 x\r\n2 b\r\nclassName CVector\r\notherData o\r\n}  //v \r\n");
}

TEST_F(KeywordTest, ConfigurationValuesKeepStringsApart) {
    // Quotes decide the type here: "12" stays a string where bare 12 is an integer. Only the outer
    // pair is removed, so the inner quote of "a "b" survives. 00 is a float, unlike in
    // COptiKeyword, but 0-0 is no number. A backslash before the opening quote marks a text with
    // escapes, in which \x2F becomes a slash.
    const Typed cases[] = {
        {"\"12\"", scripts::VT_STRING, "\"12\""},
        {"\"\"", scripts::VT_STRING, "\"\""},
        {"\"a \"b\"", scripts::VT_STRING, "\"a \"b\""},
        {"-0.0", scripts::VT_FLOAT, "0"},
        {"00", scripts::VT_FLOAT, "0"},
        {"0-0", scripts::VT_STRING, "\"0-0\""},
        {"12", scripts::VT_INT, "12"},
        {"1.5", scripts::VT_FLOAT, "1.5"},
        {"1.0e+06", scripts::VT_FLOAT, "1e+06"},
        {"true", scripts::VT_BOOL, "true"},
        {"[1, \"a\"]", scripts::VT_LIST, "[1,\"a\"]"},
        {"plain", scripts::VT_STRING, "\"plain\""},
        {"\\\"a\\x2F\\x2Fb\"", scripts::VT_STRING, "\"a//b\""},
    };
    game::CObjectLoaderKeyword node;
    for (const Typed& c : cases) {
        scripts::ValueHolder value(node.AnalyzeValue(c.text));
        EXPECT_EQ(value->getType(), c.type) << c.text;
        EXPECT_EQ(value->sourceText(), c.source) << c.text;
    }
    for (const char* text : {"\"open", "\""}) {
        try {
            scripts::ValueHolder value(node.AnalyzeValue(text));
            ADD_FAILURE() << text;
        } catch (const AnimStruct::CException& e) {
            EXPECT_EQ(e.GetMessage(),
                      std::string("CObjectLoaderKeyword::AnalyzeValue::Expecting \" at the end of ") + text);
        }
    }
}

// Links to the blocks that hold them, or to each other, make rings of references; deleting the
// root frees the whole ring (the leak checker sees it), and a node that another tree still
// holds survives.
TEST_F(KeywordTest, RingsOfLinksAreFreedWithTheirTree) {
    // b links back to a, and c links to itself, so dropping the owner's reference alone would
    // leave both with a count above zero.
    Tree root = Load<COptiKeyword>("a\n{\n  b\n  {\n    @a\n  }\n}\nc\n{\n  @c\n}\n");
    EXPECT_EQ(root->resolvePath("a.b.a", root.get()), root->GetSub("a"));
    EXPECT_EQ(root->resolvePath("c.c", root.get()), root->GetSub("c"));
    root.reset();

    Tree other = Load<COptiKeyword>("keep 1\n");
    {
        // x links to itself, so this tree has a ring to free at the end of the scope. y is also
        // held by other, under the last part of its path, and must outlive the rest.
        Tree first = Load<COptiKeyword>("x\n{\n  y 2\n  @x\n}\n");
        other->addSymlink("x.y", first.get());
    }
    EXPECT_EQ(Source(other->GetSub("y")), "2");
}
