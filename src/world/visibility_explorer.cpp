#include "world/visibility_explorer.h"

#include "world/model.h"
#include "world/visibility_rect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace abstractModel {

namespace {

// Work bits of a cell in a vision pass.
constexpr std::int32_t kOpenLowX = 0x1;  // the boundary to the cell at x - 1
constexpr std::int32_t kOpenLowZ = 0x2;  // the boundary to the cell at z - 1
constexpr std::int32_t kOpenTop = 0x4;   // the boundary to the cell above
constexpr std::int32_t kOpenFloor = 0x8; // the boundary to the cell below
constexpr std::int32_t kAllOpen = kOpenLowX | kOpenLowZ | kOpenTop | kOpenFloor;
constexpr std::int32_t kCornerVisible = 0x10; // the low x, low z, low level corner
constexpr std::int32_t kSeen = 0x20;

constexpr float kTwoPi = static_cast<float>(2.0 * std::numbers::pi);

// Rounds to the nearest integer; an exact half rounds down.
int RoundHalfDown(float v) {
    const float whole = std::floor(v);
    return static_cast<int>(whole) + (v - whole > 0.5f ? 1 : 0);
}

std::uint64_t WatcherBit(int watcher) {
    return std::uint64_t{1} << watcher;
}

std::vector<int> Members(std::uint64_t set) {
    std::vector<int> ids;
    for (int n = 0; n < CVisibilityExplorer::kWatcherCount; ++n)
        if (set & WatcherBit(n))
            ids.push_back(n);
    return ids;
}

} // namespace

float DirectionAngle(float a, float b) {
    constexpr double pi = std::numbers::pi;
    if (a == 0.0f)
        return static_cast<float>(b >= 0.0f ? pi / 2.0 : 3.0 * pi / 2.0);
    const double base = std::atan(static_cast<double>(b) / static_cast<double>(a));
    if (a > 0.0f)
        return static_cast<float>(b > 0.0f ? base : base + 2.0 * pi);
    return static_cast<float>(base + pi);
}

CVisibilityExplorer::CVisibilityExplorer(CModel* model)
    : grid(model), m_lifetime(model->Lifetime()),
      m_rayTable(static_cast<std::size_t>(kTableSize) * kTableSize * kTableSize),
      m_work(static_cast<std::size_t>(std::max(model->FieldCount(), 0))),
      m_zStride(static_cast<std::size_t>(model->Z)),
      m_levelStride(static_cast<std::size_t>(model->X) * static_cast<std::size_t>(model->Z)) {
    // T[i][j][k] = (i - 1/2)(j - 1/2) / (k - 1/2), rounded: the offset along a minor axis at
    // step i of a major axis of delta k, for a minor delta j.
    for (int i = 0; i < kTableSize; ++i)
        for (int j = 0; j < kTableSize; ++j)
            for (int k = 0; k < kTableSize; ++k) {
                const double product = (i - 0.5) * (j - 0.5);
                const float quotient = static_cast<float>(product / (k - 0.5));
                m_rayTable[(static_cast<std::size_t>(k) * kTableSize + j) * kTableSize + i] =
                    RoundHalfDown(quotient);
            }
    for (int l = 0; l < model->levels; ++l)
        for (int x = 0; x < model->X; ++x)
            for (int z = 0; z < model->Z; ++z) {
                CField* field = model->Field(x, l, z);
                field->seenBy = 0;
                field->shootTo = 0;
            }
}

CVisibilityExplorer::~CVisibilityExplorer() = default;

CVisibilityExplorer::OffsetRow CVisibilityExplorer::Offsets(int e, int major) const {
    const int k = major > 0 ? major : 1 - major;
    const int j = e > 0 ? e : 1 - e;
    return {
        &m_rayTable[(static_cast<std::size_t>(k) * kTableSize + static_cast<std::size_t>(j)) * kTableSize],
        e > 0 ? 1 : -1};
}

bool CVisibilityExplorer::IsInSector(float a, float b) const {
    const float theta = DirectionAngle(a, b);
    if (sectorEnd > sectorStart)
        return sectorStart <= theta && theta <= sectorEnd;
    return theta >= sectorStart || theta <= sectorEnd;
}

