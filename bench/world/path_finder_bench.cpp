// The path finder on a 256 x 256 grid of walled buildings with doors between streets and walls
// with gaps, a quarter of the fields blocked, and the cost table [0, 2, 3, 2, 3, 5]: a full search
// ("precomputecost") and a search to the field farthest from the start ("findpath"), beside a
// textbook Dijkstra with a binary heap and an A* with the octile heuristic over the finder's own
// links and the same costs. It checks that the distances agree and prints the ratio of each pair
// of times (processor time of the thread).
#include "world/world.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace {

using abstractModel::CField;
using abstractModel::CPathFinder;
using abstractModel::g_model;

constexpr int kSize = 256;
const std::vector<int> kCosts = {0, 2, 3, 2, 3, 5};
int g_start[3] = {0, 0, 0};
int g_target[3] = {0, 0, 0};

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

bool Blocked(int x, int z) {
    return !(g_model->Field(x, 0, z)->GetFlags() & abstractModel::kFieldWalkable);
}

void Block(int x, int z) {
    if (x >= 0 && x < kSize && z >= 0 && z < kSize)
        g_model->Field(x, 0, z)->SetFlags(0);
}

void Open(int x, int z) {
    if (x >= 0 && x < kSize && z >= 0 && z < kSize)
        g_model->Field(x, 0, z)->SetFlags(abstractModel::kFieldWalkable);
}

int BlockedCount() {
    int count = 0;
    for (int x = 0; x < kSize; ++x)
        for (int z = 0; z < kSize; ++z)
            count += Blocked(x, z);
    return count;
}

// Blocks of 16 x 16 fields, each with a walled building of one or two rooms and a door or two,
// between streets; walls with gaps along one side of the streets, until a quarter of the grid
// is blocked. The streets along the other side stay open, so most fields can be reached.
void BuildGrid() {
    constexpr int kBlock = 16;
    abstractModel::BuildModel(kSize, 1, kSize);
    std::mt19937 rng(7);
    auto uniform = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    for (int bx = 0; bx < kSize; bx += kBlock) {
        for (int bz = 0; bz < kSize; bz += kBlock) {
            const int w = uniform(8, 12), h = uniform(8, 12);
            const int x0 = bx + uniform(2, kBlock - 2 - w), z0 = bz + uniform(2, kBlock - 2 - h);
            for (int i = 0; i <= w; ++i) {
                Block(x0 + i, z0);
                Block(x0 + i, z0 + h);
            }
            for (int j = 0; j <= h; ++j) {
                Block(x0, z0 + j);
                Block(x0 + w, z0 + j);
            }
            if (uniform(0, 1) == 0) {
                const int inner = x0 + w / 2;
                const int door = uniform(1, h - 1);
                for (int j = 1; j < h; ++j)
                    if (j != door)
                        Block(inner, z0 + j);
            }
            for (int doors = uniform(1, 2); doors > 0; --doors) {
                const int side = uniform(0, 3);
                const int at = uniform(1, (side < 2 ? w : h) - 2);
                for (int k = 0; k < 2; ++k) {
                    if (side == 0)
                        Open(x0 + at + k, z0);
                    else if (side == 1)
                        Open(x0 + at + k, z0 + h);
                    else if (side == 2)
                        Open(x0, z0 + at + k);
                    else
                        Open(x0 + w, z0 + at + k);
                }
            }
        }
    }
    while (BlockedCount() < kSize * kSize / 4) {
        const bool alongX = uniform(0, 1) == 0;
        const int line = uniform(0, kSize / kBlock - 1) * kBlock + kBlock - 1;
        const int from = uniform(0, kSize - 1), length = uniform(8, 40);
        for (int i = 0; i < length; ++i)
            if ((from + i) % 8 != 0) // the gaps of all walls on a line lie at the same places
                alongX ? Block(from + i, line) : Block(line, from + i);
    }
    abstractModel::UpdateAllFieldLinks();
    g_finder = std::make_unique<CPathFinder>(g_model);
}

int ReachedCount() {
    int count = 0;
    for (int x = 0; x < kSize; ++x)
        for (int z = 0; z < kSize; ++z)
            count += g_model->Field(x, 0, z)->distance < abstractModel::kUnreached;
    return count;
}

// The start: of the open fields on the diagonal, the one from which the most fields are reached.
void ChooseStart() {
    int best = -1;
    for (int i = 0; i < kSize; i += 8) {
        if (Blocked(i, i))
            continue;
        g_finder->PreComputeCost(i, 0, i, true, false, 0, &kCosts);
        if (const int reached = ReachedCount(); reached > best) {
            best = reached;
            g_start[0] = g_start[2] = i;
        }
    }
}

