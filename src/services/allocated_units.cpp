// The allocated-units set and the scripts' two commands on it.
#include "services/allocated_units.h"

#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "services/game_command_table.h"

namespace game {

AllocatedUnits* g_allocatedUnits = nullptr;

void EnterAllocatedUnit(scripts::CScriptObject* unit) {
    if (g_allocatedUnits)
        g_allocatedUnits->Enter(unit);
}

void LeaveAllocatedUnit(const scripts::CScriptObject* unit) {
    if (g_allocatedUnits)
        g_allocatedUnits->Leave(unit);
}

void StartAllocatedUnits() {
    // A repeated start keeps the set that is already there, entries included.
    if (!g_allocatedUnits)
        g_allocatedUnits = new AllocatedUnits();
}

void StopAllocatedUnits() {
    delete g_allocatedUnits;
    // Without the null, a unit destroyed after this would reach the deleted set through
    // LeaveAllocatedUnit; with it, the leave is skipped.
    g_allocatedUnits = nullptr;
}

namespace {

using scripts::CValue;
using scripts::ValueList;

CValue* GetAllocatedUnits(ValueList*) {
    auto* units = new scripts::CVector();
    // The value wraps the vector before it is filled; units still points to the same object, so
    // the pushes below show up in the result.
    CValue* result = scripts::g_valuePool->newObject(units);
    // With no set the script gets an empty vector, not null. Otherwise the units come in address
    // order, the order of the map's keys.
    if (g_allocatedUnits)
        for (const auto& [address, unit] : g_allocatedUnits->GetUnits())
            units->pushBack(scripts::g_valuePool->newObject(unit));
    return result;
}

CValue* ResetAllocatedUnits(ValueList*) {
    if (g_allocatedUnits)
        g_allocatedUnits->Reset();
    return nullptr;
}

const GameCommand kCommands[] = {
    {"getAllocatedUnits", CMD_GET_ALLOCATED_UNITS, 0, &GetAllocatedUnits},
    {"resetAllocatedUnits", CMD_RESET_ALLOCATED_UNITS, 0, &ResetAllocatedUnits},
};

} // namespace

std::span<const GameCommand> UnitCommands() {
    return kCommands;
}

} // namespace game
