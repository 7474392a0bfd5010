// qaxpack <folder> <pack.vbg>: packs every file under a folder, named by its path relative to
// the folder with '/' separators, the way the file system looks names up in packs.
#include "core/big_file.h"
#include "core/exceptions.h"
#include "core/file_stream.h"
#include "core/replacing_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file opened only while the pack writer reads it, so that a tree of any size never holds
// more than one handle open.
class CDiskSource : public CStream {
public:
    CDiskSource(std::string path, std::uint32_t size) : m_path(std::move(path)) { m_size = size; }
    const char* GetClassName() const override { return "CDiskSource"; }

    std::uint32_t Read(void* buffer, std::uint32_t count) override {
        Open();
        std::uint32_t n = m_file->Read(buffer, count);
        m_position += n;
        if (m_position >= m_size || n < count)
            m_file.reset();
        return n;
    }
    std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
    std::uint32_t Seek(std::int32_t offset, int origin) override {
        m_position = SeekTarget(offset, origin);
        if (m_file)
            m_file->Seek(static_cast<std::int32_t>(m_position), 0);
        return m_position;
    }
    std::unique_ptr<CStream> Clone() override { return std::make_unique<CDiskSource>(m_path, m_size); }

private:
    void Open() {
        if (m_file)
            return;
        m_file = std::make_unique<CFileStream>(m_path, 1);
        m_file->Seek(static_cast<std::int32_t>(m_position), 0);
    }

    std::string m_path;
    std::unique_ptr<CFileStream> m_file;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qaxpack <folder> <pack.vbg>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path output = fs::absolute(argv[2]);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "qaxpack: %s is not a folder\n", argv[1]);
        return 1;
    }
    std::vector<std::pair<std::string, fs::path>> files;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        if (fs::equivalent(it->path(), output, ec))
            continue; // never pack the pack being written
        files.emplace_back(it->path().lexically_relative(folder).generic_string(), it->path());
    }
    if (ec) {
        std::fprintf(stderr, "qaxpack: cannot list %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    try {
        std::vector<std::unique_ptr<CDiskSource>> sources;
        CBigFile pack;
        for (const auto& [name, path] : files) {
            std::uintmax_t size = fs::file_size(path);
            if (size > 0xFFFFFFFFu) {
                std::fprintf(stderr, "qaxpack: %s is too large for a pack\n", path.c_str());
                return 1;
            }
            sources.push_back(std::make_unique<CDiskSource>(path.string(), static_cast<std::uint32_t>(size)));
            pack.AddFile(sources.back().get(), name, true);
        }
        // Written beside the target and renamed over it only when every write went through, so
        // a failed run (a full disk says so) leaves the previous pack as it was.
        CReplacingFile out(output.string(), argv[2]);
        pack.Save(&out);
        out.Commit();
    } catch (const COurException& e) {
        std::fprintf(stderr, "qaxpack: %s\n", e.GetMessage().c_str());
        return 1;
    }
    std::printf("%zu files packed into %s\n", files.size(), argv[2]);
    return 0;
}
