/*
 * Maps names onto the data folder and the open packs. m_packs owns the archives in opening order,
 * and that order decides which one answers a read; the disk comes last. Disk paths are built by
 * putting GetRootPath in front of a name, with backslashes that the platform layer accepts, while
 * pack entries are compared with '/' separators. The two listing methods therefore gather pack
 * entries and disk items in separate passes and convert between the forms.
 */
#include "core/file_system.h"

#include "core/big_file.h"
#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_stream.h"
#include "core/replacing_file.h"
#include "core/string_helpers.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"

#include <algorithm>

CFileSystem* g_fileSystem = nullptr;

namespace {

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // An empty search text would be found at every position, and the loop would not end.
    if (what.empty())
        return;
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        // The search resumes behind the inserted text, so a replacement that contains the searched
        // text is not replaced again.
        at += with.size();
    }
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void AppendUnique(std::vector<std::string>& list, const std::string& name) {
    if (std::find(list.begin(), list.end(), name) == list.end())
        list.push_back(name);
}

std::size_t LastSeparator(const std::string& path) {
    std::size_t at = path.find_last_of("\\/");
    // A separator at position 0 counts as none: "/a.txt" has an empty folder part, and its file
    // name is the whole "/a.txt".
    return (at == std::string::npos || at == 0) ? std::string::npos : at;
}

} // namespace

CFileSystem::CFileSystem(const std::string& rootName) : CFileSystem(rootName, plat::os::ExecutablePath()) {}

CFileSystem::CFileSystem(const std::string& rootName, const std::string& executablePath)
    : m_executablePath(executablePath.substr(0, 511)), m_rootName(rootName) {}

CFileSystem::~CFileSystem() {
    CloseAllPacks();
}

