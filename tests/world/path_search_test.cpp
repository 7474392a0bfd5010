// The path finder against a plain model of the grid kept beside it: every search there first
// recomputes every link, then runs the bucket search with lists of its own. Random grids get
// random changes between searches; links, distances, arrival links, facings, paths and costs
// with turns must agree everywhere.
#include "world_fixture.h"

#include <array>
#include <random>

using namespace worldtest;
using abstractModel::CLink;
using abstractModel::CPathFinder;
using abstractModel::kLinkCount;
using abstractModel::kLinkDown;
using abstractModel::kLinkUp;
using abstractModel::kUnreached;

namespace {

// Directions 0 to 7 go round in eighths from +x towards -z, even ones straight and odd ones
// diagonal; 8 is up and 9 is down. The turn costs and the corner test in Update rely on this
// order, as neighbouring directions differ by one modulo 8.
constexpr int kDx[kLinkCount] = {1, 1, 0, -1, -1, -1, 0, 1, 0, 0};
constexpr int kDz[kLinkCount] = {0, -1, -1, -1, 0, 1, 1, 1, 0, 0};
constexpr int kDl[kLinkCount] = {0, 0, 0, 0, 0, 0, 0, 0, 1, -1};

// A link that does not exist differs from one whose flags are 0: the latter can become passable
// again at the next update. Flag 1 lets a normal unit pass, 2 marks an air link and 4 lets a wide
// unit pass.
struct Link {
    bool exists = false;
    int type = 0;
    int flags = 0;
};

struct Cell {
    int flags = 1;
    std::array<Link, kLinkCount> links;
    int distance = kUnreached, arrival = 0, facing = 0;
    // Neighbours in a bucket's list, as indices into cells with -1 for none. A cell without prev
    // is the head of its list.
    int next = -1, prev = -1;
};

// The grid as plain numbers, with the link rules and the search written out once more.
class Reference {
public:
    // A copy of the freshly built global grid.
    void CopyGrid() {
        X = g_model->X;
        L = g_model->levels;
        Z = g_model->Z;
        cells.assign(static_cast<std::size_t>(X * L * Z), Cell{});
        for (int l = 0; l < L; ++l)
            for (int x = 0; x < X; ++x)
                for (int z = 0; z < Z; ++z)
                    CopyField(x, l, z);
    }
    void CopyField(int x, int l, int z) {
        Cell& c = At(x, l, z);
        const CField* f = g_model->Field(x, l, z);
        c.flags = f->GetFlags();
        for (int d = 0; d < kLinkCount; ++d) {
            const CLink* link = f->links[d];
            c.links[d] = link ? Link{true, link->GetType(), link->GetFlags()} : Link{};
        }
    }

    // z runs fastest, then x, then the level. With X = 3 and Z = 4, (2, 1, 3) is (1 * 3 + 2) * 4 +
    // 3 = 23, and back: 23 % 4 = 3, 23 / 4 % 3 = 2, 23 / 4 / 3 = 1. A level put on top therefore
    // leaves the existing indices as they are.
    int Index(int x, int l, int z) const { return (l * X + x) * Z + z; }
    Cell& At(int x, int l, int z) { return cells[static_cast<std::size_t>(Index(x, l, z))]; }
    bool Inside(int x, int l, int z) const { return x >= 0 && x < X && l >= 0 && l < L && z >= 0 && z < Z; }
    bool Walkable(int x, int l, int z) { return At(x, l, z).flags & 1; }
    bool Floor(int x, int l, int z) { return !(At(x, l, z).flags & 0x80); }

