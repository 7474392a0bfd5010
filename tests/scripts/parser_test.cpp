// Tokens, grammar, operator precedence, constant folding and syntax error texts.
#include "core/data_folder.h"
#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "script_runner.h"
#include "scripts/expression.h"
#include "scripts/input_source.h"
#include "scripts/lexer.h"
#include "scripts/parser.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Lines = std::vector<std::string>;

struct Case {
    const char* input;
    const char* expected;
};

class ParserTest : public ::testing::Test {
protected:
    // The tokens of a text, each as id:text.
    static std::string Tokens(const std::string& text) {
        scripts::CLexAn lexer(new scripts::CInputSource(text));
        std::string out;
        scripts::Token token;
        // The limit keeps a lexer that fails to reach the end of its text from looping for ever,
        // so a case may have at most 20 tokens.
        for (int i = 0; i < 20; ++i) {
            lexer.nextToken(token);
            if (token.id == scripts::T_EOI)
                break;
            if (!out.empty())
                out += ' ';
            out += std::to_string(token.id) + ":" + token.text;
            // An unknown character is written out and ends the list, which is why "$" appears as
            // "52:" with no text.
            if (token.id == scripts::T_NONE)
                break;
        }
        return out;
    }

    static std::string TokenError(const std::string& text) {
        try {
            Tokens(text);
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        // This text matches no expected message, so a case that wrongly succeeds shows up as a
        // mismatch.
        return "<no error>";
    }

    // The folded expression written back as source.
    static std::string Text(const std::string& text) {
        scripts::CSynAn parser(new scripts::CInputSource(text));
        // The caller owns the expression that is returned. Constant parts are already folded, so
        // 1+2*3 comes back as 7.
        std::unique_ptr<scripts::CExpression> e(parser.parseExpression(true));
        return e->text();
    }

    test::ScriptRunner runner;
};

TEST_F(ParserTest, Tokens) {
    // Keywords are found in any case, but If2 is an identifier. Numbers are floats: 16777217 is
    // 2^24 + 1 and rounds to 16777216, while 4294967297 is 2^32 + 1 and wraps to 1. Operators take
    // the longest match, so a+++b reads as a ++ + b. An exponent without digits, as in 1e-, leaves
    // 1. Two slashes come out as two division tokens, so the lexer itself does not skip a comment
    // here.
    const Case cases[] = {
        {"IF If if If2", "36:IF 36:If 36:if 34:If2"},
        {"0x1F 00x1f", "33:31.000000 33:31.000000"},
        {"1x", "33:1.000000 34:x"},
        {"1.5 1.5f .5 2e3 1e-", "33:1.500000 33:1.500000 33:0.500000 33:2000.000000 33:1.000000"},
        {"5. a", "33:5.000000 34:a"},
        {"16777217 4294967297", "33:16777216.000000 33:1.000000"},
        {"a+++b", "34:a 29:++ 6:+ 34:b"},
        {"x<<=2 y>>z", "34:x 56:<<= 33:2.000000 34:y 55:>> 34:z"},
        {"a&&b||c&=d|=e!=f", "34:a 18:&& 34:b 17:|| 34:c 62:&= 34:d 61:|= 34:e 16:!= 34:f"},
        {"^ # ~ $", "31:^ 32:# 60:~ 52:"},
        {"\"\\0x41\"", "35:A"},
        {"\"a\\n\\t\\\\\\\"\"", "35:a\n\t\\\""},
        {"// x", "9:/ 9:/ 34:x"},
        {"null const list object", "63:null 64:const 48:list 49:object"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.input), c.expected) << c.input;
}

TEST_F(ParserTest, LexicalErrors) {
    // The messages are compared letter for letter. Columns count from 0 here: in 0xg the g is at
    // 2. An unterminated string is reported at the last character read or at the line break that
    // cuts it off.
    const Case cases[] = {
        {"0xg", "Syntax error:Wrong chaarcter in hexa constant g at 1:2 <console>"},
        {"1ex", "Syntax error:Bad exponent in floatpoint constant at 1:2 <console>"},
        {"\"\\q\"", "Syntax error:Unknown escape character \\q at 1:2 <console>"},
        {"\"\\01\"", "Syntax error:x expected at 1:3 <console>"},
        {"\"abc", "Syntax error:unterminated string constant at 1:3 <console>"},
        {"\"a\nb\"", "Syntax error:unterminated string constant at 1:2 <console>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TokenError(c.input), c.expected) << c.input;
}

TEST_F(ParserTest, PrecedenceAndAssociativity) {
    // The values are mostly chosen to tell the groupings apart. In 6 & 2 == 2 the comparison goes
    // first and gives 6 & 1 = 0; 10 - 4 - 3 would be 9 if grouped to the right; 1 << 1 + 2 would
    // be 4 if the shift came first. A comma yields its first value, unlike in C++, so (1, 2) + 1
    // is 2.
    const Case cases[] = {
        {"1 + 2 * 3", "7"},         {"2 < 3 == 4 < 5", "true"},
        {"6 & 2 == 2", "0"},        {"true || false && false", "true"},
        {"1 << 1 + 2", "8"},        {"10 - 4 - 3", "3"},
        {"100 / 10 / 5", "2"},      {"-2 * -3", "6"},
        {"!true == false", "true"}, {"5 | 2 & 3", "7"},
        {"(1, 2) + 1", "2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runner.Eval(c.input), c.expected) << c.input;
}

TEST_F(ParserTest, ExpressionTexts) {
    // The text is meant for reading and not for parsing again: a-(b-c) is written without its
    // brackets, and so is the comma pair inside a call. Brackets stay where a weaker operator
    // stands inside a stronger one, as in (a+b)*c, and around the signed or incremented operands
    // shown here.
    const Case cases[] = {
        {"(a+b)*c", "(a+b)*c"},
        {"a+b*c", "a+b*c"},
        {"a-(b-c)", "a-b-c"},
        {"a-(-b)", "a-(-b)"},
        {"-(a+b)", "-(a+b)"},
        {"a+(b++)", "a+(b++)"},
        {"f(a,(b,c))", "f(a,b,c)"},
        {"o.m(1).p[2]", "o.m(1).p[2]"},
        {"1+2*3", "7"},
        {"-1", "-1"},
        {"a=b+=c", "a=b+=c"},
        {"\"s\"+x", "\"s\"+x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.input), c.expected) << c.input;
}

TEST_F(ParserTest, AssignmentsGroupToTheRight) {
    // x = y = 3 sets both to 3, so the sum is 6. Then y -= 1 runs first and gives 2, and x becomes
    // 3 + 2 = 5. The extra brackets make (1, 2) a single argument, whose value is the first one,
    // 1, while g receives two arguments and returns the second.
    Lines out =
        runner.Run("init() { int x; int y = 5; x = y = 3; print(x + y); x += y -= 1; print(x); print(y); "
                   "print(f((1, 2))); print(g(1, 2)); }\r\nf(a) { return a; }\r\ng(a, b) { return b; }");
    EXPECT_EQ(out, (Lines{"6", "5", "2", "1", "2"}));
}

TEST(ParserErrorTest, GrammarErrors) {
    // Unlike the lexical errors, these columns count from 1 and point to the start of the token
    // named: in "init() { x = 1 }" the closing brace is character 16. At the end of the text the
    // last character is given. A bare line feed joins the lines, so int and x become one name, but
    // the line number still goes up.
    const Case cases[] = {
        {"init() { x = 1 }", "Syntax error:; expected before } at 1:16 test.vscr"},
        {"int a, ;", "Syntax error:identifier or declaration expected before ; at 1:8 test.vscr"},
        {"f(int a) { }", "Syntax error:) expected before int at 1:3 test.vscr"},
        {"foo();", "Syntax error:{ expected before ; at 1:6 test.vscr"},
        {"x = 5;", "Syntax error:( expected before = at 1:3 test.vscr"},
        {"f(a b) { }", "Syntax error:, or ) expected before b at 1:5 test.vscr"},
        {"const f() { }", "Syntax error:unexpected token const before f at 1:7 test.vscr"},
        {"init() { const x(); }", "Syntax error:unexpected token const before x at 1:16 test.vscr"},
        {"init() { list l; }", "Syntax error:= or [ expected before ; at 1:16 test.vscr"},
        {"init() { list l = {}; }", "Syntax error:Invalid character in expression } at 1:20 test.vscr"},
        {"init() { int x; list l = {x}; }",
         "Syntax error:Only constant expressions allowed in list declarations at 1:27 test.vscr"},
        {"init() { list l = {1 2}; }", "Syntax error: , or } expected before 2.000000 at 1:22 test.vscr"},
        {"init() { a[i]++; }", "Syntax error:; expected before ++ at 1:14 test.vscr"},
        {"init() { f()++; }", "Syntax error:; expected before ++ at 1:13 test.vscr"},
        {"init() { int a = 1 2; }", "Syntax error:, or ; expected before 2.000000 at 1:20 test.vscr"},
        {"init() { int a b; }", "Syntax error:= , or ; expected before b at 1:16 test.vscr"},
        {"init() { do x(); y(); }", "Syntax error:while expected before y at 1:18 test.vscr"},
        {"init() { if x; }", "Syntax error:( expected before x at 1:13 test.vscr"},
        {"init() { f(1 2); }", "Syntax error: , or ) expected before 2.000000 at 1:14 test.vscr"},
        {"init() { f(1", "Syntax error: ) expected before <EOI> at 1:12 test.vscr"},
        {"init() { o.5; }", "Syntax error:; expected before 0.500000 at 1:11 test.vscr"},
        {"init() { o.; }", "Syntax error:identifier expected before ; at 1:12 test.vscr"},
        {"init() { ++5; }", "Syntax error:identifier expected before 5.000000 at 1:12 test.vscr"},
        {"init() {", "Syntax error:} expected before <EOI> at 1:8 test.vscr"},
        {"init() { x = $; }", "Syntax error:Invalid character in expression  at 1:14 test.vscr"},
        {"int\nx = 1;", "Syntax error:( expected before = at 2:3 test.vscr"}, // lines join: intx
        {"string s = \"ab\ncd;", "Syntax error:unterminated string constant at 2:2 test.vscr"},
        {"init() { 1 ^ 2; }", "Syntax error:; expected before ^ at 1:12 test.vscr"},
    };
    for (const Case& c : cases) {
        test::ScriptRunner runner;
        EXPECT_EQ(runner.RunError(c.input), c.expected) << c.input;
    }
}

TEST(ParserErrorTest, AcceptedForms) {
    test::ScriptRunner runner;
    // These odd forms must be accepted: a lone const at either end, a declaration with a number
    // for a name, an empty statement after if, and a constant as a statement. The # operator gives
    // the length of a list, so c, set from a[3], prints 3.
    Lines out = runner.Run("const\r\nlist a[3]; list b = {1, 2.5, {2}, \"s\", true, null}; list c = a;\r\n"
                           "init() { int 5; if (true) ; if (1) -1; const list l = {1}; print(b); print(#c); "
                           "for (;;) break; }\r\nconst");
    EXPECT_EQ(out, (Lines{"[1,2.5,[2],\"s\",true,null]", "3"}));
    // Loading succeeds, because writing to a const variable is refused when the statement runs and
    // not when it is read.
    runner.Load("h() { const list l = {1}; l = null; }", "other.vscr");
    try {
        runner.Call("h");
        // Without this the test would pass if no exception came.
        ADD_FAILURE() << "no error";
    } catch (const scripts::CScriptException& e) {
        EXPECT_EQ(e.GetMessage(), "Can't set value, variable l is readonly(other.vscr 1:29) ");
    }
}

// Texts that nest deeper than the interpreter can take are refused when read, not by crashing
// when they run; just below the bounds they read and run.
TEST(ParserErrorTest, NestingHasBounds) {
    auto repeat = [](const std::string& part, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += part;
        return text;
    };
    // 2001 terms of value 1 add up to 2001, which also shows that none was lost.
    std::string sum = "a" + repeat(" + a", 2000);
    std::string branches;
    // Each else holds the next if, so the branches nest 990 deep. With n = 989 it is the innermost
    // one that matches and sets n to 1; had none matched, the result would be 2.
    for (int i = 0; i < 990; ++i)
        branches += "if (n == " + std::to_string(i) + ") n = 1; else ";
    {
        test::ScriptRunner runner;
        // The outermost of the 900 nested lists has a single element, so #l prints 1 whatever the
        // depth.
        Lines out = runner.Run("init() { int a = 1; print(" + sum + "); print(" + repeat("(", 1000) + "a" +
                               repeat(")", 1000) + "); int n = 989; " + branches + "n = 2; print(n); " +
                               repeat("{", 900) + repeat("}", 900) + " list l = " + repeat("{", 900) + "1" +
                               repeat("}", 900) + "; print(#l); }");
        EXPECT_EQ(out, (Lines{"2001", "1", "1", "1"}));
    }
    // Each text goes well past what is accepted above, 3000 further terms against 2000, for
    // example. The minus signs are separated by blanks, since two in a row would be read as one
    // token.
    const std::pair<std::string, const char*> refused[] = {
        {"init() { int a = 1; print(a" + repeat(" + a", 3000) + "); }", "Expression too complex before +"},
        {"init() { int a = " + repeat("(", 5000) + "1" + repeat(")", 5000) + "; }",
         "Expression too complex before ("},
        {"init() { int a = " + repeat("- ", 5000) + "1; }", "Expression too complex before -"},
        {"init() { " + repeat("{", 2000) + repeat("}", 2000) + " }", "Statements nested too deeply before {"},
        {"list l = " + repeat("{", 2000) + "1" + repeat("}", 2000) + ";",
         "Statements nested too deeply before {"},
    };
    for (const auto& [text, message] : refused) {
        test::ScriptRunner runner;
        std::string error = runner.RunError(text);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // beginning of the message and leaves the position after it open.
        EXPECT_EQ(error.rfind(std::string("Syntax error:") + message, 0), 0u) << error;
    }
}

TEST(ParserErrorTest, ConstantFoldingFailsAtCompileTime) {
    {
        test::ScriptRunner runner;
        // Nothing calls f, so the error must come from folding 1 / 0 while the script is read.
        EXPECT_EQ(runner.RunError("f() { return 1 / 0; }"), "Division by zero");
    }
    test::ScriptRunner runner;
    // The left operand is a parameter, so there is nothing to fold, and the division is not
    // carried out because f is not called.
    EXPECT_EQ(runner.RunError("f(a) { return a / 0; }"), "<no error>");
}

} // namespace

namespace {

// A script whose first token is behind an include that cannot be opened fails with the file
// system's message, and nothing of its reading is left behind (the leak checker sees it).
TEST(ScriptSource, AFailedIncludeBeforeTheFirstTokenFreesTheSource) {
    DataFolder data;
    // The source gets a bare pointer, so the stream stays owned here and must outlive the parser.
    auto stream = std::make_unique<CMemoryStream>();
    const std::string text = "// first line\r\n#include missing.vscr\r\ninit() { }\r\n";
    stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
    // Writing left the position at the end; without going back the parser would find no text.
    stream->Seek(0, 0);
    try {
        // The constructor already reads the first token, skips the comment line and meets the
        // include. Because it throws, the parser's destructor does not run, so the input source
        // passed with new has to be freed some other way.
        scripts::CSynAn parser(new scripts::CInputSource(stream.get(), "first.vscr"));
        ADD_FAILURE() << "no error";
    } catch (const CFileSysException& e) {
        EXPECT_EQ(e.GetMessage(), "CFileSystem::OpenFile::File not found. missing.vscr");
    }
}

} // namespace
