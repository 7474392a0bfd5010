/*
 * Turns a script's format text into finished text in one pass: plain runs are copied, and each
 * conversion is rebuilt as a spec for a single value and handed to snprintf. The format is checked
 * first, so a rejected one throws before output is built. FormatScriptText picks the spec's letter
 * and the C++ type of the value together, and AppendFormatted depends on that match. The position
 * in the value list moves on only when a conversion takes a value.
 */
#include "services/script_printf.h"

#include "core/core.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace game {

namespace {

// Every '%' must be followed, somewhere later, by one of the conversion letters; the format
// is taken in lower case and without its doubled percent signs.
void CheckFormat(const std::string& format) {
    // Lower case lets X, E and G count as conversion letters. The check is looser than the parser
    // below: in "50% off" the o is enough to pass, and "% o" is then formatted as a conversion.
    std::string scan = ToLower(format);
    std::string::size_type at = 0;
    while ((at = scan.find("%%", at)) != std::string::npos)
        scan.erase(at, 2);
    std::string::size_type from = scan.find('%');
    while (from != std::string::npos) {
        std::string::size_type letter = scan.find_first_of("cdiouxefgs", from);
        if (letter == std::string::npos)
            throw scripts::CScriptException("Invalid formating string " + format);
        from = scan.find('%', letter);
    }
}

// Reads a run of digits as a number no larger than the field limit.
int ReadNumber(const std::string& format, std::size_t& i) {
    int n = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // The cap at each digit keeps n * 10 + 9 at 40969 or less, so a long run cannot overflow.
        // 99999 goes 9, 99, 999, 4096, 4096, with all its digits consumed.
        n = std::min(kMaxFieldWidth, n * 10 + (format[i] - '0'));
        ++i;
    }
    return n;
}

// The spec must hold one conversion that fits the type of value, since snprintf cannot check it at
// run time.
void AppendFormatted(std::string& out, const char* spec, auto value) {
    char small[256];
    int n = std::snprintf(small, sizeof small, spec, value);
    if (n < 0)
        return;
    // n leaves out the terminating zero: 255 characters still fit, while 256 take the second pass
    // with a buffer of n + 1.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec, value);
    out.append(big.data(), static_cast<std::size_t>(n));
}

} // namespace

std::string FormatScriptText(const std::string& format, const scripts::ValueList& args, std::size_t first) {
    CheckFormat(format);
    std::string out;
    std::size_t next = first;
    auto nextValue = [&]() -> const scripts::CValue* { return next < args.size() ? args[next++] : nullptr; };

    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            std::size_t end = format.find('%', i);
            if (end == std::string::npos)
                end = format.size();
            out.append(format, i, end - i);
            i = end;
            continue;
        }
        const std::size_t start = i++;
        std::string flags;
        // A leading zero is a flag, so "%05d" gives the flag 0 and the width 5.
        while (i < format.size() && std::strchr("-+ #0", format[i]) && flags.size() < 8)
            flags += format[i++];
        bool star = false;
        int width = -1;
        if (i < format.size() && format[i] == '*') {
            star = true;
            ++i;
        } else if (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            width = ReadNumber(format, i);
        }
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                star = true;
                ++i;
            } else {
                // A dot without digits gives precision 0, not "no precision".
                precision = ReadNumber(format, i);
            }
        }
        // Length modifiers change nothing: the letter alone decides how a value is taken.
        while (i < format.size()) {
            if (format[i] == 'h' || format[i] == 'l' || format[i] == 'L')
                ++i;
            else if (format.compare(i, 3, "I64") == 0)
                i += 3;
            else
                break;
        }
        if (i >= format.size()) {
            out.append(format, start, std::string::npos);
            break;
        }
        const char conversion = format[i++];
        if (conversion == '%' && !star) {
            out += '%';
            continue;
        }
        const bool known = std::strchr("cdiouxXeEfgGs", conversion) != nullptr;
        if (star || !known) {
            out.append(format, start, i - start);
            continue;
        }

        // For "%05.1f" and 3.14159 the spec is rebuilt as "%05.1f" and prints 003.1; "%ld" becomes
        // "%d", which fits the int passed below.
        std::string spec = "%" + flags;
        if (width >= 0)
            spec += std::to_string(width);
        if (precision >= 0)
            spec += "." + std::to_string(precision);
        const scripts::CValue* value = nextValue();
        switch (conversion) {
        case 'c':
        case 'd':
        case 'i':
            spec += conversion;
            AppendFormatted(out, spec.c_str(), value ? static_cast<int>(value->toInt()) : 0);
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            spec += conversion;
            // Negative values wrap to 32 bits: -1 prints as 4294967295 with u and as ffffffff with
            // x.
            AppendFormatted(out, spec.c_str(),
                            value ? static_cast<unsigned int>(static_cast<std::uint32_t>(value->toInt()))
                                  : 0u);
            break;
        case 's': {
            spec += 's';
            // The text is kept in a local because only its character pointer goes to snprintf.
            const std::string text = value ? value->toString() : std::string();
            AppendFormatted(out, spec.c_str(), text.c_str());
            break;
        }
        default:
            spec += conversion;
            AppendFormatted(out, spec.c_str(), value ? static_cast<double>(value->toFloat()) : 0.0);
            break;
        }
    }
    return out;
}

} // namespace game