    // Recomputes bits 1 and 4 of one field's links and leaves the others, such as the air bit, as
    // they were. Whether a link exists is not decided here.
    void Update(int x, int l, int z) {
        Cell& f = At(x, l, z);
        auto set = [](Link& link, int bit, bool on) {
            link.flags = on ? link.flags | bit : link.flags & ~bit;
        };
        for (int d = 0; d < 8; ++d) {
            Link& link = f.links[d];
            if (!link.exists)
                continue;
            // An existing link leads to a field inside the grid, so the lookups below need no
            // bounds check.
            const int nx = x + kDx[d], nz = z + kDz[d];
            // Above the ground the target also needs a floor of its own or a walkable field right
            // beneath it.
            bool pass = Walkable(nx, l, nz) && (l == 0 || Floor(nx, l, nz) || Walkable(nx, l - 1, nz));
            // A diagonal must not cut a corner: both straight neighbours have to be walkable. For
            // direction 7 these are (7 + 7) % 8 = 6 and (7 + 1) % 8 = 0.
            if (d % 2)
                pass = pass && Walkable(x + kDx[(d + 7) % 8], l, z + kDz[(d + 7) % 8]) &&
                       Walkable(x + kDx[(d + 1) % 8], l, z + kDz[(d + 1) % 8]);
            set(link, 1, pass);
            set(link, 4, false);
        }
        if (f.links[kLinkUp].exists) {
            set(f.links[kLinkUp], 1, l + 1 < L && Walkable(x, l + 1, z));
            set(f.links[kLinkUp], 4, false);
        }
        if (f.links[kLinkDown].exists) {
            set(f.links[kLinkDown], 1, l >= 1 && Walkable(x, l - 1, z));
            set(f.links[kLinkDown], 4, false);
        }
        // Offsets of the cells that a two by two square newly covers when it moves in each
        // direction, with its lowest x and z at the field. Direction 0 enters (2, 0) and (2, 1). A
        // straight move enters two cells, so its second entry is repeated to fill the row; a
        // diagonal one enters three.
        static constexpr int kEntered[8][3][2] = {{{2, 0}, {2, 1}, {2, 1}},    {{2, 0}, {2, -1}, {1, -1}},
                                                  {{1, -1}, {0, -1}, {0, -1}}, {{0, -1}, {-1, -1}, {-1, 0}},
                                                  {{-1, 0}, {-1, 1}, {-1, 1}}, {{-1, 1}, {-1, 2}, {0, 2}},
                                                  {{0, 2}, {1, 2}, {1, 2}},    {{1, 2}, {2, 2}, {2, 1}}};
        for (int d = 0; d < 8; ++d) {
            if (!f.links[d].exists)
                continue;
            bool wide = true;
            for (const auto& o : kEntered[d]) {
                // Offsets of 2 can leave the grid even where the link exists, so Inside has to be
                // tested before the cell is read.
                const int cx = x + o[0], cz = z + o[1];
                wide = wide && Inside(cx, l, cz) && Walkable(cx, l, cz) && Floor(cx, l, cz);
            }
            set(f.links[d], 4, wide);
        }
        // The square does not fit on the last column or row, and the wide bit of the vertical
        // links stays cleared from above.
        if (x + 1 >= X || z + 1 >= Z)
            return;
        for (const int d : {kLinkUp, kLinkDown}) {
            const int to = l + kDl[d];
            if (!f.links[d].exists || to < 0 || to >= L)
                continue;
            // The whole square must be walkable on the other level, and the three other cells it
            // stands on need passable links in the same direction.
            bool wide = Walkable(x, to, z) && Walkable(x + 1, to, z) && Walkable(x, to, z + 1) &&
                        Walkable(x + 1, to, z + 1);
            for (const auto& o : {std::array{1, 0}, std::array{0, 1}, std::array{1, 1}}) {
                const Link& other = At(x + o[0], l, z + o[1]).links[d];
                wide = wide && other.exists && (other.flags & 1);
            }
            set(f.links[d], 4, wide);
        }
    }
    // The order of the sweep counts. The wide bit of a vertical link reads the pass bits of the
    // fields at x + 1 and z + 1, which come later in the sweep, so it sees their values from
    // before it.
    void UpdateAll() {
        for (int l = 0; l < L; ++l)
            for (int x = 0; x < X; ++x)
                for (int z = 0; z < Z; ++z)
                    Update(x, l, z);
    }
    void UpdateWithNeighbours(int x, int l, int z) {
        // The field goes first, then the targets of its existing links; a neighbour to which no
        // link leads is not refreshed.
        Update(x, l, z);
        for (int d = 0; d < kLinkCount; ++d)
            if (At(x, l, z).links[d].exists)
                Update(x + kDx[d], l + kDl[d], z + kDz[d]);
    }

