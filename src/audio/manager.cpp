/*
 * Caches sound data in two levels, by file name and then by loop settings, and hands out
 * references to it. A miss loads the file or clones the bytes of a cached variant. Data without
 * users stays in the tables as undead, with a count of 1, and is also listed from oldest to
 * newest. A later request revives it; otherwise it is deleted when the undead together exceed the
 * memory limit. m_takenMem counts the undead only, so undie, revive and addTakenMem must keep it
 * in step with the list.
 */
#include "audio/manager.h"

#include "audio/audio_exceptions.h"
#include "audio/audio_player.h"

namespace Audio {

CManager::CManager(IAudioPlayer* player, plat::sound::Loader* loader) : m_loader(loader), m_player(player) {}

// The tables hold plain pointers, so clearing them deletes no data; releaseAll does that and has
// to run earlier.
CManager::~CManager() {
    m_files.clear();
    m_undead.clear();
}

// Throws on a miss, which getData and getDataWithLoop catch as the sign to load.
CManager::FileTable::iterator CManager::find(const std::string& name) {
    auto it = m_files.find(name);
    if (it == m_files.end())
        throw CMustLoadException("CManager::find::Cannot find " + name);
    return it;
}

CManager::LoopTable::iterator CManager::findUndefinedLoop(LoopTable& table) {
    // Searched by flag, not by key, because the key's other fields also take part in the
    // comparison.
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->first.undefined)
            return it;
    throw CException("CManager::findUndefinedLoop::Cannot find undefined loop.");
}

CManager::LoopTable::iterator CManager::findLoop(const LoopParams& params, LoopTable& table) {
    if (params.undefined)
        return findUndefinedLoop(table);
    // All the fields must match: settings with 2 repeats do not find an entry with 3.
    auto it = table.find(params);
    if (it == table.end())
        throw CException("CManager::findLoop::Cannot find specified loopparams.");
    return it;
}

// Any variant serves as the source of a clone, since only its bytes and file name are used.
CManager::LoopTable::iterator CManager::findAnyLoop(LoopTable& table) {
    if (table.empty())
        throw CException("CManager::findAnyLoop::All loops are empty.");
    return table.begin();
}

// Returns the data under the file's own loop settings, with one reference for the caller. Newly
// loaded data already carries it in its starting count of 2, so only the cached path adds one.
CData* CManager::getData(const std::string& name) {
    FileTable::iterator file;
    try {
        file = find(name);
    } catch (const CMustLoadException&) {
        return loadData(name, false);
    }
    LoopTable::iterator entry;
    try {
        entry = findUndefinedLoop(file->second);
    } catch (const CException&) {
        // The file is known only in variants with set loops, so it is read again.
        return loadData(name, true);
    }
    CData* data = revive(entry);
    data->AddRef();
    return data;
}

// Returns data with the given loop settings and one reference for the caller. An exact match is
// reused. Otherwise a new variant is cloned, from another cached variant or from data loaded for
// the purpose, which then stays cached for later.
CData* CManager::getDataWithLoop(const LoopParams& params, const std::string& name) {
    CData* result = nullptr;
    FileTable::iterator file;
    bool cached = true;
    try {
        file = find(name);
    } catch (const CMustLoadException&) {
        cached = false;
    }
    if (!cached) {
        CData* base = loadData(name, false);
        try {
            result = cloneData(base, params);
        } catch (...) {
            base->Release();
            throw;
        }
        // The clone has its own bytes; the base data goes back to the cache alone.
        base->Release();
    } else {
        try {
            LoopTable::iterator entry = findLoop(params, file->second);
            result = revive(entry);
            result->AddRef();
        } catch (const CException&) {
            result = cloneData(findAnyLoop(file->second)->second, params);
        }
    }
    result->applyLoopParams(params);
    return result;
}

// True only while the data with the file's own settings has users: undead data and variants with
// set loops do not count.
bool CManager::isLoaded(const std::string& name) {
    auto file = m_files.find(name);
    if (file == m_files.end())
        return false;
    for (auto& [params, data] : file->second)
        if (params.undefined)
            return data->GetRefCount() != 1;
    return false;
}

