// A model of 12 x 20 frames (a chain of twelve, each holding twenty leaves with a small textured
// mesh) loaded from its text file into a fresh template, against copying that template into a
// new object, the cost of every later object of the same file. Prints both times and the ratio.
#include "core/core.h"
#include "renderer/graphic.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kChain = 12, kLeaves = 20;

std::string Leaf(int n) {
    const float x = static_cast<float>(n % 5), y = static_cast<float>(n / 5);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Frame leaf%d {\n FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,%g,%g,0,1;; }\n"
                  " Mesh { 4; -0.4;-0.4;0;, -0.4;0.4;0;, 0.4;-0.4;0;, 0.4;0.4;0;;\n"
                  "  2; 3;0,1,2;, 3;2,1,3;;\n"
                  "  MeshNormals { 4; 0;0;-1;, 0;0;-1;, 0;0;-1;, 0;0;-1;; 2; 3;0,1,2;, 3;2,1,3;; }\n"
                  "  MeshTextureCoords { 4; 0;1;, 0;0;, 1;1;, 1;0;; }\n"
                  "  MeshMaterialList { 1; 2; 0, 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }\n"
                  " }\n}\n",
                  n, x, y);
    return text;
}

std::string Model() {
    std::string text = "xof 0303txt 0032\n";
    for (int c = 0; c < kChain; ++c) {
        text += "Frame link" + std::to_string(c) +
                " {\n FrameTransformMatrix { 1,0,0,0,0,1,0,0,0,0,1,0,0,0,1,1;; }\n";
        for (int l = 0; l < kLeaves; ++l)
            text += Leaf(c * kLeaves + l);
    }
    for (int c = 0; c < kChain; ++c)
        text += "}\n";
    return text;
}

struct Services {
    Services() {
        folder = std::filesystem::temp_directory_path() / "qax-bench-xfile";
        std::filesystem::create_directories(folder / "Data" / "models");
        std::ofstream(folder / "Data" / "models" / "tree.x", std::ios::binary) << Model();
        fileSystem = new CFileSystem("Data", (folder / "qax").string());
        g_fileSystem = fileSystem;
        g_fileCache = &files;
        g_meshCache = &meshes;
    }
    ~Services() {
        meshes.ClearXFileTemplates();
        g_meshCache = nullptr;
        g_fileCache = nullptr;
        g_fileSystem = nullptr;
        delete fileSystem;
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    CFileSystem* fileSystem = nullptr;
    CFileCache files{1 << 24};
    CMeshCache meshes;
};

double g_seconds[2];
std::int64_t g_runs[2];

// One object of the model, timed from its load to its deletion.
void LoadOne(int slot) {
    const auto start = std::chrono::steady_clock::now();
    {
        graphic::CGrObjectXFile model;
        model.Load(nullptr, "models\\tree.x", true, true);
        benchmark::DoNotOptimize(model.GetFrames().size());
    }
    g_seconds[slot] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++g_runs[slot];
}

void FirstLoad(benchmark::State& state) {
    Services services;
    for (auto _ : state) {
        LoadOne(0);
        state.PauseTiming();
        // Without the template its meshes go too: the next load reads everything again.
        services.meshes.ClearXFileTemplates();
        state.ResumeTiming();
    }
}

void CopyFromTemplate(benchmark::State& state) {
    Services services;
    graphic::CGrObjectXFile first;
    first.Load(nullptr, "models\\tree.x", true, true);
    for (auto _ : state)
        LoadOne(1);
}

BENCHMARK(FirstLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyFromTemplate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_runs[0] > 0 && g_runs[1] > 0) {
        const double first = g_seconds[0] / static_cast<double>(g_runs[0]);
        const double copy = g_seconds[1] / static_cast<double>(g_runs[1]);
        std::printf("model of %d frames: first load %.1f us, copy %.1f us, ratio %.1f\n",
                    kChain * (kLeaves + 1), first * 1e6, copy * 1e6, first / copy);
    }
    benchmark::Shutdown();
    return 0;
}
