/*
 * Turns the body of an X file into tokens, one at a time and on demand. Peek and Next both draw on
 * Read, which picks the text or binary reader; one token of lookahead is kept in m_next.
 * SkipSeparators, ReadTextReal and ReadTextInteger work on the raw position instead, so they have
 * to take account of a token already peeked. Text and number lists in a token point into the body
 * and are not copied. Malformed input ends in an XFileError thrown by Fail.
 */
#include "platform/mesh/x_tokenizer.h"

#include <charconv>
#include <cstring>

#include "platform/mesh/x_file_error.h"

namespace plat::mesh {

XTokenizer::XTokenizer(std::string_view body, bool binary, int floatBytes)
    : m_body(body), m_binary(binary), m_floatBytes(floatBytes) {}

// Reading ahead moves m_at past the token, so Remaining no longer counts it. The reference shows
// the held token only until a later Peek reads another.
const XTokenValue& XTokenizer::Peek() {
    if (!m_peeked) {
        m_next = Read();
        m_peeked = true;
    }
    return m_next;
}

XTokenValue XTokenizer::Next() {
    if (m_peeked) {
        m_peeked = false;
        return m_next;
    }
    return Read();
}

void XTokenizer::Fail(const std::string& what, size_t offset) const {
    // Offsets are reported from the start of the file, header included.
    throw XFileError(what + " at byte " + std::to_string(offset + 16));
}

XTokenValue XTokenizer::Read() {
    return m_binary ? ReadBinary() : ReadText();
}

namespace {
// These are bits that can be combined: ',' and ';' carry both kPunctuation and kSeparator, 4 + 2 =
// 6.
enum CharClass : uint8_t { kSpace = 1, kSeparator = 2, kPunctuation = 4 };

struct CharTable {
    uint8_t classes[256] = {};
    CharTable() {
        // The length of 7 is given explicitly because the set ends in a zero byte, at which a
        // plain C string would stop. Zero bytes thus count as white space.
        for (unsigned char c : std::string_view(" \t\r\n\f\v\0", 7))
            classes[c] = kSpace;
        for (unsigned char c : std::string_view("{}()[];,<>\""))
            classes[c] = kPunctuation;
        classes[static_cast<unsigned char>(',')] |= kSeparator;
        classes[static_cast<unsigned char>(';')] |= kSeparator;
    }
};
const CharTable kChars;

bool IsSpace(char c) {
    // Without the cast, bytes from 0x80 up could give a negative index where char is signed.
    return kChars.classes[static_cast<unsigned char>(c)] & kSpace;
}
// Whatever is neither space nor punctuation belongs to a word, including '.', '-', '#' and '/'. A
// comment mark is therefore seen only where a token would start: "a#b" is one word.
bool IsNameChar(char c) {
    return !(kChars.classes[static_cast<unsigned char>(c)] & (kSpace | kPunctuation));
}
bool IsSpaceOrSeparator(char c) {
    return kChars.classes[static_cast<unsigned char>(c)] & (kSpace | kSeparator);
}
} // namespace

// A peeked token that is not a separator stops the skip at once; a peeked separator is dropped and
// the skip goes on. In text it also passes white space and comments, which leaves the position
// where NumberRun needs it.
void XTokenizer::SkipSeparators() {
    if (m_peeked) {
        if (m_next.kind != XToken::Comma && m_next.kind != XToken::Semicolon)
            return;
        m_peeked = false;
    }
    if (m_binary) {
        // m_at never exceeds the body size, so the subtraction cannot wrap. A single leftover byte
        // stays for ReadBinary to report.
        while (m_body.size() - m_at >= 2) {
            uint16_t code;
            std::memcpy(&code, m_body.data() + m_at, 2);
            if (code != static_cast<uint16_t>(XToken::Comma) &&
                code != static_cast<uint16_t>(XToken::Semicolon))
                return;
            m_at += 2;
        }
        return;
    }
    for (;;) {
        while (m_at < m_body.size() && IsSpaceOrSeparator(m_body[m_at]))
            ++m_at;
        bool comment = m_at < m_body.size() &&
                       (m_body[m_at] == '#' ||
                        (m_body[m_at] == '/' && m_at + 1 < m_body.size() && m_body[m_at + 1] == '/'));
        if (!comment)
            return;
        while (m_at < m_body.size() && m_body[m_at] != '\n')
            ++m_at;
    }
}

// Finds the word at the position if it begins like a number, without moving. It refuses while a
// token is peeked, since m_at is then already past that token. A leading '+' is cut off because
// from_chars does not accept one.
bool XTokenizer::NumberRun(const char*& first, const char*& last) const {
    if (m_binary || m_peeked || m_at >= m_body.size())
        return false;
    char c = m_body[m_at];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'))
        return false;
    size_t end = m_at;
    while (end < m_body.size() && IsNameChar(m_body[end]))
        ++end;
    first = m_body.data() + m_at + (c == '+' ? 1 : 0);
    last = m_body.data() + end;
    return true;
}

bool XTokenizer::ReadTextReal(double& value) {
    const char *first, *last;
    if (!NumberRun(first, last))
        return false;
    auto r = std::from_chars(first, last, value);
    // The whole word must be used up: "12abc" answers false and the position stays, so Next can
    // still read it as a token. value may already hold 12 by then and must be ignored.
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    m_at = static_cast<size_t>(last - m_body.data());
    return true;
}

bool XTokenizer::ReadTextInteger(int64_t& value) {
    const char *first, *last;
    if (!NumberRun(first, last))
        return false;
    auto r = std::from_chars(first, last, value);
    // "1.5" stops at the point and is refused here, though ReadTextReal would take it.
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    m_at = static_cast<size_t>(last - m_body.data());
    return true;
}

XTokenValue XTokenizer::ReadText() {
    for (;;) {
        while (m_at < m_body.size() && IsSpace(m_body[m_at]))
            ++m_at;
        if (m_at >= m_body.size()) {
            XTokenValue end;
            end.offset = m_at;
            return end;
        }
        char c = m_body[m_at];
        bool comment = c == '#' || (c == '/' && m_at + 1 < m_body.size() && m_body[m_at + 1] == '/');
        if (!comment)
            break;
        while (m_at < m_body.size() && m_body[m_at] != '\n')
            ++m_at;
    }
    XTokenValue t;
    t.offset = m_at;
    char c = m_body[m_at];
    auto single = [&](XToken kind) {
        ++m_at;
        t.kind = kind;
        return t;
    };
    switch (c) {
    case '{':
        return single(XToken::OBrace);
    case '}':
        return single(XToken::CBrace);
    case '(':
        return single(XToken::OParen);
    case ')':
        return single(XToken::CParen);
    case '[':
        return single(XToken::OBracket);
    case ']':
        return single(XToken::CBracket);
    case ',':
        return single(XToken::Comma);
    case ';':
        return single(XToken::Semicolon);
    case '>':
        return single(XToken::CAngle);
    case '<': {
        size_t close = m_body.find('>', m_at);
        // An identifier of 36 characters puts '>' 37 places after '<', so the limit of 40 leaves
        // little room for anything longer.
        if (close == std::string_view::npos || close - m_at > 40)
            Fail("unterminated template identifier", m_at);
        auto guid = Guid::Parse(m_body.substr(m_at, close - m_at + 1));
        if (!guid)
            Fail("malformed template identifier", m_at);
        t.kind = XToken::Guid;
        t.guid = *guid;
        m_at = close + 1;
        return t;
    }
    case '"': {
        // The string runs to the next quote, across line ends if need be, and a backslash has no
        // special meaning. Unlike in the binary form, the separator after it stays as a token of
        // its own.
        size_t close = m_body.find('"', m_at + 1);
        if (close == std::string_view::npos)
            Fail("unterminated string", m_at);
        t.kind = XToken::String;
        t.text = m_body.substr(m_at + 1, close - m_at - 1);
        m_at = close + 1;
        return t;
    }
    default:
        break;
    }
    // A point is part of a number only before a digit: ".5" is a number, while "..." gives three
    // Dot tokens.
    if (c == '.' && !(m_at + 1 < m_body.size() && m_body[m_at + 1] >= '0' && m_body[m_at + 1] <= '9'))
        return single(XToken::Dot);
    size_t end = m_at;
    while (end < m_body.size() && IsNameChar(m_body[end]))
        ++end;
    std::string_view word = m_body.substr(m_at, end - m_at);
    m_at = end;
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        const char* first = word.data();
        const char* last = word.data() + word.size();
        if (*first == '+')
            ++first;
        int64_t integer = 0;
        // Integers are tried first, so "10" is an Integer and "10.0" a Real. A whole number too
        // large for 64 bits, such as 9223372036854775808, falls through to Real. A word that only
        // begins like a number, such as "3abc", ends up as a Name.
        auto r = std::from_chars(first, last, integer);
        if (r.ec == std::errc() && r.ptr == last) {
            t.kind = XToken::Integer;
            t.text = word;
            t.integer = integer;
            // "-0" keeps its sign where a float is read.
            t.real = integer == 0 && c == '-' ? -0.0 : static_cast<double>(integer);
            return t;
        }
        double real = 0;
        auto f = std::from_chars(first, last, real);
        if (f.ec == std::errc() && f.ptr == last) {
            t.kind = XToken::Real;
            t.text = word;
            t.real = real;
            return t;
        }
    }
    // Primitive type words such as DWORD have no case here and come out as Name, whereas the
    // binary form has token codes for them.
    if (word == "template" || word == "TEMPLATE" || word == "Template") {
        t.kind = XToken::Template;
        return t;
    }
    t.kind = XToken::Name;
    t.text = word;
    return t;
}

