#pragma once
// Inflates the compressed X-file forms: a 32-bit total size (header included), then blocks of
// (16-bit inflated size, 16-bit stored size, "CK", deflate data). Each block may refer back into
// the previous block's output, so the inflater is primed with it.
#include <string>
#include <string_view>

namespace plat::mesh {

// data is the file after its 16-byte header. Throws XFileError for damaged input.
std::string InflateMsZip(std::string_view data);

} // namespace plat::mesh
