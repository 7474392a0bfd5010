#pragma once
// What the readers expect around them when a fuzz target calls them on their own: a console
// whose log goes nowhere, a value pool, and a file system rooted in an empty temporary folder,
// so that an include names a missing file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CMemoryStream;

namespace fuzz {

// Sets the services up once per process; later calls do nothing.
void StartEngineServices();

// Writes the input as a file of the data folder, for readers that open files by name.
void PutDataFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// A memory stream holding the input, at position 0, under a name for messages.
std::unique_ptr<CMemoryStream> InputStream(const std::uint8_t* data, std::size_t size,
                                           const std::string& name);

} // namespace fuzz
