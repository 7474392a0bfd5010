/*
 * Turns a dropped item's screen position into a range of grid slots and keeps track of which item
 * fills them. Place only computes or throws; nothing is stored until a script hands the resulting
 * rectangle back through registerItem, so a drop takes two calls. Slots covered by one item share
 * a counted record, and the item value is released when the last of those slots is freed. Ranges
 * are half-open: right and bottom lie one past the last slot.
 */
#include "objects/drop_area.h"

#include "objects/rect.h"

#include <cmath>

namespace game {

namespace {

// Halves round upwards.
int Snap(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

} // namespace

CDropArea::CDropArea(const std::string& name, float x, float y, int width, int height, int columns, int rows)
    : m_x(x), m_y(y), m_width(width), m_height(height), m_columns(std::max(columns, 0)),
      m_rows(std::max(rows, 0)) {
    m_name = scripts::g_valuePool->newString(name);
    addProperty("name", m_name, false, false);
    // A null pointer marks a free slot. The counts were raised to at least 0 above, as a negative
    // one would become a huge std::size_t here.
    m_slots.assign(static_cast<std::size_t>(m_columns),
                   std::vector<std::shared_ptr<Slot>>(static_cast<std::size_t>(m_rows)));
}

CDropArea::~CDropArea() {
    // Slot has no destructor of its own, so the item values must be released before the grid goes.
    ClearItems();
}

CDropArea::SlotRange CDropArea::Place(float ix, float iy, int w, int h, bool checkOccupancy) const {
    const char* prefix = checkOccupancy ? "CDropArea::tryDropItem::" : "CDropArea::checkPlacing::";
    const float fw = kSlotSize * static_cast<float>(w), fh = kSlotSize * static_cast<float>(h);
    const float areaW = kSlotSize * static_cast<float>(m_width),
                areaH = kSlotSize * static_cast<float>(m_height);
    // The tests are joined and then negated, so a NaN coordinate fails them and is refused.
    if (!(ix >= m_x - m_borderLeft && iy >= m_y - m_borderTop && ix + fw <= m_x + areaW + m_borderRight &&
          iy + fh <= m_y + areaH + m_borderBottom && w <= m_width && h <= m_height))
        throw CDropException(std::string(prefix) + "Item doesn't fit here");
    // Matters once a border is wider than the item: with a left border of 60, a one-slot item at
    // m_x - 50 ends at m_x - 11 and touches no slot.
    if (!(ix + fw >= m_x && iy + fh >= m_y && ix <= m_x + areaW && iy <= m_y + areaH))
        throw CDropException(std::string(prefix) + "Item is only in the border");
    SlotRange range{0, 0, 1, 1};
    if (!IsSingleSlot()) {
        // With m_x = 100, ix = 125 and w = 2, left is 25 / 39 = 0.64, which snaps to 1 and gives
        // columns 1 and 2.
        float left = (ix - m_x) / kSlotSize, top = (iy - m_y) / kSlotSize;
        if (left < 0)
            left = 0;
        if (top < 0)
            top = 0;
        // An item hanging over the right edge by half a slot would otherwise round up to a column
        // outside the area; the bottom edge works the same way.
        if (left + static_cast<float>(w) > static_cast<float>(m_width))
            left = static_cast<float>(m_width - w);
        if (top + static_cast<float>(h) > static_cast<float>(m_height))
            top = static_cast<float>(m_height - h);
        range = {Snap(left), Snap(top), Snap(left) + w, Snap(top) + h};
    }
    // Width and column count are separate numbers, so slots outside the grid are skipped here
    // before m_slots is indexed; CheckRange refuses them at registration.
    if (checkOccupancy)
        for (int c = range.left; c < range.right; ++c)
            for (int r = range.top; r < range.bottom; ++r)
                if (InGrid(c, r) && m_slots[c][r])
                    throw CDropException("CDropArea::tryDropItem::Slots are already occupied.");
    return range;
}

void CDropArea::CheckRange(const SlotRange& range, const char* where) const {
    const std::string error = std::string("CDropArea::") + where + "::Coords outside size of area.";
    if (IsSingleSlot()) {
        // The one slot is (0, 0), whatever the item's size.
        if (range.left != 0 || range.top != 0)
            throw scripts::CScriptException(error);
        return;
    }
    for (int c = range.left; c < range.right; ++c)
        for (int r = range.top; r < range.bottom; ++r)
            if (!InGrid(c, r))
                throw scripts::CScriptException(error);
}

void CDropArea::FreeSlot(std::shared_ptr<Slot>& slot) {
    if (!slot)
        return;
    // An item of 2 by 1 slots starts with a count of 2: freeing one slot leaves 1 and the value
    // stays for the other, freeing the second releases it.
    if (--slot->count == 0) {
        scripts::ReleaseValue(slot->item);
        slot->item = nullptr;
    }
    slot.reset();
}

void CDropArea::UnregisterItem(const SlotRange& range) {
    // Checked in full before the first slot is freed, so a bad range changes nothing.
    CheckRange(range, "unregisterItem");
    if (IsSingleSlot()) {
        FreeSlot(m_slots[0][0]);
        return;
    }
    for (int c = range.left; c < range.right; ++c)
        for (int r = range.top; r < range.bottom; ++r)
            FreeSlot(m_slots[c][r]);
}

void CDropArea::RegisterItem(const SlotRange& range, const scripts::CValue* item) {
    CheckRange(range, "registerItem");
    // Earlier occupants give up just the slots in the range; an item overlapped in part keeps its
    // others.
    UnregisterItem(range);
    auto slot = std::make_shared<Slot>();
    slot->item = scripts::g_valuePool->clone(item);
    if (IsSingleSlot()) {
        slot->count = 1;
        m_slots[0][0] = slot;
        return;
    }
    for (int c = range.left; c < range.right; ++c)
        for (int r = range.top; r < range.bottom; ++r) {
            m_slots[c][r] = slot;
            ++slot->count;
        }
    // No slot took the record of an empty range, so FreeSlot would never release the value.
    if (slot->count == 0) {
        scripts::ReleaseValue(slot->item);
        slot->item = nullptr;
    }
}

// The area still owns the returned value, which is valid until its last slot is freed; a caller
// that keeps it needs a clone, as invoke makes for scripts.
const scripts::CValue* CDropArea::GetItem(int column, int row) const {
    if (!InGrid(column, row))
        throw scripts::CScriptException("CDropArea::getItem::Coords outside size of area.");
    const auto& slot = m_slots[column][row];
    return slot ? slot->item : nullptr;
}

void CDropArea::ClearItems() {
    for (auto& column : m_slots)
        for (auto& slot : column)
            FreeSlot(slot);
}

scripts::CValue* CDropArea::invoke(int id, scripts::ValueList* args) {
    auto& pool = *scripts::g_valuePool;
    switch (id) {
    case M_TRYDROPITEM:
    case M_CHECKPLACING: {
        checkParamCount(4, args, id);
        const scripts::ValueList& a = *args;
        // A wrong argument count throws before this block, while a refused placement comes back to
        // the script as null.
        try {
            const SlotRange range =
                Place(a[0]->toFloat(), a[1]->toFloat(), a[2]->toInt(), a[3]->toInt(), id == M_TRYDROPITEM);
            return pool.newObject(new CRect(static_cast<float>(range.left), static_cast<float>(range.top),
                                            static_cast<float>(range.right),
                                            static_cast<float>(range.bottom)));
        } catch (const scripts::CScriptException&) {
            return pool.newNull();
        }
    }
    case M_REGISTERITEM: {
        checkParamCount(2, args, id);
        const scripts::CValue* rectValue = (*args)[0];
        auto* rect = rectValue->getType() == scripts::VT_OBJECT ? dynamic_cast<CRect*>(rectValue->toObject())
                                                                : nullptr;
        if (!rect)
            throw scripts::CScriptException(
                "CDropArea::registerItem::A CRect object required (what you get in call to tryDropItem)");
        const auto read = [rect](const char* name) {
            scripts::ValueHolder v(rect->getProperty(name));
            return static_cast<int>(v->toFloat());
        };
        RegisterItem({read("left"), read("top"), read("right"), read("bottom")}, (*args)[1]);
        return pool.newNull();
    }
    case M_UNREGISTERITEM: {
        checkParamCount(4, args, id);
        const scripts::ValueList& a = *args;
        const int c = a[0]->toInt(), r = a[1]->toInt();
        // Arguments 2, 1, 3, 2 mean column 2, row 1, 3 wide and 2 high, and become the range 2, 1,
        // 5, 3.
        UnregisterItem({c, r, c + a[2]->toInt(), r + a[3]->toInt()});
        return pool.newNull();
    }
    case M_GETPOSITION:
        checkParamCount(0, args, id);
        return pool.newObject(new scripts::C3DVector(m_x, m_y, 0));
    case M_GETSIZE:
        checkParamCount(0, args, id);
        return pool.newObject(
            new scripts::C3DVector(static_cast<float>(m_width), static_cast<float>(m_height), 0));
    case M_SETBORDERS: {
        checkParamCount(4, args, id);
        const scripts::ValueList& a = *args;
        float* borders[] = {&m_borderLeft, &m_borderTop, &m_borderRight, &m_borderBottom};
        for (int i = 0; i < 4; ++i) {
            const float v = a[i]->toFloat();
            // A value of -1 keeps a border as it is: -1, 10, -1, 10 changes the top and bottom
            // alone.
            if (v != -1.0f)
                *borders[i] = v;
        }
        return pool.newNull();
    }
    case M_ISSINGLESLOT:
        checkParamCount(0, args, id);
        return pool.newBool(IsSingleSlot());
    case M_GETITEM: {
        checkParamCount(2, args, id);
        const scripts::CValue* item = GetItem((*args)[0]->toInt(), (*args)[1]->toInt());
        return item ? pool.clone(item) : pool.newNull();
    }
    case M_CLEARITEMS:
        checkParamCount(0, args, id);
        ClearItems();
        return pool.newNull();
    default:
        return CScriptObject::invoke(id, args);
    }
}

void CDropArea::registerMethods() {
    registerMethod("trydropitem", M_TRYDROPITEM);
    registerMethod("registeritem", M_REGISTERITEM);
    registerMethod("unregisteritem", M_UNREGISTERITEM);
    registerMethod("getposition", M_GETPOSITION);
    registerMethod("getsize", M_GETSIZE);
    registerMethod("setborders", M_SETBORDERS);
    registerMethod("issingleslot", M_ISSINGLESLOT);
    registerMethod("getitem", M_GETITEM);
    registerMethod("clearitems", M_CLEARITEMS);
    registerMethod("checkplacing", M_CHECKPLACING);
    CScriptObject::registerMethods();
}

} // namespace game
