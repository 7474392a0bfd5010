// Programs that together use every statement and expression of the language, each run on the
// compiled form and on the tree alone: the printed lines and error texts must be the same both
// ways, and they are pinned, so that a change of behaviour in both at once shows too.
#include "run_both_ways.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using test::Lines;
using test::RunComparing;

// What a program showed, a line each, then its error or "<no error>", with no spaces at the ends of
// lines, and each run of more than three equal lines (or pairs of lines) written once with its
// count: deep call stacks in short.
std::string Output(const Lines& out) {
    Lines lines;
    for (const std::string& item : out)
        for (std::size_t at = 0; at <= item.size();) {
            std::size_t end = std::min(item.find('\n', at), item.size());
            std::string line = item.substr(at, end - at);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            // A trace's closing line break starts no line of its own.
            if (end < item.size() || !line.empty() || at == 0)
                lines.push_back(line);
            at = end + 1;
        }
    std::string text;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        while (j < lines.size() && lines[j] == lines[i])
            ++j;
        // Calls of two functions in turn repeat two lines.
        std::size_t pairs = 0;
        while (j == i + 1 && i + 2 * pairs + 3 < lines.size() && lines[i + 2 * pairs + 2] == lines[i] &&
               lines[i + 2 * pairs + 3] == lines[i + 1])
            ++pairs;
        if (pairs >= 3) {
            text += lines[i] + "\n" + lines[i + 1] + " (these 2 lines x" + std::to_string(pairs + 1) + ")\n";
            i += 2 * (pairs + 1);
            continue;
        }
        if (j - i > 3)
            text += lines[i] + " x" + std::to_string(j - i) + "\n";
        else
            for (std::size_t k = i; k < j; ++k)
                text += lines[k] + "\n";
        i = j;
    }
    text.pop_back();
    return text;
}

void ExpectPinned(const std::vector<test::Pinned>& programs) {
    test::ExpectPinned(programs, Output);
}

// Declarations of every type, with and without a value, local, global and const, and the
// conversions a declaration makes.
TEST(LanguageProgramsTest, DeclarationsGiveEachTypeItsValue) {
    ExpectPinned({
        {R"(int gi; float gf; bool gb; string gs; object go; list gl[0];
int gi2 = 7; float gf2 = 2.5; bool gb2 = true; string gs2 = "g"; object go2 = null; list gl2 = {1, "a"};
const int ci = 3; const string cs = "c";
init() {
    show(gi); show(gf); show(gb); show(gs); show(go); show(gl);
    show(gi2); show(gf2); show(gb2); show(gs2); show(go2); show(gl2); show(ci); show(cs);
    int i; float f; bool b; string s; object o; list l[0];
    show(i); show(f); show(b); show(s); show(o); show(l);
    int a = 1, c, d = a + 1; show(a); show(c); show(d);
    list sized[3]; list lit = {1, 2.5, "x", true, null, {1, {2}}}; list copy = lit; list none = null;
    show(sized); show(lit); show(copy); show(none);
    const float cf = 1.5; const list cl = {1}; show(cf); show(cl);
    float big = 1e3; show(1e3); show(1.5e1); show(2.0); show(2.0f); show(2.5f); show(.5); show(0x10); show(7f);
    show(big);
})",
         R"(int 0
float 0
boolean false
string ""
object null
list []
int 7
float 2.5
boolean true
string "g"
null null
list [1,"a"]
int 3
string "c"
int 0
float 0
boolean false
string ""
object null
list []
int 1
int 0
int 2
list [0,0,0]
list [1,2.5,"x",true,null,[1,[2]]]
list [1,2.5,"x",true,null,[1,[2]]]
null null
float 1.5
list [1]
int 1000
int 15
int 2
float 2
float 2.5
float 0.5
int 16
float 7
float 1000
<no error>)"},
        {R"(init() {
    int i1 = 2.9; int i2 = -2.9; int i3 = "42abc"; int i4 = " -7"; int i5 = true; int i6 = null; int i7 = "x";
    show(i1); show(i2); show(i3); show(i4); show(i5); show(i6); show(i7);
    float f1 = 3; float f2 = "2.5e1x"; float f3 = false; float f4 = null; float f5 = "abc";
    show(f1); show(f2); show(f3); show(f4); show(f5);
    bool b1 = 1; bool b2 = 0; bool b3 = 0.5; bool b4 = "TRUE"; bool b5 = "yes"; bool b6 = null; bool b7 = "true";
    show(b1); show(b2); show(b3); show(b4); show(b5); show(b6); show(b7);
    string s1 = 5; string s2 = 2.25; string s3 = false; string s4 = null; list la = {1, "a"}; string s5 = la;
    show(s1); show(s2); show(s3); show(s4); show(s5);
    int x = 1; x = "now text"; show(x); x = 2.5; show(x); x = null; show(x);
    float g = 1.5; g = 2; show(g);
    show(TOF(3)); show(TRUNC(3.9)); show(TRUNC("8.5")); show(VAL("3.5kg")); show(ROUND(-2.5)); show(ROUND(2.5));
    show(1e10 + 0); int huge = 1e10; show(huge);
})",
         R"(int 2
int -2
int 42
int -7
int 1
int 0
int 0
float 3
float 25
float 0
float 0
float 0
boolean true
boolean false
boolean true
boolean true
boolean false
boolean false
boolean true
string "5"
string "2.25"
string "false"
string "null"
string "[1,"a"]"
string "now text"
float 2.5
null null
int 2
float 3
int 3
int 8
float 3.5
int -3
int 3
int -2147483648
int -2147483648
<no error>)"},
        {R"(init() { object o = 5; })", R"(Can't convert int to object.|    init (test.vscr 1:17))"},
        {R"(init() { list l = 5; })", R"(Can't convert int to list.|    init (test.vscr 1:10))"},
        {R"(init() { list l = {1, x}; })",
         R"(Syntax error:Only constant expressions allowed in list declarations at 1:23 test.vscr)"},
        {R"(init() { int i = create("CMap"); })",
         R"(Can't convert object to int.|    init (test.vscr 1:14))"},
        {R"(init() { bool b = create("CMap"); })",
         R"(Can't convert object to bool.|    init (test.vscr 1:15))"},
        {R"(init() { string s = create("CMap"); show(s); list l = {1}; float f = l; })",
         R"(string "scripts::CMap{}"
Can't convert list to float.|    init (test.vscr 1:66))"},
    });
}

// Globals and locals, blocks in blocks, and a declaration that stands alone as the branch of an if
// or the body of a loop: it declares in the scope around it.
TEST(LanguageProgramsTest, ScopesBlocksAndBareBranchDeclarations) {
    ExpectPinned({
        {R"(int g = 1; string name = "global";
setG(v) { g = v; return g; }
readName() { return name; }
shadow() { int g = 50; g++; return g; }
init() {
    show(g); setG(5); show(g); show(shadow()); show(g);
    string name = "local"; show(name); show(readName());
    int x = 1;
    { int x = 2; show(x); { int x = 3; show(x); x = 30; } show(x); x = 20; }
    show(x);
    { int y = 7; show(y); }
    { int y = 8; show(y); }
    { x = 100; int z = x; show(z); }
    show(x);
    for (int i = 0; i < 2; i++) { int inner = i * 10; show(inner); }
    int i = 99; show(i);
    g += 1; show(setG(g * 2)); show(g);
})",
         R"(int 1
int 5
int 51
int 5
string "local"
string "global"
int 2
int 3
int 2
int 1
int 7
int 8
int 100
int 100
int 0
int 10
int 99
int 12
int 12
<no error>)"},
        {R"(init() { { int y = 1; } show(y); })",
         R"(Undeclared variable y(test.vscr 1:31) |    init (test.vscr 1:29))"},
        {R"(init() { int a = 1; { int b = a; } { show(b); } })",
         R"(Undeclared variable b(test.vscr 1:44) |    init (test.vscr 1:42))"},
        {R"(init() {
    if (true) int y = 5;
    show(y);
    if (false) int z = 1; else int z = 2;
    show(z);
    int n = 0;
    while (n < 3) n++;
    show(n);
    for (int i = 0; i < 2; i++) int w = i;
    show("after");
})",
         R"(int 5
int 2
int 3
Variable w already exists.|    init (test.vscr 9:37))"},
        {R"(init() { if (false) int y = 5; show(y); })",
         R"(Undeclared variable y(test.vscr 1:38) |    init (test.vscr 1:36))"},
        {R"(init() { int k = 0; while (k < 3) int v = k++; show(v); })",
         R"(Variable v already exists.|    init (test.vscr 1:39))"},
        {R"(init() { for (int i = 0; i < 3; i++) int w = i; show(w); })",
         R"(Variable w already exists.|    init (test.vscr 1:42))"},
        {R"(f(c) { if (c) int q = 1; return q; }
init() { show(f(true)); show(f(false)); })",
         R"(int 1