// The cost of a link a normal unit may use with air links allowed, or -1.
int Cost(const abstractModel::CLink* link) {
    if (!link || !(link->GetFlags() & abstractModel::kLinkPassable))
        return -1;
    const int type = link->CLink::GetType();
    if (type < 0 || type >= static_cast<int>(kCosts.size()))
        return -1;
    const int c = kCosts[static_cast<std::size_t>(type)];
    return c > CPathFinder::kMaxCost ? -1 : c;
}

// Distances from the start to every field (heuristic 0) or to the target (A*), with a binary heap.
std::vector<int> HeapSearch(bool toTarget) {
    std::vector<int> distance(static_cast<std::size_t>(g_model->FieldCount()), abstractModel::kUnreached);
    using Entry = std::pair<int, CField*>; // priority, field
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    CField* start = g_model->Field(g_start[0], g_start[1], g_start[2]);
    CField* target = g_model->Field(g_target[0], g_target[1], g_target[2]);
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

// Processor time of this thread: on a shared machine it counts only the work of the search.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Timed(benchmark::State& state, Times& times, const std::function<void()>& run) {
    for (auto _ : state) {
        const double start = ThreadSeconds();
        run();
        times.seconds += ThreadSeconds() - start;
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
        benchmark::DoNotOptimize(g_finder->FindPath(g_start[0], g_start[1], g_start[2], g_target[0],
                                                    g_target[1], g_target[2], 0, true, false, &kCosts));
    });
}

void BM_AStar(benchmark::State& state) {
    Timed(state, g_aStar, [] { benchmark::DoNotOptimize(HeapSearch(true)); });
}

// A recomputation of every link of the grid, for scale.
void BM_UpdateAllFieldLinks(benchmark::State& state) {
    Timed(state, g_links, [] { abstractModel::UpdateAllFieldLinks(); });
}

BENCHMARK(BM_UpdateAllFieldLinks)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PreComputeCost)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Dijkstra)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AStar)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Every field's distance of a full search against Dijkstra's; the target is the farthest field
// reached (the first in grid order among equals), and its cost is checked against A*'s.
bool DistancesAgree() {
    g_finder->PreComputeCost(g_start[0], g_start[1], g_start[2], true, false, 0, &kCosts);
    const std::vector<int> dijkstra = HeapSearch(false);
    int reached = 0, farthest = -1;
    for (int l = 0; l < g_model->levels; ++l) {
        for (int x = 0; x < kSize; ++x) {
            for (int z = 0; z < kSize; ++z) {
                const CField* f = g_model->Field(x, l, z);
                if (f->distance != dijkstra[static_cast<std::size_t>(Index(f))]) {
                    std::printf("distance of (%d, %d, %d): bucket search %d, Dijkstra %d\n", x, l, z,
                                f->distance, dijkstra[static_cast<std::size_t>(Index(f))]);
                    return false;
                }
                if (f->distance >= abstractModel::kUnreached)
                    continue;
                ++reached;
                if (f->distance > farthest) {
                    farthest = f->distance;
                    g_target[0] = x;
                    g_target[1] = l;
                    g_target[2] = z;
                }
            }
        }
    }
    const std::vector<int> path = g_finder->FindPath(g_start[0], g_start[1], g_start[2], g_target[0],
                                                     g_target[1], g_target[2], 0, true, false, &kCosts);
    const CField* target = g_model->Field(g_target[0], g_target[1], g_target[2]);
    const int aStar = HeapSearch(true)[static_cast<std::size_t>(Index(target))];
    std::printf("grid %dx%d, %d of %d fields blocked: %d fields reached; path to the farthest, (%d, %d, %d): "
                "%zu steps, cost %d (A* %d)\n",
                kSize, kSize, BlockedCount(), kSize * kSize, reached, g_target[0], g_target[1], g_target[2],
                path.size(), target->distance, aStar);
    return target->distance == aStar && !path.empty();
}

} // namespace

int main(int argc, char** argv) {
    BuildGrid();
    ChooseStart();
    if (!DistancesAgree()) {
        std::printf("the distances disagree\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("precomputecost %.3f ms, Dijkstra %.3f ms: ratio %.2f\n", g_precompute.PerRun() * 1000,
                g_dijkstra.PerRun() * 1000, g_precompute.PerRun() / g_dijkstra.PerRun());
    std::printf("findpath %.3f ms, A* %.3f ms: ratio %.2f\n", g_findPath.PerRun() * 1000,
                g_aStar.PerRun() * 1000, g_findPath.PerRun() / g_aStar.PerRun());
    std::printf("a recomputation of every link: %.3f ms\n", g_links.PerRun() * 1000);
    g_finder.reset();
    abstractModel::DeleteModel();
    return 0;
}