CData* CManager::loadData(const std::string& name, bool knownFile) {
    auto* data = new CData(m_player);
    data->SetManager(this);
    try {
        std::unique_ptr<CStream> stream;
        try {
            stream = g_fileSystem->OpenFileForReading(name);
        } catch (const CFileSysException&) {
            // A file that cannot be opened is replaced by the substitute sound. It is cached under
            // the name asked for, so the next request does not try the missing file again.
            stream = g_fileSystem->OpenFileForReading(kNotFoundSound);
        }
        data->loadFromStream(stream.get(), m_loader);
    } catch (...) {
        // Not cached: it goes with its own player reference.
        data->SetManager(nullptr);
        m_player->Release();
        delete data;
        throw;
    }
    data->SetFileName(name);
    // Entered only after a successful load, so the tables never hold data without a segment.
    addData(data, knownFile);
    return data;
}

CData* CManager::cloneData(CData* source, const LoopParams& params) {
    auto* data = new CData(m_player);
    data->SetManager(this);
    try {
        std::unique_ptr<CStream> clone = source->GetBytes()->Clone();
        data->loadShared(std::unique_ptr<CMemoryStream>(static_cast<CMemoryStream*>(clone.release())),
                         m_loader);
    } catch (...) {
        data->SetManager(nullptr);
        m_player->Release();
        delete data;
        throw;
    }
    data->SetFileName(source->GetFileName());
    // These settings and the file name must equal the keys used below, because removeData finds
    // the entry by them.
    data->SetLoopParams(params);
    m_files[data->GetFileName()][params] = data;
    return data;
}

void CManager::addData(CData* data, bool) {
    m_files[data->GetFileName()][LoopParams{}] = data;
}

void CManager::removeData(CData* data) {
    m_player->GetDebugLog()->Print("Removing from resources and segments: %u", Identity(data));
    auto file = m_files.find(data->GetFileName());
    if (file == m_files.end())
        return;
    try {
        file->second.erase(findLoop(data->GetLoopParams(), file->second));
    } catch (const CException&) {
        return;
    }
    // An empty table must not stay behind: a file name that is present means that some variant can
    // be cloned.
    if (file->second.empty())
        m_files.erase(file);
}

// Called by CData::Release when only the cache's reference is left. The entry stays in the tables,
// so the next request can find it.
void CManager::undie(CData* data) {
    m_undead.push_back(data);
    // Remembered so that revive can take the data out of the list without a search; other
    // insertions and removals leave a list position valid.
    data->m_undeadPosition = std::prev(m_undead.end());
    m_player->GetDebugLog()->Print(" -- undie : %u", Identity(data));
    // Undead data does not keep the player alive; revive takes the reference again.
    m_player->Release();
    addTakenMem(data->getSize());
}

// Makes undead data usable again and leaves other data as it is. It must run before the caller's
// AddRef, because a count of 1 is what marks the undead.
CData* CManager::revive(LoopTable::iterator entry) {
    CData* data = entry->second;
    if (data->GetRefCount() == 1) {
        m_undead.erase(data->m_undeadPosition);
        m_takenMem -= data->getSize();
        m_player->AddRef();
    }
    return data;
}

// Adds newly undead bytes and deletes the oldest undead until the total fits. With a limit of 1000
// and undead of 400 and 300, adding 500 makes 1200; the 400 goes and 800 remain.
void CManager::addTakenMem(std::uint32_t bytes) {
    m_takenMem += bytes;
    while (m_takenMem > m_memoryLimit && !m_undead.empty()) {
        CData* oldest = m_undead.front();
        // The size is read before Release, which takes the count from 1 to 0 and deletes the data.
        m_takenMem -= oldest->getSize();
        m_undead.pop_front();
        oldest->Release();
        m_player->GetDebugLog()->Print("An undead was unloaded. TakenMem is now %i",
                                       static_cast<int>(m_takenMem));
    }
}

// Deletes all cached data whatever its count, so no pointer handed out earlier may be used
// afterwards.
void CManager::releaseAll() {
    m_loader->CollectGarbage();
    for (auto& [name, table] : m_files) {
        m_player->GetDebugLog()->Print("Destructor releases a forgotten CData");
        for (auto& [params, data] : table) {
            m_player->GetDebugLog()->Print("    that is:%u", Identity(data));
            data->SetManager(nullptr);
            // Deleted directly, since Release would call removeData and erase entries from the
            // tables being walked.
            delete data;
        }
    }
    m_files.clear();
    m_undead.clear();
    m_takenMem = 0;
}

} // namespace Audio