// The ray runs from the centre of the watcher's cell to the low corner of the target cell; at
// every boundary plane it crosses, the cell on the high side, at the table's rounding of the
// other two coordinates, must let it through. Going up, the floor of the target's own level is
// crossed too; going down it is not. The crossings of the three axes are taken in turns from
// the watcher outwards, so that a wall near the watcher ends the test early.
bool CVisibilityExplorer::IsRayOpen(int m, int tx, int tz) const {
    const int dx = tx - viewerX, dl = m - viewerLevel, dz = tz - viewerZ;
    const int crossingsX = dx > 1 ? dx - 1 : dx < 0 ? -dx : 0;
    const int crossingsZ = dz > 1 ? dz - 1 : dz < 0 ? -dz : 0;
    const int crossingsL = dl >= 1 ? dl : -dl;
    const int crossings = std::max({crossingsX, crossingsZ, crossingsL});
    // The s-th crossing of an axis is its step t = 1 + s going up the axis and t = -s going
    // down; either way it reads entry 1 + s of the rows.
    const OffsetRow xLevel = Offsets(dl, dx), xZ = Offsets(dz, dx);
    const OffsetRow zX = Offsets(dx, dz), zLevel = Offsets(dl, dz);
    const OffsetRow lX = Offsets(dx, dl), lZ = Offsets(dz, dl);
    for (int s = 0; s < crossings; ++s) {
        const std::size_t i = static_cast<std::size_t>(s) + 1;
        if (s < crossingsX) {
            const int t = dx > 1 ? 1 + s : -s;
            if (!Allows(viewerX + t, viewerLevel + xLevel.At(i), viewerZ + xZ.At(i), kOpenLowX))
                return false;
        }
        if (s < crossingsZ) {
            const int t = dz > 1 ? 1 + s : -s;
            if (!Allows(viewerX + zX.At(i), viewerLevel + zLevel.At(i), viewerZ + t, kOpenLowZ))
                return false;
        }
        if (s < crossingsL) {
            const int t = dl >= 1 ? 1 + s : -s;
            if (!Allows(viewerX + lX.At(i), viewerLevel + t, viewerZ + lZ.At(i), kOpenFloor))
                return false;
        }
    }
    return true;
}

std::vector<CField*> CVisibilityExplorer::CheckVision(int x, int level, int z, int direction, int radius,
                                                      float halfAngle, float, int watcher, bool targets) {
    std::vector<CField*> seen;
    CModel* model = GetModel();
    if (!model || radius > kMaxRadius || model->levels > kMaxLevels || watcher < 0 ||
        watcher >= kWatcherCount || !model->Contains(x, level, z))
        return seen;
    // A level added since the explorer was made joins the work array.
    if (m_work.size() != static_cast<std::size_t>(model->FieldCount()))
        m_work.resize(static_cast<std::size_t>(model->FieldCount()));

    const bool full = kTwoPi - halfAngle < 0.01f;
    viewerX = x;
    viewerLevel = level;
    viewerZ = z;
    // The compass direction's angle; only its lowest three bits count.
    const unsigned compass = (0u - static_cast<unsigned>(direction)) & 7u;
    const float facing = static_cast<float>(compass * std::numbers::pi * 0.25);
    sectorStart = facing - halfAngle;
    if (sectorStart < 0.0f)
        sectorStart += kTwoPi;
    sectorEnd = facing + halfAngle;
    if (sectorEnd > kTwoPi)
        sectorEnd -= kTwoPi;
    if (radius < 0)
        return seen; // an empty square: nothing cleared, nothing seen
    for (int i = 0; i <= radius; ++i)
        m_circle[static_cast<std::size_t>(i)] =
            RoundHalfDown(std::sqrt(static_cast<float>(radius * radius - i * i)));

    const int x0 = std::max(x - radius, 0), x1 = std::min(model->X, x + radius + 1) - 1;
    const int z0 = std::max(z - radius, 0), z1 = std::min(model->Z, z + radius + 1) - 1;
    const int levels = model->levels;
    std::uint64_t CField::*set = targets ? &CField::shootTo : &CField::seenBy;
    const std::uint64_t bit = WatcherBit(watcher);
    for (int l = 0; l < levels; ++l)
        for (int fx = x0; fx <= x1; ++fx)
            for (int fz = z0; fz <= z1; ++fz) {
                m_work[Cell(fx, l, fz)] = kAllOpen;
                model->Field(fx, l, fz)->*set &= ~bit;
            }

    // A boundary is closed when the cell on either side of it is not fully open across it.
    for (int l = 0; l < levels; ++l)
        for (int fx = x0; fx <= x1; ++fx)
            for (int fz = z0; fz <= z1; ++fz) {
                const std::uint8_t closed = model->ClosedSides(fx, l, fz);
                if (closed == 0)
                    continue;
                if (closed & kClosedAcrossZ) {
                    m_work[Cell(fx, l, fz)] &= ~kOpenLowZ;
                    if (fz + 1 < model->Z)
                        m_work[Cell(fx, l, fz + 1)] &= ~kOpenLowZ;
                }
                if (closed & kClosedAcrossX) {
                    m_work[Cell(fx, l, fz)] &= ~kOpenLowX;
                    if (fx + 1 < model->X)
                        m_work[Cell(fx + 1, l, fz)] &= ~kOpenLowX;
                }
                if (closed & kClosedTop) {
                    m_work[Cell(fx, l, fz)] &= ~kOpenTop;
                    if (l + 1 < levels)
                        m_work[Cell(fx, l + 1, fz)] &= ~kOpenFloor;
                }
                if (closed & kClosedFloor) {
                    m_work[Cell(fx, l, fz)] &= ~kOpenFloor;
                    if (l >= 1)
                        m_work[Cell(fx, l - 1, fz)] &= ~kOpenTop;
                }
            }

    // The visible corners of the disc, each tested towards its own position.
    for (int i = 1 - radius; i <= radius; ++i) {
        const int c = m_circle[static_cast<std::size_t>(std::abs(i))];
        const int cx = x + i;
        if (cx < 0 || cx >= model->X)
            continue;
        for (int k = 1 - c; k <= c; ++k) {
            const int cz = z + k;
            if (cz < 0 || cz >= model->Z)
                continue;
            if (!full && !IsInSector(static_cast<float>(i) - 0.5f, static_cast<float>(k) - 0.5f))
                continue;
            for (int m = 0; m < levels; ++m)
                if (IsRayOpen(m, cx, cz))
                    m_work[Cell(cx, m, cz)] |= kCornerVisible;
        }
    }

    // A visible corner makes the four fields that meet at it seen.
    for (int l = 0; l < levels; ++l)
        for (int fx = x0; fx <= x1; ++fx)
            for (int fz = z0; fz <= z1; ++fz) {
                if ((m_work[Cell(fx, l, fz)] & kCornerVisible) == 0)
                    continue;
                m_work[Cell(fx, l, fz)] |= kSeen;
                if (fx >= 1 && fz >= 1)
                    m_work[Cell(fx - 1, l, fz - 1)] |= kSeen;
                if (fz >= 1)
                    m_work[Cell(fx, l, fz - 1)] |= kSeen;
                if (fx >= 1)
                    m_work[Cell(fx - 1, l, fz)] |= kSeen;
            }

    for (int l = 0; l < levels; ++l)
        for (int fx = x0; fx <= x1; ++fx)
            for (int fz = z0; fz <= z1; ++fz) {
                if ((m_work[Cell(fx, l, fz)] & kSeen) == 0)
                    continue;
                CField* field = model->Field(fx, l, fz);
                field->*set |= bit;
                seen.push_back(field);
            }
    return seen;
}

