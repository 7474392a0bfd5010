#pragma once
// 128-bit identifiers of X-file templates, laid out as the format stores them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::mesh {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    bool operator==(const Guid&) const = default;
    bool IsNull() const { return *this == Guid{}; }

    // "3d82ab46-62da-11cf-ab39-0020af71e433", with or without the angle brackets.
    static std::optional<Guid> Parse(std::string_view text);
    std::string ToString() const;
    // The 16 bytes of the binary format (little-endian fields).
    static Guid FromBytes(const uint8_t* bytes);
    void ToBytes(uint8_t* bytes) const;
};

} // namespace plat::mesh
