#include "world/link_walkability.h"

#include "world/model.h"

namespace abstractModel {

namespace {

// The cells a wide unit newly enters, as offsets from its anchor (smallest x and z), in a ring:
// with e = 3 * (d / 2), an even direction d uses entries e and e + 1, an odd one e + 1 to e + 3.
struct Offset {
    int dx;
    int dz;
};
constexpr Offset kWideRing[13] = {{2, 1},  {2, 0},  {2, -1}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0},
                                  {-1, 1}, {-1, 2}, {0, 2},  {1, 2},  {2, 2},  {2, 1}};

bool Walkable(const CField* field) {
    return (field->GetFlags() & kFieldWalkable) != 0;
}

void SetBit(std::int32_t& flags, std::int32_t bit, bool on) {
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

// The flags of the fields around F on its level, at offsets -1 to 2 along x and z: every field a
// horizontal or wide step of F looks at lies in this window.
class CWindow {
public:
    CWindow(const CModel& m, int x, int level, int z) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const int cx = x + i - 1, cz = z + j - 1;
                m_inside[i][j] = cx >= 0 && cx < m.X && cz >= 0 && cz < m.Z;
                m_flags[i][j] = m_inside[i][j] ? m.Field(cx, level, cz)->GetFlags() : 0;
            }
        }
    }
    bool Inside(int dx, int dz) const { return m_inside[dx + 1][dz + 1]; }
    bool Walkable(int dx, int dz) const { return (m_flags[dx + 1][dz + 1] & kFieldWalkable) != 0; }
    bool HasFloor(int dx, int dz) const { return (m_flags[dx + 1][dz + 1] & kFieldNoFloor) == 0; }

private:
    std::int32_t m_flags[4][4];
    bool m_inside[4][4];
};

bool HorizontalPassable(const CModel& m, const CField& f, const CWindow& w, int d) {
    const int dx = kDirectionDx[d];
    const int dz = kDirectionDz[d];
    if (!w.Walkable(dx, dz))
        return false;
    if (f.level > 0 && !w.HasFloor(dx, dz) && !Walkable(m.Field(f.x + dx, f.level - 1, f.z + dz)))
        return false;
    if ((d & 1) == 0)
        return true;
    // A diagonal step passes between the two orthogonal neighbours; both lie inside the grid
    // because the diagonal one does.
    const int left = (d + 7) % 8;
    const int right = (d + 1) % 8;
    return w.Walkable(kDirectionDx[left], kDirectionDz[left]) &&
           w.Walkable(kDirectionDx[right], kDirectionDz[right]);
}

bool WidePassable(const CWindow& w, int d) {
    const int e = 3 * (d / 2);
    const int first = (d & 1) ? e + 1 : e;
    const int last = (d & 1) ? e + 3 : e + 1;
    for (int i = first; i <= last; ++i) {
        const Offset o = kWideRing[i];
        if (!w.Inside(o.dx, o.dz) || !w.Walkable(o.dx, o.dz) || !w.HasFloor(o.dx, o.dz))
            return false;
    }
    return true;
}

// The square of a wide unit at (x, z) may move through `direction` (up or down) to `level`:
// the four fields there are walkable and the other three fields of the square have a passable
// link that way, as their own last update left it.
bool WideVerticalPassable(const CModel& m, const CField& f, int direction, int level) {
    constexpr Offset kSquare[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Offset& o : kSquare)
        if (!Walkable(m.Field(f.x + o.dx, level, f.z + o.dz)))
            return false;
    for (int i = 1; i < 4; ++i) {
        const CLink* link = m.Field(f.x + kSquare[i].dx, f.level, f.z + kSquare[i].dz)->links[direction];
        if (!link || !(link->GetFlags() & kLinkPassable))
            return false;
    }
    return true;
}

} // namespace

void UpdateFieldLinks(int x, int level, int z) {
    CModel& m = *g_model;
    CField& f = *m.Field(x, level, z);
    const CWindow window(m, x, level, z);
    // The new flags are made here and stored at the end; the wide moves up and down read only
    // the links of the other fields of their square.
    std::int32_t flags[kLinkCount] = {};
    for (int d = 0; d < kLinkCount; ++d)
        if (const CLink* link = f.links[d])
            flags[d] = link->flags & ~kLinkWide;

    for (int d = 0; d < 8; ++d)
        if (f.links[d])
            SetBit(flags[d], kLinkPassable, HorizontalPassable(m, f, window, d));
    if (f.links[kLinkUp])
        SetBit(flags[kLinkUp], kLinkPassable, level + 1 < m.levels && Walkable(m.Field(x, level + 1, z)));
    if (f.links[kLinkDown])
        SetBit(flags[kLinkDown], kLinkPassable, level >= 1 && Walkable(m.Field(x, level - 1, z)));
    for (int d = 0; d < 8; ++d)
        if (f.links[d])
            SetBit(flags[d], kLinkWide, WidePassable(window, d));

    if (x + 1 < m.X && z + 1 < m.Z) {
        if (f.links[kLinkUp] && level + 1 < m.levels)
            SetBit(flags[kLinkUp], kLinkWide, WideVerticalPassable(m, f, kLinkUp, level + 1));
        if (f.links[kLinkDown] && level >= 1)
            SetBit(flags[kLinkDown], kLinkWide, WideVerticalPassable(m, f, kLinkDown, level - 1));
    }

    // The passable bit of a link up or down is read by the wide moves of the fields before this
    // one, which then need recomputing.
    bool verticalChanged = false;
    for (int d = 0; d < kLinkCount; ++d) {
        if (CLink* link = f.links[d]) {
            verticalChanged |= d >= kLinkUp && ((link->flags ^ flags[d]) & kLinkPassable);
            link->flags = flags[d];
            m.SyncSearchLink(f, d);
        }
    }
    if (verticalChanged)
        m.VerticalLinkChanged(f);
}

void UpdateFieldAndNeighbourLinks(int x, int level, int z) {
    UpdateFieldLinks(x, level, z);
    const CField* f = g_model->Field(x, level, z);
    for (const CLink* link : f->links)
        if (link && link->target)
            UpdateFieldLinks(link->target->x, link->target->level, link->target->z);
}

void UpdateStaleFieldLinks() {
    CModel& m = *g_model;
    for (const int index : m.TakeStaleFields()) {
        const int z = index % m.Z;
        const int column = index / m.Z;
        UpdateFieldLinks(column % m.X, column / m.X, z);
    }
}

void UpdateAllFieldLinks() {
    const CModel& m = *g_model;
    for (int l = 0; l < m.levels; ++l)
        for (int x = 0; x < m.X; ++x)
            for (int z = 0; z < m.Z; ++z)
                UpdateFieldLinks(x, l, z);
}

} // namespace abstractModel
