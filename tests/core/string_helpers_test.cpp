/*
 * Pins the text helpers to exact results: the string hash and its comparison functions, the map
 * built on them, wildcard matching, case conversion and printf-style formatting. Pattern rules are
 * kept as a table of text, pattern and expected answer, so a new rule needs only a new row.
 */
#include "core/string_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(StringHash, KnownValues) {
    EXPECT_EQ(CStringHashCompare::Hash(""), 0u);
    EXPECT_EQ(CStringHashCompare::Hash("a"), 1630279u);
    EXPECT_EQ(CStringHashCompare::Hash("abc"), 1831391562u);
    EXPECT_NE(CStringHashCompare::Hash("abc"), CStringHashCompare::Hash("ABC"));
}

TEST(StringHash, MapFindsAKeyOnlyInItsStoredCase) {
    CTextHashMap<int> map;
    map["abc"] = 1;
    EXPECT_EQ(map.count("abc"), 1u);
    EXPECT_EQ(map.count("ABC"), 0u); // other bucket: the hash tells case apart
    // Equal ignores case although Hash does not, so a lookup in the wrong case fails at the hash
    // before Equal could accept it.
    EXPECT_TRUE(CStringHashCompare::Equal("abc", "ABC"));
    EXPECT_TRUE(CStringHashCompare::Less("ABC", "abd"));
    EXPECT_FALSE(CStringHashCompare::Less("b", "A"));
}

struct MatchCase {
    const char* text;
    const char* pattern;
    bool expected;
};

// In a set, a "]" right after the "[" is a member, and an unclosed set does not match. "[a-]" is
// open upwards, so it takes "z" but not "A". "[a-c-e]" goes on from c to e and takes "d". A
// reversed "[c-a]" still matches "c". As a signed byte \x90 is -112, which lies between \x80
// (-128) and "a" (97).
TEST(PatternMatch, Table) {
    const MatchCase cases[] = {
        {"", "*", true},
        {"", "?", false},
        {"", "[a]", false},
        {"readme.txt", "*.txt", true},
        {"README.TXT", "*.txt", false},
        {"a.b", "a\\.b", true},
        {"axb", "a\\.b", false},
        {"a*", "a\\*", true},
        {"ab", "a\\*", false},
        {"a\\", "a\\", true},
        {"b", "[a-c]", true},
        {"c", "[a-c]", true},
        {"b", "[^a-c]", false},
        {"z", "[^a-c]", true},
        {"z", "[a-]", true},
        {"A", "[a-]", false},
        {"x", "[a", false},
        {"d", "[a-c-e]", true},
        {"f", "[a-c-e]", false},
        {"]", "[]a]", true},
        {"a", "[]a]", true},
        {"]", "[]", false},
        {"b", "[c-a]", false},
        {"c", "[c-a]", true},
        {"abcabc", "*bc", true},
        {"abcabd", "*bc", false},
        {"abc", "a**c", true},
        {"abc", "*?", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"map01.vscr", "map??.vscr", true},
        {"x", "*[xy]", true},
        {"\x90", "[a-z]", false}, // bytes from 128 up rank below all others
        {"\x90", "[\x80-a]", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(PatternMatch(c.text, c.pattern), c.expected)
            << '"' << c.text << "\" vs \"" << c.pattern << '"';
}

TEST(TextHelpers, CaseAndFormat) {
    EXPECT_EQ(ToLower("Start.VSCR"), "start.vscr");
    EXPECT_EQ(ToUpper("abc1"), "ABC1");
    EXPECT_EQ(FormatText("%s=%d", "k", 5), "k=5");
}

} // namespace
