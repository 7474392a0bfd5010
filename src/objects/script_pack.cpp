/*
 * One CBigFile is either written or read, as m_forReading fixes at construction. For writing,
 * AddFileToCompress queues script streams that must stay open until SavePack, which checks them
 * and puts the finished pack on disk. For reading, GetFile hands out an entry as a new script
 * stream. The writing methods refuse a pack opened for reading, and GetFile refuses one made for
 * writing.
 */
#include "objects/script_pack.h"

#include "datafiles/datafiles.h"
#include "objects/replacing_file.h"

namespace game {

using scripts::g_valuePool;

CScriptPack::CScriptPack(std::unique_ptr<CBigFile> pack, bool forReading)
    : m_pack(std::move(pack)), m_forReading(forReading) {}

// The pack goes first: its queue points into the held streams.
CScriptPack::~CScriptPack() {
    m_pack.reset();
}

void CScriptPack::RefuseReading(const char* method) const {
    if (m_forReading)
        throw scripts::CScriptException(std::string("CScriptPack::") + method +
                                        "::The pack was opened for reading and cannot be written.");
}

void CScriptPack::AddFileToCompress(scripts::ValueList* args) {
    scripts::CScriptObject* object = (*args)[0]->toObject();
    auto* script = dynamic_cast<CScriptStream*>(object);
    if (!script)
        throw scripts::CScriptException(
            "CScriptPack::AddFileToCompress::First argument must be a CScriptStream instance.");
    const std::string name = (*args)[1]->toString();
    RefuseReading("AddFileToCompress");
    if (!script->GetStream())
        throw scripts::CScriptException("CScriptPack::AddFileToCompress::Stream for " + name + " is closed.");
    auto queued = std::make_unique<Queued>();
    // The pack and the queue entry keep only a raw stream pointer, so the entry also holds a
    // script value of the stream's object to keep it alive.
    queued->owner.reset(g_valuePool->newObject(script));
    queued->stream = script->GetStream();
    queued->name = name;
    m_pack->AddFile(queued->stream, name, true);
    m_queue.push_back(std::move(queued));
}

void CScriptPack::SavePack(const std::string& fileName) {
    RefuseReading("SavePack");
    for (const auto& queued : m_queue) {
        // The static_cast relies on AddFileToCompress, which lets only CScriptStream objects into
        // the queue.
        auto* script = static_cast<CScriptStream*>(queued->owner->toObject());
        // The script can close a stream after queuing it. Comparing with the pointer noted at that
        // time catches a null as well as a different stream, before Save reads through the old
        // pointer.
        if (script->GetStream() != queued->stream)
            throw scripts::CScriptException("CScriptPack::SavePack::Stream for " + queued->name +
                                            " is closed.");
    }
    // The pack is put together in memory and written in one piece, so that no write of the pack
    // format goes to the disk unchecked.
    CMemoryStream image;
    m_pack->Save(&image);
    CReplacingFile file(fileName);
    // The result needs no test here: a failed write marks the file, and Commit then reports it and
    // leaves the old pack as it was.
    file.Write(image.GetBuffer(), image.GetSize());
    std::string error;
    if (!file.Commit(error))
        throw CFileSysException("CScriptPack::SavePack::" + error);
}

// When the pack opens no entry for the name, the answer is null and not an error. Otherwise the
// new CScriptStream takes over the entry's stream.
scripts::CValue* CScriptPack::GetFile(const std::string& name) {
    if (!m_forReading)
        throw scripts::CScriptException("CScriptPack::GetFile::The pack was made for writing and holds no "
                                        "readable files.");
    std::unique_ptr<CStream> entry = m_pack->OpenEntry(name);
    if (!entry)
        return nullptr;
    return g_valuePool->newObject(new CScriptStream(std::move(entry)));
}

// The map replaces the metadata as a whole, so a key missing from it is gone afterwards. Type and
// mode are checked before the clear, so a refused call keeps the old entries.
void CScriptPack::SetMetadata(scripts::ValueList* args) {
    auto* map = dynamic_cast<scripts::CMap*>((*args)[0]->toObject());
    if (!map)
        throw scripts::CScriptException("CScriptPack::SetMetadata::Parameter must be a CMap instance.");
    RefuseReading("SetMetadata");
    std::map<std::string, std::string>& metadata = m_pack->GetMetadata();
    metadata.clear();
    std::vector<std::string> keys;
    map->getKeys(keys);
    for (const std::string& key : keys) {
        scripts::ValueHolder copy(map->get(key));
        // A key whose value is null is kept with an empty text and not skipped.
        metadata[key] = copy.get() ? copy->toString() : std::string();
    }
}

scripts::CValue* CScriptPack::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_ADDFILETOCOMPRESS:
        checkParamCount(2, args, id);
        AddFileToCompress(args);
        return g_valuePool->newNull();
    case M_SAVEPACK:
        checkParamCount(1, args, id);
        SavePack((*args)[0]->toString());
        return g_valuePool->newNull();
    case M_GETFILE:
        checkParamCount(1, args, id);
        return GetFile((*args)[0]->toString());
    case M_SETMETADATA:
        checkParamCount(1, args, id);
        SetMetadata(args);
        return g_valuePool->newNull();
    default:
        return CScriptObject::invoke(id, args);
    }
}

void CScriptPack::registerMethods() {
    registerMethod("addfiletocompress", M_ADDFILETOCOMPRESS);
    registerMethod("savepack", M_SAVEPACK);
    registerMethod("getfile", M_GETFILE);
    registerMethod("setmetadata", M_SETMETADATA);
    CScriptObject::registerMethods();
}

} // namespace game
