// Loading a large X file (a 400 x 400 quad grid: 320,000 triangles) in text and binary form,
// against reading the same numbers with the C++ standard library alone: the floor that any
// loader of these files has to pay.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mesh/mesh.h"
#include "platform/mesh/x_file.h"
#include "platform/mesh/x_mesh_loader.h"
#include "platform/mesh/x_mesh_writer.h"

using namespace plat::mesh;

namespace {

// With 401 vertices along a side the grid has 160,801 of them, more than a 16-bit index can reach,
// which is why both the saved and the loaded meshes ask for MESH_32BIT.
constexpr uint32_t kGrid = 400;

// Builds the grid in memory and saves it in the format asked for, so the text and binary files
// carry the same mesh and their times can be compared.
std::string MakeFile(uint32_t format) {
    const uint32_t side = kGrid + 1;
    MeshRef mesh;
    Mesh::CreateFVF(kGrid * kGrid * 2, side * side, MESH_MANAGED | MESH_32BIT,
                    FVF_XYZ | FVF_NORMAL | FVF_TEX1, mesh.Out());
    // The cursor moves 8 floats per vertex: three for position, three for the normal, two for the
    // texture coordinates. The order of values below must match the FVF flags above.
    float* v = reinterpret_cast<float*>(mesh->VertexData().data());
    for (uint32_t z = 0; z < side; ++z)
        for (uint32_t x = 0; x < side; ++x, v += 8) {
            float fx = static_cast<float>(x) * 0.25f, fz = static_cast<float>(z) * 0.25f;
            // The height repeats between 0 and 0.99, so the text holds varied fractions: x = 3, z
            // = 2 gives (21 + 26) % 100 = 47, a height of 0.47.
            float values[8] = {
                fx, 0.01f * static_cast<float>((x * 7 + z * 13) % 100), fz, 0, 1, 0, fx / kGrid, fz / kGrid};
            std::memcpy(v, values, sizeof values);
        }
    void* data = nullptr;
    mesh->LockIndexBuffer(0, &data);
    uint32_t* idx = static_cast<uint32_t*>(data);
    for (uint32_t z = 0; z < kGrid; ++z)
        for (uint32_t x = 0; x < kGrid; ++x) {
            uint32_t a = z * side + x, b = a + side;
            // Two triangles share the diagonal from a to b + 1. The first quad has a = 0 and b =
            // 401, giving 0, 401, 402 and 0, 402, 1.
            uint32_t quad[6] = {a, b, b + 1, a, b + 1, a + 1};
            std::memcpy(idx, quad, sizeof quad);
            idx += 6;
        }
    mesh->UnlockIndexBuffer();
    ExtendedMaterial material;
    material.material.diffuse = {1, 1, 1, 1};
    material.textureFilename = "ground.dds";
    std::string out;
    SaveMeshToXMemory(mesh.Get(), &material, 1, format, &out);
    return out;
}

const std::string& TextFile() {
    // Built on the first call and kept. The benchmarks ask for it before their timed loops, so
    // generating the file is not measured.
    static const std::string file = MakeFile(XFILE_FORMAT_TEXT);
    return file;
}
const std::string& BinaryFile() {
    static const std::string file = MakeFile(XFILE_FORMAT_BINARY);
    return file;
}

void Load(benchmark::State& state, const std::string& file) {
    XFile parser;
    // Registered once outside the loop, so the timing covers opening and loading the file but not
    // setting up the parser.
    parser.RegisterStandardTemplates();
    for (auto _ : state) {
        auto e = parser.CreateEnumObject(file);
        MeshRef mesh;
        std::vector<uint32_t> adjacency;
        std::vector<ExtendedMaterial> materials;
        if (Failed(LoadMeshFromXof(*e->GetChild(0), MESH_MANAGED | MESH_32BIT, mesh.Out(), &adjacency,
                                   &materials)))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(mesh.Get());
    }
    // The rate counter multiplies the faces of one load by the number of iterations and divides by
    // the time.
    state.counters["faces/s"] =
        benchmark::Counter(kGrid * kGrid * 2.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}

void BM_LoadText(benchmark::State& state) {
    Load(state, TextFile());
}
void BM_LoadBinary(benchmark::State& state) {
    Load(state, BinaryFile());
}

// Only the numbers: integers and floats in file order, separators and braces skipped.
void BM_StdParseText(benchmark::State& state) {
    const std::string& file = TextFile();
    for (auto _ : state) {
        std::vector<float> floats;
        std::vector<uint32_t> ints;
        // Skips the 16-byte file header, whose version digits would otherwise be read as numbers.
        const char* p = file.data() + 16;
        const char* end = file.data() + file.size();
        while (p < end) {
            char c = *p;
            if ((c >= '0' && c <= '9') || c == '-') {
                const char* q = p;
                while (q < end && *q != ';' && *q != ',' && *q != '\n')
                    ++q;
                // A point or an exponent decides the type: 0.25 goes to the floats, 401 to the
                // integers. The search stops at q, so a later number cannot affect the choice.
                if (std::memchr(p, '.', static_cast<size_t>(q - p)) ||
                    std::memchr(p, 'e', static_cast<size_t>(q - p))) {
                    float f = 0;
                    std::from_chars(p, q, f);
                    floats.push_back(f);
                } else {
                    uint32_t i = 0;
                    std::from_chars(p, q, i);
                    ints.push_back(i);
                }
                // Leaves p on the separator, which the next pass steps over.
                p = q;
            } else {
                ++p;
            }
        }
        benchmark::DoNotOptimize(floats.data());
        benchmark::DoNotOptimize(ints.data());
    }
    state.counters["faces/s"] =
        benchmark::Counter(kGrid * kGrid * 2.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Only the lists of numbers, copied out of the token stream.
void BM_StdParseBinary(benchmark::State& state) {
    const std::string& file = BinaryFile();
    for (auto _ : state) {
        std::vector<float> floats;
        std::vector<uint32_t> ints;
        size_t at = 16;
        while (at + 2 <= file.size()) {
            uint16_t token;
            std::memcpy(&token, file.data() + at, 2);
            at += 2;
            // These tokens carry a byte count and that many bytes, and token 2 has two more behind
            // them. With n = 10 it moves on by 4 + 10 + 2 = 16 bytes.
            if (token == 1 || token == 2) {
                uint32_t n;
                std::memcpy(&n, file.data() + at, 4);
                at += 4 + n + (token == 2 ? 2 : 0);
            } else if (token == 6 || token == 7) {
                uint32_t n;
                std::memcpy(&n, file.data() + at, 4);
                at += 4;
                if (token == 6) {
                    size_t old = ints.size();
                    ints.resize(old + n);
                    // Copied as bytes because a list can start at any offset in the file, aligned
                    // for uint32_t or not.
                    std::memcpy(ints.data() + old, file.data() + at, size_t{n} * 4);
                } else {
                    size_t old = floats.size();
                    floats.resize(old + n);
                    std::memcpy(floats.data() + old, file.data() + at, size_t{n} * 4);
                }
                at += size_t{n} * 4;
            }
        }
        benchmark::DoNotOptimize(floats.data());
        benchmark::DoNotOptimize(ints.data());
    }
    state.counters["faces/s"] =
        benchmark::Counter(kGrid * kGrid * 2.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdParseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdParseBinary)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
