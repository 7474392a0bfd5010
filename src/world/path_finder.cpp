/*
 * Searches the grid for cheapest ways from one start field, using a ring of buckets indexed by
 * distance instead of a sorted queue. Distances, arrival links, facings and bucket chains are
 * stored in the grid's own fields, so a new search overwrites the results of the one before.
 * PreComputeCost fills them, either as far as costs reach or until the target of FindPath is
 * settled. GetPath and GetCostTo then read them, so a search has to come first.
 */
#include "world/path_finder.h"

#include "world/link_walkability.h"

#include <algorithm>
#include <cstdlib>

namespace abstractModel {

// The grid is borrowed, not owned, and must not be null; the lifetime handle is taken from it at
// once.
CPathFinder::CPathFinder(CModel* grid) : model(grid), m_lifetime(grid->Lifetime()) {}

// Gives the table's cost for a link type, or a negative number when the link cannot be used: type
// below 0, type past the table's end, or cost above kMaxCost. The upper bound matters to
// PreComputeCost, which stops on the assumption that no step costs more.
int CPathFinder::LinkCost(std::uint32_t type, const CLink& link) const {
    // This value marks a type that the packed word does not carry, so it is read from the link
    // itself.
    if (type == kSearchTypeBeyond) {
        const int own = link.CLink::GetType();
        if (own < 0)
            return -1;
        type = static_cast<std::uint32_t>(own);
    }
    if (type >= costs.size())
        return -1;
    const int cost = costs[type];
    return cost > kMaxCost ? -1 : cost;
}

// Must run before the field's distance changes, since the old distance finds the bucket whose head
// may need moving. A field without a predecessor is either a head or in no bucket; the comparison
// with the head tells which.
void CPathFinder::Unlink(CField* field) {
    if (field->bucketPrev)
        field->bucketPrev->bucketNext = field->bucketNext;
    else if (field->distance < kUnreached && Bucket(field->distance) == field)
        Bucket(field->distance) = field->bucketNext;
    if (field->bucketNext)
        field->bucketNext->bucketPrev = field->bucketPrev;
    field->bucketNext = nullptr;
    field->bucketPrev = nullptr;
}

// The field must be in no bucket at this point, as its old chain pointers are overwritten.
void CPathFinder::PushFront(CField* field, int distance) {
    CField*& head = Bucket(distance);
    field->bucketPrev = nullptr;
    field->bucketNext = head;
    if (head)
        head->bucketPrev = field;
    head = field;
}

void CPathFinder::ClearBucket(int distance) {
    CField*& head = Bucket(distance);
    for (CField* f = head; f;) {
        CField* next = f->bucketNext;
        f->bucketNext = nullptr;
        f->bucketPrev = nullptr;
        f = next;
    }
    head = nullptr;
}

void CPathFinder::ExpandBucket() {
    const int d = currentBucket;
    // Fields that arrive in this bucket through links of cost 0 go in front of the head taken
    // here, so this pass does not reach them.
    const int sizeZ = model->Z;
    for (CField* f = Bucket(d); f; f = f->bucketNext) {
        // The chain being walked stays intact: its fields have distance d, and no new distance is
        // below d, so none of them is unlinked here.
        const std::uint32_t* words = model->SearchLinks(*f);
        for (int i = 0; i < kLinkCount; ++i) {
            const std::uint32_t word = words[i];
            // All bits of the mask must be set, not just one of them.
            if (!(word & kSearchLinkExists) ||
                (word & movementMask) != static_cast<std::uint32_t>(movementMask))
                continue;
            if (!airAllowed && (word & kLinkAir))
                continue;
            const int cost = LinkCost(word >> kSearchTypeShift, *f->links[i]);
            if (cost < 0)
                continue;
            const int n = d + cost;
            // A level's fields lie in one block, x-major, so a neighbour on the level is a fixed
            // step away.
            CField* t = i < 8 ? f + (kDirectionDx[i] * sizeZ + kDirectionDz[i]) : f->links[i]->target;
            // A tie keeps the earlier arrival. From bucket 10 over a cost of 5, a field at 15 is
            // left alone and one at 20 moves to 15.
            if (n >= t->distance)
                continue;
            Unlink(t);
            t->distance = n;
            t->arrivalLink = i;
            // Directions 8 and 9 do not turn the walker, so the facing is carried over from the
            // field before.
            t->facing = i < 8 ? i : f->facing;
            PushFront(t, n);
        }
    }
}

void CPathFinder::PreComputeCost(int x, int level, int z, bool allowAir, bool wide, int startFacing,
                                 const std::vector<int>* costTable) {
    if (!costTable) {
        if (g_console)
            g_console->Print("path precomputing error - costs array parameter is NULL", true, true);
        return;
    }
    // The table is copied because GetCostTo needs it after the search.
    costs = *costTable;
    airAllowed = allowAir;
    movementMask = wide ? kLinkWide : kLinkPassable;

    UpdateStaleFieldLinks();
    for (int l = 0; l < model->levels; ++l) {
        for (int fx = 0; fx < model->X; ++fx) {
            for (int fz = 0; fz < model->Z; ++fz) {
                CField* f = model->Field(fx, l, fz);
                // Arrival link and facing are not reset, so they mean something only where the
                // distance is below kUnreached.
                f->distance = kUnreached;
                f->bucketNext = nullptr;
                f->bucketPrev = nullptr;
            }
        }
    }
    std::fill(std::begin(buckets), std::end(buckets), nullptr);

    CField* start = model->Field(x, level, z);
    start->facing = startFacing;
    start->distance = 0;
    currentBucket = 0;
    PushFront(start, 0);
    int limit = kMaxCost;
    while (true) {
        // Later arrivals cost at least currentBucket, so the target's distance is final. Fields
        // farther out may hold provisional distances or none.
        if (targetMode && target->distance <= currentBucket)
            break;
        if (Bucket(currentBucket)) {
            ExpandBucket();
            // Nothing can lie more than kMaxCost beyond the last filled bucket, so that many empty
            // buckets in a row end the search.
            limit = currentBucket + kMaxCost;
        }
        // The ring slot serves a later distance next: what stays here is final or never expanded.
        ClearBucket(currentBucket);
        if (++currentBucket > limit)
            break;
    }
    // Stopping at the target leaves buckets filled; emptying them keeps stale chain pointers out
    // of the fields.
    for (int i = 0; i < kRingSize; ++i)
        ClearBucket(i);
}

std::vector<int> CPathFinder::FindPath(int x, int level, int z, int targetX, int targetLevel, int targetZ,
                                       int startFacing, bool allowAir, bool wide,
                                       const std::vector<int>* costTable) {
    targetMode = true;
    target = model->Field(targetX, targetLevel, targetZ);
    PreComputeCost(x, level, z, allowAir, wide, startFacing, costTable);
    targetMode = false;
    target = nullptr;
    // Without costs nothing was searched: the fields still hold the search before.
    if (!costTable)
        return {};
    return GetPath(targetX, targetLevel, targetZ);
}

// Follows arrival links back from the field to the start, then reverses them. Steps are directions
// plus 1, so direction 2 becomes 3. The result is empty for the start itself and for an unreached
// field.
std::vector<int> CPathFinder::GetPath(int x, int level, int z) const {
    std::vector<int> steps;
    const CField* t = model->Field(x, level, z);
    if (t->distance >= kUnreached || t->distance <= 0)
        return steps;
    // Every step leads to a field reached no later; the bound only guards against scratch that
    // a search did not write.
    const int bound = model->FieldCount();
    while (t->distance != 0 && static_cast<int>(steps.size()) < bound) {
        steps.push_back(t->arrivalLink + 1);
        const CLink* back = t->links[OppositeDirection(t->arrivalLink)];
        if (!back || !back->target)
            break;
        t = back->target;
    }
    std::reverse(steps.begin(), steps.end());
    return steps;
}

// Adds turning to the searched distance, which does not contain it. Entry 0 of the cost table is
// the price of one eighth turn; when it is 0, the distance is returned as it stands.
int CPathFinder::GetCostTo(int x, int level, int z) const {
    if (costs.empty())
        return 0;
    const CField* field = model->Field(x, level, z);
    const int turn = costs[0];
    if (turn == 0)
        return field->distance;
    const std::vector<int> steps = GetPath(x, level, z);
    // Walk from the start: the field where the last step ends is the asked one.
    const CField* f = field;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        f = f->links[OppositeDirection(*it - 1)]->target;
    int penalty = 0;
    for (int step : steps) {
        const int s = step - 1;
        if (s != f->facing && s < 8) {
            // Eight directions form a circle, so the shorter way round counts: from facing 7 to
            // direction 1 the difference 6 becomes 2, which adds 20 at a turn cost of 10.
            int k = std::abs(f->facing - s);
            if (k > 4)
                k = 8 - k;
            penalty += k * turn;
        }
        f = f->links[s]->target;
    }
    return field->distance + penalty;
}

} // namespace abstractModel