Undeclared variable q(test.vscr 1:34) |    f (test.vscr 1:26)
    init (test.vscr 2:31))"},
    });
}

// Names a function declares once, in the frame of its calls, beside names it declares in more
// than one place around a use, which stay in scopes: uses before the declaration has run, after
// the block has ended, in a block that shadows the name, writes to constants, and objects
// given back when their block or the call ends.
TEST(LanguageProgramsTest, VariablesOfOneDeclarationAndOfSeveral) {
    ExpectPinned({
        {R"(int x = 1; int y = 5;
early() { show(x); int x = 2; show(x); { show(y); int y = 6; show(y); } show(y); return x; }
late() { { int x = 3; show(x); } show(x); for (int y = 0; y < 1; y++) show(y); show(y); }
twice() { for (int k = 0; k < 3; k++) { show(x); int x = k * 10; show(x); } }
init() { show(early()); late(); twice(); show(x); })",
         R"(int 1
int 2
int 5
int 6
int 5
int 2
int 3
int 1
int 0
int 5
int 1
int 0
int 1
int 10
int 1
int 20
int 1
<no error>)"},
        {R"(int x = 1;
init() { int x = 2; { show(x); int x = 3; show(x); x = 4; show(x); } show(x); })",
         R"(int 2
int 3
int 4
int 2
<no error>)"},
        {R"(init() { { x = 5; int x = 1; } })",
         R"(Can't set value, unknown variable x(test.vscr 1:14) |    init (test.vscr 1:12))"},
        {R"(init() { int v = 1; v = "text"; show(v); v = 2.5; show(v); v++; show(v); v += "!"; show(v); })",
         R"(string "text"
float 2.5
float 3.5
float 3.5
<no error>)"},
        {R"(init() { const int c = 1; show(c); c = 2; })",
         R"(int 1
Can't set value, variable c is readonly(test.vscr 1:38) |    init (test.vscr 1:36))"},
        {R"(init() { const float c = 1.5; c++; })",
         R"(Can't set value, variable c is readonly(test.vscr 1:32) |    init (test.vscr 1:31))"},
        {R"(init() { const string c = "a"; c += "b"; })",
         R"(Can't set value, variable c is readonly(test.vscr 1:34) |    init (test.vscr 1:32))"},
        {R"(init() { int a = 1; int a = 2; })", R"(Variable a already exists.|    init (test.vscr 1:25))"},
        {R"(keep(l) { l[0] = l[0] + 1; }
init() { list l = {1, 2}; list m = l; keep(m); show(l); for (int i = 0; i < 2; i++) { list n[2]; n[i] = i + 7; show(n); } })",
         R"(list [2,2]
list [7,0]
list [0,8]
<no error>)"},
        {R"(pick(n) { int r = 0; for (int i = 0; i < 10; i++) { if (i == n) break; if (i % 2) continue; { int t = i; r += t; } } return r; }
init() { show(pick(7)); show(pick(0)); show(pick(99)); })",
         R"(int 12
int 0
int 20
<no error>)"},
        {R"(count(o) { object held = o; held.put("n", held.get("n") + 1); return held.get("n"); }
init() { object m = create("CMap"); m.put("n", 0); for (int i = 0; i < 3; i++) { object inner = m; show(count(inner)); } show(m.get("n")); })",
         R"(int 1
int 2
int 3
int 3
<no error>)"},
        {R"(mixed(o) { int n = 1; o.x += n; o.x += n; return o.x; }
init() { object v = create("C3DVector"); show(mixed(v)); show(mixed(v)); })",
         R"(float 2
float 4
<no error>)"},
        {R"(fails(n) { int local = n * 2; if (n == 0) return 1 / n; return fails(n - 1) + local; }
init() { show(fails(2)); })",
         R"(Division by zero|    fails (test.vscr 1:43)
    fails (test.vscr 1:69)
    fails (test.vscr 1:69)
    init (test.vscr 2:20))"},
        {R"(ends() { break; } skips() { continue; } empty() { } bare() { return; }
text(t) { string s = t + "!"; return s; } items(n) { list l[n]; l[0] = n; return l; } pass(v) { return v; }
init() { show(ends()); show(skips()); show(empty()); show(bare()); ends(); text("a");
    string got = text("b"); show(got); list l = items(2); show(l); show(pass(pass(2.5)) + pass(1)); })",
         R"(null null
null null
null null
int 0
string "b!"
list [2,0]
float 3.5
<no error>)"},
        {R"(init() {
    for (int i = 0; i < 5; i++) { if (i == 2) i = 2.5; show(i); }
    for (int i = 3; i > 0; i--) show(i);
    for (int i = 0; i < 2.5; i++) show(i);
    int k; for (k = 0; k < 3; k++) { if (k == 1) continue; show(k); } show(k);
    { const int c = 0; for (; c < 3; c++) show(c); }
})",
         R"(int 0
int 1
float 2.5
float 3.5
float 4.5
int 3
int 2
int 1
int 0
int 1
int 0
int 2
int 3
int 0
Can't set value, variable c is readonly(test.vscr 6:39) |    init (test.vscr 6:41))"},
        {R"(init() { for (int i = 0; i < 3; i++) { if (i == 1) i = "1"; show(i); } })",
         R"(int 0
string "1"
Increment unsupported for type string|    init (test.vscr 1:36))"},
        {R"(same(a, a) { return a; }
init() { show(same(1, 2)); })",
         R"(Variable a already exists.|    init (test.vscr 2:19))"},
    });
}

// Chains of if and else, the dangling else, and what each type means as a condition.
TEST(LanguageProgramsTest, IfElseChainsAndConditionsOfEveryType) {
    ExpectPinned({
        {R"(classify(v) {
    if (v < 0) return "negative";
    else if (v == 0) return "zero";
    else if (v < 10) return "small";
    else if (v < 100) { return "medium"; }
    else return "large";
}
init() {
    show(classify(-5)); show(classify(0)); show(classify(3)); show(classify(42)); show(classify(1000)); show(classify(2.5));
    if (1) show("int"); if (0) show("no");
    if (0.5) show("float"); if (0.0f) show("no");
    if ("TRUE") show("string true"); if ("yes") show("no"); else show("string yes is false");
    if (null) show("no"); else show("null false");
    if (true) if (false) show("no"); else show("dangling else binds inner");
    if (false) { } else { if (true) show("nested"); }
    int a = 3;
    if (a > 1 && a < 5 || a == 10) show("and-or");
    if (!(a == 3)) show("no"); else show("not");
    if (a = 0) show("no"); else show(a);
})",
         R"(string "negative"
string "zero"
string "small"
string "medium"
string "large"
string "small"
string "int"
string "float"
string "string true"
string "string yes is false"
string "null false"
string "dangling else binds inner"
string "nested"
string "and-or"
string "not"
int 0
<no error>)"},
        {R"(init() { if (create("CMap")) show("no"); })",
         R"(Can't convert object to bool.|    init (test.vscr 1:10))"},
        {R"(init() { list l = {1}; if (l) show("no"); })",
         R"(Can't convert list to bool.|    init (test.vscr 1:24))"},
    });
}

// Constants, global and local, refuse every kind of write; the elements of a constant list and the
// object a constant holds still change.
TEST(LanguageProgramsTest, ConstantsRefuseWritesButNotTheirElements) {
    ExpectPinned({
        {R"(const int c = 1; const list cl = {1, {2}}; const object co = null;
init() {
    cl[0] = 5; cl[1][0] = 6; ++cl[0]; cl[0] += 1; show(cl); show(c + 1);
    const string cs = "x"; show(cs + c);
    const object m = create("CMap"); m.put("a", 1); show(m);
    for (int i = 0; i < 3; i++) { const int inLoop = i * 2; show(inLoop); }
})",
         R"(list [7,[6]]
int 2
string "x1"
object scripts::CMap{a=1}
int 0
int 2
int 4
<no error>)"},
        {R"(const int c = 1; init() { c += 1; })",
         R"(Can't set value, variable c is readonly(test.vscr 1:29) |    init (test.vscr 1:27))"},
        {R"(const int c = 1; init() { c++; })",
         R"(Can't set value, variable c is readonly(test.vscr 1:28) |    init (test.vscr 1:27))"},
        {R"(const int c = 1; init() { --c; })",
         R"(Can't set value, variable c is readonly(test.vscr 1:30) |    init (test.vscr 1:27))"},
        {R"(init() { const string cs = "x"; cs = "y"; })",
         R"(Can't set value, variable cs is readonly(test.vscr 1:36) |    init (test.vscr 1:33))"},
        {R"(const object co = null; init() { co = create("CMap"); })",
         R"(Can't set value, variable co is readonly(test.vscr 1:37) |    init (test.vscr 1:34))"},
        {R"(const int c = 1;
f() { c = 2; }
init() { for (int i = 0; i < 2; i++) f(); })",
         R"(Can't set value, variable c is readonly(test.vscr 2:9) |    f (test.vscr 2:7)
    init (test.vscr 3:39))"},
        {R"(init() { const int c; show(c); const list l = {1}; l = null; })",
         R"(int 0
Can't set value, variable l is readonly(test.vscr 1:54) |    init (test.vscr 1:52))"},
    });
}

