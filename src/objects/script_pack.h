#pragma once
// The scripts' handle of one pack archive: a new pack filled from script streams, given its
// metadata and saved to a file, or a pack read from a file whose entries scripts take out as new
// streams. Each handle does the one job it was made for and refuses the other with a script error.
#include "core/core.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

class CScriptStream;

class CScriptPack : public scripts::CScriptObject {
public:
    enum MethodId {
        M_ADDFILETOCOMPRESS = 4400001,
        M_SAVEPACK,
        M_GETFILE,
        M_SETMETADATA,
    };

    // Takes the pack over: one read from a file, or a new one to be written.
    CScriptPack(std::unique_ptr<CBigFile> pack, bool forReading);
    ~CScriptPack() override;

    const char* GetClassName() const override { return "game::CScriptPack"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

private:
    // A file queued for the next save. The script stream is held by a reference of its own,
    // so the stream the pack reads cannot go away before the save; closing it is noticed.
    struct Queued {
        scripts::ValueHolder owner;
        CStream* stream;
        std::string name;
    };

    void RefuseReading(const char* method) const;
    void AddFileToCompress(scripts::ValueList* args);
    void SavePack(const std::string& fileName);
    scripts::CValue* GetFile(const std::string& name);
    void SetMetadata(scripts::ValueList* args);

    std::unique_ptr<CBigFile> m_pack;
    bool m_forReading;
    std::vector<std::unique_ptr<Queued>> m_queue;
};

} // namespace game
