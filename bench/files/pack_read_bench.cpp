// Reads every entry of a large generated pack through the file system, and inflates the same
// entries straight from the pack file with zlib, in one run; prints the ratio of the two.
// The pack size in MB comes from QAX_BENCH_PACK_MB (256 by default).
#include "core/big_file.h"
#include "core/file_stream.h"
#include "core/file_system.h"
#include "core/memory_stream.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// State shared by both benchmarks and main. BuildPack fills the folder, the names and the byte
// total; each benchmark then adds to its own pair of time and run count, and main turns those
// pairs into the ratio. The names keep the order in which the entries were added, so both sides
// walk the pack in the same sequence.
struct Bench {
    fs::path folder;
    std::unique_ptr<CFileSystem> fileSystem;
    std::vector<std::string> names;
    std::uint64_t unpackedBytes = 0;
    // Sums over every pass, including those the benchmark library makes while it settles on an
    // iteration count. Dividing by the matching run counter gives the mean pass however many calls
    // there were.
    double fileSystemSeconds = 0, zlibSeconds = 0;
    std::uint64_t fileSystemRuns = 0, zlibRuns = 0;
} g_bench;

// Text-like bytes (compress well) or noise (stored raw).
void Fill(std::string& out, std::size_t size, bool text, std::mt19937& rng) {
    static const char* words[] = {"mesh ",  "texture ", "sound ", "script ",
                                  "level ", "unit ",    "\r\n",   "= 1.0 "};
    out.clear();
    out.reserve(size);
    if (text) {
        // Whole words are appended, so the text can run up to 7 bytes past the size (the longest
        // word has 8); the resize below cuts it back to exactly the size asked for.
        while (out.size() < size)
            out += words[rng() % 8];
        out.resize(size);
    } else {
        // One generator call per byte, of which the cast keeps the low eight bits.
        while (out.size() < size)
            out.push_back(static_cast<char>(rng()));
    }
}

// Must run before the benchmarks: both read g_bench.names, and both reach the pack through
// g_fileSystem.
void BuildPack() {
    std::size_t megabytes = 256;
    // Text that is not a number parses as 0 and is raised to 1, so the pack is never empty.
    if (const char* v = std::getenv("QAX_BENCH_PACK_MB"))
        megabytes = std::max<std::size_t>(1, std::strtoul(v, nullptr, 10));
    // The process id keeps two runs at the same time out of each other's folder.
    g_bench.folder = fs::temp_directory_path() / ("qax_bench_pack_" + std::to_string(getpid()));
    fs::create_directories(g_bench.folder / "Data");
    // A fixed seed gives the same entry sizes and bytes on each run with the same pack size, so
    // results can be compared between runs.
    std::mt19937 rng(42);
    // AddFile gets a raw pointer, so the streams are held here until after Save has run.
    std::vector<std::unique_ptr<CMemoryStream>> sources;
    CBigFile writer;
    std::uint64_t total = 0;
    std::string data;
    // The limit counts unpacked bytes and is tested before an entry is added, so the total ends
    // above it by less than one entry, about 2 MB at most.
    for (int i = 0; total < megabytes * 1024 * 1024; ++i) {
        std::size_t size = 4096 + rng() % (2 * 1024 * 1024);
        bool text = i % 2 == 0;
        Fill(data, size, text, rng);
        auto s = std::make_unique<CMemoryStream>();
        s->Write(data.data(), static_cast<std::uint32_t>(data.size()));
        // Even entries are text and odd ones noise, spread over 16 folders: entry 19 is
        // "folder3/entry19.bin".
        std::string name =
            "folder" + std::to_string(i % 16) + "/entry" + std::to_string(i) + (text ? ".txt" : ".bin");
        writer.AddFile(s.get(), name, text);
        sources.push_back(std::move(s));
        g_bench.names.push_back(name);
        total += size;
    }
    g_bench.unpackedBytes = total;
    {
        // The block ends the output stream's life before the pack is opened for reading and its
        // size on disk is taken.
        CFileStream out((g_bench.folder / "Data" / "bench.vbg").string(), 0);
        writer.Save(&out);
    }
    g_bench.fileSystem = std::make_unique<CFileSystem>("Data", (g_bench.folder / "qax").string());
    // The global only borrows the file system; g_bench owns it, and main clears the global before
    // letting it go.
    g_fileSystem = g_bench.fileSystem.get();
    g_fileSystem->OpenPack("bench.vbg");
    std::printf("pack: %zu entries, %.1f MB unpacked, %.1f MB on disk\n", g_bench.names.size(),
                static_cast<double>(total) / 1048576.0,
                static_cast<double>(fs::file_size(g_bench.folder / "Data" / "bench.vbg")) / 1048576.0);
}