// while, do and for (each part of for left out in turn), break and continue in each and nested,
// return from inside loops. continue in a do loop starts the body again without testing the
// condition.
TEST(LanguageProgramsTest, LoopsWithBreakContinueAndReturn) {
    ExpectPinned({
        {R"(init() {
    string t = "";
    int i = 0;
    while (i < 10) { i++; if (i % 2 == 0) continue; if (i > 7) break; t += i; }
    show(t); show(i);
    t = ""; i = 0;
    do { i++; if (i == 2) continue; t += i; } while (i < 5);
    show(t);
    t = ""; i = 10;
    do { t += "once"; } while (i < 5);
    show(t);
    t = ""; i = 0;
    do { i++; t += i; if (i < 3) continue; } while (false);
    show(t); show(i);
    t = ""; i = 0;
    do { i++; if (i == 4) break; t += i; } while (true);
    show(t);
    t = "";
    for (int a = 0; a < 3; a++) for (int b = 0; b < 3; b++) { if (b == 1) continue; if (a == 2) break; t += a + "" + b + " "; }
    show(t);
    t = ""; int n = 0;
    while (n < 3) { n++; int m = 0; while (true) { m++; if (m > n) break; if (m == 2) continue; t += n * 10 + m; t += ","; } }
    show(t);
    t = ""; n = 0;
    while (true) { n++; do { t += n; if (n > 2) break; } while (false); if (n > 3) break; }
    show(t);
})",
         R"(string "1357"
int 9
string "1345"
string "once"
string "123"
int 3
string "123"
string "0213"
string "11,21,31,33,"
string "1234"
<no error>)"},
        {R"(init() {
    int i = 0; string t = "";
    for (;;) { if (++i > 3) break; t += i; }
    show(t);
    i = 0; t = "";
    for (; i < 3;) { t += i; i++; }
    show(t);
    t = "";
    for (i = 5; ; i--) { if (i < 3) break; t += i; }
    show(t);
    t = "";
    for (int k = 0; k < 3;) t += k++;
    show(t);
    t = ""; i = 0;
    for (; ; i++) { if (i == 2) continue; if (i > 4) break; t += i; }
    show(t);
    t = ""; int j;
    for (i = 0, j = 10; i < 3; i++, j -= 2) t += i + ":" + j + " ";
    show(t);
    t = "";
    for (float f = 0.5; f < 2; f += 0.5) t += f + " ";
    show(t);
    t = "";
    for (string s = "a"; LENGTH(s) < 4; s += "b") t += s + " ";
    show(t);
    t = "";
    for (list l = {3, 4}; #l > 0; l = null) { t += l[0] + l[1]; break; }
    show(t);
    int count = 0;
    for (int x = 0; x < 5; x++) for (int y = x; y < 5; y++) count++;
    show(count);
    for (i = 0; i < 3; i++) ; show(i);
    while (i < 6) i++; show(i);
})",
         R"(string "123"
string "012"
string "543"
string "012"
string "0134"
string "1098"
string "0.511.5"
string "a ab abb "
string "7"
int 15
int 3
int 6
<no error>)"},
        {R"(findFirst(l, v) { for (int i = 0; i < #l; i++) if (l[i] == v) return i; return -1; }
whileReturn(n) { int i = 0; while (true) { if (i * i >= n) return i; i++; } }
doReturn(n) { do { if (n > 3) return "big"; n++; } while (n < 10); return "never"; }
nested(n) { for (int i = 0; i < n; i++) { for (int j = 0; j < n; j++) { if (i * j == 6) return i + "*" + j; } } return "none"; }
bareReturn() { for (;;) { return; } }
breakOutside() { break; }
continueOutside() { continue; }
init() {
    list l = {5, "x", 2.5, true};
    show(findFirst(l, 2.5)); show(findFirst(l, "x")); show(findFirst(l, 9));
    show(whileReturn(50)); show(doReturn(1)); show(doReturn(7)); show(nested(4)); show(nested(2));
    show(bareReturn()); show(breakOutside()); show(continueOutside());
    for (int i = 0; i < 3; i++) { show(i); return; }
    show("not reached");
})",
         R"(int 2
int 1
int 3
int 8
string "big"
string "big"
int 5
string "none"
int 0
null null
null null
int 0
<no error>)"},
    });
}

// Text built with + and +=, escapes, the text built-ins; a string cannot be indexed.
TEST(LanguageProgramsTest, StringsAreBuiltAndCutByBuiltIns) {
    ExpectPinned({
        {R"(init() {
    string s = "";
    for (int i = 0; i < 5; i++) s += i;
    show(s);
    s = s + 1.5 + true + null + "|";
    show(s);
    string t = "a" + "b" + 3 + 4;
    show(t); show(3 + 4 + "a"); show("x" + (3 + 4)); show("" + 3 + 4);
    show(STRSUBST(STRSUBST("a\tb\nc\\d\"e\0x41", "\t", "<tab>"), "\n", "<nl>"));
    show(LENGTH(s)); show(SUBSTRING(s, 1, 3)); show(SUBSTRING(s, -2, 2)); show(SUBSTRING(s, 50, 60)); show(SUBSTRING("abc", 2, 1));
    show(INDEXOF("hello", "l", 0)); show(INDEXOF("hello", "l", 3)); show(INDEXOF("hello", "z", 0)); show(INDEXOF("hello", "h", 9));
    show(UPPERCASE("mIx")); show(LOWERCASE("MiX")); show(TRIM("  a b \t")); show(STRSUBST("a-b-c", "-", "+")); show(STRSUBST("aaa", "", "x"));
    show(TOKENIZE(" a,b,,c ", " ,")); show(VAL("  -1.5e2x")); show(VAL("x"));
    s = "abc"; s += s; show(s);
    string u = "x"; for (int i = 0; i < 3; i++) u = u + u; show(u); show(LENGTH(u));
    show("abc" < "abd"); show("abc" == "ABC"); show("10" < "9"); show("a" + 1 == "a1");
})",
         R"(string "01234"
string "012341.5truenull|"
string "ab34"
int 7
string "x7"
string "34"
string "a<tab>b<nl>c\d"eA"
int 17
string "12"
string "0123"
string ""
string ""
int 2
int 3
int -1
int -1
string "MIX"
string "mix"
string "a b"
string "a+b+c"
string "aaa"
list ["a","b","c"]
float -150
float 0
string "abcabc"
string "xxxxxxxx"
int 8
boolean true
boolean false
boolean true
boolean true
<no error>)"},
        {R"(init() { string s = "abc"; show(s[0]); })",
         R"(Can't convert string to list.|    init (test.vscr 1:32))"},
        {R"(init() { string s = "abc"; s[0] = "x"; })",
         R"(Can't convert string to list.|    init (test.vscr 1:28))"},
    });
}