std::string CFileSystem::NormalizePath(const std::string& name) {
    std::string s = ToLower(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    // The longer run goes first: "a////b" becomes "a//b" here and "a/b" in the next step.
    ReplaceAll(s, "///", "/");
    ReplaceAll(s, "//", "/");
    return s;
}

std::string CFileSystem::ExtractFilePath(const std::string& path) {
    if (path.empty())
        throw CFileSysException("CFileSystem::ExtractFilePath::Invalid argument.\n");
    std::size_t at = LastSeparator(path);
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string CFileSystem::ExtractFileName(const std::string& path) {
    std::size_t at = LastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string CFileSystem::GetRootPath(bool trailingSeparator) const {
    // Only '/' is looked for in the executable's path: "/games/run" with the root name "Data"
    // gives "/games\Data", and a path without '/' gives ".\Data".
    std::size_t slash = m_executablePath.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : m_executablePath.substr(0, slash);
    return folder + "\\" + m_rootName + (trailingSeparator ? "\\" : "");
}

std::string CFileSystem::GetDiskPath(const std::string& name) const {
    return plat::os::ResolvePath(GetRootPath(true) + name);
}

std::unique_ptr<CStream> CFileSystem::OpenFile(const std::string& name, int mode) {
    if (mode == 1) {
        for (auto& pack : m_packs) {
            // The first pack that returns a stream wins, so an earlier pack hides the same name in
            // later packs and on disk.
            if (std::unique_ptr<CStream> s = pack->OpenEntry(name)) {
                s->SetName(name);
                return s;
            }
        }
    }
    // Mode 0 skips the test because the file it creates need not exist yet.
    if (mode != 0 && !DiskFileExists(name))
        throw CFileSysException("CFileSystem::OpenFile::File not found. " + name);
    auto stream = std::make_unique<CFileStream>(GetRootPath(true) + name, mode);
    // The file stream named itself after its full disk path; callers get the name they asked for,
    // as with a stream from a pack.
    stream->SetName(name);
    return stream;
}

bool CFileSystem::DiskFileExists(const std::string& name) {
    std::string path = GetRootPath() + "\\" + name;
    // A closing slash is dropped so that a name such as "maps/" is searched for as the item
    // itself.
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    std::replace(path.begin(), path.end(), '/', '\\');
    // Whatever the search finds counts, since the isFolder flag is not looked at.
    return !plat::os::FindItems(path).empty();
}

bool CFileSystem::FileExists(const std::string& name) {
    std::string normalised = NormalizePath(name);
    for (auto& pack : m_packs)
        if (pack->Contains(normalised))
            return true;
    return DiskFileExists(normalised);
}

CBigFile* CFileSystem::OpenPack(const std::string& name) {
    std::string path = GetRootPath(true) + name;
    // Comparing in lower case rejects a second opening of the same archive under another spelling.
    std::string lower = ToLower(path);
    for (auto& pack : m_packs)
        if (ToLower(pack->GetName()) == lower)
            throw CFileSysException("CFileSystem::OpenPack::Pack is already open.");
    // The stream is made directly and not through OpenFile, so an archive is taken from disk even
    // when an open pack holds an entry of that name.
    auto pack = std::make_unique<CBigFile>(std::make_unique<CFileStream>(path, 1));
    m_packs.push_back(std::move(pack));
    // The pack stays owned by m_packs. Growth of the vector moves only the owning pointers, so
    // this one remains valid until the pack is closed.
    return m_packs.back().get();
}

bool CFileSystem::TryOpenPack(const std::string& name) {
    try {
        OpenPack(name);
        return true;
    } catch (const CFileSysException& e) {
        g_console->Print("Error: Can't open pack " + name, false, true);
        g_console->Print(e.GetMessage(), false, true);
        return false;
    }
}

void CFileSystem::ClosePack(const std::string& text) {
    for (auto it = m_packs.begin(); it != m_packs.end(); ++it) {
        if ((*it)->GetName().find(text) != std::string::npos) {
            // Erasing invalidates the iterator, so the search must stop here; further packs that
            // match the text stay open.
            m_packs.erase(it);
            return;
        }
    }
}

void CFileSystem::CloseAllPacks() {
    m_packs.clear();
}

std::vector<std::string> CFileSystem::ListFiles(const std::string& folder, const std::string& extension,
                                                bool recursive) {
    std::vector<std::string> list;
    bool anyExtension = extension.empty() || extension == "*";
    std::string prefix = NormalizePath(folder + "/");
    for (auto& pack : m_packs) {
        for (const CBigIndex::Entry& entry : pack->GetIndex().Entries()) {
            const std::string& e = entry.first;
            // For the prefix "maps/" the recursive test accepts "maps/old/a.txt", while the other
            // compares the entry's own folder and accepts only direct children such as
            // "maps/a.txt".
            bool inFolder = recursive ? StartsWith(e, prefix) : (ExtractFilePath(e) + "/") == prefix;
            if (!inFolder || !(anyExtension || EndsWith(e, "." + extension)))
                continue;
            std::string name = e;
            // Backslashes match the form of the disk names added below, so a file spelled alike in
            // a pack and on disk is listed once.
            std::replace(name.begin(), name.end(), '/', '\\');
            AppendUnique(list, name);
        }
    }
    std::string p = folder.empty() ? std::string() : folder + "\\";
    for (const plat::os::FoundItem& item : plat::os::FindItems(GetRootPath() + "\\" + p + "*")) {
        if (!item.isFolder) {
            if (anyExtension || EndsWith(item.name, extension))
                AppendUnique(list, p + item.name);
        } else if (recursive) {
            // Each nested call goes through the packs again for its own folder; AppendUnique drops
            // the names that are already listed.
            for (const std::string& sub : ListFiles(p + item.name, extension, true))
                AppendUnique(list, sub);
        }
    }
    return list;
}

// Collects pack entries first and disk items second, replacing what result held. Unlike ListFiles
// it does not remove duplicates, so a name present in both places can appear twice.
void CFileSystem::FindFiles(const std::string& mask, std::vector<std::string>& result, bool foldersOnly,
                            bool recursive, bool withPath) {
    result.clear();
    if (mask.empty())
        return;
    const std::string root = GetRootPath(true);
    const std::string pattern = ExtractFileName(mask);

    // Packs.
    std::string folder = ExtractFilePath(mask);
    // A mask may carry the full disk root, which pack entries do not have, so it is removed before
    // matching.
    if (StartsWith(folder, root))
        folder.erase(0, root.size());
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    std::vector<std::string> searchFolders{folder};
    if (recursive)
        for (auto& pack : m_packs)
            for (const CBigIndex::Entry& entry : pack->GetIndex().Entries())
                if (entry.second.IsDirectory())
                    searchFolders.push_back(entry.first);
    for (auto& pack : m_packs) {
        for (const std::string& s : searchFolders) {
            for (const CBigIndex::Entry& entry : pack->GetIndex().Entries()) {
                if (!PatternMatch(entry.first, s + pattern))
                    continue;
                std::string e = entry.first;
                // Only the searched folder in front goes: taking it out wherever it occurs would
                // mangle names, and the "/" of a mask without a folder is no prefix at all.
                if (!withPath && folder != "/" && StartsWith(e, folder))
                    e.erase(0, folder.size());
                if (!foldersOnly || entry.second.IsDirectory())
                    result.push_back(e);
            }
        }
    }

    // Disk.
    std::string base = ExtractFilePath(mask) + "\\";
    if (!StartsWith(base, root))
        base = root + (base == "\\" ? std::string() : base);
    std::vector<std::string> diskFolders{base};
    if (recursive) {
        // The list grows while it is walked, which takes in deeper levels one after another. An
        // index is needed because push_back can invalidate iterators.
        for (std::size_t i = 0; i < diskFolders.size(); ++i) {
            for (const plat::os::FoundItem& item : plat::os::FindItems(diskFolders[i] + "*"))
                if (item.isFolder)
                    diskFolders.push_back(diskFolders[i] + item.name + "\\");
        }
    }
    for (const std::string& f : diskFolders) {
        std::string prefix = f;
        // Without paths the names are relative to the mask's folder: below "maps\", the file
        // "maps\old\a.txt" is returned as "old\a.txt".
        if (!withPath)
            ReplaceAll(prefix, base, "");
        for (const plat::os::FoundItem& item : plat::os::FindItems(f + pattern)) {
            std::string name = prefix + item.name;
            // With paths the prefix still starts with the disk root, which is cut so that the
            // result is relative to the data folder.
            if (StartsWith(name, root))
                name.erase(0, root.size());
            if (!foldersOnly || item.isFolder)
                result.push_back(name);
        }
    }
}

// Works on disk without asking the packs, so an open pack that holds the same name still answers
// when the file is read back.
std::unique_ptr<CReplacingFile> CFileSystem::CreateReplacing(const std::string& name) {
    return std::make_unique<CReplacingFile>(GetRootPath(true) + name, name);
}

void CFileSystem::RenameFile(const std::string& from, const std::string& to) {
    int error = 0;
    if (!plat::os::RenameReplacing(GetRootPath(true) + from, GetRootPath(true) + to, error))
        g_console->Print(FormatText("CFileSystem::RenameFile::Cannot rename %s to %s error %d", from.c_str(),
                                    to.c_str(), error),
                         true, true);
}

void CFileSystem::MakeDirectory(const std::string& name) {
    plat::os::CreateFolder(GetRootPath(true) + name);
}

void CFileSystem::DeleteFile(const std::string& name) {
    plat::os::RemoveFile(GetRootPath(true) + name);
}

void CFileSystem::DeleteDirectory(const std::string& name) {
    plat::os::RemoveFolder(GetRootPath(true) + name);
}
