#pragma once
// The program's one view of its data: the "Data" folder beside the executable, overlaid by the
// pack archives opened so far. Reads look in the packs first, in opening order, then on disk;
// writes, renames, folders and deletions act on disk only.
#include "core/our_object.h"
#include "core/stream.h"

#include <memory>
#include <string>
#include <vector>

class CBigFile;
class CReplacingFile;

class CFileSystem : public COurObject {
public:
    // The disk root is the executable's folder followed by the root name.
    explicit CFileSystem(const std::string& rootName);
    CFileSystem(const std::string& rootName, const std::string& executablePath);
    ~CFileSystem() override;
    CFileSystem(const CFileSystem&) = delete;
    CFileSystem& operator=(const CFileSystem&) = delete;

    const char* GetClassName() const override { return "CFileSystem"; }

    // Lower case, '/' separators, runs of slashes shortened ("///" then "//" become "/").
    static std::string NormalizePath(const std::string& name);
    // The part before the last separator at a position of 1 or more; empty when there is none.
    static std::string ExtractFilePath(const std::string& path);
    // The part after that separator; the whole path when there is none.
    static std::string ExtractFileName(const std::string& path);

    // The executable's folder, a backslash and the root name; with the trailing backslash
    // when asked. The platform layer accepts this text as a path.
    std::string GetRootPath(bool trailingSeparator = false) const;
    // The native path of a name on disk under the root, for code that opens files itself.
    std::string GetDiskPath(const std::string& name) const;
    const std::string& GetExecutablePath() const { return m_executablePath; }

    // Modes 0 create, 1 read, 2 write, 3 read and write. Only reading looks in the packs.
    std::unique_ptr<CStream> OpenFile(const std::string& name, int mode);
    std::unique_ptr<CStream> OpenFileForReading(const std::string& name) { return OpenFile(name, 1); }

    // A new file of the data folder that replaces the one of that name only when it is complete
    // (CReplacingFile::Commit).
    std::unique_ptr<CReplacingFile> CreateReplacing(const std::string& name);

    CBigFile* OpenPack(const std::string& name);
    // OpenPack that logs a failure instead of throwing it.
    bool TryOpenPack(const std::string& name);
    // Closes the first pack whose disk path contains the text.
    void ClosePack(const std::string& text);
    void CloseAllPacks();
    const std::vector<std::unique_ptr<CBigFile>>& GetPacks() const { return m_packs; }

    bool FileExists(const std::string& name);
    bool DiskFileExists(const std::string& name);

    std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension,
                                       bool recursive);
    void FindFiles(const std::string& mask, std::vector<std::string>& result, bool foldersOnly,
                   bool recursive, bool withPath);

    // Replaces the target in one step; a failure is logged and leaves the target as it was.
    void RenameFile(const std::string& from, const std::string& to);
    void MakeDirectory(const std::string& name);
    void DeleteFile(const std::string& name);
    // Removes the folder when it is empty.
    void DeleteDirectory(const std::string& name);

private:
    std::vector<std::unique_ptr<CBigFile>> m_packs;
    std::string m_executablePath;
    std::string m_rootName;
};

extern CFileSystem* g_fileSystem;
