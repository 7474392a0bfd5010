#pragma once
// The error every X-file operation throws for input it cannot accept. The message names the
// problem and, where known, the byte offset of the input it was found at.
#include <stdexcept>
#include <string>

namespace plat::mesh {

class XFileError : public std::runtime_error {
public:
    explicit XFileError(const std::string& message) : std::runtime_error("X file: " + message) {}
};

} // namespace plat::mesh
