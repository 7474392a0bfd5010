#pragma once
// The slot grid behind an inventory screen region: a rectangle of square 39-unit slots into which
// scripts drop items covering whole numbers of slots. It answers where a dragged item would land
// (snapped to the grid and kept inside the area), refuses drops that do not fit, that land only
// in the tolerance border or that hit taken slots, and keeps which item each slot holds. A grid
// of one column and one row is a single-slot area that holds one item of any size that fits.
#include "scripts/scripts.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

// A placement the area refuses.
class CDropException : public scripts::CScriptException {
public:
    using scripts::CScriptException::CScriptException;
};

class CDropArea : public scripts::CScriptObject {
public:
    enum MethodId {
        M_TRYDROPITEM = 3800001,
        M_REGISTERITEM,
        M_UNREGISTERITEM,
        M_GETPOSITION,
        M_GETSIZE,
        M_SETBORDERS,
        M_ISSINGLESLOT,
        M_GETITEM,
        M_CLEARITEMS,
        M_CHECKPLACING,
    };

    static constexpr float kSlotSize = 39.0f;

    // x, y: the top-left corner in screen units; width, height: the size in slots; columns,
    // rows: the grid of slots.
    CDropArea(const std::string& name, float x, float y, int width, int height, int columns, int rows);
    const char* GetClassName() const override { return "game::CDropArea"; }
    ~CDropArea() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    struct SlotRange {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    // Where an item at (ix, iy) of w by h slots lands; CDropException when it cannot. Occupied
    // slots refuse it only when `checkOccupancy` is set.
    SlotRange Place(float ix, float iy, int w, int h, bool checkOccupancy) const;
    // The grid is left as it was when any slot of the range lies outside it.
    void RegisterItem(const SlotRange& range, const scripts::CValue* item);
    void UnregisterItem(const SlotRange& range);
    // The item of a slot, or null for a free one.
    const scripts::CValue* GetItem(int column, int row) const;
    void ClearItems();
    bool IsSingleSlot() const { return m_columns == 1 && m_rows == 1; }

private:
    struct Slot {
        scripts::CValue* item = nullptr;
        int count = 0;
    };
    bool InGrid(int column, int row) const {
        return column >= 0 && row >= 0 && column < m_columns && row < m_rows;
    }
    // Throws "<where>::Coords outside size of area." unless every slot of the range is in the grid.
    void CheckRange(const SlotRange& range, const char* where) const;
    void FreeSlot(std::shared_ptr<Slot>& slot);

    float m_x, m_y;
    int m_width, m_height;
    int m_columns, m_rows;
    // Column by column; every slot one item covers shares its record.
    std::vector<std::vector<std::shared_ptr<Slot>>> m_slots;
    float m_borderTop = 19.5f, m_borderLeft = 19.5f, m_borderRight = 19.5f, m_borderBottom = 19.5f;
    scripts::CValue* m_name;
};

} // namespace game