void BM_ReadThroughFileSystem(benchmark::State& state) {
    std::vector<unsigned char> buffer;
    // The buffer lives outside the loop, so it stops reallocating once it has held the largest
    // entry.
    for (auto _ : state) {
        // Each pass is also timed by hand, because main needs both totals to print the ratio after
        // the library's own report.
        auto start = std::chrono::steady_clock::now();
        for (const std::string& name : g_bench.names) {
            std::unique_ptr<CStream> s = g_fileSystem->OpenFileForReading(name);
            buffer.resize(s->GetSize());
            benchmark::DoNotOptimize(s->Read(buffer.data(), s->GetSize()));
        }
        g_bench.fileSystemSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_bench.fileSystemRuns;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_bench.unpackedBytes));
}

void BM_InflateDirectly(benchmark::State& state) {
    // The record positions come from the pack's own index, so this side pays for the lookup by
    // name, the read and the inflation, but not for the file system's streams.
    const CBigIndex& index = g_fileSystem->GetPacks().front()->GetIndex();
    std::string path = (g_bench.folder / "Data" / "bench.vbg").string();
    std::vector<unsigned char> stored, unpacked;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Opened once per pass and inside the timed part, while the other benchmark opens a stream
        // for each entry.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        for (const std::string& name : g_bench.names) {
            const CBigIndexRecord* r = index.Find(name);
            stored.resize(r->storedSize);
            std::fseek(f, static_cast<long>(r->offset), SEEK_SET);
            benchmark::DoNotOptimize(std::fread(stored.data(), 1, stored.size(), f));
            // An unpacked size of 0 marks an entry stored raw: the bytes just read are already its
            // contents, and there is nothing to inflate.
            if (r->unpackedSize != 0) {
                unpacked.resize(r->unpackedSize);
                // zlib reads this as the room in the output and overwrites it with the bytes
                // produced, so it is set again for each entry.
                uLongf length = r->unpackedSize;
                uncompress(unpacked.data(), &length, stored.data(), r->storedSize);
            }
        }
        std::fclose(f);
        g_bench.zlibSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++g_bench.zlibRuns;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_bench.unpackedBytes));
}

BENCHMARK(BM_ReadThroughFileSystem)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateDirectly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    BuildPack();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter on the command line can leave one side without runs; the check avoids
    // dividing by zero then.
    if (g_bench.fileSystemRuns > 0 && g_bench.zlibRuns > 0) {
        double fsTime = g_bench.fileSystemSeconds / static_cast<double>(g_bench.fileSystemRuns);
        double zTime = g_bench.zlibSeconds / static_cast<double>(g_bench.zlibRuns);
        std::printf("file system %.1f ms, zlib directly %.1f ms per pass: ratio %.2f\n", fsTime * 1000,
                    zTime * 1000, fsTime / zTime);
    }
    // The global goes first so that it never dangles, and the file system goes before the folder
    // that holds its pack.
    g_fileSystem = nullptr;
    g_bench.fileSystem.reset();
    // With an error code, a folder that can't be removed does not throw and leaves the exit code
    // alone.
    std::error_code ec;
    fs::remove_all(g_bench.folder, ec);
    return 0;
}
