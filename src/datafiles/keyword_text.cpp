/*
 * Converts names and values to the text of the tree format and reads escaped strings back.
 * WrittenValueText asks NeedsEscapedForm whether a string would survive as it stands and passes it
 * to EscapedString if not; UnescapeString undoes exactly that form, so the two must change
 * together.
 */
#include "datafiles/keyword_text.h"

#include "scripts/scripts.h"

#include <cctype>

namespace AnimStruct {

std::string TrimText(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string WrittenName(const std::string& name) {
    if (name.find(' ') != std::string::npos)
        return "\"" + name + "\"";
    return name;
}

std::string WrittenValueText(const scripts::CValue* value) {
    if (!value)
        return {};
    std::string text = value->toString();
    if (value->getType() == scripts::VT_STRING && NeedsEscapedForm(text))
        return EscapedString(text);
    // Without a dot, the float 2 would be typed as an integer when a configuration is read back.
    if (value->getType() != scripts::VT_FLOAT || text.find('.') != std::string::npos)
        return text;
    // "inf" and "nan" have no digits to extend.
    if (text.find_first_of("0123456789") == std::string::npos)
        return text;
    std::size_t exponent = text.find('e');
    if (exponent == std::string::npos)
        return text + ".0";
    return text.insert(exponent, ".0");
}

bool NeedsEscapedForm(const std::string& text) {
    return text.find("//") != std::string::npos || text.find("/*") != std::string::npos ||
           text.find_first_of("\r\n") != std::string::npos;
}

// For example, a//b becomes \"a\x2F\x2Fb". A double quote inside the text stays as it is, since
// UnescapeString ends at the last character and not at the next quote.
std::string EscapedString(const std::string& text) {
    std::string out = "\\\"";
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '/':
            // Not "\/": a slash before "*" or "/" would still open a comment.
            out += "\\x2F";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '"';
    return out;
}

// Three characters are the least possible: the two of the opening and the closing quote. The
// result is left untouched on failure.
bool UnescapeString(const std::string& text, std::string& result) {
    if (text.size() < 3 || text.compare(0, 2, "\\\"") != 0 || text.back() != '"')
        return false;
    std::string out;
    for (std::size_t i = 2; i + 1 < text.size(); ++i) {
        char c = text[i];
        // A backslash directly before the closing quote has nothing to escape and is kept as a
        // plain character.
        if (c == '\\' && i + 2 < text.size()) {
            char next = text[++i];
            // Both hex digits must lie before the closing quote, and checking them first keeps
            // stoi from throwing.
            if (next == 'x' && i + 3 < text.size() &&
                std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                // Other characters stand for themselves, which turns a doubled backslash into one.
                out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            }
        } else {
            out += c;
        }
    }
    result = std::move(out);
    return true;
}

} // namespace AnimStruct
