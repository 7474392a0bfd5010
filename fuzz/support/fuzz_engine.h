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
// the process (the file system and its folder, the interpreter); each one gives its input a
// console and a value pool of its own, put back when it ends. The console keeps what the
// reader logs in memory and forgets it with the input, and the pool's recycled values go with
// it: so an input leaves behind exactly what it found, the fuzzer sees as many frees as
// allocations, and it never stops to look for leaks that are only a log's last lines or a
// pool's free list.
class InputServices {
public:
    InputServices();
    ~InputServices();
    InputServices(const InputServices&) = delete;
    InputServices& operator=(const InputServices&) = delete;

private:
    std::unique_ptr<CConsole> m_console;
    std::unique_ptr<scripts::CValuePool> m_pool;
    CConsole* m_processConsole;
    scripts::CValuePool* m_processPool;
};

// Writes the input as a file of the data folder, for readers that open files by name.
void PutDataFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// A memory stream holding the input, at position 0, under a name for messages.
std::unique_ptr<CMemoryStream> InputStream(const std::uint8_t* data, std::size_t size,
                                           const std::string& name);

} // namespace fuzz
