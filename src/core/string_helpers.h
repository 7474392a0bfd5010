#pragma once
// Text helpers shared by the whole engine: the hash and ordering of text-keyed maps, wildcard
// matching, and small formatting and case helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Hash-and-order traits of every text-keyed map. The hash tells letter case apart while the
// equality does not, so a map finds a key only in the case it was stored in; owners that want
// case-insensitive lookup lower-case their keys first.
struct CStringHashCompare {
    static std::uint32_t Hash(std::string_view text);
    static bool Less(std::string_view a, std::string_view b);
    // Neither less than the other: the same length and the same bytes but for case.
    static bool Equal(std::string_view a, std::string_view b);

    // Adaptors for the standard containers.
    struct Hasher {
        std::size_t operator()(std::string_view text) const { return Hash(text); }
    };
    struct EqualTo {
        bool operator()(std::string_view a, std::string_view b) const { return Equal(a, b); }
    };
};

// A map keyed by text with the engine's hash and case-blind equality.
template <class T>
using CTextHashMap =
    std::unordered_map<std::string, T, CStringHashCompare::Hasher, CStringHashCompare::EqualTo>;

// Whole-text wildcard match: '*', '?', sets in brackets with ranges and '^', backslash escape.
// Case-sensitive.
bool PatternMatch(std::string_view text, std::string_view pattern);

// ASCII lower-casing, as the C locale does it.
std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// printf-style formatting into a text.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
