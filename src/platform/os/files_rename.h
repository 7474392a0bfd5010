#pragma once
// Renaming that keeps the original platform's rule: a rename never replaces an existing file.
#include <string>

namespace plat::os {

// Renames a file unless the target exists; false when the target exists or the rename fails.
bool RenameNoReplace(const std::string& from, const std::string& to);

} // namespace plat::os
