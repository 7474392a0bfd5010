#pragma once
// The cache of sound data by file name and loop settings. Data nobody holds any more stays
// "undead" until the memory it takes pushes it out, oldest first.
#include "audio/data.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace Audio {

class IAudioPlayer;

class CManager : public COurObject {
public:
    using LoopTable = std::map<LoopParams, CData*>;
    using FileTable = std::map<std::string, LoopTable>;
    static constexpr std::uint32_t kMemoryLimit = 0x500000;
    static constexpr const char* kNotFoundSound = "sounds\\notfound.wav";

    CManager(IAudioPlayer* player, plat::sound::Loader* loader);
    ~CManager() override;
    const char* GetClassName() const override { return "Audio::CManager"; }

    FileTable::iterator find(const std::string& name);
    LoopTable::iterator findUndefinedLoop(LoopTable& table);
    LoopTable::iterator findLoop(const LoopParams& params, LoopTable& table);
    LoopTable::iterator findAnyLoop(LoopTable& table);
    // The data with one reference for the caller.
    CData* getData(const std::string& name);
    CData* getDataWithLoop(const LoopParams& params, const std::string& name);
    bool isLoaded(const std::string& name);

    CData* loadData(const std::string& name, bool knownFile);
    CData* cloneData(CData* source, const LoopParams& params);
    void addData(CData* data, bool knownFile);
    void removeData(CData* data);
    void undie(CData* data);
    CData* revive(LoopTable::iterator entry);
    void addTakenMem(std::uint32_t bytes);
    void releaseAll();

    std::uint32_t GetTakenMem() const { return m_takenMem; }
    // Late starts in a row, counted across all sounds of the player.
    int m_tooLateRetries = 0;
    const std::list<CData*>& GetUndead() const { return m_undead; }

private:
    FileTable m_files;
    std::list<CData*> m_undead;
    std::uint32_t m_memoryLimit = kMemoryLimit;
    std::uint32_t m_takenMem = 0;
    plat::sound::Loader* m_loader;
    IAudioPlayer* m_player;
};

} // namespace Audio
