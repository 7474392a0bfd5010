// Configuration trees as scripts use them: dotted paths, fallback reads, links, files and streams.
#include "script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(DataScriptTest, ValuesAreWrittenAndReadByDottedPath) {
    // writeValue makes the missing blocks of its path. Reading a.b.speed finds no speed in b and
    // falls back to the one in a, giving 5. a.b is a block without a value and reads as null.
    // getNodeType returns 2 for a block, 1 for a node with just a value and -1 when nothing is
    // found. The second write to a.speed replaces the first.
    Lines out = Run(R"(
init() {
    object c = createObject("CScriptConfig");
    c.writeValue("a.speed", 5);
    c.writeValue("a.b.name", "12");
    print(c.readValue("a.b.speed"));
    print(c.readValue("a.b.name"));
    print(getType(c.readValue("a.b.name")));
    print(c.readValue("a.b"));
    print(c.getNodeType("a.b"));
    print(c.getNodeType("a.speed"));
    print(c.getNodeType("nothing"));
    c.writeValue("a.speed", 6.5);
    print(c.readValue("a.speed"));
    c.delete("a.b");
    print(c.getNodeType("a.b"));
    c.clear();
    print(c.getNodeType("a"));
}
)");
    EXPECT_EQ(out, (Lines{"5", "12", "string", "null", "2", "1", "-1", "6.5", "-1", "-1"}));
}

TEST_F(DataScriptTest, LookupErrorsNameThePath) {
    // A missing block inside a path, such as x in a.x.y, fails in GetSub, while a missing last
    // part is reported only after the fallback search, with a different message. b is already a
    // child of a, so placing a link to a.b in a fails at the first call.
    const std::pair<const char*, const char*> cases[] = {
        {"c.readValue(\"a.x.y\");",
         "CScriptConfig.readValue::Cannot find a.x.y\n\tCDirectory::GetSub::Cannot find x"},
        {"c.readValue(\"a.zzz\");", "CScriptConfig.readValue::Value a.zzz not found"},
        {"c.delete(\"nothing\");", "CDirectory::GetSub::Cannot find nothing"},
        {"c.createSymlink(\"a\", \"none\");", "CDirectory::GetSub::Cannot find none"},
        {"c.createSymlink(\"a\", \"a.b\"); c.createSymlink(\"a\", \"a.b\");", "Node b already exists."},
        {"c.readValue();",
         "Invalid parameter count for method game::CScriptConfig.readvalue needed:1 found:0"},
        {"c.load(\"missing.txt\");", "CFileSystem::OpenFile::File not found. missing.txt"},
    };
    std::string script;
    // Each function makes its own config holding a.b.c, so no case sees what another has changed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        script += "f" + std::to_string(i) + "() {\n object c = createObject(\"CScriptConfig\");\n" +
                  " c.writeValue(\"a.b.c\", 1);\n " + cases[i].first + "\n}\n";
    runner.Load(script);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CallError("f" + std::to_string(i)), cases[i].second) << cases[i].first;
}

TEST_F(DataScriptTest, SavedTreesLoadBackWithTheirTypes) {
    Lines out = Run(R"(
init() {
    object c = createObject("CScriptConfig");
    c.writeValue("unit.name", "12");
    c.writeValue("unit.url", "http:/" + "/host/" + "/path /" + "* x */");
    c.writeValue("unit.my key", 3);
    c.writeValue("unit.big", tof(1000000));
    c.writeValue("unit.half", tof(2));
    c.writeValue("unit.zero", tof(0));
    c.writeValue("unit.flag", true);
    c.writeValue("unit.empty", "");
    list items = {1, "two", 3.5};
    c.writeValue("unit.items", items);
    c.save("unit.txt");
    object d = createObject("CScriptConfig");
    d.load("unit.txt");
    print(getType(d.readValue("unit.name")) + " " + d.readValue("unit.name"));
    print(d.readValue("unit.url"));
    print(d.readValue("unit.my key"));
    print(getType(d.readValue("unit.big")) + " " + d.readValue("unit.big"));
    print(getType(d.readValue("unit.half")) + " " + d.readValue("unit.half"));
    print(getType(d.readValue("unit.zero")) + " " + d.readValue("unit.zero"));
    print(getType(d.readValue("unit.flag")));
    print(getType(d.readValue("unit.empty")) + "[" + d.readValue("unit.empty") + "]");
    print(d.readValue("unit.items"));
}
)");
    EXPECT_EQ(out, (Lines{"string 12", "http://host//path /* x */", "3", "float 1e+06", "float 2", "float 0",
                          "boolean", "string[]", "[1,\"two\",3.5]"}));
    // The tree is wrapped in the entry config. Quotes keep the string "12" apart from a number,
    // and added dots keep 1e+06, 2 and 0 floats. In url each slash is escaped, so the line has no
    // comment mark that would cut it short on reading; the backslash before its first quote
    // announces the escapes.
    EXPECT_EQ(data.Get("unit.txt"), "config\r\n"
                                    "{\r\n"
                                    "unit\r\n"
                                    "{\r\n"
                                    "    big 1.0e+06\r\n"
                                    "    empty \"\"\r\n"
                                    "    flag true\r\n"
                                    "    half 2.0\r\n"
                                    "    items [1,\"two\",3.5]\r\n"
                                    "    \"my key\" 3\r\n"
                                    "    name \"12\"\r\n"
                                    "    url \\\"http:\\x2F\\x2Fhost\\x2F\\x2Fpath \\x2F* x *\\x2F\"\r\n"
                                    "    zero 0.0\r\n"
                                    "}  //unit\r\n"
                                    "}  //config\r\n");
}