// Lists: literals, sizes, indexing by each type, shared bodies, nesting, and indexes out of range.
TEST(LanguageProgramsTest, ListsIndexShareAndNest) {
    ExpectPinned({
        {R"(init() {
    list l = {1, 2.5, "three", true, null, {6, {7}}};
    show(#l); show(l[0]); show(l[2]); show(l[5]); show(l[5][1][0]); show(l[1 + 1]); show(l["1"]); show(l[1.9]);
    list e[0]; l[0] = "one"; l[4] = e; l[5][1][0] = 70; show(l);
    list alias = l; alias[0] = "shared"; show(l[0]);
    list sized[2]; sized[1] = sized; show(#sized); show(#sized[1][1]); sized[1] = 0; show(sized);
    list eight = {8}; list grow = MERGELISTS(l, eight, null); show(#grow); show(grow[6]);
    grow[6] += 1; grow[0] += "!"; show(grow[6]); show(grow[0]);
    ++grow[6]; show(++grow[6]); show(--grow[6]); show(grow);
    list nested[3]; for (int i = 0; i < 3; i++) { list row[2]; row[0] = i; row[1] = i * i; nested[i] = row; }
    show(nested);
    int total = 0; for (int i = 0; i < #nested; i++) total += nested[i][1]; show(total);
    list empty[0]; show(#empty); show(empty == null); show(l == alias); show(l != alias);
    list c1 = {1, 2}; list c2 = {1, 2}; show(c1 == c2);
    list zero[0]; show(#zero); list neg[-3]; show(#neg);
    show(MERGELISTS()); show(TOKENIZE("a b", " ")[1]);
    l = 5; show(l);
})",
         R"(int 6
int 1
string "three"
list [6,[7]]
int 7
string "three"
float 2.5
float 2.5
list ["one",2.5,"three",true,[],[6,[70]]]
string "shared"
int 2
int 2
list [0,0]
int 7
int 8
int 9
string "shared!"
int 11
int 10
list ["shared!",2.5,"three",true,[],[6,[70]],10]
list [[0,0],[1,1],[2,4]]
int 5
int 0
boolean false
boolean true
boolean false
boolean false
int 0
int 0
list []
string "b"
int 5
<no error>)"},
        {R"(init() { list l = {}; })", R"(Syntax error:Invalid character in expression } at 1:20 test.vscr)"},
        {R"(init() { list l = {1}; l[0]++; })", R"(Syntax error:; expected before ++ at 1:28 test.vscr)"},
        {R"(init() { list l = {1}; show(l[1]); })",
         R"(List index 1 out of bounds. listsize:1|    init (test.vscr 1:32))"},
        {R"(init() { list l = {1}; l[-1] = 0; })",
         R"(List index -1 out of bounds. listsize:1|    init (test.vscr 1:28))"},
        {R"(init() { list l = {1, {2}}; show(l[1][3]); })",
         R"(List index 3 out of bounds. listsize:1|    init (test.vscr 1:40))"},
        {R"(init() { list l = {1}; show(l[0][0]); })",
         R"(Can't convert int to list.|    init (test.vscr 1:28))"},
        {R"(init() { int i = 1; show(i[0]); })", R"(Can't convert int to list.|    init (test.vscr 1:25))"},
        {R"(init() { list l = {1}; show(l["x"] + l[null]); list i = {0}; show(l[i]); })",
         R"(int 2
Can't convert list to int.|    init (test.vscr 1:66))"},
    });
}

// A list, vector or map that holds itself, directly or through another container, is written
// with "..." where it comes again inside its own text (the text was endless); a container that
// only comes twice side by side is written in full both times. The programs break their cycles
// before they end, so that nothing is left.
TEST(LanguageProgramsTest, ContainersHoldingThemselvesAreWrittenToTheirRepeat) {
    ExpectPinned({
        {R"(init() {
    list l = {1, 2}; l[1] = l; show(l); string s = "" + l; show(s);
    list a = {1}; list b = {0}; b[0] = a; a[0] = b; show(a); show(b);
    list twice[2]; twice[0] = b; twice[1] = b; show(twice);
    object v = create("CVector"); v.add(1); v.add(l); v.add(v); show(v);
    object m = create("CMap"); m.put("self", m); m.put("v", v); show(m);
    l[1] = 0; a[0] = 0; v.clear(); m.clear(); show(l); show(b);
})",
         R"(list [1,[...]]
string "[1,[...]]"
list [[[...]]]
list [[[...]]]
list [[[[...]]],[[[...]]]]
object scripts::CVector{1,[1,[...]],scripts::CVector{...}}
object scripts::CMap{v=scripts::CVector{1,[1,[...]],scripts::CVector{...}},self=scripts::CMap{...}}
list [1,0]
list [[0]]
<no error>)"},
    });
}

// Numbers stored over list elements of every type and of their own type, read back through
// variables and expressions, at indexes of every type, and the errors of stores out of bounds.
TEST(LanguageProgramsTest, ListElementsOfEveryTypeTakeNumbers) {
    ExpectPinned({
        {R"(init() {
    list l = {1, 2.5, "s", true, null, {7}, null}; l[6] = create("CMap");
    for (int i = 0; i < #l; i++) show(l[i]);
    for (int i = 0; i < #l; i++) l[i] = i; show(l);
    for (int i = 0; i < #l; i++) l[i] = i * 0.5; show(l);
    l[0] = 3; l[1] = true; l[2] = "t"; l[3] = TOKENIZE("a b", " "); l[4] = null; show(l);
    int k = 2; float f = 1.5; l[k] = f; l[k] = 4; show(l[k]); show(l[k] = 5); show((l[0] = 1.25) + 1);
    list m = l; m[0] = 9; show(l[0]); show(l[1.7]); l["2"] = 6; show(l[2]); l[k] = l[k] + 1; show(l[k]);
    for (int i = 0; i < 3; i++) { l[0] = i; l[1] = l[0] * 2; if (i == 1) l[0] = "x"; } show(l);
})",
         R"(int 1
float 2.5
string "s"
boolean true
null null
list [7]
object scripts::CMap{}
list [0,1,2,3,4,5,6]
list [0,0.5,1,1.5,2,2.5,3]
list [3,true,"t",["a","b"],null,2.5,3]
int 4
int 5
float 2.25
int 9
boolean true
int 6
int 7
list [2,4,7,["a","b"],null,2.5,3]
<no error>)"},
        {R"(init() { list l = {1, 2}; int i = 2; l[i] = 5; })",
         R"(List index 2 out of bounds. listsize:2|    init (test.vscr 1:41))"},
        {R"(init() { list l = {1, 2}; l[-1] = 0.5; })",
         R"(List index -1 out of bounds. listsize:2|    init (test.vscr 1:31))"},
        {R"(init() { list l = null; int i = 0; l[i] = 1; })", R"(List is null|    init (test.vscr 1:39))"},
        {R"(init() { list l = {1}; string i = "x"; l[i] = 1; show(l); })", R"(list [1]
<no error>)"},
    });
}

// Maps, vectors, 3-D vectors and plain objects: methods, properties (which keep their type),
// class-wide values, and their errors.
TEST(LanguageProgramsTest, ObjectsMadeThroughCreate) {
    ExpectPinned({
        {R"(init() {
    object m = create("CMap");
    show(m.put("a", 1)); show(m.put("A", 2)); show(m.get("a")); show(m.get("missing")); show(m.size()); show(m.isEmpty());
    m.put("list", m.getKeys()); m.put("f", 1.5); m.put("o", create("CVector"));
    show(m.contains("LIST")); show(m.remove("f")); show(m.remove("f")); show(m.size());
    m.get("o").add(7); show(m.get("o").size());
    list keys = m.getKeys(); show(#keys);
    show(m.getClassName()); show(m.hasMethod("PUT")); show(m.hasMethod("fly"));
    m.clear(); show(m.size()); show(m.isEmpty()); show(m);
    object v = create("CVector");
    for (int i = 0; i < 5; i++) v.add(i * i);
    show(v); show(v.size()); show(v.get(2)); show(v.set(2, "four")); show(v.get(2));
    v.insert(0, "first"); v.insert(v.size(), "last"); show(v);
    show(v.remove(0)); show(v.contains(9)); show(v.contains(10)); show(v.erase(9)); show(v.erase(9)); show(v);
    show(v.isEmpty()); v.clear(); show(v.isEmpty()); show(v);
    object p = create("C3DVector");
    show(p.x); p.x = 1; p.y = 2.5; p.z = "3"; show(p.x); show(p.y); show(p.z); show(p);
    p.x += 1; p.y *= 2; ++p.z; --p.x; show(p.getProperty("x")); show(p.y); show(p.getPropertyNames());
    p.setProperty("z", -1); show(p.z); show(p.hasProperty("Z")); show(p.hasProperty("w"));
    object o = create("CScriptObject");
    o.addProperty("n", 1); o.addProperty("s", "text"); o.addProperty("l", v);
    show(o.n); o.n = "changed type"; show(o.n); o.s += "!"; show(o.s);
    show(o.getPropertyNames()); show(o.getClassName()); show(o);
    o.addProperty("shared", 10, true);
    object o2 = create("CScriptObject"); show(o2.shared); show(o2.getPropertyNames()); show(o2.hasProperty("SHARED"));
    show(o == o2); object same = o; show(o == same); show(o != null); show(null == o);
})",
         R"(null null
int 1
int 2
null null
int 1
boolean false
boolean true
float 1.5
null null
int 3
int 1
int 3
string "scripts::CMap"
boolean true
boolean false
int 0
boolean true
object scripts::CMap{}
object scripts::CVector{0,1,4,9,16}
int 5
int 4
int 4
string "four"
object scripts::CVector{"first",0,1,"four",9,16,"last"}
string "first"
boolean true
boolean false
boolean true
boolean false
object scripts::CVector{0,1,"four",16,"last"}
boolean false
boolean true
object scripts::CVector{}
float 0
float 1
float 2.5
float 3
object script::C3DVector
float 1
float 5
list ["x","y","z"]
float -1
boolean true
boolean false
int 1
int 0
string "text!"
list ["l","n","s"]
string "scripts::CScriptObject"
object scripts::CScriptObject
int 10
list ["shared"]
boolean true
boolean false
boolean true
boolean true
boolean false
<no error>)"},
        {R"(init() { object m = create("CMap"); m.fly(); })",
         R"(Unknown method scripts::CMap.fly|    init (test.vscr 1:42))"},
        {R"(init() { object p = create("C3DVector"); p.x++; })",
         R"(Syntax error:; expected before ++ at 1:45 test.vscr)"},
        {R"(init() { object m = create("CMap"); m.put("a"); })",
         R"(Invalid parameter count for method scripts::CMap.put needed:2 found:1|    init (test.vscr 1:42))"},
        {R"(init() { object v = create("CVector"); v.get(0); })",
         R"(Invalid index 0 used while getting from vector(0)|    init (test.vscr 1:45))"},
        {R"(init() { object v = create("CVector"); v.insert(2, 1); })",
         R"(Invalid index 2 used for inserting to vector(0)|    init (test.vscr 1:48))"},
        {R"(init() { object v = create("CVector"); v.remove(-1); })",
         R"(Invalid index -1 used for removing from vector(0)|    init (test.vscr 1:48))"},
        {R"(init() { object p = create("C3DVector"); show(p.w); })",
         R"(Can't read property. w doesn't exists.(test.vscr 1:50) |    init (test.vscr 1:46))"},
        {R"(init() { object p = create("C3DVector"); p.w = 1; })",
         R"(Can't set property. w doesn't exists.(test.vscr 1:46) |    init (test.vscr 1:42))"},
        {R"(init() { object o = create("CScriptObject"); o.addProperty("a", 1); o.addProperty("A", 2); })",
         R"(Property name A already exists.|    init (test.vscr 1:82))"},
        {R"(init() { object o = create("CScriptObject"); o.addProperty("a"); })",
         R"(Invalid parameter count for method scripts::CScriptObject.addProperty needed:2 or 3|    init (test.vscr 1:59))"},
        {R"(init() { object o = create("CScriptObject"); o.addProperty("c", 1, true); o.c = 2; })",
         R"(Can't set property. c doesn't exists.(test.vscr 1:79) |    init (test.vscr 1:75))"},
        {R"(init() { object o = null; show(o.x); })", R"(Object is null|    init (test.vscr 1:35))"},
        {R"(init() { object o = null; o.x = 1; })", R"(Object is null|    init (test.vscr 1:31))"},
        {R"(init() { int i = 3; i.size(); })", R"(Can't convert int to object.|    init (test.vscr 1:21))"},
        {R"(init() { object p = create("C3DVector"); p.x = "abc"; show(p.x); p.x = create("CMap"); })",
         R"(float 0
Can't convert object to float.(test.vscr 1:70) |    init (test.vscr 1:66))"},
    });
}

// Script functions: arguments of every type (lists and objects shared, the rest copied) and more
// than eight of them, results indexed and called on, calls inside loops and expressions, a function
// that changes a global the caller reads, and functions called by the initialisers of globals while
// the script loads.
TEST(LanguageProgramsTest, ScriptFunctionsTakeEveryTypeAndSeeGlobals) {
    ExpectPinned({
        {R"(int calls = 0;
echo(v) { calls++; return v; }
change(v) { v = "changed"; return v; }
setItem(l) { l[0] = "set by callee"; }
addTo(o) { o.add("from callee"); }
fact(n) { if (n <= 1) return 1; return n * fact(n - 1); }
sumTo(n) { if (n == 0) return 0; return n + sumTo(n - 1); }
concat(a, b, c) { return a + b + c; }
noReturn() { int x = 1; }
init() {
    show(echo(1)); show(echo(2.5)); show(echo(true)); show(echo("s")); show(echo(null));
    list l = {1, 2}; show(echo(l)); object o = create("CVector"); show(echo(o));
    int i = 5; show(change(i)); show(i);
    setItem(l); show(l); addTo(o); show(o);
    show(fact(10)); show(fact(13)); show(sumTo(100)); show(concat("a", 1, 2.5)); show(concat(1, 2, "3"));
    show(noReturn()); show(calls);
    int total = 0;
    for (int k = 0; k < 10; k++) total += echo(k) * 2 + fact(k % 4);
    show(total); show(calls);
    string t = ""; int n = 0;
    while (echo(n) < 3) { t += echo(n) + ","; n++; }
    show(t); show(calls);
    show(echo(echo(echo(7)))); show(echo(1) + echo(2) * echo(3)); show(calls);
    show(ECHO(4)); show(Fact(3));
})",
         R"(int 1
float 2.5
boolean true
string "s"
null null
list [1,2]
object scripts::CVector{}
string "changed"
int 5
list ["set by callee",2]
object scripts::CVector{"from callee"}
int 3628800
int 1932053504
int 5050
string "a12.5"
int 6
null null
int 7
int 112
int 17
string "012"
int 24
int 7
int 7
int 30
int 4
int 6
<no error>)"},
        {R"(int g = 0; string log = "";
bump() { g++; log += "b" + g; return g; }
reset() { g = 100; return 0; }
init() {
    for (int i = 0; i < 5; i++) { if (bump() > 3) break; }
    show(g); show(log);
    int seen = g + reset() + g; show(seen);
    while (g < 103) bump();
    show(g);
    for (g = 0; g < 3; bump()) { }
    show(g); show(log);
    g = 0; int s = 0;
    for (int i = 0; i < 4; i++) s += bump() * 10 + g;
    show(s);
})",
         R"(int 4
string "b1b2b3b4"
int 104
int 103
int 3
string "b1b2b3b4b101b102b103b1b2b3"
int 110
<no error>)"},
        {R"(f(a, b) { return a + b; }
init() { show(f(1)); })",
         R"(Invalid parameter count for command f needed:2 found:1|    init (test.vscr 2:16))"},
        {R"(f() { return 1; }
init() { show(f(1, 2)); })",
         R"(int 1
<no error>)"},
        {R"(many(a, b, c, d, e, f, g, h, i) { return a + b + c + d + e + f + g + h + i; }
pair(x) { list p[2]; p[0] = x; p[1] = x * 2; return p; }
box(x) { object m = create("CMap"); m.put("v", x); return m; }
init() {
    show(many(1, 2, 3, 4, 5, 6, 7, 8, 9)); show(many("s", 1, 2.5, true, null, 1, 2, 3, 4));
    show(pair(3)[1]); show(#pair(1)); show(box(4).get("v")); show(box(pair(2)).get("v")[1]);
    list p = pair(5); p[0] = 0; show(p); show(pair(5));
    for (int i = 0; i < 3; i++) show(many(i, i, i, i, i, i, i, i, pair(i)[1]));
})",
         R"(int 45
string "s12.5truenull1234"
int 6
int 2
int 4
int 4
list [0,10]
list [5,10]
int 0
int 10
int 20
<no error>)"},
        {R"(list l[3];
fill(n) { l[n] = n * n; if (n == 1) l = MERGELISTS(l, l); return #l; }
init() { int s = 0; for (int i = 0; i < #l; i++) s += fill(i); show(s); show(l); })",
         R"(int 33
list [0,1,4,9,16,25]
<no error>)"},
        {R"(f() { return 6; }
int g = f() * 7;
list gl = TOKENIZE("a b", " ");
readLater() { return later; }
int later = 5;
init() { show(g); show(gl); show(readLater()); })",
         R"(int 42
list ["a","b"]
int 5
<no error>)"},
        {R"(f() { return 1 / 0; }
int g = f();)",
         R"(Division by zero)"},
        {R"(readLater() { return later; }
int early = readLater();
int later = 5;)",
         R"(Undeclared variable later(test.vscr 1:27)  (test.vscr 2:1))"},
        {R"(init() { many(1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }
many(a, b, c, d, e, f, g, h, i) { return i; })",
         R"(Invalid parameter count for command many needed:9 found:10|    init (test.vscr 1:14))"},
    });
}