    // Fields wait in one list per distance, and the lists are expanded in rising order. A target
    // of -1 searches as far as links allow; otherwise the search ends once the target's distance
    // is settled, and the other fields keep what they had by then.
    void Search(int sx, int sl, int sz, int target, bool air, bool wide, int facing,
                const std::vector<int>& table) {
        costs = table;
        UpdateAll();
        for (Cell& c : cells) {
            c.distance = kUnreached;
            c.next = c.prev = -1;
        }
        heads.assign(1, -1);
        const int start = Index(sx, sl, sz);
        cells[static_cast<std::size_t>(start)].facing = facing;
        cells[static_cast<std::size_t>(start)].distance = 0;
        Push(start, 0);
        // A usable link costs at most 20, so no list can be filled more than 20 beyond the last
        // one expanded. If that was bucket 40, the search gives up after bucket 60.
        int limit = 20;
        for (int bucket = 0;; ++bucket) {
            if (bucket > limit)
                break;
            // Later buckets can only offer equal or higher costs. The test comes before the
            // expansion, so fields at the target's own distance are not expanded.
            if (target >= 0 && cells[static_cast<std::size_t>(target)].distance <= bucket)
                break;
            if (bucket < static_cast<int>(heads.size()) && heads[static_cast<std::size_t>(bucket)] >= 0) {
                Expand(bucket, air, wide);
                limit = bucket + 20;
            }
        }
    }
    void Expand(int bucket, bool air, bool wide) {
        const int mask = wide ? 4 : 1;
        for (int i = heads[static_cast<std::size_t>(bucket)]; i >= 0;
             i = cells[static_cast<std::size_t>(i)].next) {
            Cell& f = cells[static_cast<std::size_t>(i)];
            const int z = i % Z, x = i / Z % X, l = i / Z / X;
            for (int d = 0; d < kLinkCount; ++d) {
                const Link& link = f.links[d];
                // A wide unit looks at bit 4 alone and a normal one at bit 1; air links are closed
                // to both unless air is set.
                if (!link.exists || (link.flags & mask) != mask || (!air && (link.flags & 2)))
                    continue;
                if (link.type < 0 || link.type >= static_cast<int>(costs.size()))
                    continue;
                const int c = costs[static_cast<std::size_t>(link.type)];
                if (c < 0 || c > 20)
                    continue;
                const int t = Index(x + kDx[d], l + kDl[d], z + kDz[d]);
                Cell& to = cells[static_cast<std::size_t>(t)];
                // Strictly cheaper ways replace earlier ones, so among equal ways the first found
                // stays. It also means that no field is taken out of the list being walked.
                if (bucket + c >= to.distance)
                    continue;
                // Has to happen before the new distance is stored, because Unlink finds the list
                // head through the old one.
                if (to.distance < kUnreached)
                    Unlink(t);
                to.distance = bucket + c;
                to.arrival = d;
                // Going up or down does not turn the unit.
                to.facing = d < 8 ? d : f.facing;
                Push(t, bucket + c);
            }
        }
    }
    // New fields go to the front. This order within a bucket decides which of several equally
    // cheap ways is found first, so changing it would change the expected paths.
    void Push(int i, int bucket) {
        if (bucket >= static_cast<int>(heads.size()))
            heads.resize(static_cast<std::size_t>(bucket) + 1, -1);
        Cell& c = cells[static_cast<std::size_t>(i)];
        c.prev = -1;
        c.next = heads[static_cast<std::size_t>(bucket)];
        if (c.next >= 0)
            cells[static_cast<std::size_t>(c.next)].prev = i;
        heads[static_cast<std::size_t>(bucket)] = i;
    }
    void Unlink(int i) {
        Cell& c = cells[static_cast<std::size_t>(i)];
        if (c.prev >= 0)
            cells[static_cast<std::size_t>(c.prev)].next = c.next;
        else
            heads[static_cast<std::size_t>(c.distance)] = c.next;
        if (c.next >= 0)
            cells[static_cast<std::size_t>(c.next)].prev = c.prev;
    }

    // The steps to the field, first step first, and its cost with turns.
    std::vector<int> Path(int i) {
        std::vector<int> steps;
        if (cells[static_cast<std::size_t>(i)].distance >= kUnreached ||
            cells[static_cast<std::size_t>(i)].distance == 0)
            return steps;
        while (cells[static_cast<std::size_t>(i)].distance != 0) {
            const int d = cells[static_cast<std::size_t>(i)].arrival;
            steps.insert(steps.begin(), d + 1);
            // Undoes the step that led here by subtracting its index offset. With Z = 4, direction
            // 7 is 4 + 1 = 5, which leads from index 10, (2, 0, 2), back to 5, (1, 0, 1).
            i -= kDl[d] * X * Z + kDx[d] * Z + kDz[d];
        }
        return steps;
    }
    int CostTo(int i) {
        if (costs.empty())
            return 0;
        const int turn = costs[0];
        // With free turns the distance is already the answer. Otherwise the steps are walked back
        // to the path's first field and then forward again, pricing the turn at each one.
        if (turn == 0)
            return cells[static_cast<std::size_t>(i)].distance;
        const std::vector<int> steps = Path(i);
        int f = i;
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            f -= kDl[*it - 1] * X * Z + kDx[*it - 1] * Z + kDz[*it - 1];
        int penalty = 0;
        for (const int step : steps) {
            const int s = step - 1, facing = cells[static_cast<std::size_t>(f)].facing;
            if (s != facing && s < 8) {
                // Eighths of a turn the shorter way round: facing 7 and leaving in direction 1
                // differ by 6, which counts as 8 - 6 = 2. An unreached field has no steps and so
                // keeps kUnreached.
                const int k = std::abs(facing - s);
                penalty += (k > 4 ? 8 - k : k) * turn;
            }
            f += kDl[s] * X * Z + kDx[s] * Z + kDz[s];
        }
        return cells[static_cast<std::size_t>(i)].distance + penalty;
    }

