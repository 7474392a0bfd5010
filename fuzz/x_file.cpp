// X files in text, binary and compressed form, and the meshes they hold, which are written
// back as binary X files.
// Seeds: tests/data/xfiles/*.x tests/data/xfiles/*.X
// Reader: src/platform/mesh/x_file.cpp src/platform/mesh/x_tokenizer.cpp src/platform/mesh/x_template.cpp
// src/platform/mesh/mszip.cpp src/platform/mesh/x_mesh_loader.cpp
// Options: -max_len=16384
#include "platform/mesh/x_file.h"
#include "platform/mesh/mesh.h"
#include "platform/mesh/x_file_error.h"
#include "platform/mesh/x_mesh_loader.h"
#include "platform/mesh/x_mesh_writer.h"

#include <string>
#include <vector>

using namespace plat::mesh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for the whole process, so the standard templates are
    // registered once and every later input is parsed by the same object.
    static XFile* parser = [] {
        auto* file = new XFile();
        file->RegisterStandardTemplates();
        return file;
    }();
    std::unique_ptr<XFileEnumObject> objects;
    try {
        // The view covers exactly size bytes, so zero bytes inside binary input do not end it
        // early.
        objects = parser->CreateEnumObject(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const XFileError&) {
        return 0;
    }
    // Pending nodes wait here instead of in recursive calls, so deep nesting does not use up the
    // call stack. The last one pushed is taken first: with roots A and B, and C under B, the order
    // is B, C, A.
    std::vector<const XFileData*> stack;
    for (std::size_t i = 0; i < objects->GetChildren(); ++i)
        stack.push_back(objects->GetChild(i));
    while (!stack.empty()) {
        const XFileData* node = stack.back();
        stack.pop_back();
        // A reference is dropped along with anything below it; only nodes held in place are loaded
        // or descended into.
        if (node->IsReference())
            continue;
        if (node->GetType() == TID_D3DRMMesh) {
            MeshRef mesh;
            std::vector<uint32_t> adjacency;
            std::vector<ExtendedMaterial> materials;
            if (Succeeded(LoadMeshFromXof(*node, MESH_MANAGED, mesh.Out(), &adjacency, &materials))) {
                std::string out;
                // With no materials the count passed is 0 and the pointer may be null.
                SaveMeshToXMemory(mesh.Get(), materials.data(), static_cast<uint32_t>(materials.size()),
                                  XFILE_FORMAT_BINARY, &out);
            }
        }
        // Children are queued for meshes too, whether or not loading succeeded.
        for (std::size_t i = 0; i < node->GetChildren(); ++i)
            stack.push_back(node->GetChild(i));
    }
    return 0;
}