// `return x;` of a parameter or a block's variable gives its value of any type, to a call from
// compiled code and to one from the tree; before its declaration the name is the one outside.
TEST(LanguageProgramsTest, ReturnsOfLocalsGiveTheirValueOrTheNameOutside) {
    ExpectPinned({
        {R"(id(x) { return x; }
list source = {1, "a"};
list atLoad = id(source);
init() { show(id(1)); show(id(2.5)); show(id(true)); show(id("t")); show(id(atLoad)); show(id(null));
object v = create("CVector"); v.add(3); show(id(v).size()); show(atLoad); })",
         R"(int 1
float 2.5
boolean true
string "t"
list [1,"a"]
null null
int 1
list [1,"a"]
<no error>)"},
        {R"(int y = 5;
f(n) { for (int k = 0; k < 2; k++) { if (k == n) return y; int y = k + 10; if (n < 0) return y; } return y; }
int atLoad = f(1);
init() { show(atLoad); show(f(0)); show(f(1)); show(f(5)); show(f(-1)); })",
         R"(int 5 x4
int 10
<no error>)"},
    });
}

// A thousand calls in progress fit and the next one fails, whatever the functions take and wherever
// they call; calls of methods and built-ins count too.
TEST(LanguageProgramsTest, RecursionUpToTheCallLimit) {
    ExpectPinned({
        {R"(deep(n) { if (n == 0) return 0; return deep(n - 1) + 1; }
init() { show(deep(998)); show(deep(999)); show(deep(1000)); })",
         R"(int 998
int 999
Call stack overflow, more than 1000 calls in progress|    deep (test.vscr 1:44)
    deep (test.vscr 1:44) x999
    init (test.vscr 2:53))"},
        {R"(deep(n) { for (int i = 0; i < 1; i++) { if (n == 0) return "bottom"; return deep(n - 1); } }
init() { show(deep(999)); show(deep(1000)); })",
         R"(string "bottom"
Call stack overflow, more than 1000 calls in progress|    deep (test.vscr 1:81)
    deep (test.vscr 1:81) x999
    init (test.vscr 2:36))"},
        {R"(deepObject(n, o) { if (n == 0) return o.size(); return deepObject(n - 1, o); }
init() { object v = create("CVector"); v.add(1); show(deepObject(998, v)); show(deepObject(999, v)); })",
         R"(int 1
Call stack overflow, more than 1000 calls in progress|    deepObject (test.vscr 1:45)
    deepObject (test.vscr 1:66) x999
    init (test.vscr 2:91))"},
        {R"(down(n) { return down(n + 1); }
init() { down(0); })",
         R"(Call stack overflow, more than 1000 calls in progress|    down (test.vscr 1:22)
    down (test.vscr 1:22) x999
    init (test.vscr 2:14))"},
        {R"(deepText(n, t) { if (n == 0) return LENGTH(t); return deepText(n - 1, t + "."); }
init() { show(deepText(998, "")); show(deepText(999, "")); })",
         R"(int 998
