// Vision passes of radius 16 and 32 from the middle of a 128 x 128 x 4 grid with walls and
// floors, beside a naive pass that walks a 3-D line from the watcher to every corner of the disc
// and tests the openness of each boundary it crosses; prints both times, their ratio and how
// far the seen fields agree. Then line traces across the grid, per second.
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using abstractModel::CField;
using abstractModel::CVisibilityExplorer;
using abstractModel::g_model;

constexpr int kSize = 128;
constexpr int kLevels = 4;
constexpr int kViewer[3] = {kSize / 2, 0, kSize / 2};
constexpr float kFullCircle = 6.3f;

struct Times {
    double seconds = 0;
    std::int64_t runs = 0;
    double PerRun() const { return runs ? seconds / static_cast<double>(runs) : 0; }
};
Times g_pass[2], g_naive[2], g_traces;
std::unique_ptr<CVisibilityExplorer> g_explorer;
constexpr int kRadii[2] = {16, 32};
constexpr int kTracesPerRun = 1000;

void AddRect(int x, int level, int z, int kind, float plane) {
    g_model->Field(x, level, z)
        ->GetVisibilityRects()
        ->AddRect(std::make_unique<abstractModel::CVisibilityRect>(0, 0, 1, 1, plane, nullptr, kind, 15,
                                                                   false, true, true, true));
}

void BuildGrid() {
    abstractModel::BuildModel(kSize, kLevels, kSize);
    std::mt19937 rng(11);
    for (int l = 0; l < kLevels; ++l)
        for (int x = 0; x < kSize; ++x)
            for (int z = 0; z < kSize; ++z) {
                const unsigned roll = rng() % 100;
                if (roll < 8)
                    AddRect(x, l, z, abstractModel::kRectAcrossX, 0.5f);
                else if (roll < 16)
                    AddRect(x, l, z, abstractModel::kRectAcrossZ, 0.5f);
                if (l > 0 && rng() % 100 < 60)
                    AddRect(x, l, z, abstractModel::kRectFloor, 0.0f);
            }
    g_explorer = std::make_unique<CVisibilityExplorer>(g_model);
}

// The sides the rects of a cell close, as the grid keeps them for the vision pass.
bool Closed(const int cell[3], std::uint8_t side) {
    return (g_model->ClosedSides(cell[0], cell[1], cell[2]) & side) != 0;
}

// Whether the straight line from the centre of the watcher's cell to the grid corner crosses
// only open boundaries: a cell-by-cell walk that tests the two cells at every crossing. Going
// up, the floor of the corner's own level counts as crossed, as in the vision pass.
bool NaiveRayOpen(int tx, int tl, int tz) {
    const double start[3] = {kViewer[0] + 0.5, kViewer[1] + 0.5, kViewer[2] + 0.5};
    const double delta[3] = {tx - start[0], tl - start[1], tz - start[2]};
    int cell[3] = {kViewer[0], kViewer[1], kViewer[2]};
    int step[3];
    double next[3], each[3];
    for (int a = 0; a < 3; ++a) {
        step[a] = delta[a] > 0 ? 1 : delta[a] < 0 ? -1 : 0;
        each[a] = step[a] ? std::abs(1.0 / delta[a]) : 1e30;
        const double boundary = step[a] > 0 ? cell[a] + 1 : cell[a];
        next[a] = step[a] ? (boundary - start[a]) / delta[a] : 1e30;
    }
    constexpr std::uint8_t kSides[3] = {abstractModel::kClosedAcrossX, abstractModel::kClosedFloor,
                                        abstractModel::kClosedAcrossZ};
    for (;;) {
        int a = 0;
        if (next[1] < next[a])
            a = 1;
        if (next[2] < next[a])
            a = 2;
        if (next[a] >= 1.0 - 1e-9) {
            // At the corner: going up, its level's floor next to the walk's cell.
            const int floor[3] = {cell[0], tl, cell[2]};
            return step[1] <= 0 || !Closed(floor, abstractModel::kClosedFloor);
        }
        // The boundary is closed when the cell on either side of it closes that side.
        int low[3] = {cell[0], cell[1], cell[2]};
        cell[a] += step[a];
        next[a] += each[a];
        int high[3] = {cell[0], cell[1], cell[2]};
        if (step[a] < 0)
            std::swap(low, high);
        if (a == 1 ? Closed(high, kSides[1]) : Closed(low, kSides[a]) || Closed(high, kSides[a]))
            return false;
    }
}

