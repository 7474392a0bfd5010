// Files, folders, packs, byte streams and message bundles for the scripts. Reading looks in the
// mounted packs first, then on disk under the data folder; everything else acts on disk only.
#include "core/core.h"
#include "datafiles/datafiles.h"
#include "scripts/scripts.h"
#include "services/class_table.h"
#include "services/file_objects.h"
#include "services/game_command_table.h"

#include <map>
#include <memory>

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

// Throws instead of returning null, so the commands can use the result without a test of their
// own.
CFileSystem& Files() {
    if (!g_fileSystem)
        throw CFileSysException("Filesystem is not initialized.");
    return *g_fileSystem;
}

// Every failure to open gives no object; the script tests the result.
CValue* OpenFile(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    const bool write = (*args)[1]->toBool();
    // Taken before the try, so game objects that are not started raise an error instead of passing
    // for a file that failed to open.
    CFileObjects& objects = FileObjects();
    scripts::CScriptObject* file = nullptr;
    try {
        if (write)
            file = objects.NewOutputFile(name);
        else
            file = objects.NewInputFile(Files().OpenFile(name, 1), name);
    } catch (const CFileSysException&) {
        // This also covers a missing file system when reading, since Files() throws the same
        // exception type.
        return nullptr;
    }
    return g_valuePool->newObject(file);
}

// An argument that holds no object is ignored.
CValue* CloseFile(ValueList* args) {
    if (scripts::CScriptObject* file = (*args)[0]->toObject())
        FileObjects().CloseFile(file);
    return nullptr;
}

CValue* FileExists(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    // Stays false when the lookup throws, so a missing file system also reads as "does not exist".
    bool exists = false;
    try {
        exists = Files().FileExists(name);
    } catch (const CFileSysException&) {
    }
    return g_valuePool->newBool(exists);
}

CValue* RenameFile(ValueList* args) {
    // The normalized paths serve only for the comparison, so two spellings of one path count as
    // the same file; the rename itself gets the names as given.
    const std::string from = (*args)[0]->toString();
    const std::string to = (*args)[1]->toString();
    // A file renamed onto itself stays as it is.
    if (CFileSystem::NormalizePath(from) != CFileSystem::NormalizePath(to))
        Files().RenameFile(from, to);
    return nullptr;
}

CValue* MakeDirectory(ValueList* args) {
    Files().MakeDirectory((*args)[0]->toString());
    return nullptr;
}

CValue* DeleteFile(ValueList* args) {
    Files().DeleteFile((*args)[0]->toString());
    return nullptr;
}

CValue* DeleteDirectory(ValueList* args) {
    Files().DeleteDirectory((*args)[0]->toString());
    return nullptr;
}

CValue* OpenPack(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    // A true second argument opens the pack within the file system and returns no object.
    // Otherwise the script receives a pack object of its own, built around the opened file.
    if ((*args)[1]->toBool()) {
        Files().TryOpenPack(name);
        return nullptr;
    }
    // Fetched before the file is opened, so nothing has been opened yet if the game objects are
    // not started.
    CFileObjects& objects = FileObjects();
    auto pack = std::make_unique<CBigFile>(Files().OpenFileForReading(name));
    return g_valuePool->newObject(objects.NewPack(std::move(pack), true));
}

CValue* ClosePack(ValueList* args) {
    Files().ClosePack((*args)[0]->toString());
    return nullptr;
}

// The pack starts without a source stream, and false marks it as one to be written.
CValue* CreateEmptyPack(ValueList*) {
    return g_valuePool->newObject(FileObjects().NewPack(std::make_unique<CBigFile>(), false));
}

CValue* ReadMetadataFromFile(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    std::map<std::string, std::string> metadata;
    {
        // The inner block destroys the stream as soon as the metadata is read, before any script
        // values are made.
        std::unique_ptr<CStream> stream = Files().OpenFileForReading(name);
        CBigFile::ReadMetadata(stream.get(), metadata);
    }
    auto* map = new scripts::CMap();
    // The holder owns the map while it is being filled, so an exception on the way releases it;
    // release() then passes it to the caller.
    scripts::ValueHolder result(g_valuePool->newObject(map));
    for (const auto& [key, value] : metadata)
        scripts::ReleaseValue(map->set(key, g_valuePool->newString(value)));
    return result.release();
}

CValue* CreateMemoryStream(ValueList* args) {
    const std::int32_t capacity = (*args)[0]->toInt();
    // Checked before the unsigned cast, which would turn -1 into a request for 4294967295 bytes.
    // Zero is accepted.
    if (capacity < 0)
        throw scripts::CScriptException(
            FormatText("Invalid capacity %d for command createMemoryStream", capacity));
    auto stream = std::make_unique<CMemoryStream>();
    stream->Reserve(static_cast<std::uint32_t>(capacity));
    return g_valuePool->newObject(new CScriptStream(std::move(stream)));
}

CValue* CreateStreamFromFile(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    return g_valuePool->newObject(new CScriptStream(Files().OpenFileForReading(name)));
}

// The same object "createObject" makes for "CResourceBundle".
CValue* CreateResourceBundle(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    // A missing class table and an unregistered class both end in a null maker, and so in the same
    // error.
    ObjectMaker make = g_classTable ? g_classTable->Find("CResourceBundle") : nullptr;
    if (!make)
        throw COurException("The game objects are not started: no message bundles.");
    return g_valuePool->newObject(make(name));
}

// The handlers index their arguments without checking the count, so the third column must cover
// the highest index used: OpenFile reads 0 and 1, hence 2.
const GameCommand kCommands[] = {
    {"openFile", CMD_OPEN_FILE, 2, &OpenFile},
    {"closeFile", CMD_CLOSE_FILE, 1, &CloseFile},
    {"fileExists", CMD_FILE_EXISTS, 1, &FileExists},
    {"renameFile", CMD_RENAME_FILE, 2, &RenameFile},
    {"makeDirectory", CMD_MAKE_DIRECTORY, 1, &MakeDirectory},
    {"deleteFile", CMD_DELETE_FILE, 1, &DeleteFile},
    {"deleteDirectory", CMD_DELETE_DIRECTORY, 1, &DeleteDirectory},
    {"openPack", CMD_OPEN_PACK, 2, &OpenPack},
    {"closePack", CMD_CLOSE_PACK, 1, &ClosePack},
    {"createEmptyPack", CMD_CREATE_EMPTY_PACK, 0, &CreateEmptyPack},
    {"readMetadataFromFile", CMD_READ_METADATA_FROM_FILE, 1, &ReadMetadataFromFile},
    {"createMemoryStream", CMD_CREATE_MEMORY_STREAM, 1, &CreateMemoryStream},
    {"createStreamFromFile", CMD_CREATE_STREAM_FROM_FILE, 1, &CreateStreamFromFile},
    {"createResourceBundle", CMD_CREATE_RESOURCE_BUNDLE, 1, &CreateResourceBundle},
};

} // namespace

// The span points into a static array, so it stays valid after the return.
std::span<const GameCommand> FileCommands() {
    return kCommands;
}

} // namespace game