Call stack overflow, more than 1000 calls in progress|    deepText (test.vscr 1:43)
    deepText (test.vscr 1:63) x999
    init (test.vscr 2:48))"},
        {R"(even(n) { if (n == 0) return true; return odd(n - 1); }
odd(n) { if (n == 0) return false; return even(n - 1); }
init() { show(even(999)); show(odd(1000)); })",
         R"(boolean false
Call stack overflow, more than 1000 calls in progress|    even (test.vscr 1:46)
    odd (test.vscr 2:47)
    even (test.vscr 1:46) (these 2 lines x499)
    odd (test.vscr 2:47)
    init (test.vscr 3:35))"},
        {R"(sumDeep(n) { int s = 0; for (int i = 0; i < 2; i++) { if (n > 0 && i == 0) s += sumDeep(n - 1); s += 1; } return s; }
init() { show(sumDeep(999)); int total = 0; for (int k = 0; k < 3; k++) total += sumDeep(k * 400); show(total); show(sumDeep(1000)); })",
         R"(int 2000
int 2406
Call stack overflow, more than 1000 calls in progress|    sumDeep (test.vscr 1:88)
    sumDeep (test.vscr 1:88) x999
    init (test.vscr 2:125))"},
    });
}

// Variables, loop counters, limits and steps that change type while the loop runs.
TEST(LanguageProgramsTest, TypesChangingInTheMiddleOfLoops) {
    ExpectPinned({
        {R"(half(v) { return v / 2; }
init() {
    int v = 1; string trail = "";
    for (int i = 0; i < 12; i++) {
        if (i == 3) v = 2.5;
        if (i == 6) v = "s";
        if (i == 8) v = true;
        if (i == 10) v = 4;
        if (i < 8 || i >= 10) v += 1; else v = v == true;
        trail += "" + v + ";";
    }
    show(v); show(trail);
    int c = 0;
    for (int i = 0; i < 6; i = i + 1) { c = c + half(c + i); if (i == 2) c = c * 1.5; }
    show(c);
    int i = 0; int limit = 4;
    while (i < limit) { i++; if (i == 2) limit = 4.5; if (i == 4) limit = "6"; }
    show(i); show(limit);
    list items = {1, 2.5, "x", null, true}; string kinds = "";
    for (int k = 0; k < 15; k++) { int x = items[k % 5]; kinds += x; }
    show(kinds);
    int step = 1; int sum = 0;
    for (int k = 0; k < 10; k += step) { sum += k; if (k == 4) step = 2.5; }
    show(sum); show(step);
    int counter = 0;
    for (counter = 0; counter < 3; counter++) { if (counter == 1) counter = 1.5; }
    show(counter);
    float f = 0;
    do { f += 0.5; if (f == 2) f = 10; } while (f < 3);
    show(f);
    object m = create("CMap"); int key = 0;
    for (int k = 0; k < 6; k++) { m.put("k" + key, k); if (k == 2) key = "x"; key += 1; }
    show(m.size()); show(m.get("k1")); show(m.get("k0")); show(m.get("kx1"));
})",
         R"(int 6
string "2;3;4;3.5;4.5;5.5;s1;s11;true;true;5;6;"
float 13.9375
int 6
string "6"
string "120011200112001"
float 25.5
float 2.5
float 3.5
int 10
int 6
int 1
int 0
int 3
<no error>)"},
    });
}

// Evaluation order (left before right, the value before the place it goes to, arguments left to
// right, the place of a compound assignment evaluated twice), precedence and associativity, the
// comma operator, unary operators on expressions.
TEST(LanguageProgramsTest, ExpressionsKeepTheirOrderAndPrecedence) {
    ExpectPinned({
        {R"(string log = "";
t(x) { log += x; return x; }
init() {
    show(t(1) + t(2) * t(3)); show(log); log = "";
    list l = {0, 0}; l[t(0)] = t(5); show(log); log = "";
    l[t(1)] += t(2); show(log); show(l); log = "";
    object m = create("CMap"); m.put(t("k"), t("v")); show(log); log = "";
    show(t(1) < t(2) && t(3) > t(4) || t(5) == 5); show(log); log = "";
    show(t(false) && t(true)); show(t(true) || t(false)); show(log); log = "";
    object p = create("C3DVector"); p.x = t(1); p.x += t(2); show(p.x); show(log); log = "";
    show(MAX(t(3), t(4))); show(log); log = "";
    show((t(1), t(2))); show(log); log = "";
    int i = 0; show(i++ + i++ * ++i); show(i);
    i = 0; l[i++] = i; show(l); show(i);
    i = 5; i = i++; show(i);
    i = 1; i += i++; show(i);
    i = 1; i = i++ + i; show(i);
})",
         R"(int 7
string "123"
string "50"
string "211"
list [5,2]
string "kv"
boolean true
string "12345"
boolean false
boolean true
string "falsetrue"
float 3
string "12"
int 4
string "34"
int 1
string "12"
int 3
int 3
list [0,2]
int 1
int 5
int 3
int 3
<no error>)"},
        {R"(init() {
    int a = 3; int b = 4;
    show(-(a + b)); show(!(a < b)); show(~(a | b)); show(-a * -b); show(- -a); show(!!a); show(-+a); show(~~b);
    show((1 + 2) * 3); show(1 + 2 * 3); show(10 - 4 - 3); show(100 / 10 / 5); show(2 * 3 % 4); show(1 << 2 + 1); show(16 >> 1 >> 1);
    show(5 & 3 == 3); show(1 | 6 & 3); show(1 < 2 == 2 > 1); show(true || false && false); show(a < b == true);
    show(a = b = 9); show(a); show(b);
    a = 1; a += b += 1; show(a); show(b);
    show((a, b)); int c = (a, 100); show(c);
    show(2 * 3.5 + 1); show("a" + 2 * 3); show(7 / 2 * 2.0); show(7 / 2.5 * 2); show(1 + 2 + "3" + 4 + 5); show(-7 % 3); show(7 % -3);
    show(2147483647 + 1); show(-2147483647 - 2); show(65536 * 65536); show(1 << 31 >> 31); show(-1 >> 28);
})",
         R"(int -7
boolean false
int -8
int 12
int 3
boolean true
int -3
int 4
int 9
int 7
int 3
int 2
int 2
int 8
int 4
int 1
int 3
boolean true
boolean true
boolean true
int 9
int 9
int 9
int 11
int 10
int 11
int 11
float 8
string "a6"
int 6
float 5.6
int 15
int -1
int 1
int -2147483647
int 2147483646
int 0
int -1
int -1
<no error>)"},
    });
}

