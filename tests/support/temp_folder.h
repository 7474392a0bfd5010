/*
 * Gives a running test an empty directory under the system's temporary folder, with helpers to
 * write and read files in it. The path is built from the process id, the suite and the test name,
 * so it needs a current test, and two objects in one test would share a folder.
 */
#pragma once
// A temporary folder of its own for each test, removed afterwards.
#include <gtest/gtest.h>

#include "support/text_file.h"

#include <filesystem>
#include <string>
#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() / ("qax_files_" + std::to_string(getpid()) + "_" +
                                                           info->test_suite_name() + "_" + info->name());
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

    // Writes the bytes as they are.
    void Write(const std::string& name, const std::string& content) const {
        qaxtest::WriteFile(m_path / name, content);
    }
    std::string Read(const std::string& name) const { return qaxtest::ReadFile(m_path / name); }

private:
    std::filesystem::path m_path;
};
