/*
 * Feeds randomly damaged copies of real files through parsing, mesh loading and mesh writing.
 * Mutate starts from the untouched original each time; Exercise parses the result, walks the tree
 * and tries to load the meshes in it. A parse or a load may fail, but a mesh that loads must also
 * save. One generator with a fixed seed serves the whole run, so changing the seed files or the
 * number of draws changes the mutations that follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/mesh/x_file.h"
#include "platform/mesh/x_file_error.h"
#include "platform/mesh/x_mesh_loader.h"
#include "platform/mesh/x_mesh_writer.h"
#include "x_file_test_util.h"

using namespace plat::mesh;

namespace {

std::string Mutate(const std::string& input, std::mt19937& rng) {
    std::string s = input;
    auto pick = [&](size_t n) {
        // For n of 0, the bound n - 1 would wrap to the largest size_t.
        return n == 0 ? size_t{0} : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
    };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits && !s.empty(); ++e) {
        // Values 5 and 8 fall to the default, so copying a slice, like changing a digit, is twice
        // as likely as any other edit.
        switch (pick(9)) {
        case 0:
            s[pick(s.size())] = static_cast<char>(pick(256));
            break;
        case 1:
            s.insert(pick(s.size() + 1), 1 + pick(8), static_cast<char>(pick(256)));
            break;
        case 2:
            s.erase(pick(s.size()), 1 + pick(16));
            break;
        case 3:
            // The new size is below the old one and may be 0, which ends the loop.
            s.resize(pick(s.size()));
            break;
        case 4: {
            // Counts are where hostile files hurt most: plant a large one.
            const uint32_t values[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 65537u, 0u};
            uint32_t v = values[pick(5)];
            // A position in the last three bytes has no room for the value and leaves the string
            // unchanged.
            size_t at = pick(s.size());
            if (at + 4 <= s.size())
                std::memcpy(s.data() + at, &v, 4);
            break;
        }
        case 6:
        case 7: {
            // Text numbers changed in place keep the syntax and reach the mesh checks.
            size_t at = s.find_first_of("0123456789", pick(s.size()));
            if (at != std::string::npos)
                s[at] = static_cast<char>('0' + pick(10));
            break;
        }
        default: {
            size_t from = pick(s.size()), length = pick(64);
            s.insert(pick(s.size() + 1), s.substr(from, length));
            break;
        }
        }
    }
    return s;
}

void Exercise(const std::string& bytes, const XFile& parser) {
    // The stack below holds raw pointers into this tree, so it must live until the walk ends.
    std::unique_ptr<XFileEnumObject> e;
    try {
        e = parser.CreateEnumObject(bytes);
    } catch (const XFileError&) {
        // XFileError is the one accepted way to refuse; another exception type passes through and
        // fails the test.
        return;
    }
    std::vector<const XFileData*> stack;
    for (size_t i = 0; i < e->GetChildren(); ++i)
        stack.push_back(e->GetChild(i));
    while (!stack.empty()) {
        const XFileData* d = stack.back();
        stack.pop_back();
        if (d->IsReference())
            continue;
        if (d->GetType() == TID_D3DRMMesh) {
            MeshRef mesh;
            std::vector<uint32_t> adjacency;
            std::vector<ExtendedMaterial> materials;
            if (Succeeded(LoadMeshFromXof(*d, MESH_MANAGED, mesh.Out(), &adjacency, &materials))) {
                std::string out;
                EXPECT_EQ(SaveMeshToXMemory(mesh.Get(), materials.data(),
                                            static_cast<uint32_t>(materials.size()), XFILE_FORMAT_BINARY,
                                            &out),
                          kResultOk);
            }
        }
        for (size_t i = 0; i < d->GetChildren(); ++i)
            stack.push_back(d->GetChild(i));
    }
}

// Mutated copies of real files go through the reader and the mesh loader; every failure must be
// a refusal with an error, never a crash or a sanitizer report. The count is fixed so the run is
// the same every time.
TEST(XFileFuzz, MutatedFilesAreRefusedOrRead) {
    XFile parser;
    parser.RegisterStandardTemplates();
    const char* seeds[] = {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x",
                           "kwxport_test_cubewithvcolors.x"};
    std::mt19937 rng(20261221);
    for (const char* name : seeds) {
        SCOPED_TRACE(name);
        const std::string original = mesh_test::ReadTestFile(name);
        // A file that can't be opened reads as an empty string, which Mutate returns unchanged, so
        // the loop would pass without testing the seed.
        ASSERT_FALSE(original.empty());
        for (int i = 0; i < 1500; ++i)
            Exercise(Mutate(original, rng), parser);
    }
}

} // namespace