// Errors in every part of a loop and inside called functions: message, position and call stack.
TEST(LanguageProgramsTest, ErrorsInLoopsAndCalledFunctions) {
    ExpectPinned({
        {R"(div(a, b) { return a / b; }
init() { int s = 0; for (int i = 5; i >= 0; i--) { s += div(10, i); } show(s); })",
         R"(Division by zero|    div (test.vscr 1:13)
    init (test.vscr 2:60))"},
        {R"(inner(l, i) { return l[i]; }
middle(l, n) { int s = 0; for (int i = 0; i <= n; i++) s += inner(l, i); return s; }
init() { list l = {1, 2, 3}; show(middle(l, 2)); show(middle(l, 3)); })",
         R"(int 6
List index 3 out of bounds. listsize:3|    inner (test.vscr 1:25)
    middle (test.vscr 2:66)
    init (test.vscr 3:61))"},
        {R"(init() { int i = 0; while (true) { i++; if (i > 3) i.fly(); } })",
         R"(Can't convert int to object.|    init (test.vscr 1:52))"},
        {R"(init() { int i = 0; do { i++; } while (i < 3 || missing); })",
         R"(Undeclared variable missing(test.vscr 1:56) |    init (test.vscr 1:21))"},
        {R"(init() { for (int i = 0; i < 3; i += "x" + undefinedName) { } })",
         R"(Undeclared variable undefinedName(test.vscr 1:57) |    init (test.vscr 1:57))"},
        {R"(init() { for (int i = 0; i < 3; i++) { if (i == 2) { list l = null; l[0] = 1; } } })",
         R"(List is null|    init (test.vscr 1:72))"},
        {R"(f(n) { if (n == 3) return create("CMap").get(); return n; }
init() { int s = 0; for (int i = 0; i < 5; i++) s += f(i); })",
         R"(Invalid parameter count for method scripts::CMap.get needed:1 found:0|    f (test.vscr 1:45)
    init (test.vscr 2:55))"},
        {R"(f(o) { o.x = o; }
init() { object p = create("C3DVector"); for (int i = 0; i < 3; i++) { p.x = i; if (i == 1) f(p); } })",
         R"(Can't convert object to float.(test.vscr 1:12) |    f (test.vscr 1:8)
    init (test.vscr 2:94))"},
        {R"(g(n) { return ASIN(n); }
init() { float s = 0; for (float x = 0; x < 2; x += 0.5) s += g(x); })",
         R"(asin parameter out of interval <-1,1>|    g (test.vscr 1:19)
    init (test.vscr 2:64))"},
        {R"(init() { string s = "abc"; for (int i = 0; i < 5; i++) s -= i; })",
         R"(Operator - unsupported for types string and int|    init (test.vscr 1:56))"},
        {R"(init() { int total = 0;
    for (int i = 0; i < 4; i++)
        total += 100 / (2 - i);
})",
         R"(Division by zero|    init (test.vscr 3:9))"},
        {R"(init() { for (int i = missing; i < 3; i++) {} })",
         R"(Undeclared variable missing(test.vscr 1:30) |    init (test.vscr 1:19))"},
        {R"(init() { int i = 0; while (i < 3 + (i == 2) * nothing) i++; })",
         R"(Undeclared variable nothing(test.vscr 1:54) |    init (test.vscr 1:21))"},
        {R"(f(x) { if (x > 1) return undefinedThing; return x; }
init() { object m = create("CMap"); for (int i = 0; i < 3; i++) m.put("k" + i, f(i)); })",
         R"(Undeclared variable undefinedThing(test.vscr 1:40) |    f (test.vscr 1:19)
    init (test.vscr 2:81)
    init (test.vscr 2:70))"},
        {R"(check(v) {
    if (v == 0) return "zero";
    else if (v / (v - 2) > 0) return "far";
    return "near";
}
init() { for (int i = 0; i < 4; i++) show(check(i)); })",
         R"(string "zero"
string "near"
Division by zero|    check (test.vscr 3:10)
    init (test.vscr 6:48))"},
        {R"(init() { int n = 0; do { n++; if (n == 3) nope(n); } while (n < 5); })",
         R"(Command not found nope|    init (test.vscr 1:47))"},
    });
}

// A function's parameters take whatever each call gives, call after call: numbers of another
// type than the last call's, texts, objects and lists, values the call changes or replaces, and
// errors that end a call while it holds values of its own.
TEST(LanguageProgramsTest, ParametersTakeEachCallsValues) {
    ExpectPinned({
        {R"(kind(v) { return v; }
twice(v) { return v + v; }
bump(v) { v++; return v; }
replace(v) { v = "text"; return 1; }
init() {
    list items = {1, 2.5, "x", true, null, 3, {1, 2}, 4};
    for (int i = 0; i < 8; i++) show(kind(items[i]));
    show(kind(create("CVector"))); show(kind(items));
    show(twice(2)); show(twice(1.5)); show(twice("ab")); show(twice(4));
    int n = 5; show(bump(n)); show(bump(n)); show(n); show(bump(2.5)); show(bump(n));
    show(replace(1)); show(replace(2)); show(kind(3)); kind(4); show(kind(kind(5)));
})",
         R"(int 1
float 2.5
string "x"
boolean true
null null
int 3
list [1,2]
int 4
object scripts::CVector{}
list [1,2.5,"x",true,null,3,[1,2],4]
int 4
float 3
string "abab"
int 8
int 6
int 6
int 5
float 3.5
int 6
int 1
int 1
int 3
int 5
<no error>)"},
        {R"(bad(n) { if (n > 1) return n / (n - n); return n; }
join(s, n) { string t = s + "x" + bad(n); return t; }
init() { for (int i = 0; i < 4; i++) show(join("a" + i, i)); })",
         R"(string "a0x0"
string "a1x1"
Division by zero|    bad (test.vscr 1:21)
    join (test.vscr 2:38)
    init (test.vscr 3:47))"},
        {R"(deep(n) { if (n == 0) return 1 / n; return deep(n - 1) + 1; }
init() { show(deep(999)); })",
         R"(Division by zero|    deep (test.vscr 1:23)
    deep (test.vscr 1:48) x999
    init (test.vscr 2:19))"},
        {R"(f(x) { return x; }
init() { int n = 0; show(f(n + 1)); show(f(1 / n)); })",
         R"(int 1
Division by zero|    init (test.vscr 2:43))"},
        {R"(init() { int n = 0; show(missing(1 / n)); })",
         R"(Command not found missing|    init (test.vscr 1:33))"},
        {R"(init() { int n = 0; for (int i = 0; i < 3; i++) show(missing(i, undefinedName)); })",
         R"(Command not found missing|    init (test.vscr 1:61))"},
        {R"(twice(a, b) { return a + b; }
init() { object v = create("CVector"); v.add(twice(1, 2)); v.add(twice(v.size(), missingName)); })",
         R"(Undeclared variable missingName(test.vscr 2:93) |    init (test.vscr 2:71)
    init (test.vscr 2:65))"},
        // The test of a local against an int bound, with the local of every type and changing type.
        {R"(below(v) { if (v < 2) return "below"; return "not"; }
count(v) { int k = 0; while (v < 3) { v = v + 1.5; k++; } return k; }
init() {
    show(below(1)); show(below(5)); show(below(1.5)); show(below(2.5)); show(below(-2147483648));
    show(count(0)); show(count(2.5)); show(count(7)); show(below(null));
})",
         R"(string "below"
string "not"
string "below"
string "not"
string "below"
int 2
int 1
int 0
Operator < unsupported for types null and int|    below (test.vscr 1:12)
    init (test.vscr 5:65))"},
        {R"(below(v) { if (v < 2) return "below"; return "not"; }
init() { show(below(true)); })",
         R"(Operator < unsupported for types boolean and int|    below (test.vscr 1:12)
    init (test.vscr 2:20))"},
        {R"(below(v) { if (v < 2) return "below"; return "not"; }
init() { show(below("1")); })",
         R"(string "below"
<no error>)"},
        {R"(below(v) { if (v < 2) return "below"; return "not"; }
init() { show(below(1)); show(below(create("CVector"))); })",
         R"(string "below"
