#pragma once
// The grid's text file: a header line "X levels Z", then per field (level, then x, then z) its
// coordinates, its flags and the type and flags of each of its ten links, 999 where it has no
// link. Every number is followed by a blank; lines end with CR LF.
#include "core/core.h"
#include "world/model.h"

#include <string>

namespace abstractModel {

// A grid file that does not hold what the format allows.
class CModelFileException : public COurException {
public:
    using COurException::COurException;
};

// The file text of the global grid; empty when there is none.
std::string ModelFileText();
// Writes the global grid to the file through a temporary file that replaces it only when every
// write succeeded (the file system's error otherwise). Nothing, and no file, without a grid.
void SaveModel(const std::string& fileName);
// Deletes the global grid and makes the one the file describes. A file that cannot be opened
// raises the file system's error, a damaged one CModelFileException naming the file and the
// line; either way no grid is left. An empty file leaves no grid either.
void LoadModel(const std::string& fileName);
// LoadModel from a stream already open, read under the name; a header asking for more than
// maxFields fields is refused like a size below 1.
void LoadModel(CStream* stream, const std::string& fileName, std::int64_t maxFields = kMaxFieldCount);

} // namespace abstractModel