void CVisibilityExplorer::ClearVision(int x, int, int z, int radius, int watcher, bool targets) {
    CModel* model = GetModel();
    if (!model || watcher < 0 || watcher >= kWatcherCount)
        return;
    // In 64 bits, so that no radius overflows.
    const auto from = [](int centre, int r) {
        return static_cast<int>(std::max<std::int64_t>(std::int64_t{centre} - r, 0));
    };
    const auto to = [](int centre, int r, int size) {
        return static_cast<int>(std::min<std::int64_t>(std::int64_t{centre} + r, size - 1));
    };
    std::uint64_t CField::*set = targets ? &CField::shootTo : &CField::seenBy;
    const std::uint64_t bit = WatcherBit(watcher);
    for (int l = 0; l < model->levels; ++l)
        for (int fx = from(x, radius); fx <= to(x, radius, model->X); ++fx)
            for (int fz = from(z, radius); fz <= to(z, radius, model->Z); ++fz)
                model->Field(fx, l, fz)->*set &= ~bit;
}

bool CVisibilityExplorer::IsSeenBy(int x, int level, int z, int watcher) const {
    return (grid->Field(x, level, z)->seenBy & WatcherBit(watcher)) != 0;
}

bool CVisibilityExplorer::IsShootTo(int x, int level, int z, int watcher) const {
    return (grid->Field(x, level, z)->shootTo & WatcherBit(watcher)) != 0;
}

std::vector<int> CVisibilityExplorer::GetWatcherIds(int x, int level, int z) const {
    return Members(grid->Field(x, level, z)->seenBy);
}

std::vector<int> CVisibilityExplorer::GetTargetIds(int x, int level, int z) const {
    return Members(grid->Field(x, level, z)->shootTo);
}

bool CVisibilityExplorer::Inside(const GridPoint& p) const {
    return p.x >= 0.0f && p.x < static_cast<float>(grid->X) && p.y >= 0.0f &&
           p.y < static_cast<float>(grid->levels) && p.z >= 0.0f && p.z < static_cast<float>(grid->Z);
}

} // namespace abstractModel
