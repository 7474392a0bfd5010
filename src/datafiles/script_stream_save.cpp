/*
 * Creates the replacing file, lets the caller's function fill it and then commits it.
 */
#include "datafiles/script_stream_save.h"

#include "core/core.h"

#include <memory>

namespace game {

void SaveFileReplacing(const std::string& fileName, const std::function<void(CStream*)>& write) {
    if (!g_fileSystem)
        throw CFileSysException("Filesystem is not initialized. Cannot save " + fileName);
    std::unique_ptr<CReplacingFile> file = g_fileSystem->CreateReplacing(fileName);
    write(file.get());
    // Not reached when the writer throws, so incomplete content is never committed.
    file->Commit();
}

} // namespace game
