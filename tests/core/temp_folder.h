/*
 * Derives a folder path from the process id and the running test's names, empties it on
 * construction and resolves file names beneath it. It needs a running test, because the names come
 * from current_test_info, and two instances in one test would share a path.
 */
#pragma once
// A temporary folder of its own for each test, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() / ("qax_files_" + std::to_string(getpid()) + "_" +
                                                          info->test_suite_name() + "_" + info->name());
        // A folder left by an earlier run with the same process id is cleared, so the test starts
        // empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

    void Write(const std::string& name, const std::string& content) const {
        auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        // Binary mode keeps "\r\n" as written; an existing file is replaced.
        std::ofstream out(p, std::ios::binary);
        out << content;
    }
    // A file that cannot be opened reads as "", the same as an empty one.
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path path_;
};
