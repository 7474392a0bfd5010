/*
 * Converts 16-byte identifiers between dashed hexadecimal text and their binary form. Parse moves
 * one cursor from left to right through ReadHex and the dash check, and gives up at the first
 * mismatch. The byte functions assemble fields by shifts, so the result does not depend on the
 * host's byte order.
 */
#include "platform/mesh/guid.h"

#include <cstdio>

namespace plat::mesh {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Needs exactly the given number of digits and leaves the cursor after them. "1f" gives 1, then 1
// * 16 + 15 = 31.
bool ReadHex(std::string_view text, size_t& at, int digits, uint64_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
        if (at >= text.size())
            return false;
        int d = HexDigit(text[at++]);
        if (d < 0)
            return false;
        out = out * 16 + static_cast<uint64_t>(d);
    }
    return true;
}
} // namespace

std::optional<Guid> Guid::Parse(std::string_view text) {
    // The size test comes first because front and back need a non-empty view. A lone bracket stays
    // in and fails the length test.
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    // 32 digits and 4 dashes. The exact length also rules out trailing text.
    if (text.size() != 36)
        return std::nullopt;
    Guid g;
    size_t at = 0;
    uint64_t v = 0;
    auto dash = [&] { return at < text.size() && text[at++] == '-'; };
    if (!ReadHex(text, at, 8, v) || !dash())
        return std::nullopt;
    g.data1 = static_cast<uint32_t>(v);
    if (!ReadHex(text, at, 4, v) || !dash())
        return std::nullopt;
    g.data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, at, 4, v) || !dash())
        return std::nullopt;
    g.data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 8; ++i) {
        // The last dash falls inside data4, after its first two bytes.
        if (i == 2 && !dash())
            return std::nullopt;
        if (!ReadHex(text, at, 2, v))
            return std::nullopt;
        g.data4[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return g;
}

std::string Guid::ToString() const {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", data1, data2,
                  data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buffer;
}

Guid Guid::FromBytes(const uint8_t* b) {
    Guid g;
    // Each byte is widened before shifting, so a high top byte cannot reach the sign bit of an
    // int. The bytes 46 ab 82 3d give 3d82ab46.
    g.data1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    g.data2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.data3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    for (size_t i = 0; i < 8; ++i)
        g.data4[i] = b[8 + i];
    return g;
}

void Guid::ToBytes(uint8_t* b) const {
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(data1 >> (8 * i));
    b[4] = static_cast<uint8_t>(data2);
    b[5] = static_cast<uint8_t>(data2 >> 8);
    b[6] = static_cast<uint8_t>(data3);
    b[7] = static_cast<uint8_t>(data3 >> 8);
    for (size_t i = 0; i < 8; ++i)
        b[8 + i] = data4[i];
}

} // namespace plat::mesh
