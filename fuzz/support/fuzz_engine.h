#pragma once
// What the readers expect around them when a fuzz target calls them on their own: a console
// whose log goes nowhere, a value pool, and a file system rooted in an empty temporary folder,
// so that an include names a missing file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CConsole;
class CMemoryStream;
namespace scripts {
class CValuePool;
}

namespace fuzz {

// The services of one input, made at the top of LLVMFuzzerTestOneInput. The first one sets up
// the process (the file system and its folder, the interpreter); each one puts in place a
// console and a value pool of the inputs' own, and the process's back when it ends. An input
// that logs a line or leaves values in the pool's free lists takes them with it: its console or
// pool is replaced by a new one at its end (one that nothing used is kept, since making them
// costs the fastest readers more than their own work). So an input leaves behind what it found,
// the fuzzer sees as many frees as allocations, and it never stops to look for leaks that are
// only a log's last lines or a pool's free list.
class InputServices {
public:
    InputServices();
    ~InputServices();
    InputServices(const InputServices&) = delete;
    InputServices& operator=(const InputServices&) = delete;

private:
    CConsole* m_processConsole;
    scripts::CValuePool* m_processPool;
};

// Writes the input as a file of the data folder, for readers that open files by name.
void PutDataFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// A memory stream holding the input, at position 0, under a name for messages.
std::unique_ptr<CMemoryStream> InputStream(const std::uint8_t* data, std::size_t size,
                                           const std::string& name);

} // namespace fuzz