TEST_F(DataScriptTest, LinksAreSavedAsLinkLinesAndKeepTheirTarget) {
    // Deleting shared removes only that entry. The link still holds the node, so 7 can be read
    // once more. In the loaded copy a write through shared is seen through unit, which shows that
    // the link came back as a link and not as a second block.
    Lines out = Run(R"(
init() {
    object c = createObject("CScriptConfig");
    c.writeValue("shared.hp", 7);
    c.writeValue("unit.level", 1);
    c.createSymlink("unit", "shared");
    print(c.readValue("unit.shared.hp"));
    c.save("linked.txt");
    c.delete("shared");
    print(c.readValue("unit.shared.hp"));
    object d = createObject("CScriptConfig");
    d.load("linked.txt");
    d.writeValue("shared.hp", 8);
    print(d.readValue("unit.shared.hp"));
}
)");
    EXPECT_EQ(out, (Lines{"7", "7", "8"}));
    // The link is written with its full path from the top of the file, config included. shared
    // sorts before unit, so the target has been read by the time the link line needs it.
    EXPECT_NE(data.Get("linked.txt").find("unit\r\n{\r\n    level 1\r\n @config.shared\r\n}  //unit\r\n"),
              std::string::npos)
        << data.Get("linked.txt");
}

TEST_F(DataScriptTest, TheFirstEntryOfAFileIsThePrefixNode) {
    data.Put("settings.txt", "settings\r\n{\r\n  volume 3\r\n}\r\n");
    data.Put("empty.txt", "// nothing\r\n");
    data.Put("old.txt", "keep\r\n");
    // volume lies under settings and is found only once prefix names that entry; before that the
    // lookup gives -1. Saving then uses settings as the outer block.
    Lines out = Run(R"(
init() {
    object c = createObject("CScriptConfig");
    c.load("settings.txt");
    print(c.getNodeType("volume"));
    c.prefix = "settings";
    print(c.readValue("volume"));
    c.save("copy.txt");
    c.load("empty.txt");
}
)");
    EXPECT_EQ(out, (Lines{"-1", "3", "error: CScriptConfig::loadFromStream::No entry in empty.txt"}));
    EXPECT_EQ(data.Get("copy.txt"), "settings \r\n{\r\nvolume 3\r\n}  //settings \r\n");

    // After a failed load there is nothing to save; the old file stays as it was.
    runner.Load(R"(
object c;
prepare() { c = createObject("CScriptConfig"); c.writeValue("x", 1); }
reload() { c.load("empty.txt"); }
store() { c.save("old.txt"); }
)",
                "second.vscr");
    // The order of calls matters: prepare fills the config, reload fails on a file without
    // entries, and store must then refuse instead of writing over old.txt.
    EXPECT_EQ(CallError("prepare"), "<no error>");
    EXPECT_EQ(CallError("reload"), "CScriptConfig::loadFromStream::No entry in empty.txt");
    EXPECT_EQ(CallError("store"), "CScriptConfig::save::Nothing to save, the last load failed.");
    EXPECT_EQ(data.Get("old.txt"), "keep\r\n");
    EXPECT_FALSE(std::filesystem::exists(data.Path() / "Data" / "old.txt.tmp"));
}

TEST_F(DataScriptTest, InitFunctionsGetTheNewObject) {
    // setUp has run by the time createObject returns, since ready can be read at once.
    Lines out = Run(R"(
init() {
    object c = createObject("CScriptConfig", "setUp");
    print(c.readValue("ready"));
}
setUp(c) {
    c.writeValue("ready", "yes");
}
)");
    EXPECT_EQ(out, (Lines{"yes"}));
}

} // namespace
