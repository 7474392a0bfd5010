#pragma once
// Writing the files a test sets up: whole, with their folders made, text files with the CRLF line
// ends the engine's own data use.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qaxtest {

// LF line ends become CRLF; CRLF already there stays.
inline std::string ToCrlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// Writes the bytes as they are, making the folders on the way.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Writes a text file with CRLF line ends.
inline void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    WriteFile(path, ToCrlf(text));
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace qaxtest
