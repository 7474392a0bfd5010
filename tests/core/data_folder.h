#pragma once
// A file system over a Data folder in a temporary folder of the test's own, set as the global
// one for the test's length.
#include "core/file_system.h"
#include "support/temp_folder.h"

#include <memory>

class DataFolder : public TempFolder {
public:
    DataFolder() : fs_(std::make_unique<CFileSystem>("Data", (Path() / "qax").string())) {
        std::filesystem::create_directories(Path() / "Data");
        saved_ = g_fileSystem;
        g_fileSystem = fs_.get();
    }
    ~DataFolder() { g_fileSystem = saved_; }
    CFileSystem& Fs() { return *fs_; }
    // Writes a file under Data.
    void Put(const std::string& name, const std::string& content) const { Write("Data/" + name, content); }
    std::string Get(const std::string& name) const { return Read("Data/" + name); }

private:
    std::unique_ptr<CFileSystem> fs_;
    CFileSystem* saved_ = nullptr;
};