// The fields the naive pass sees, marked like the explorer's: a visible corner makes the four
// fields round it seen.
std::vector<char> NaivePass(int radius) {
    std::vector<char> seen(static_cast<std::size_t>(kSize) * kLevels * kSize, 0);
    auto mark = [&](int x, int l, int z) {
        if (x >= 0 && z >= 0)
            seen[(static_cast<std::size_t>(l) * kSize + x) * kSize + z] = 1;
    };
    for (int i = 1 - radius; i <= radius; ++i) {
        const int c =
            static_cast<int>(std::floor(std::sqrt(static_cast<float>(radius * radius - i * i)) + 0.5f));
        for (int k = 1 - c; k <= c; ++k) {
            const int x = kViewer[0] + i, z = kViewer[2] + k;
            if (x < 0 || x >= kSize || z < 0 || z >= kSize)
                continue;
            for (int l = 0; l < kLevels; ++l) {
                if (!NaiveRayOpen(x, l, z))
                    continue;
                mark(x, l, z);
                mark(x - 1, l, z - 1);
                mark(x, l, z - 1);
                mark(x - 1, l, z);
            }
        }
    }
    return seen;
}

void Timed(benchmark::State& state, Times& times, const std::function<void()>& run) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++times.runs;
    }
}

void BM_VisionPass(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Timed(state, g_pass[which], [which] {
        benchmark::DoNotOptimize(g_explorer->CheckVision(kViewer[0], kViewer[1], kViewer[2], 0, kRadii[which],
                                                         kFullCircle, 0.0f, 0, false));
    });
}

void BM_NaivePass(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Timed(state, g_naive[which], [which] { benchmark::DoNotOptimize(NaivePass(kRadii[which])); });
}

void BM_LineTraces(benchmark::State& state) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> across(0.0f, static_cast<float>(kSize) - 0.01f);
    std::uniform_real_distribution<float> up(0.0f, static_cast<float>(kLevels) - 0.01f);
    std::vector<abstractModel::GridPoint> points;
    for (int i = 0; i < 2 * kTracesPerRun; ++i)
        points.push_back({across(rng), up(rng), across(rng)});
    Timed(state, g_traces, [&points] {
        for (int i = 0; i < kTracesPerRun; ++i)
            benchmark::DoNotOptimize(g_explorer->TraceLine(points[2 * i], points[2 * i + 1], true, nullptr));
    });
}

BENCHMARK(BM_VisionPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_NaivePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LineTraces)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Fields seen by both passes, by only one of them.
void Agreement(int which) {
    const std::vector<CField*> fast = g_explorer->CheckVision(kViewer[0], kViewer[1], kViewer[2], 0,
                                                              kRadii[which], kFullCircle, 0.0f, 0, false);
    std::vector<char> naive = NaivePass(kRadii[which]);
    int both = 0, onlyFast = 0;
    for (const CField* f : fast) {
        char& n = naive[(static_cast<std::size_t>(f->level) * kSize + f->x) * kSize + f->z];
        if (n)
            ++both;
        else
            ++onlyFast;
        n = 0;
    }
    int onlyNaive = 0;
    for (char n : naive)
        onlyNaive += n;
    std::printf(
        "radius %d: %zu fields seen; both passes %d, only the vision pass %d, only the naive pass %d\n",
        kRadii[which], fast.size(), both, onlyFast, onlyNaive);
}

} // namespace

int main(int argc, char** argv) {
    BuildGrid();
    Agreement(0);
    Agreement(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int which = 0; which < 2; ++which)
        std::printf("radius %d: vision pass %.3f ms, naive pass %.3f ms: ratio %.1f\n", kRadii[which],
                    g_pass[which].PerRun() * 1000, g_naive[which].PerRun() * 1000,
                    g_naive[which].PerRun() / g_pass[which].PerRun());
    std::printf("line traces: %.0f per second\n", kTracesPerRun / g_traces.PerRun());
    g_explorer.reset();
    abstractModel::DeleteModel();
    return 0;
}
