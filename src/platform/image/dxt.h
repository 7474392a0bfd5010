#pragma once
// Block compression of 4x4 texel blocks (8-byte colour blocks, 4-bit explicit or interpolated
// alpha), to and from ARGB words.
#include <cstdint>

namespace plat::image {

enum class DxtKind { Dxt1, Dxt3, Dxt5 };

// Decodes one block into 16 ARGB words (row by row).
void DecodeDxtBlock(DxtKind kind, const std::uint8_t* block, std::uint32_t out[16]);
// Encodes 16 ARGB words into one block. DXT1 uses its transparent mode when a texel's alpha is
// below 128.
void EncodeDxtBlock(DxtKind kind, const std::uint32_t in[16], std::uint8_t* block);

} // namespace plat::image
