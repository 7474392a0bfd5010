#pragma once
// Text helpers of the keyword-tree format: trimming, the written form of values, and the escaped
// form of strings that the text reader could not pass through as they stand.
#include <string>

namespace scripts {
class CValue;
}

namespace AnimStruct {

// Without blanks, tabs, carriage returns, new lines, vertical tabs and form feeds at both ends.
std::string TrimText(const std::string& text);

// A name as written on a key line: in double quotes when it holds a blank, so it reads back whole.
std::string WrittenName(const std::string& name);

// The text form of a value; a float always shows a "." so it reads back as a float (2 is "2.0",
// 1e+06 is "1.0e+06"), and a string the reader could not take as it stands is in escaped form.
std::string WrittenValueText(const scripts::CValue* value);

// True for a text that the reader would cut or lose: comment openers and line breaks.
bool NeedsEscapedForm(const std::string& text);
// The escaped string form: a backslash, then the text in double quotes with "\\", "\x2F", "\n"
// and "\r" in place of backslash, slash, line feed and carriage return.
std::string EscapedString(const std::string& text);
// Reads the escaped form back; false when the text is not one.
bool UnescapeString(const std::string& text, std::string& result);

} // namespace AnimStruct
