/*
 * Loads message files through CResourceBundle and checks how keys are split from texts, how
 * escapes and continued lines are resolved, and how {n} slots are filled from an argument list.
 * The bundle opens its file by bare name, so each DataFolder is filled before the constructor
 * runs.
 */
#include "core/console.h"
#include "core/exceptions.h"
#include "core/resource_bundle.h"
#include "data_folder.h"

#include <gtest/gtest.h>

namespace {

const std::string kNoParameter = "[NO PARAMETER]";
const std::string kTooHigh = "Error in parameter (parameter index is too high)";
const std::string kNotNumber = "Paremtr error (parameter is not number)";

} // namespace

TEST(ResourceBundle, SlotsEscapesAndContinuations) {
    DataFolder data;
    // Joining comes before unescaping: TWICE ends in two backslashes, the last one continues the
    // line, and the other meets the "n" of "nb" to form a line break. KEY loses the spaces before
    // "=" but keeps those after it, and a key's leading spaces belong to the key.
    data.Put("msg.dat", "GREETING=Hello {0}!\r\n"
                        "PAIR={1} and {0}\r\n"
                        "ONE=x{1}y\r\n"
                        "LINES=first\\nsecond\r\n"
                        "BAD=a{n}b\r\n"
                        "BRACE=\\{0}\r\n"
                        "KEY  =  value\r\n"
                        "  KEY=lead\r\n"
                        "LONG=first \\\r\n"
                        "second\r\n"
                        "TWICE=a\\\\\r\n"
                        "nb\r\n"
                        "EMPTY=\r\n"
                        "SLOTS={}{:}{12:}{3\r\n"
                        "MORE=a=b // comment\r\n"
                        "no equals sign here\r\n"
                        "BIG={99999999999}\r\n"
                        "#include extra.dat\r\n"
                        "END=last\\");
    data.Put("extra.dat", "EXTRA=from include\r\n");
    CResourceBundle bundle("msg.dat");
    // A missing argument is reported before an index that is too high. ONE has a single slot
    // asking for index 1: one argument gives "[NO PARAMETER]", two give the index error. In SLOTS
    // an empty or unclosed slot takes argument 0, so "{3" becomes "p3".
    struct Case {
        const char* key;
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {"GREETING", {"World"}, "Hello World!"},
        {"GREETING", {}, "Hello " + kNoParameter + "!"},
        {"PAIR", {"a", "b"}, "b and a"},
        {"ONE", {"a", "b"}, "x" + kTooHigh + "y"},
        {"ONE", {"a"}, "x" + kNoParameter + "y"},
        {"LINES", {}, "first\nsecond"},
        {"BAD", {"z"}, "a" + kNotNumber + "b"},
        {"BRACE", {"z"}, "{0}"},
        {"KEY", {}, "  value"},
        {"  KEY", {}, "lead"},
        {"LONG", {}, "first second"},
        {"TWICE", {}, "a\nb"},
        {"EMPTY", {"z"}, ""},
        {"SLOTS", {"p", "q"}, "pp" + kNoParameter + "p3"},
        {"MORE", {}, "a=b "},
        {"BIG", {"z"}, kNoParameter},
        {"EXTRA", {}, "from include"},
        {"END", {}, "last"},
        {"key", {}, "key key wasn't found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bundle.GetMessage(c.key, c.args), c.text) << c.key;
    EXPECT_EQ(bundle.GetMessage("GREETING"), "Hello " + kNoParameter + "!");
    // SLOTS holds the most slots, four, counting the unclosed one.
    EXPECT_EQ(bundle.maxSlotCount, 4);
}

TEST(ResourceBundle, FirstDefinitionWinsAndDuplicatesCountTheirSlots) {
    DataFolder data;
    data.Put("dup.dat", "A=first\r\nA={0}{1}{2}\r\n");
    CResourceBundle bundle("dup.dat");
    EXPECT_EQ(bundle.GetMessage("A"), "first");
    // The rejected second A still raises the maximum to 3.
    EXPECT_EQ(bundle.maxSlotCount, 3);
    EXPECT_NE(g_console->GetLines().back().find("Duplicate resource bundle key A"), std::string::npos);

    data.Put("empty.dat", "");
    CResourceBundle empty("empty.dat");
    EXPECT_EQ(empty.maxSlotCount, 0);

    try {
        CResourceBundle missing("errorMessages.dat");
        ADD_FAILURE();
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(), "CFileSystem::OpenFile::File not found. errorMessages.dat");
    }
}
