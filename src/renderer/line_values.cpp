/*
 * Turns a definition line into a typed value by cutting the line down to its value text and
 * converting that with the C library. The parsers consume the line, key included, so IsKey, which
 * leaves it untouched, has to be asked first.
 */
#include "renderer/line_values.h"

#include "core/string_helpers.h"

#include <cstdlib>

namespace graphic {

namespace {
constexpr const char* kTrimmed = " =;()\"";

// The text before the next comma, then that part and its comma removed and leading blanks
// trimmed; without a comma the component is empty and the line stays.
float TakeComponent(std::string& value) {
    // "1, 2, 3" returns 1 and leaves "2, 3" for the next call.
    std::size_t comma = value.find(',');
    if (comma == std::string::npos)
        return 0.0f;
    float component = static_cast<float>(std::atof(value.substr(0, comma).c_str()));
    value.erase(0, comma + 1);
    std::size_t first = value.find_first_not_of(' ');
    value.erase(0, first == std::string::npos ? value.size() : first);
    return component;
}
} // namespace

void ExtractValue(std::string& line) {
    std::size_t eq = line.find('=');
    // The '=' itself stays at the front and falls to the left trim below. A line without one is
    // trimmed whole, and text made only of trimmed characters becomes empty.
    if (eq != std::string::npos)
        line.erase(0, eq);
    std::size_t last = line.find_last_not_of(kTrimmed);
    line.erase(last == std::string::npos ? 0 : last + 1);
    std::size_t first = line.find_first_not_of(kTrimmed);
    line.erase(0, first == std::string::npos ? line.size() : first);
}

void ParseFloatValue(std::string& line, float& value) {
    ExtractValue(line);
    value = static_cast<float>(std::atof(line.c_str()));
}

void ParseShortValue(std::string& line, std::int16_t& value) {
    ExtractValue(line);
    // The cast keeps the low 16 bits, so 70000 becomes 4464.
    value = static_cast<std::int16_t>(std::atoi(line.c_str()));
}

void ParseUnsignedValue(std::string& line, std::uint32_t& value) {
    ExtractValue(line);
    // Read as signed first, so "-1" becomes 4294967295.
    value = static_cast<std::uint32_t>(std::atoi(line.c_str()));
}

void ParseBoolValue(std::string& line, bool& value) {
    ExtractValue(line);
    // Quotes and the semicolon are already gone here, so "TRUE"; in quotes counts as true.
    value = ToLower(line) == "true";
}

void ParseVectorValue(std::string& line, float& x, float& y, float& z) {
    ExtractValue(line);
    x = TakeComponent(line);
    y = TakeComponent(line);
    z = static_cast<float>(std::atof(line.c_str()));
}

// The alpha takes what is left after three commas: "1, 0.5, 0.25" has only two, so blue finds none
// and gives 0, and alpha becomes 0.25.
void ParseColorValue(std::string& line, float& r, float& g, float& b, float& a) {
    ExtractValue(line);
    r = TakeComponent(line);
    g = TakeComponent(line);
    b = TakeComponent(line);
    a = static_cast<float>(std::atof(line.c_str()));
}

bool IsKey(const std::string& line, const std::string& key) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    std::string name = line.substr(0, eq);
    std::size_t last = name.find_last_not_of(" =");
    name.erase(last == std::string::npos ? 0 : last + 1);
    std::size_t first = name.find_first_not_of(" =");
    name.erase(0, first == std::string::npos ? name.size() : first);
    return name == key;
}

} // namespace graphic
