#pragma once
// Splits the body of an X file (after its 16-byte header) into tokens. Text and binary bodies
// give the same token kinds; the binary numbering is the format's own. Text numbers come as
// Integer or Real tokens, binary numbers as lists whose values the caller reads one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mesh/guid.h"

namespace plat::mesh {

enum class XToken : uint16_t {
    End = 0,
    Name = 1,
    String = 2,
    Integer = 3,
    Guid = 5,
    IntegerList = 6,
    FloatList = 7,
    OBrace = 10,
    CBrace = 11,
    OParen = 12,
    CParen = 13,
    OBracket = 14,
    CBracket = 15,
    OAngle = 16,
    CAngle = 17,
    Dot = 18,
    Comma = 19,
    Semicolon = 20,
    Template = 31,
    Word = 40,
    Dword = 41,
    Float = 42,
    Double = 43,
    Char = 44,
    Uchar = 45,
    Sword = 46,
    Sdword = 47,
    Void = 48,
    Lpstr = 49,
    Unicode = 50,
    Cstring = 51,
    Array = 52,
    Real = 1000, // a text number with a fraction or an exponent
};

struct XTokenValue {
    XToken kind = XToken::End;
    size_t offset = 0;             // where the token starts in the body
    std::string_view text;         // Name, String
    int64_t integer = 0;           // Integer
    double real = 0;               // Real
    Guid guid;                     // Guid
    const uint8_t* list = nullptr; // IntegerList, FloatList: the packed values
    uint32_t count = 0;            // number of values in the list
};

class XTokenizer {
public:
    // body must outlive the tokenizer; floatBytes is 4 or 8 (binary float lists).
    XTokenizer(std::string_view body, bool binary, int floatBytes);

    const XTokenValue& Peek();
    XTokenValue Next();
    // Passes over ',' and ';' (the separators between values).
    void SkipSeparators();
    // Text only, a shortcut for the bulk of a file: reads the number at the current position
    // when a whole one stands there; otherwise reads nothing and answers false.
    bool ReadTextReal(double& value);
    bool ReadTextInteger(int64_t& value);
    bool IsBinary() const { return m_binary; }
    int FloatBytes() const { return m_floatBytes; }
    size_t Size() const { return m_body.size(); }
    size_t Remaining() const { return m_body.size() - m_at; }

    static const char* Describe(XToken kind);

private:
    XTokenValue Read();
    XTokenValue ReadText();
    XTokenValue ReadBinary();
    uint32_t ReadU32(size_t offset);
    bool NumberRun(const char*& first, const char*& last) const;
    [[noreturn]] void Fail(const std::string& what, size_t offset) const;

    std::string_view m_body;
    bool m_binary;
    int m_floatBytes;
    size_t m_at = 0;
    bool m_peeked = false;
    XTokenValue m_next;
};

} // namespace plat::mesh
