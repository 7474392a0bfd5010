// Message bundles of the scripts: parameters from a list, one value or direct arguments, and
// slots a call leaves empty.
#include "objects_fixture.h"

namespace {

using test::ObjectScripts;

// Loads small message files through the script engine and compares the text each call gives with
// the expected line. getmessage takes its parameters as a list or as one value, while
// getmessagedirect takes them as separate arguments; both fill the numbered slots of the message.
// One bundle is kept in a script global and reused from call to call, so leftovers of an earlier
// call would show.
const char kMessages[] = "PLAIN=Just text\r\n"
                         "PAIR=from {0} to {1}\r\n"
                         "SWAP={1} before {0}\r\n";

TEST(ResourceBundleWrapper, ParametersFromAListOneValueOrDirectArguments) {
    ObjectScripts t;
    t.data.Put("texts/ui.dat", kMessages);
    EXPECT_EQ(t.Eval("createGlobalVariable(\"b\", createObject(\"CResourceBundle\", \"texts/ui.dat\"))"),
              "null");
    // The lists are stored as script globals because every Eval below is a separate call and could
    // not see a local of init.
    t.Run("init()\n{\n  list two = {\"3\", \"5\"};\n  createGlobalVariable(\"two\", two);\n"
          "  list ints = {1, 2};\n  createGlobalVariable(\"ints\", ints);\n"
          "  list four = {\"a\", \"b\", \"c\", \"d\"};\n  createGlobalVariable(\"four\", four);\n"
          "  list one = {\"x\"};\n  createGlobalVariable(\"one\", one);\n}\n");
    // Rows run in order on the same b. The one-value row follows calls that filled both slots, so
    // a stale value would appear where [NO PARAMETER] is expected. SWAP shows that the number
    // picks the parameter, not its place in the text: {1, 2} gives "2 before 1". The lower-case
    // "pair" shows that keys are case-sensitive.
    const std::pair<const char*, const char*> cases[] = {
        {"b.getClassName()", "\"game::CResourceBundleWrapper\""},
        {"createResourceBundle(\"texts/ui.dat\").getClassName()", "\"game::CResourceBundleWrapper\""},
        {"b.getmessage(\"PLAIN\")", "\"Just text\""},
        {"b.getmessagedirect(\"PLAIN\")", "\"Just text\""},
        {"b.getmessage(\"PAIR\", two)", "\"from 3 to 5\""},
        {"b.getmessagedirect(\"PAIR\", 3, 5)", "\"from 3 to 5\""},
        {"b.getmessage(\"SWAP\", ints)", "\"2 before 1\""},
        // One value fills the first slot only; a slot of an earlier call is never shown again.
        {"b.getmessage(\"PAIR\", 3)", "\"from 3 to [NO PARAMETER]\""},
        {"b.getmessagedirect(\"PAIR\")", "\"from [NO PARAMETER] to [NO PARAMETER]\""},
        // A longer list fills every slot and the rest is dropped, as are surplus arguments.
        {"b.getmessage(\"PAIR\", four)", "\"from a to b\""},
        {"b.getmessagedirect(\"PAIR\", \"a\", \"b\", \"c\")", "\"from a to b\""},
        {"b.getmessage(\"PAIR\", one, \"ignored\")", "\"from x to [NO PARAMETER]\""},
        {"b.getmessage(\"pair\")", "\"pair key wasn't found\""},
        {"b.getmessage()", "error: Invalid parameter count for method "
                           "game::CResourceBundleWrapper.getmessage needed:1 found:0"},
        {"createObject(\"CResourceBundle\", \"none.dat\")",
         "error: CFileSystem::OpenFile::File not found. none.dat"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(t.Eval(call), expected) << call;
}

// With no slot to fill, a list, a single value and a direct argument are dropped without an error.
TEST(ResourceBundleWrapper, ABundleWithoutSlotsTakesNoParameters) {
    ObjectScripts t;
    t.data.Put("plain.dat", "ONLY=no slots\r\n");
    t.Run("init()\n{\n  list two = {1, 2};\n  createGlobalVariable(\"two\", two);\n}\n");
    EXPECT_EQ(t.Eval("createResourceBundle(\"plain.dat\").getmessage(\"ONLY\", two)"), "\"no slots\"");
    EXPECT_EQ(t.Eval("createResourceBundle(\"plain.dat\").getmessage(\"ONLY\", 1)"), "\"no slots\"");
    EXPECT_EQ(t.Eval("createResourceBundle(\"plain.dat\").getmessagedirect(\"ONLY\", 1)"), "\"no slots\"");
}

} // namespace
