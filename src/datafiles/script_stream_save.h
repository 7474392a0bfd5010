#pragma once
// Writes a file of the data folder through a temporary file that replaces the target only once
// it is complete, so a failed save leaves the old file as it was.
#include <functional>
#include <string>

class CStream;

namespace game {

// The writer gets a new, empty file; its exceptions pass on after the temporary file is removed.
void SaveFileReplacing(const std::string& fileName, const std::function<void(CStream*)>& write);

} // namespace game
