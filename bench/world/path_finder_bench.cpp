// The path finder on a 256 x 256 x 4 grid with a quarter of the fields walled at random and the
// cost table [0, 2, 3, 2, 3, 5], air links allowed: a full search ("precomputecost") and a search
// to the far corner ("findpath"), beside a textbook Dijkstra with a binary heap and an A* with
// the octile heuristic over the same links and costs. It checks that the distances agree and
// prints the ratio of each pair of times.
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace {

using abstractModel::CField;
using abstractModel::CPathFinder;
using abstractModel::g_model;

constexpr int kSize = 256;
constexpr int kLevels = 4;
const std::vector<int> kCosts = {0, 2, 3, 2, 3, 5};
constexpr int kStart[3] = {0, 0, 0};
constexpr int kTarget[3] = {kSize - 1, kLevels - 1, kSize - 1};

struct Times {
    double seconds = 0;
    std::int64_t runs = 0;
    double PerRun() const { return runs ? seconds / static_cast<double>(runs) : 0; }
};
Times g_precompute, g_dijkstra, g_findPath, g_aStar, g_links;
std::unique_ptr<CPathFinder> g_finder;

int Index(const CField* f) {
    return (f->level * kSize + f->x) * kSize + f->z;
}

void BuildGrid() {
    abstractModel::BuildModel(kSize, kLevels, kSize);
    std::mt19937 rng(7);
    for (int l = 0; l < kLevels; ++l)
        for (int x = 0; x < kSize; ++x)
            for (int z = 0; z < kSize; ++z)
                if (rng() % 4 == 0)
                    g_model->Field(x, l, z)->flags = 0;
    g_model->Field(kStart[0], kStart[1], kStart[2])->flags = 1;
    g_model->Field(kTarget[0], kTarget[1], kTarget[2])->flags = 1;
    abstractModel::UpdateAllFieldLinks();
    g_finder = std::make_unique<CPathFinder>(g_model);
}

// The cost of a link a normal unit may use with air links allowed, or -1.
int Cost(const abstractModel::CLink* link) {
    if (!link || !(link->flags & abstractModel::kLinkPassable))
        return -1;
    if (link->type < 0 || link->type >= static_cast<int>(kCosts.size()))
        return -1;
    const int c = kCosts[static_cast<std::size_t>(link->type)];
    return c > CPathFinder::kMaxCost ? -1 : c;
}

// Distances from the start to every field (heuristic 0) or to the target (A*), with a binary heap.
std::vector<int> HeapSearch(bool toTarget) {
    std::vector<int> distance(static_cast<std::size_t>(g_model->FieldCount()), abstractModel::kUnreached);
    using Entry = std::pair<int, CField*>; // priority, field
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    CField* start = g_model->Field(kStart[0], kStart[1], kStart[2]);
    CField* target = g_model->Field(kTarget[0], kTarget[1], kTarget[2]);
    auto heuristic = [&](const CField* f) {
        if (!toTarget)
            return 0;
        const int dx = std::abs(f->x - target->x), dz = std::abs(f->z - target->z);
        const int diagonal = std::min(dx, dz);
        return 3 * diagonal + 2 * (std::max(dx, dz) - diagonal) + 5 * std::abs(f->level - target->level);
    };
    distance[static_cast<std::size_t>(Index(start))] = 0;
    open.emplace(heuristic(start), start);
    while (!open.empty()) {
        auto [priority, f] = open.top();
        open.pop();
        const int d = distance[static_cast<std::size_t>(Index(f))];
        if (priority - heuristic(f) > d)
            continue; // a stale entry
        if (toTarget && f == target)
            break;
        for (const abstractModel::CLink* link : f->links) {
            const int c = Cost(link);
            if (c < 0)
                continue;
            int& dt = distance[static_cast<std::size_t>(Index(link->target))];
            if (d + c < dt) {
                dt = d + c;
                open.emplace(dt + heuristic(link->target), link->target);
            }
        }
    }
    return distance;
}

void Timed(benchmark::State& state, Times& times, const std::function<void()>& run) {
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++times.runs;
    }
}

void BM_PreComputeCost(benchmark::State& state) {
    Timed(state, g_precompute, [] { g_finder->PreComputeCost(0, 0, 0, true, false, 0, &kCosts); });
}

void BM_Dijkstra(benchmark::State& state) {
    Timed(state, g_dijkstra, [] { benchmark::DoNotOptimize(HeapSearch(false)); });
}

void BM_FindPath(benchmark::State& state) {
    Timed(state, g_findPath, [] {
        benchmark::DoNotOptimize(g_finder->FindPath(kStart[0], kStart[1], kStart[2], kTarget[0], kTarget[1],
                                                    kTarget[2], 0, true, false, &kCosts));
    });
}

void BM_AStar(benchmark::State& state) {
    Timed(state, g_aStar, [] { benchmark::DoNotOptimize(HeapSearch(true)); });
}

// The recomputation of every link that each search of the path finder begins with.
void BM_UpdateAllFieldLinks(benchmark::State& state) {
    Timed(state, g_links, [] { abstractModel::UpdateAllFieldLinks(); });
}

BENCHMARK(BM_UpdateAllFieldLinks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PreComputeCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Dijkstra)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AStar)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every field's distance of a full search against Dijkstra's, and the target's against A*'s.
bool DistancesAgree() {
    g_finder->PreComputeCost(0, 0, 0, true, false, 0, &kCosts);
    const std::vector<int> dijkstra = HeapSearch(false);
    int reached = 0;
    for (int l = 0; l < kLevels; ++l) {
        for (int x = 0; x < kSize; ++x) {
            for (int z = 0; z < kSize; ++z) {
                const CField* f = g_model->Field(x, l, z);
                if (f->distance != dijkstra[static_cast<std::size_t>(Index(f))]) {
                    std::printf("distance of (%d, %d, %d): bucket search %d, Dijkstra %d\n", x, l, z,
                                f->distance, dijkstra[static_cast<std::size_t>(Index(f))]);
                    return false;
                }
                reached += f->distance < abstractModel::kUnreached;
            }
        }
    }
    const std::vector<int> path = g_finder->FindPath(kStart[0], kStart[1], kStart[2], kTarget[0], kTarget[1],
                                                     kTarget[2], 0, true, false, &kCosts);
    const CField* target = g_model->Field(kTarget[0], kTarget[1], kTarget[2]);
    const int aStar = HeapSearch(true)[static_cast<std::size_t>(Index(target))];
    std::printf("grid %dx%dx%d: %d fields reached; path to the far corner: %zu steps, cost %d (A* %d)\n",
                kSize, kLevels, kSize, reached, path.size(), target->distance, aStar);
    return target->distance == aStar && !path.empty();
}

} // namespace

int main(int argc, char** argv) {
    BuildGrid();
    if (!DistancesAgree()) {
        std::printf("the distances disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("precomputecost %.2f ms, Dijkstra %.2f ms: ratio %.2f\n", g_precompute.PerRun() * 1000,
                g_dijkstra.PerRun() * 1000, g_precompute.PerRun() / g_dijkstra.PerRun());
    std::printf("of each search, the recomputation of every link: %.2f ms\n", g_links.PerRun() * 1000);
    std::printf("findpath %.2f ms, A* %.2f ms: ratio %.2f\n", g_findPath.PerRun() * 1000,
                g_aStar.PerRun() * 1000, g_findPath.PerRun() / g_aStar.PerRun());
    g_finder.reset();
    abstractModel::DeleteModel();
    return 0;
}
