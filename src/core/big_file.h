#pragma once
// Pack archives ("VBIG", version 3): a header, the entries' data back to back, a zlib-compressed
// index of records and a trailer of metadata pairs. A pack is read from a stream it owns, or
// collected from queued files and written out once.
#include "core/big_index.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CStream;
class CMemoryStream;

class CBigFile {
public:
    // Opens a pack for reading; the pack is checked against its real size, and a damaged one
    // throws CFileSysException naming it.
    explicit CBigFile(std::unique_ptr<CStream> pack);
    // An empty pack for writing.
    CBigFile();
    virtual ~CBigFile();
    virtual const char* GetClassName() const { return "CBigFile"; }
    virtual bool AlwaysTrue() const { return true; }
    CBigFile(const CBigFile&) = delete;
    CBigFile& operator=(const CBigFile&) = delete;

    // The member's stream, or null when the name is not a file of the pack.
    std::unique_ptr<CStream> OpenEntry(const std::string& name);
    // Whether a normalised name is in the index (directory entries count).
    bool Contains(const std::string& normalisedName) const;
    // Reads the metadata pairs of a pack stream; a trailer cut short ends quietly.
    static void ReadMetadata(CStream* stream, std::map<std::string, std::string>& map);

    // Queues a file; the source stays the caller's and must live until Save returns.
    void AddFile(CStream* source, const std::string& name, bool compress);
    // Writes the pack; a write that does not put all its bytes throws CFileSysException.
    void Save(CStream* output);
    // zlib level 9. Unless forced, a result above 0.95 times the size throws
    // CCantCompressException.
    static std::unique_ptr<CMemoryStream> Compress(CStream* source, bool forced);

    const std::string& GetName() const { return m_name; }
    const CBigIndex& GetIndex() const { return *m_index; }
    std::map<std::string, std::string>& GetMetadata() { return m_metadata; }

private:
    struct QueuedFile {
        CStream* source;
        std::string name;
        bool compress;
        CBigIndexRecord* record;
    };

    void ReadIndex();
    void SaveTo(CStream* output);

    std::string m_name;
    std::unique_ptr<CStream> m_pack;
    CBigIndex* m_index;
    std::map<std::string, std::string> m_metadata;
    std::vector<QueuedFile> m_queue;
    CStream* m_output = nullptr;
};
