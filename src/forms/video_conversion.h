#pragma once
// The conversions of decoded video frames into the texture the forms draw. Only the video's
// width and height are written; rows of the texture are a pitch apart. Both results lie
// bottom-up in the texture, the way a bitmap stores its rows.
#include <cstdint>

namespace graphic {

// Bottom-up RGB24 rows (blue, green, red; a stride apart) into X8R8G8B8, in their stored order.
void ConvertRgb24ToX8R8G8B8(const std::uint8_t* source, int width, int height, int stride,
                            std::uint8_t* target, int pitch);
// The same into A1R5G5B5.
void ConvertRgb24ToA1R5G5B5(const std::uint8_t* source, int width, int height, int stride,
                            std::uint8_t* target, int pitch);
// YV12 (the Y plane, then V, then U at half size) into X8R8G8B8, the last texture row first. The
// chroma rows move on after an odd row only past the threshold row. On x86 libyuv converts, within
// one level of the integer BT.601 formula; elsewhere the formula itself.
void ConvertYV12ToX8R8G8B8(const std::uint8_t* source, int width, int height,
                           std::uint32_t chromaRowThreshold, std::uint8_t* target, int pitch);

} // namespace graphic