    int X = 0, L = 0, Z = 0;
    std::vector<Cell> cells;
    std::vector<int> heads;
    std::vector<int> costs;
};

class PathSearchTest : public GridTest {
protected:
    // Every link of the grid as the model has it.
    void ExpectSameLinks(const Reference& ref, const std::string& when) {
        for (int i = 0; i < static_cast<int>(ref.cells.size()); ++i) {
            const int z = i % ref.Z, x = i / ref.Z % ref.X, l = i / ref.Z / ref.X;
            for (int d = 0; d < kLinkCount; ++d) {
                const CLink* link = F(x, l, z)->links[d];
                const Link& expected = ref.cells[static_cast<std::size_t>(i)].links[d];
                ASSERT_EQ(link != nullptr, expected.exists) << when << " field " << x << "," << l << "," << z;
                if (link) {
                    ASSERT_EQ(link->GetFlags(), expected.flags)
                        << when << " field " << x << "," << l << "," << z << " link " << d;
                }
            }
        }
    }
    // What a search leaves in every field, and what the finder answers about it.
    void ExpectSameSearch(Reference& ref, CPathFinder& finder, const std::string& when) {
        for (int i = 0; i < static_cast<int>(ref.cells.size()); ++i) {
            const int z = i % ref.Z, x = i / ref.Z % ref.X, l = i / ref.Z / ref.X;
            const Cell& c = ref.cells[static_cast<std::size_t>(i)];
            const CField* f = F(x, l, z);
            ASSERT_EQ(f->distance, c.distance) << when << " field " << x << "," << l << "," << z;
            // Facing and arrival link are not reset by a search, so on an unreached field they may
            // be left over from an earlier one. For the same reason the arrival link is skipped at
            // distance 0.
            if (c.distance >= kUnreached)
                continue;
            if (c.distance > 0) {
                ASSERT_EQ(f->arrivalLink, c.arrival) << when << " field " << x << "," << l << "," << z;
            }
            ASSERT_EQ(f->facing, c.facing) << when << " field " << x << "," << l << "," << z;
            ASSERT_EQ(finder.GetPath(x, l, z), ref.Path(i)) << when << " field " << x << "," << l << "," << z;
            ASSERT_EQ(finder.GetCostTo(x, l, z), ref.CostTo(i))
                << when << " field " << x << "," << l << "," << z;
        }
    }
};

TEST_F(PathSearchTest, RandomGridsAndChangesGiveTheSameLinksPathsAndCosts) {
    for (const unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u}) {
        // Fixed seeds make a run repeatable, and the seed and step in the messages tell where it
        // went wrong.
        std::mt19937 rng(seed);
        auto uniform = [&rng](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(rng);
        };
        Build(uniform(2, 12), uniform(1, 3), uniform(2, 12));
        Reference ref;
        ref.CopyGrid();
        // One finder is kept through the changes to the grid, so it has to notice them by itself
        // at the next search.
        auto finder = std::make_unique<CPathFinder>(g_model);
        // Repeated values make walkable fields with a floor the most frequent. 0x101 carries a
        // further bit that must not influence the links.
        const int flagChoices[] = {0, 1, 1, 1, 0x80, 0x81, 0x81, 0x101};
        for (int step = 0; step < 60; ++step) {
            const std::string when = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const int x = uniform(0, ref.X - 1), l = uniform(0, ref.L - 1), z = uniform(0, ref.Z - 1);
            CField* f = F(x, l, z);
            Cell& c = ref.At(x, l, z);
            const int d = uniform(0, kLinkCount - 1);
            switch (uniform(0, 9)) {
            case 0:
            case 1:
            case 2: { // a field's flags, as a collision map or a file sets them
                const int flags = flagChoices[uniform(0, 7)];
                f->SetFlags(flags);
                c.flags = flags;
                break;
            }
            case 3: { // "setflag": the field and its neighbours are recomputed at once
                const int flags = flagChoices[uniform(0, 7)];
                f->SetFlags(flags);
                abstractModel::UpdateFieldAndNeighbourLinks(x, l, z);
                c.flags = flags;
                ref.UpdateWithNeighbours(x, l, z);
                break;
            }
            case 4: // "setlinkflag"
                if (f->links[d]) {
                    // Bits 1 and 4 are overwritten by the next update, while 2 and the extra bit 6
                    // must survive it.
                    const int flags = uniform(0, 7) | (uniform(0, 1) << 6);
                    f->links[d]->SetFlags(flags);
                    c.links[static_cast<std::size_t>(d)].flags = flags;
                }
                break;
            case 5: // "setlinkcostindex"
                if (f->links[d]) {
                    const int type = uniform(0, 9);
                    f->links[d]->SetType(type);
                    c.links[static_cast<std::size_t>(d)].type = type;
                }
                break;
            case 6: // the terrain takes a way up and the way back down away
                if (d >= kLinkUp && f->links[d]) {
                    // The existing link guarantees that the level tl is inside the grid. Both ends
                    // are removed, in the model and in the reference alike.
                    const int tl = l + kDl[d], back = d == kLinkUp ? kLinkDown : kLinkUp;
                    f->RemoveLink(d);
                    F(x, tl, z)->RemoveLink(back);
                    c.links[static_cast<std::size_t>(d)] = Link{};
                    ref.At(x, tl, z).links[static_cast<std::size_t>(back)] = Link{};
                }
                break;
            case 7: // a floor object
                // The field's reference keeps the object until the grid is deleted. Its arrival
                // clears the no-floor bit, which the reference repeats by hand.
                f->AddObject(new abstractModel::CAbstractObject(0, abstractModel::kObjectFloor));
                c.flags &= ~0x80;
                break;
            default: { // a search
                std::vector<int> costs(10);
                // One cost in four is drawn from 0 to 22, which brings in free links as well as 21
                // and 22, too dear to be used. Entry 0 is then replaced by a turn cost from 0 to
                // 3.
                for (int& cost : costs)
                    cost = uniform(0, 3) == 0 ? uniform(0, 22) : uniform(1, 6);
                costs[0] = uniform(0, 3);
                const bool air = uniform(0, 1), wide = uniform(0, 3) == 0;
                const int facing = uniform(0, 7);
                if (uniform(0, 1)) {
                    finder->PreComputeCost(x, l, z, air, wide, facing, &costs);
                    ref.Search(x, l, z, -1, air, wide, facing, costs);
                } else {
                    const int tx = uniform(0, ref.X - 1), tl = uniform(0, ref.L - 1),
                              tz = uniform(0, ref.Z - 1);
                    const std::vector<int> path =
                        finder->FindPath(x, l, z, tx, tl, tz, facing, air, wide, &costs);
                    ref.Search(x, l, z, ref.Index(tx, tl, tz), air, wide, facing, costs);
                    ASSERT_EQ(path, ref.Path(ref.Index(tx, tl, tz))) << when;
                }
                ExpectSameLinks(ref, when);
                ExpectSameSearch(ref, *finder, when);
                // A failed ASSERT in the helpers leaves only the helper, so the test has to stop
                // itself here.
                if (HasFatalFailure())
                    return;
                break;
            }
            }
            if (step == 30 && ref.L < 3) { // a level on top, searched with the finder made before
                abstractModel::AddModelLevel();
                const int former = ref.L - 1;
                std::vector<Cell> cells(static_cast<std::size_t>(ref.X * (ref.L + 1) * ref.Z));
                // The old cells keep their places because the level is the outermost part of the
                // index. The copying starts at the former top, whose links also change: they get
                // new types and a way up.
                std::copy(ref.cells.begin(), ref.cells.end(), cells.begin());
                ref.cells = std::move(cells);
                ++ref.L;
                for (int l2 = former; l2 < ref.L; ++l2)
                    for (int x2 = 0; x2 < ref.X; ++x2)
                        for (int z2 = 0; z2 < ref.Z; ++z2)
                            ref.CopyField(x2, l2, z2);
            }
        }
        finder.reset();
        abstractModel::DeleteModel();
    }
}

} // namespace