// offset is the start of the token being read and serves only the error message.
uint32_t XTokenizer::ReadU32(size_t offset) {
    if (m_body.size() - m_at < 4)
        Fail("truncated binary data", offset);
    uint32_t v;
    std::memcpy(&v, m_body.data() + m_at, 4);
    m_at += 4;
    return v;
}

XTokenValue XTokenizer::ReadBinary() {
    XTokenValue t;
    t.offset = m_at;
    if (m_at >= m_body.size())
        return t;
    if (m_body.size() - m_at < 2)
        Fail("truncated binary token", m_at);
    uint16_t code;
    std::memcpy(&code, m_body.data() + m_at, 2);
    m_at += 2;
    t.kind = static_cast<XToken>(code);
    switch (t.kind) {
    case XToken::Name:
    case XToken::String: {
        uint32_t length = ReadU32(t.offset);
        // Comparing with what is left, rather than adding length to m_at, avoids an overflowing
        // sum.
        if (length > m_body.size() - m_at)
            Fail("text longer than the file", t.offset);
        t.text = m_body.substr(m_at, length);
        m_at += length;
        if (t.kind == XToken::String) {
            // A string carries its terminating separator.
            if (m_body.size() - m_at < 2)
                Fail("truncated string", t.offset);
            uint16_t end;
            std::memcpy(&end, m_body.data() + m_at, 2);
            if (end != static_cast<uint16_t>(XToken::Semicolon) &&
                end != static_cast<uint16_t>(XToken::Comma))
                Fail("string without separator", t.offset);
            m_at += 2;
        }
        return t;
    }
    case XToken::Integer:
        // Read as unsigned, so 0xFFFFFFFF gives 4294967295 and not -1.
        t.integer = ReadU32(t.offset);
        return t;
    case XToken::Guid:
        if (m_body.size() - m_at < 16)
            Fail("truncated template identifier", t.offset);
        t.guid = Guid::FromBytes(reinterpret_cast<const uint8_t*>(m_body.data() + m_at));
        m_at += 16;
        return t;
    case XToken::IntegerList:
    case XToken::FloatList: {
        t.count = ReadU32(t.offset);
        // The product needs 64 bits: 0x40000000 values of 4 bytes would wrap to 0 in 32 bits and
        // pass the check below.
        uint64_t bytes =
            uint64_t{t.count} * (t.kind == XToken::IntegerList ? 4u : static_cast<unsigned>(m_floatBytes));
        if (bytes > m_body.size() - m_at)
            Fail("number list longer than the file", t.offset);
        // The values may lie at any alignment, so they have to be copied out and not read through
        // a typed pointer.
        t.list = reinterpret_cast<const uint8_t*>(m_body.data() + m_at);
        m_at += static_cast<size_t>(bytes);
        return t;
    }
    case XToken::OBrace:
    case XToken::CBrace:
    case XToken::OParen:
    case XToken::CParen:
    case XToken::OBracket:
    case XToken::CBracket:
    case XToken::OAngle:
    case XToken::CAngle:
    case XToken::Dot:
    case XToken::Comma:
    case XToken::Semicolon:
    case XToken::Template:
    case XToken::Word:
    case XToken::Dword:
    case XToken::Float:
    case XToken::Double:
    case XToken::Char:
    case XToken::Uchar:
    case XToken::Sword:
    case XToken::Sdword:
    case XToken::Void:
    case XToken::Lpstr:
    case XToken::Unicode:
    case XToken::Cstring:
    case XToken::Array:
        return t;
    // Codes 0 and 1000 land here too: End arises only from running out of input, and Real only
    // from text.
    default:
        Fail("unknown binary token " + std::to_string(code), t.offset);
    }
}

const char* XTokenizer::Describe(XToken kind) {
    switch (kind) {
    case XToken::End:
        return "end of file";
    case XToken::Name:
        return "name";
    case XToken::String:
        return "string";
    case XToken::Integer:
        return "integer";
    case XToken::Real:
        return "number";
    case XToken::Guid:
        return "template identifier";
    case XToken::IntegerList:
        return "integer list";
    case XToken::FloatList:
        return "float list";
    case XToken::OBrace:
        return "'{'";
    case XToken::CBrace:
        return "'}'";
    case XToken::OBracket:
        return "'['";
    case XToken::CBracket:
        return "']'";
    case XToken::Comma:
        return "','";
    case XToken::Semicolon:
        return "';'";
    case XToken::Template:
        return "'template'";
    // Covers the remaining kinds, parentheses and Dot among them, as well as the primitive type
    // words.
    default:
        return "keyword";
    }
}

} // namespace plat::mesh
