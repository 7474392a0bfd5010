#include "support/fuzz_engine.h"

#include "core/core.h"
#include "scripts/scripts.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

namespace {

// The process's own folder, made at the first input and removed at its end. Paths that
// libFuzzer is given must be absolute, since the working folder changes to this one.
char g_folder[] = "/tmp/qax-fuzz-XXXXXX";

void RemoveFolder() {
    std::string folder = g_folder;
    unlink((folder + "/console.txt").c_str());
    rmdir((folder + "/Data").c_str());
    rmdir(folder.c_str());
}

} // namespace

void StartEngineServices() {
    if (g_fileSystem)
        return;
    if (!mkdtemp(g_folder) || chdir(g_folder) != 0)
        std::abort();
    std::atexit(RemoveFolder);
    // The log of a campaign of millions of inputs would fill the disk: it goes to /dev/null.
    if (symlink("/dev/null", "console.txt") != 0 || mkdir("Data", 0755) != 0)
        std::abort();
    const std::string folder = g_folder;
    g_console->OpenLog();
    g_fileSystem = new CFileSystem("Data", folder + "/qax");
    scripts::g_interpreter = new scripts::InterpreterState();
    scripts::g_valuePool = new scripts::CValuePool();
}

std::unique_ptr<CMemoryStream> InputStream(const std::uint8_t* data, std::size_t size,
                                           const std::string& name) {
    auto stream = std::make_unique<CMemoryStream>();
    if (size > 0)
        stream->Write(data, static_cast<std::uint32_t>(size));
    stream->Seek(0, 0);
    stream->SetName(name);
    return stream;
}

} // namespace fuzz
