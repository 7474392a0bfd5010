#include "datafiles/script_stream_save.h"

#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/stream.h"
#include "core/string_helpers.h"
#include "platform/os/files.h"

#include <memory>

namespace game {

void SaveFileReplacing(const std::string& fileName, const std::function<void(CStream*)>& write) {
    if (!g_fileSystem)
        throw CFileSysException("Filesystem is not initialized. Cannot save " + fileName);
    const std::string temporary = fileName + ".tmp";
    try {
        std::unique_ptr<CStream> file = g_fileSystem->OpenFile(temporary, 0);
        write(file.get());
    } catch (...) {
        g_fileSystem->DeleteFile(temporary);
        throw;
    }
    int error = 0;
    if (!plat::os::RenameReplacing(g_fileSystem->GetRootPath(true) + temporary,
                                   g_fileSystem->GetRootPath(true) + fileName, error)) {
        g_fileSystem->DeleteFile(temporary);
        throw CFileSysException(FormatText("Cannot replace %s, error %d", fileName.c_str(), error));
    }
}

} // namespace game
