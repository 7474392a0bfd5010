#pragma once
// The sprite-sheet build pass over an animation description: helpers shared by the keyword
// classes' Imagine operations.
#include <cstdint>
#include <string>
#include <vector>

namespace AnimStruct {

class CKeyword;
class CIncremental;

// The walk of the structural nodes: descends the context in step, extends the path by the
// node's name, makes its folder and walks its children there.
void ImagineWalk(CKeyword& node, const std::string& path, CIncremental* context);

// The last-write time (100-ns units since 1601); CIncrementalCannotBeDone when unreadable.
std::uint64_t getFileTime(const std::string& path);

// The files (not folders) matching a pattern, each as the pattern's folder, a backslash and the
// found name, in the order of the search.
std::vector<std::string> EnumerateFiles(const std::string& pattern);

} // namespace AnimStruct