Operator < unsupported for types object and int|    below (test.vscr 1:12)
    init (test.vscr 2:36))"},
        {R"(none(n) { if (n > 0) return n; }
init() { show(none(1)); show(none(0)); none(0); show(none(2) + 1); show(none(0) + 1); })",
         R"(int 1
null null
int 3
Operator + unsupported for types null and int|    init (test.vscr 2:72))"},
    });
}

// Method calls and assignments whose own arguments let go of the object they work on.
TEST(LanguageProgramsTest, ObjectsReleasedByTheCallItself) {
    ExpectPinned({
        {R"(object held;
drop() { held = null; return 5; }
replace() { held = create("CVector"); return "r"; }
init() {
    held = create("CMap");
    show(held.put("a", drop())); show(held);
    held = create("CVector"); held.add(1);
    show(held.add(replace())); show(held);
    object v = create("CVector"); v.add(create("CMap"));
    show(v.get(0).put("k", v.clear())); show(v);
    object q = create("CVector"); q.add(q); show(q.size()); show(q.remove(0).size()); show(q.size());
    object m = create("CMap"); m.put("self", m); show(m.size()); m.put("self", 1); show(m);
    object o = create("CScriptObject"); o.addProperty("v", 1);
    o.setProperty("v", o = 3); show(o);
    object w = create("CVector"); for (int i = 0; i < 3; i++) { w.add(i); if (i == 1) w.add(w = create("CVector")); }
    show(w);
    show(create("CMap").put("x", 1)); show(create("CVector").size());
    held = null;
})",
         R"(null null
null null
null null
object scripts::CVector{}
null null
object scripts::CVector{}
int 1
int 0
int 0
int 1
object scripts::CMap{self=1}
int 3
object scripts::CVector{2}
null null
int 0
<no error>)"},
        {R"(object held;
drop() { held = null; return 5; }
init() { held = create("CMap"); held.put("a", drop()); held.put("b", 1); })",
         R"(Object is null|    init (test.vscr 3:64))"},
        {R"(init() { object v = create("CVector"); v.add(1); show(v.get(v = null)); show(v); })",
         R"(int 1
null null
<no error>)"},
        {R"(init() { object p = create("C3DVector"); p.x = (p = null); })",
         R"(Object is null|    init (test.vscr 1:46))"},
        {R"(init() { list l = {1, 2}; l[0] = (l = null); })", R"(List is null|    init (test.vscr 1:30))"},
        {R"(init() { list l = {1, 2}; l[l = 1] = 5; show(l); })",
         R"(int 1
<no error>)"},
        {R"(init() {
    show(create("C3DVector").x); create("C3DVector").x = 5; show(create("CMap").getClassName());
    show(create("CVector").add(1)); show(create("CScriptObject").hasProperty("x"));
    object v = create("CVector"); v.add(create("CVector")); v.get(0).add(v.get(0)); show(v.get(0).size()); v.get(0).clear(); show(v);
})",
         R"(float 0
string "scripts::CMap"
null null
boolean false
int 1
object scripts::CVector{scripts::CVector{}}
<no error>)"},
    });
}

// Every built-in once (RAND and DICE only where they are not random), and their errors.
TEST(LanguageProgramsTest, BuiltInsGiveTheirResultsAndErrors) {
    ExpectPinned({
        {R"(init() {
    show(SQRT(16)); show(POW(2, 10)); show(MIN(3, 2.5)); show(MAX("a", "b")); show(MIN(1, 1)); show(ABS(-3)); show(ABS(-2.5));
    show(ROUND(SIN(0) * 100)); show(ROUND(COS(0))); show(TAN(0)); show(ROUND(ASIN(1) * 1000)); show(ROUND(ACOS(1))); show(ROUND(ATAN(1, 1) * 1000));
    show(ROUND(EXP(1) * 1000)); show(LOG(1)); show(LOG10(1000)); show(TOF("2.5")); show(TRUNC(-2.7)); show(ROUND(-0.5)); show(CEIL(1.2)); show(FLOOR(-1.2));
    show(VAL("12abc")); show(SGN(-4)); show(SGN(0)); show(SGN(0.1)); show(LENGTH(12345)); show(CLAMP01(1.5)); show(CLAMP11(-3)); show(CLAMP(5, 0, 2)); show(SQR(3));
    show(DICE(4)); show(DICEMAX("2d6+3")); show(DICEMIN("2d6+3")); show(DICEMAX("7")); show(LERP(0, 10, 0.25)); show(RAND(1)); show(RAND(-5));
    list parts = TOKENIZE("a;b", ";"); show(MERGELISTS(parts, parts)); show(GETSTACKTRACE());
    show(SQRT(-1) == SQRT(-1)); show(LOG(0));
})",
         R"(float 4
float 1024
float 2.5
string "b"
int 1
float 3
float 2.5
int 0
int 1
float 0
int 1571
int 0
int 785
int 2718
float 0
float 3
float 2.5
int -2
int -1
int 2
int -2
float 12
int -1
int 0
int 1
int 5
float 1
float -1
float 2
float 9
int 4
int 15
int 5
int 7
float 2.5
int 0
int 0
list ["a","b","a","b"]
string "    init (test.vscr 7:90)
"
boolean false
float -inf
<no error>)"},
        {R"(f() { return GETSTACKTRACE(); }
init() { for (int i = 0; i < 2; i++) show(f()); })",
         R"(string "    f (test.vscr 1:27)
    init (test.vscr 2:44)
"
string "    f (test.vscr 1:27)
    init (test.vscr 2:44)
"
<no error>)"},
        {R"(init() { SQRT(); })",
         R"(Invalid parameter count for command SQRT needed:1 found:0|    init (test.vscr 1:14))"},
        {R"(init() { POW(1, 2, 3); })",
         R"(Invalid parameter count for command POW needed:2 found:3|    init (test.vscr 1:13))"},
        {R"(init() { show(ACOS(2)); })",
         R"(acos parameter out of interval <-1,1>|    init (test.vscr 1:19))"},
        {R"(init() { show(SQRT(create("CMap"))); })",
         R"(Can't convert object to float.|    init (test.vscr 1:19))"},
    });
}

// Every operator on operands of every pair of types.
struct Operand {
    const char* type;
    const char* declaration; // # stands for the name
};

const Operand kOperands[] = {
    {"int", "int # = 7;"},
    {"float", "float # = 2.5;"},
    {"bool", "bool # = true;"},
    {"string", "string # = \"12\";"},
    {"null", "object # = null;"},
    {"list", "list # = {1, 2};"},
    {"object", "object # = create(\"CMap\");"},
};

std::string Declare(const Operand& o, const char* name) {
    std::string d = o.declaration;
    d.replace(d.find('#'), 1, name);
    return d;
}

// What a program showed, or its error without the trace.
std::string Outcome(const Lines& out) {
    const std::string& error = out.back();
    if (error != "<no error>")
        return "error " + error.substr(0, error.find("|    "));
    std::string text;
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        text += (i ? ", " : "") + out[i];
    return text;
}

// One line per operator and operand types: "int + float: float 9.5". A compound assignment runs
// twice in a loop, so the second round sees the type the first one left.
Lines OperatorResults() {
    const char* const binary[] = {
        "+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||", "<<", ">>", "&", "|"};
    const char* const assignments[] = {"=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|="};
    const char* const unary[] = {"!a", "-a", "+a", "~a", "#a", "a++", "++a", "a--", "--a"};
    Lines results;
    for (const Operand& l : kOperands) {
        for (const char* op : unary) {
            std::string program = "init() { " + Declare(l, "a") + " show(" + op + "); show(a); }";
            std::string form = op;
            form.replace(form.find('a'), 1, l.type);
            results.push_back(form + ": " + Outcome(RunComparing(program)));
        }
        for (const Operand& r : kOperands) {
            std::string both = "init() { " + Declare(l, "a") + " " + Declare(r, "b");
            for (const char* op : binary)
                results.push_back(std::string(l.type) + " " + op + " " + r.type + ": " +
                                  Outcome(RunComparing(both + " show(a " + op + " b); }")));
            for (const char* op : assignments)
                results.push_back(
                    std::string(l.type) + " " + op + " " + r.type + ": " +
                    Outcome(RunComparing(both + " for (int i = 0; i < 2; i++) a " + op + " b; show(a); }")));
        }
    }
    return results;
}

TEST(LanguageProgramsTest, EveryOperatorOnEveryPairOfTypes) {
    Lines results = OperatorResults();
    std::ifstream file(QAX_TEST_DATA "/scripts/operator_results.txt");
    Lines pinned;
    for (std::string line; std::getline(file, line);)
        pinned.push_back(line);
    ASSERT_EQ(results.size(), pinned.size())
        << "the pinned results are in tests/data/scripts/operator_results.txt";
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], pinned[i]);
}

} // namespace
