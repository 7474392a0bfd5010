// "fstr" and "printf": printf's rules over script values, and formats that take no value.
#include "core/core.h"
#include "services/game_scripts.h"
#include "services/services.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using test::GameScripts;

// A script expression and the text that Result must give for it: the returned string in its
// quotes, or "error: " and the message.
struct Case {
    const char* call;
    const char* expected;
};

// Turns a script error into text, so that one table can hold successes and failures alike. An
// exception of another type is not caught and fails the test.
std::string Result(GameScripts& s, const std::string& expression) {
    try {
        return s.Eval(expression);
    } catch (const COurException& e) {
        return "error: " + e.GetMessage();
    }
}

TEST(ScriptPrintf, ConversionsFlagsAndEdges) {
    GameScripts s;
    // Surplus values are ignored and missing ones count as 0 or as empty text. An unsupported
    // conversion is copied as written and uses up no value: "%*d %d" with 5 and 6 gives "%*d 5",
    // the 6 being left over. Only a format that ends inside a conversion is an error.
    const Case cases[] = {
        {R"(fstr("%d", 3.7))", R"("3")"},
        {R"(fstr("%5.2f", 2))", R"(" 2.00")"},
        {R"(fstr("100%%"))", R"("100%")"},
        {R"(fstr("%X", 255))", R"("FF")"},
        {R"(fstr("%x|%o|%u", -1, 8, 7))", R"("ffffffff|10|7")"},
        {R"(fstr("%c%c", 72, 105))", R"("Hi")"},
        {R"(fstr("%-4d|%+d|%04d|% d", 3, 3, 3, 3))", R"("3   |+3|0003| 3")"},
        {R"(fstr("%e %g %G", 1234.5, 0.5, 0.00001))", R"("1.234500e+03 0.5 1E-05")"},
        {R"(fstr("%s and %.2s and [%4s]", 12, "abcdef", "x"))", R"("12 and ab and [   x]")"},
        {R"(fstr("%ld %lf %I64d %hd", 5, 1.5, 6, 7))", R"("5 1.500000 6 7")"},
        {R"(fstr("%d", 1, 2, 3))", R"("1")"},
        {R"(fstr("%d|%f|%x"))", R"("0|0.000000|0")"},
        {R"(fstr("[%s][%3s]"))", R"("[][   ]")"},
        {R"(fstr("%n%d", 4))", R"("%n4")"},
        {R"(fstr("%p %d", 7))", R"("%p 7")"},
        {R"(fstr("%*d %d", 5, 6))", R"("%*d 5")"},
        {R"(fstr("%.*f %d", 5))", R"("%.*f 5")"},
        {R"(fstr("%q %D %d", 9))", R"("%q %D 9")"},
        {R"(fstr("%5% %d", 3))", R"("% 3")"},
        {R"(fstr("no conversion"))", R"("no conversion")"},
        {R"(fstr("ends in %"))", "error: Invalid formating string ends in %"},
        {R"(fstr("%l"))", "error: Invalid formating string %l"},
        {R"(fstr("%%d"))", R"("%d")"},
        {R"(fstr("%d", createObject("CMap")))", "error: Can't convert object to int."},
        {R"(fstr())", "error: Invalid parameter count for command fstr needed:1 found:0"},
        {R"(printf())", "error: Invalid parameter count for command printf needed:1 found:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Result(s, c.call), c.expected) << c.call;
}

TEST(ScriptPrintf, FieldsAreCutToTheLimit) {
    GameScripts s;
    scripts::ValueHolder one(scripts::g_valuePool->newInt(1));
    // The width is too large for a 32-bit integer, so the parser must cap it without overflowing.
    EXPECT_EQ(game::FormatScriptText("%99999999999d", {one.get()}, 0).size(),
              static_cast<std::size_t>(game::kMaxFieldWidth));
    // No value is passed, so %f formats 0, and the precision is cut to the same limit as a width.
    std::string text = game::FormatScriptText("%.99999999f", {}, 0);
    EXPECT_EQ(text.size(), static_cast<std::size_t>(game::kMaxFieldWidth) + 2); // "0." and the digits
}

TEST(ScriptPrintf, PrintfLogsOneLineAndAnswersNothing) {
    GameScripts s;
    EXPECT_EQ(Result(s, R"(printf("%s=%03d", "score", 7))"), "null");
    // Only the last nine characters, the length of "score=007", are compared, because the line
    // begins with a time stamp.
    EXPECT_EQ(g_console->GetLines().back().substr(g_console->GetLines().back().size() - 9), "score=007");
}

// Random formats built from the pieces of conversions, with random values, never read or write
// out of bounds (the sanitizers watch) and either format or give the format error.
TEST(ScriptPrintf, RandomFormatsAndValuesStayInBounds) {
    GameScripts s;
    // A fixed seed gives the same sequence in every run, so a failing format can be reproduced.
    std::mt19937 random(2026);
    const std::string pieces[] = {"%",  "d", "i", "u", "x", "X",  "o", "c",  "e",  "E", "f",   "g",
                                  "G",  "s", "n", "p", "*", ".",  "-", "+",  " ",  "#", "0",   "7",
                                  "12", "l", "h", "L", "I", "64", "a", "%%", "\\", "q", "999", "%5"};
    scripts::ValueList values;
    for (int round = 0; round < 2000; ++round) {
        std::string format;
        // From 0 to 11 pieces, so the empty format is tried too.
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i)
            format += pieces[random() % std::size(pieces)];
        // The list holds plain pointers, and clear() alone would drop them without releasing the
        // values of the round before.
        scripts::ReleaseValues(values);
        values.clear();
        // At most four values, often fewer than the format asks for, which also exercises the
        // defaults for missing ones.
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) {
            switch (random() % 4) {
            case 0:
                // The cast spreads the values over the whole 32-bit range, negative numbers
                // included.
                values.push_back(scripts::g_valuePool->newInt(static_cast<std::int32_t>(random())));
                break;
            case 1:
                // Runs from about -1e8 to 5.1e8, so both signs occur.
                values.push_back(scripts::g_valuePool->newFloat(static_cast<float>(random()) / 7.0f - 1e8f));
                break;
            case 2:
                values.push_back(scripts::g_valuePool->newString(std::string(random() % 20, 'z')));
                break;
            default:
                values.push_back(scripts::g_valuePool->newNull());
                break;
            }
        }
        try {
            std::string text = game::FormatScriptText(format, values, 0);
            // A generous ceiling: each format character may yield one full field and 400
            // characters more. For an empty format it is 0, so the text must be empty.
            EXPECT_LE(text.size(), format.size() * (game::kMaxFieldWidth + 400));
        } catch (const scripts::CScriptException& e) {
            // The message must repeat the whole format. Other exception types are not caught here
            // and fail the test.
            EXPECT_EQ(e.GetMessage(), "Invalid formating string " + format);
        }
    }
    // The loop releases only the values of earlier rounds, so those of the last one are still held
    // here.
    scripts::ReleaseValues(values);
}

} // namespace
