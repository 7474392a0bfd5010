#pragma once
// A file system over a Data folder in a temporary folder of the test's own, set as the global
// one for the test's length.
#include "core/file_system.h"
#include "support/temp_folder.h"

#include <memory>

class DataFolder : public TempFolder {
public:
    DataFolder() : m_fs(std::make_unique<CFileSystem>("Data", (Path() / "qax").string())) {
        std::filesystem::create_directories(Path() / "Data");
        m_saved = g_fileSystem;
        g_fileSystem = m_fs.get();
    }
    ~DataFolder() { g_fileSystem = m_saved; }
    CFileSystem& Fs() { return *m_fs; }
    // Writes a file under Data.
    void Put(const std::string& name, const std::string& content) const { Write("Data/" + name, content); }
    std::string Get(const std::string& name) const { return Read("Data/" + name); }

private:
    std::unique_ptr<CFileSystem> m_fs;
    CFileSystem* m_saved = nullptr;
};
