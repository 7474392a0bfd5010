#pragma once
// DDS files: the 128-byte header and the levels of a 2-D texture (plain formats by bit masks,
// DXT1 to DXT5 by four-character code, and formats given by their number).
#include "platform/image/image.h"

namespace plat::image {

bool IsDds(const void* data, std::size_t size);
bool ReadDdsInfo(const void* data, std::size_t size, ImageInfo* info, std::string* error);
bool ReadDds(const void* data, std::size_t size, Image* image, std::string* error);
bool WriteDds(const Image& image, std::vector<std::uint8_t>& out);

} // namespace plat::image
