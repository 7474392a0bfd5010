#pragma once
// Readers of the 'Key = value;' lines of the engine's small definition files (particles,
// texture sets). Each parser edits the line in place and never fails: what does not convert
// gives 0 or false.
#include <cstdint>
#include <string>

namespace graphic {

// Drops everything before the first '=', then trims blanks, '=', ';', '(', ')' and '"' at the
// right end and then at the left end.
void ExtractValue(std::string& line);
void ParseFloatValue(std::string& line, float& value);
void ParseShortValue(std::string& line, std::int16_t& value);
void ParseUnsignedValue(std::string& line, std::uint32_t& value);
// True exactly for "true" in any letter case.
void ParseBoolValue(std::string& line, bool& value);
// "x, y, z"; missing components are 0 and the last one takes the rest ("5" gives (0, 0, 5)).
void ParseVectorValue(std::string& line, float& x, float& y, float& z);
void ParseColorValue(std::string& line, float& r, float& g, float& b, float& a);
// Whether the text before the first '=' (trimmed of blanks and '=') is the key, letter case
// counting; false for a line without '='.
bool IsKey(const std::string& line, const std::string& key);

} // namespace graphic
