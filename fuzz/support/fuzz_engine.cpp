#include "support/fuzz_engine.h"

#include "core/core.h"
#include "scripts/scripts.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

namespace {

// The process's own folder, made at the first input and removed at its end. Paths that
// libFuzzer is given must be absolute, since the working folder changes to this one.
char g_folder[64];

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// The console and the value pool of the inputs. One that an input used is replaced at its end,
// in the same run: what the new one allocates, the old one's deletion has freed.
CConsole* g_inputConsole = nullptr;
scripts::CValuePool* g_inputPool = nullptr;

void StartProcessServices() {
    if (g_fileSystem)
        return;
    // In memory where it can be, so that readers of files written per input stay fast.
    std::snprintf(g_folder, sizeof g_folder, "%s/qax-fuzz-XXXXXX",
                  access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    if (!mkdtemp(g_folder) || chdir(g_folder) != 0)
        std::abort();
    std::atexit(RemoveFolder);
    // The process's own console logs only what happens outside an input: to /dev/null.
    if (symlink("/dev/null", "console.txt") != 0 || mkdir("Data", 0755) != 0)
        std::abort();
    const std::string folder = g_folder;
    g_console->OpenLog();
    g_fileSystem = new CFileSystem("Data", folder + "/qax");
    scripts::g_interpreter = new scripts::InterpreterState();
    scripts::g_valuePool = new scripts::CValuePool();
    g_inputConsole = new CConsole(false);
    g_inputPool = new scripts::CValuePool();
}

bool Used(const CConsole& console) {
    // A new console holds the one line it starts with.
    return console.GetLines().size() > 1 || console.GetPendingFileLines().size() > 1;
}

bool Used(const scripts::CValuePool& pool) {
    for (int type = 0; type < scripts::kValueTypeCount; ++type)
        if (pool.freeCount(type) > 0)
            return true;
    return false;
}

} // namespace

InputServices::InputServices() {
    StartProcessServices();
    m_processConsole = g_console;
    m_processPool = scripts::g_valuePool;
    g_console = g_inputConsole;
    scripts::g_valuePool = g_inputPool;
}

InputServices::~InputServices() {
    scripts::g_valuePool = m_processPool;
    g_console = m_processConsole;
    if (Used(*g_inputConsole)) {
        delete g_inputConsole;
        g_inputConsole = new CConsole(false);
    }
    if (Used(*g_inputPool)) {
        delete g_inputPool;
        g_inputPool = new scripts::CValuePool();
    }
}

void PutDataFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(std::string(g_folder) + "/Data/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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
