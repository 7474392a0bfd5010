/*
 * Keeps named sets of texture file names and loads them into the texture manager's cache in time
 * slices. Loading a set reads its options and pattern lines from a text file, resolves the
 * patterns against the file system at once, and stores the names twice: the full list, which
 * freeing walks, and a pending list, which preloading eats from the front. Preloading can be
 * called repeatedly until nothing is pending. The sets hold names, not texture pointers, so
 * everything done to a texture goes through g_textureManager.
 */
#include "renderer/texture_set.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/parser.h"
#include "core/string_helpers.h"
#include "platform/os/clock.h"
#include "renderer/graphic.h"
#include "renderer/line_values.h"
#include "renderer/texture_manager.h"

#include <algorithm>

CTextureSets* g_textureSets = nullptr;

namespace {
void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// Text of nothing but blanks gives an empty string, which the caller uses to drop the line.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
} // namespace

// The pointer leads into the map: adding other sets leaves it valid, freeing this set does not.
const CTextureSets::TextureSet* CTextureSets::FindSet(const std::string& setName) const {
    auto it = m_sets.find(setName);
    return it == m_sets.end() ? nullptr : &it->second;
}

// Returns the number of names the set resolved to, loaded or not. Zero therefore means a duplicate
// set name, a missing file, or patterns that matched nothing; only in the last case is the set
// stored.
int CTextureSets::LoadTextureSetFromFile(const std::string& setName, const std::string& fileName,
                                         bool preloadNow) {
    if (m_sets.count(setName)) {
        Log(FormatText("Cannot load texture set '%s' => Already loaded", setName.c_str()));
        return 0;
    }
    if (!g_fileSystem || !g_fileSystem->FileExists(fileName)) {
        Log(FormatText("Cannot load texture set '%s' => File not found: '%s'", setName.c_str(),
                       fileName.c_str()));
        return 0;
    }
    TextureSet set;
    set.setName = setName;
    set.fileName = fileName;
    // The current graphics settings are the defaults; option lines in the file override them for
    // this set alone.
    set.compressed = graphic::g_graphic && graphic::g_graphic->AreCompressedTextures() ? 1 : 0;
    set.detail = graphic::g_graphic ? static_cast<std::uint32_t>(graphic::g_graphic->GetTextureDetail()) : 1;
    try {
        std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
        CParser parser;
        parser.SetFileName(fileName);
        parser.SetSource(stream.get());
        // The parser reports the end of the input as the line "EOF", so a line with just that text
        // ends the set too.
        for (std::string line = parser.ReadNonEmptyLine(); line != "EOF"; line = parser.ReadNonEmptyLine()) {
            std::string value = line;
            if (graphic::IsKey(line, "Compressed")) {
                bool on = false;
                graphic::ParseBoolValue(value, on);
                set.compressed = on ? 1 : 0;
            } else if (graphic::IsKey(line, "MipMaps")) {
                bool on = false;
                graphic::ParseBoolValue(value, on);
                set.mipMaps = on ? 1 : 0;
            } else if (graphic::IsKey(line, "Detail")) {
                std::uint32_t detail = 0;
                graphic::ParseUnsignedValue(value, detail);
                // A detail outside 1 to 4 is ignored and the value set so far stays.
                if (detail >= 1 && detail <= 4)
                    set.detail = detail;
            } else {
                std::string pattern = Trimmed(line);
                if (!pattern.empty())
                    set.lines.push_back(pattern);
            }
        }
    } catch (const CFileSysException& e) {
        // Unreadable after all: what was read so far stands.
        Log(e.GetMessage());
    }
    set.names = ResolveTextureSetLines(set.lines);
    set.pending = set.names;
    // Counted before the move below empties the local set. The set must be in the map before
    // preloading, which looks it up by name.
    const int count = static_cast<int>(set.names.size());
    m_sets[setName] = std::move(set);
    if (preloadNow)
        PreloadTextureSet(setName, 0);
    return count;
}

// Walks the folder components left to right and adds each complete path to folders. For "ui", "*",
// "big" it starts with "ui", lists what lies in it, say "ui\a" and "ui\b", and ends with
// "ui\a\big" and "ui\b\big". Fixed components are joined without checking that the folder exists;
// the later file search simply has to find something there.
void CTextureSets::ExpandFolderPattern(const std::vector<std::string>& components, std::size_t index,
                                       const std::string& path, std::vector<std::string>& folders) {
    if (index == components.size()) {
        folders.push_back(path);
        return;
    }
    // Each wildcard level multiplies the folders: a few of them over a large data folder would
    // list it without end, so the expansion stops at a bound.
    if (folders.size() >= kMostFolders)
        return;
    const std::string& c = components[index];
    if (c == "*" || c == "**") {
        std::vector<std::string> found;
        if (g_fileSystem)
            g_fileSystem->FindFiles(path.empty() ? "*" : path + "\\*", found, true, c == "**", true);
        for (std::string folder : found) {
            std::replace(folder.begin(), folder.end(), '/', '\\');
            ExpandFolderPattern(components, index + 1, folder, folders);
        }
        return;
    }
    ExpandFolderPattern(components, index + 1, path.empty() ? c : path + "\\" + c, folders);
}

