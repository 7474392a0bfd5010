#pragma once
// Names as the engine passes them: either separator, any letter case. The disk is searched
// component by component so that a name finds its file whatever case it was written in.
#include <string>

namespace plat::os {

// The native path for a name that may use '\\' or '/' as separators. Each component is taken
// as written when it exists, otherwise the first entry of its folder that equals it without
// regard to case; a component found in neither way is kept as written (a file to create), and
// so is everything after it.
std::string ResolvePath(const std::string& path);

// ResolvePath for a name under a root folder. The root is used as it stands.
std::string ResolvePathUnder(const std::string& root, const std::string& name);

// Whether a file or folder exists at the resolved path.
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);

// The process's working folder as an absolute path; empty when it cannot be known.
std::string CurrentFolder();
// Whether two paths name the same existing folder (links followed). An empty or missing path
// matches nothing.
bool SameFolder(const std::string& a, const std::string& b);

} // namespace plat::os
