#pragma once
// Cheapest ways over the links of the field grid from one start field, with a bucket queue kept
// as intrusive lists through the fields. A link's cost is the cost table's entry for its type;
// entry 0 is the cost of turning by an eighth, added along a found path by GetCostTo.
#include "core/core.h"
#include "world/model.h"

#include <memory>
#include <vector>

namespace abstractModel {

class CPathFinder : public COurObject {
public:
    // No usable link costs more than this; it is also the search's look-ahead.
    static constexpr int kMaxCost = 20;

    explicit CPathFinder(CModel* grid);
    const char* GetClassName() const override { return "abstractModel::CPathFinder"; }
    CPathFinder(const CPathFinder&) = delete;
    CPathFinder& operator=(const CPathFinder&) = delete;

    // The grid the finder was made for while it exists, else null.
    CModel* GetModel() const { return m_lifetime.expired() ? nullptr : model; }

    // A full search from the start; the fields keep the outcome. Without a cost table it logs
    // and changes nothing.
    void PreComputeCost(int x, int level, int z, bool allowAir, bool wide, int startFacing,
                        const std::vector<int>* costTable);
    // A search that stops once the target's distance is final; the steps to the target, none
    // without a cost table.
    std::vector<int> FindPath(int x, int level, int z, int targetX, int targetLevel, int targetZ,
                              int startFacing, bool allowAir, bool wide, const std::vector<int>* costTable);
    // The steps from the last search's start to the field, each its direction + 1, first step
    // first; empty when the field is unreached or is the start.
    std::vector<int> GetPath(int x, int level, int z) const;
    // The field's distance plus the turning cost along its path.
    int GetCostTo(int x, int level, int z) const;
    // Expands the fields of the current bucket.
    void ExpandBucket();

private:
    // Distances run ahead of the current one by at most kMaxCost, so a ring of this many
    // buckets holds every distance the search has pending.
    static constexpr int kRingSize = kMaxCost + 1;

    CField*& Bucket(int distance) { return buckets[distance % kRingSize]; }
    void Unlink(CField* field);
    void PushFront(CField* field, int distance);
    void ClearBucket(int distance);
    // The cost of the link of the type (its search word's), or -1 when it is not usable at any cost.
    int LinkCost(std::uint32_t type, const CLink& link) const;

    CModel* model;
    std::weak_ptr<const void> m_lifetime;
    bool airAllowed = false;
    bool targetMode = false;
    int movementMask = kLinkPassable;
    CField* buckets[kRingSize] = {};
    int currentBucket = 0;
    CField* target = nullptr;
    std::vector<int> costs;
};

} // namespace abstractModel