// Lines work in file order on one growing list. An exclusion removes only names gathered by lines
// above it, and a later pattern can bring them back. A file matched by two lines is listed twice.
std::vector<std::string> CTextureSets::ResolveTextureSetLines(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        // No file name holds a zero byte; the rest of such a line would name some other folder.
        if (line.find('\0') != std::string::npos) {
            Log("Texture set line with a zero byte skipped");
            continue;
        }
        // A leading colon excludes by plain prefix, not by folder: ":ui/old" drops "ui\old\a.dds"
        // and also "ui\older.dds". The prefix gets backslashes first because the gathered names
        // have them. A colon alone is an empty prefix, which matches and removes every name so
        // far.
        if (line[0] == ':') {
            std::string prefix = line.substr(1);
            std::replace(prefix.begin(), prefix.end(), '/', '\\');
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [&prefix](const std::string& n) { return n.rfind(prefix, 0) == 0; }),
                        names.end());
            continue;
        }
        const std::size_t slash = line.find_last_of("\\/");
        const std::string pattern = slash == std::string::npos ? line : line.substr(slash + 1);
        std::string folderPath = slash == std::string::npos ? std::string() : line.substr(0, slash);
        std::replace(folderPath.begin(), folderPath.end(), '/', '\\');
        std::vector<std::string> components;
        for (std::size_t start = 0; start < folderPath.size();) {
            std::size_t end = folderPath.find('\\', start);
            if (end == std::string::npos)
                end = folderPath.size();
            if (end > start)
                components.push_back(folderPath.substr(start, end - start));
            start = end + 1;
        }
        // A set names textures of the data folder; ".." would reach, and with "**" list, the
        // whole disk.
        if (std::find(components.begin(), components.end(), "..") != components.end()) {
            Log(FormatText("Texture set line '%s' leaves the data folder; skipped", line.c_str()));
            continue;
        }
        std::vector<std::string> folders;
        // With no components this yields one empty path, so a bare file pattern is searched for
        // without a folder in front.
        ExpandFolderPattern(components, 0, std::string(), folders);
        if (folders.size() >= kMostFolders)
            Log(FormatText("Texture set line '%s' matches more than %zu folders; the rest are left out",
                           line.c_str(), kMostFolders));
        for (const std::string& folder : folders) {
            std::vector<std::string> found;
            if (!g_fileSystem)
                continue;
            g_fileSystem->FindFiles(folder.empty() ? pattern : folder + "\\" + pattern, found, false, false,
                                    true);
            for (std::string name : found) {
                std::replace(name.begin(), name.end(), '/', '\\');
                // The search also answers folders that match the pattern.
                if (g_fileSystem->FileExists(name))
                    names.push_back(name);
            }
        }
    }
    return names;
}

// Requests pending textures until none is left or the time is used up. The clock is read after
// each texture, so every call with work pending advances by at least one and a tiny limit still
// makes progress. A limit of 0 stands for a billion milliseconds, over eleven days, in effect no
// limit.
void CTextureSets::LoadPendingTextures(TextureSet& set, std::uint32_t limitMs) {
    if (limitMs == 0)
        limitMs = 1000000000u;
    const std::uint32_t start = plat::os::MultimediaTime();
    while (!set.pending.empty()) {
        const std::string name = set.pending.front();
        // Taken off the list before the request, so a name that fails to load is not tried again
        // by the next slice.
        set.pending.erase(set.pending.begin());
        if (g_textureManager) {
            g_textureManager->RequestTexture(name, false, set.detail, set.compressed != 0, set.mipMaps != 0);
            if (plat::gfx::Texture* texture = g_textureManager->GetTexture(name))
                texture->PreLoad();
        }
        // The unsigned difference stays right when the millisecond counter wraps between the two
        // readings.
        if (plat::os::MultimediaTime() - start > limitMs)
            break;
    }
}

// Returns how many names are still pending, so a caller repeats the call until it gets 0; -1 means
// no such set.
int CTextureSets::PreloadTextureSet(const std::string& setName, std::uint32_t limitMs) {
    auto it = m_sets.find(setName);
    if (it == m_sets.end())
        return -1;
    const unsigned before = g_textureManager ? g_textureManager->ComputeUsedTextureMemory() : 0;
    LoadPendingTextures(it->second, limitMs);
    const unsigned after = g_textureManager ? g_textureManager->ComputeUsedTextureMemory() : 0;
    // The set is charged with the change in total texture memory during the slice. Should the
    // total shrink, the unsigned difference wraps and the addition wraps back, which lowers the
    // sum correctly.
    it->second.memory += after - before;
    return static_cast<int>(it->second.pending.size());
}

// Returns how many cache entries disappeared, not how many names the set has: names never loaded
// or listed twice do not inflate the result.
int CTextureSets::FreeTextureSet(const std::string& setName) {
    auto it = m_sets.find(setName);
    if (it == m_sets.end())
        return 0;
    const std::size_t before = g_textureManager ? g_textureManager->GetEntryCount() : 0;
    if (g_textureManager)
        for (const std::string& name : it->second.names)
            g_textureManager->DeleteTexture(name);
    const std::size_t after = g_textureManager ? g_textureManager->GetEntryCount() : 0;
    m_sets.erase(it);
    return static_cast<int>(before - after);
}
