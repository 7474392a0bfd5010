/*
 * Hashes, orders, matches and formats text one byte at a time, folding case for A to Z only. Less
 * and Equal compare through LowerByte, while Hash takes the raw bytes. PatternMatch starts Match
 * at the front of both texts; Match walks them with two indexes, hands a bracket set to MatchSet
 * and calls itself to try the places where a star may end. Nothing is kept between calls.
 */
#include "core/string_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::uint32_t CStringHashCompare::Hash(std::string_view text) {
    std::uint32_t h = 0; // arithmetic on unsigned to wrap; the value is read back as signed
    for (char c : text)
        h = h * 33u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    // This computes 16807 * s modulo 2147483647 by quotient and remainder, since 2147483647 =
    // 16807 * 127773 + 2836. For "ab", h is 97 * 33 + 98 = 3299, so q is 0, r is 3299 and the
    // result is 55446293. An empty text gives 0.
    std::int32_t s = static_cast<std::int32_t>(h);
    std::int32_t q = s / 127773;
    std::int32_t r = s % 127773;
    std::int64_t v = 16807LL * r - 2836LL * q;
    // A negative s can leave v below zero, but never below -2147483646, so one addition brings it
    // into range.
    if (v < 0)
        v += 2147483647LL;
    return static_cast<std::uint32_t>(v);
}

namespace {
// Bytes above 127 pass through unchanged and, being unsigned, sort after ASCII in Less.
unsigned char LowerByte(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}
} // namespace

bool CStringHashCompare::Less(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = LowerByte(a[i]);
        unsigned char y = LowerByte(b[i]);
        if (x != y)
            return x < y;
    }
    // With the common length equal, the shorter text comes first, so "Ab" is less than "abc".
    return a.size() < b.size();
}

bool CStringHashCompare::Equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && LowerByte(a[i]) != LowerByte(b[i]))
            return false;
    return true;
}

namespace {

// Matches one bracket set starting at pattern[p] == '['. On return p is past the closing ']'.
// Returns -1 when the set is never closed (it then never matches).
int MatchSet(std::string_view pattern, std::size_t& p, signed char c) {
    ++p; // past '['
    bool negated = false;
    if (p < pattern.size() && pattern[p] == '^') {
        negated = true;
        ++p;
    }
    bool matched = false;
    bool first = true;
    while (true) {
        if (p >= pattern.size())
            return -1;
        char m = pattern[p];
        // A ']' right after '[' or '[^' is an ordinary member, so "[]a]" matches ']' or 'a'.
        if (m == ']' && !first)
            break;
        first = false;
        signed char lo = static_cast<signed char>(m);
        ++p;
        // A range: the upper bound also starts the next member, so '[a-c-e]' covers a to e.
        while (p < pattern.size() && pattern[p] == '-') {
            if (p + 1 >= pattern.size())
                return -1;
            if (pattern[p + 1] == ']') {
                // Open range: everything not below the lower bound.
                if (c >= lo)
                    matched = true;
                ++p; // onto ']'
                goto closed;
            }
            signed char hi = static_cast<signed char>(pattern[p + 1]);
            // Both bounds are tested on their own, so a reversed range such as "[z-a]" still
            // matches 'z' and 'a' but nothing between them. The comparison is signed, which puts
            // bytes above 127 below ASCII.
            if (c == lo || c == hi || (c > lo && c < hi))
                matched = true;
            lo = hi;
            p += 2;
        }
        if (c == lo)
            matched = true;
    }
closed:
    ++p; // past ']'
    return matched != negated ? 1 : 0;
}

bool Match(std::string_view text, std::size_t t, std::string_view pattern, std::size_t p) {
    while (true) {
        if (p >= pattern.size())
            return t >= text.size();
        char pc = pattern[p];
        // Only a star can match the end of the text, so any other pattern character fails here and
        // the cases below may read text[t].
        if (t >= text.size() && pc != '*')
            return false;
        switch (pc) {
        case '*': {
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            if (p >= pattern.size())
                return true;
            std::size_t start = t;
            char next = pattern[p];
            // When an ordinary character follows the star, the search jumps to its first
            // occurrence, and without one no split can succeed. The three special characters name
            // no fixed byte to look for.
            if (next != '?' && next != '[' && next != '\\') {
                std::size_t found = text.find(next, t);
                if (found == std::string_view::npos)
                    return false;
                start = found;
            } else if (t >= text.size()) {
                return false;
            }
            // Each possible end of the star is tried, the shortest first. For "a*bc" on "abxbc"
            // the rest "bc" fails at index 1 and matches at index 3.
            for (std::size_t i = start; i < text.size(); ++i)
                if (Match(text, i, pattern, p))
                    return true;
            return false;
        }
        case '?':
            ++t;
            ++p;
            break;
        case '[': {
            int r = MatchSet(pattern, p, static_cast<signed char>(text[t]));
            // Both a failed set and an unclosed one (-1) end the match, so "[^a" matches nothing
            // despite its negation.
            if (r != 1)
                return false;
            ++t;
            break;
        }
        case '\\':
            if (p + 1 < pattern.size())
                ++p; // the next character is an ordinary one
            if (text[t] != pattern[p])
                return false;
            ++t;
            ++p;
            break;
        default:
            if (text[t] != pc)
                return false;
            ++t;
            ++p;
            break;
        }
    }
}

} // namespace

bool PatternMatch(std::string_view text, std::string_view pattern) {
    return Match(text, 0, pattern, 0);
}

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It works on a copy because vsnprintf uses up the argument
    // list, which the second pass needs again.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The extra byte takes the terminator vsnprintf writes and is cut off afterwards: "%d"
        // with 42 gives n = 2, a buffer of 3 and a text of 2. A failed or empty format returns an
        // empty text.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}
