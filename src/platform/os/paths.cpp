/*
 * Turns paths with either separator and any letter case into paths that exist on a case-sensitive
 * file system. ResolvePath and ResolvePathUnder first try the spelling as given, which costs one
 * lookup, and only then let ResolveRest walk the components and list folders. The other path
 * queries build on that result. A path that cannot be found still comes back usable, so that new
 * files can be created with it.
 */
#include "platform/os/paths.h"

#include <dirent.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>

namespace plat::os {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing here, while PathExists
    // uses stat and says no.
    return lstat(path.c_str(), &st) == 0;
}

// The entry of a folder that equals the name without regard to case, or the empty text.
std::string FindCaseless(const std::string& folder, const std::string& name) {
    // An unreadable folder gives the empty text, just like no match. If several entries differ
    // only in case, the first one readdir returns wins.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string Slashes(const std::string& path) {
    std::string s = path;
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Resolves the components of rest under base (an existing native folder, "" for the working
// folder, "/" for the file-system root).
std::string ResolveRest(std::string base, const std::string& rest) {
    std::size_t i = 0;
    // Set once a component has no match; nothing below it can exist, so the rest is appended as
    // spelled. With "data/maps" on disk, "Data/Maps/New/a.dat" becomes "data/maps/New/a.dat".
    bool lost = false;
    while (i <= rest.size()) {
        std::size_t end = rest.find('/', i);
        if (end == std::string::npos)
            end = rest.size();
        std::string part = rest.substr(i, end - i);
        bool last = end == rest.size();
        // Empty parts come from doubled separators and are dropped, so "a//b" resolves like "a/b".
        if (!part.empty()) {
            std::string joined = base.empty() ? part : (base.back() == '/' ? base + part : base + "/" + part);
            if (!lost && !Exists(joined) && part != "." && part != "..") {
                std::string real = FindCaseless(base, part);
                if (!real.empty())
                    joined = base.empty() ? real : (base.back() == '/' ? base + real : base + "/" + real);
                else
                    lost = true;
            }
            base = joined;
        }
        if (last) {
            if (!part.empty() || rest.empty())
                break;
            // A trailing separator names a folder; keep it.
            base += "/";
            break;
        }
        i = end + 1;
    }
    return base;
}

} // namespace

std::string ResolvePath(const std::string& path) {
    std::string s = Slashes(path);
    if (s.empty() || Exists(s))
        return s;
    if (s[0] == '/')
        return ResolveRest("/", s.substr(1));
    return ResolveRest("", s);
}

std::string ResolvePathUnder(const std::string& root, const std::string& name) {
    std::string rest = Slashes(name);
    std::string whole = root.empty() ? rest : root + "/" + rest;
    if (Exists(whole))
        return whole;
    return ResolveRest(root.empty() ? "" : root, rest);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return stat(ResolvePath(path).c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::current_path(ec);
    // Empty on failure, for instance when the working folder was deleted; SameFolder answers false
    // for an empty path.
    return ec ? std::string() : p.string();
}

bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    // Compares the file-system objects and not the text, so links and different spellings of one
    // folder are equal. A path that does not exist gives false.
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

} // namespace plat::os
