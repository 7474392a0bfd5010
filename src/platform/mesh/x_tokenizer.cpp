#include "platform/mesh/x_tokenizer.h"

#include <charconv>
#include <cstring>

#include "platform/mesh/x_file_error.h"

namespace plat::mesh {

XTokenizer::XTokenizer(std::string_view body, bool binary, int floatBytes)
    : body_(body), binary_(binary), floatBytes_(floatBytes) {}

const XTokenValue& XTokenizer::Peek() {
    if (!peeked_) {
        next_ = Read();
        peeked_ = true;
    }
    return next_;
}

XTokenValue XTokenizer::Next() {
    if (peeked_) {
        peeked_ = false;
        return next_;
    }
    return Read();
}

void XTokenizer::Fail(const std::string& what, size_t offset) const {
    // Offsets are reported from the start of the file, header included.
    throw XFileError(what + " at byte " + std::to_string(offset + 16));
}

XTokenValue XTokenizer::Read() {
    return binary_ ? ReadBinary() : ReadText();
}

namespace {
enum CharClass : uint8_t { kSpace = 1, kSeparator = 2, kPunctuation = 4 };

struct CharTable {
    uint8_t classes[256] = {};
    CharTable() {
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
    return kChars.classes[static_cast<unsigned char>(c)] & kSpace;
}
bool IsNameChar(char c) {
    return !(kChars.classes[static_cast<unsigned char>(c)] & (kSpace | kPunctuation));
}
bool IsSpaceOrSeparator(char c) {
    return kChars.classes[static_cast<unsigned char>(c)] & (kSpace | kSeparator);
}
} // namespace

void XTokenizer::SkipSeparators() {
    if (peeked_) {
        if (next_.kind != XToken::Comma && next_.kind != XToken::Semicolon)
            return;
        peeked_ = false;
    }
    if (binary_) {
        while (body_.size() - at_ >= 2) {
            uint16_t code;
            std::memcpy(&code, body_.data() + at_, 2);
            if (code != static_cast<uint16_t>(XToken::Comma) &&
                code != static_cast<uint16_t>(XToken::Semicolon))
                return;
            at_ += 2;
        }
        return;
    }
    for (;;) {
        while (at_ < body_.size() && IsSpaceOrSeparator(body_[at_]))
            ++at_;
        bool comment =
            at_ < body_.size() &&
            (body_[at_] == '#' || (body_[at_] == '/' && at_ + 1 < body_.size() && body_[at_ + 1] == '/'));
        if (!comment)
            return;
        while (at_ < body_.size() && body_[at_] != '\n')
            ++at_;
    }
}

bool XTokenizer::NumberRun(const char*& first, const char*& last) const {
    if (binary_ || peeked_ || at_ >= body_.size())
        return false;
    char c = body_[at_];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'))
        return false;
    size_t end = at_;
    while (end < body_.size() && IsNameChar(body_[end]))
        ++end;
    first = body_.data() + at_ + (c == '+' ? 1 : 0);
    last = body_.data() + end;
    return true;
}

bool XTokenizer::ReadTextReal(double& value) {
    const char *first, *last;
    if (!NumberRun(first, last))
        return false;
    auto r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    at_ = static_cast<size_t>(last - body_.data());
    return true;
}

bool XTokenizer::ReadTextInteger(int64_t& value) {
    const char *first, *last;
    if (!NumberRun(first, last))
        return false;
    auto r = std::from_chars(first, last, value);
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    at_ = static_cast<size_t>(last - body_.data());
    return true;
}

XTokenValue XTokenizer::ReadText() {
    for (;;) {
        while (at_ < body_.size() && IsSpace(body_[at_]))
            ++at_;
        if (at_ >= body_.size()) {
            XTokenValue end;
            end.offset = at_;
            return end;
        }
        char c = body_[at_];
        bool comment = c == '#' || (c == '/' && at_ + 1 < body_.size() && body_[at_ + 1] == '/');
        if (!comment)
            break;
        while (at_ < body_.size() && body_[at_] != '\n')
            ++at_;
    }
    XTokenValue t;
    t.offset = at_;
    char c = body_[at_];
    auto single = [&](XToken kind) {
        ++at_;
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
        size_t close = body_.find('>', at_);
        if (close == std::string_view::npos || close - at_ > 40)
            Fail("unterminated template identifier", at_);
        auto guid = Guid::Parse(body_.substr(at_, close - at_ + 1));
        if (!guid)
            Fail("malformed template identifier", at_);
        t.kind = XToken::Guid;
        t.guid = *guid;
        at_ = close + 1;
        return t;
    }
    case '"': {
        size_t close = body_.find('"', at_ + 1);
        if (close == std::string_view::npos)
            Fail("unterminated string", at_);
        t.kind = XToken::String;
        t.text = body_.substr(at_ + 1, close - at_ - 1);
        at_ = close + 1;
        return t;
    }
    default:
        break;
    }
    if (c == '.' && !(at_ + 1 < body_.size() && body_[at_ + 1] >= '0' && body_[at_ + 1] <= '9'))
        return single(XToken::Dot);
    size_t end = at_;
    while (end < body_.size() && IsNameChar(body_[end]))
        ++end;
    std::string_view word = body_.substr(at_, end - at_);
    at_ = end;
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        const char* first = word.data();
        const char* last = word.data() + word.size();
        if (*first == '+')
            ++first;
        int64_t integer = 0;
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
    if (word == "template" || word == "TEMPLATE" || word == "Template") {
        t.kind = XToken::Template;
        return t;
    }
    t.kind = XToken::Name;
    t.text = word;
    return t;
}

uint32_t XTokenizer::ReadU32(size_t offset) {
    if (body_.size() - at_ < 4)
        Fail("truncated binary data", offset);
    uint32_t v;
    std::memcpy(&v, body_.data() + at_, 4);
    at_ += 4;
    return v;
}

XTokenValue XTokenizer::ReadBinary() {
    XTokenValue t;
    t.offset = at_;
    if (at_ >= body_.size())
        return t;
    if (body_.size() - at_ < 2)
        Fail("truncated binary token", at_);
    uint16_t code;
    std::memcpy(&code, body_.data() + at_, 2);
    at_ += 2;
    t.kind = static_cast<XToken>(code);
    switch (t.kind) {
    case XToken::Name:
    case XToken::String: {
        uint32_t length = ReadU32(t.offset);
        if (length > body_.size() - at_)
            Fail("text longer than the file", t.offset);
        t.text = body_.substr(at_, length);
        at_ += length;
        if (t.kind == XToken::String) {
            // A string carries its terminating separator.
            if (body_.size() - at_ < 2)
                Fail("truncated string", t.offset);
            uint16_t end;
            std::memcpy(&end, body_.data() + at_, 2);
            if (end != static_cast<uint16_t>(XToken::Semicolon) &&
                end != static_cast<uint16_t>(XToken::Comma))
                Fail("string without separator", t.offset);
            at_ += 2;
        }
        return t;
    }
    case XToken::Integer:
        t.integer = ReadU32(t.offset);
        return t;
    case XToken::Guid:
        if (body_.size() - at_ < 16)
            Fail("truncated template identifier", t.offset);
        t.guid = Guid::FromBytes(reinterpret_cast<const uint8_t*>(body_.data() + at_));
        at_ += 16;
        return t;
    case XToken::IntegerList:
    case XToken::FloatList: {
        t.count = ReadU32(t.offset);
        uint64_t bytes =
            uint64_t{t.count} * (t.kind == XToken::IntegerList ? 4u : static_cast<unsigned>(floatBytes_));
        if (bytes > body_.size() - at_)
            Fail("number list longer than the file", t.offset);
        t.list = reinterpret_cast<const uint8_t*>(body_.data() + at_);
        at_ += static_cast<size_t>(bytes);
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
    default:
        return "keyword";
    }
}

} // namespace plat::mesh
