#pragma once
// Reading test files and parsing them with the standard templates.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/mesh/x_file.h"

namespace mesh_test {

inline std::string ReadTestFile(const std::string& name) {
    std::ifstream in(std::string(QAX_TEST_DATA) + "/xfiles/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::unique_ptr<plat::mesh::XFileEnumObject> Parse(const std::string& bytes) {
    plat::mesh::XFile file;
    file.RegisterStandardTemplates();
    return file.CreateEnumObject(bytes);
}

} // namespace mesh_test
