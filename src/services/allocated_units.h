#pragma once
// The units that exist, whoever made them: X-file objects (doors, mouse cursors and vehicles with
// them) and sprite characters enter themselves when they are made and leave when they are
// destroyed. Ordered by address; no entry keeps its object alive. The set lives for the whole
// process, across restarts of the application.
#include "scripts/script_object.h"

#include <map>

namespace game {

class AllocatedUnits {
public:
    using Units = std::map<const void*, scripts::CScriptObject*>;

    void Enter(scripts::CScriptObject* unit) { m_units[unit] = unit; }
    // A unit that is not listed (the set was reset since it entered) changes nothing.
    void Leave(const scripts::CScriptObject* unit) { m_units.erase(unit); }
    // Forgets every unit without touching it.
    void Reset() { m_units.clear(); }
    const Units& GetUnits() const { return m_units; }

private:
    Units m_units;
};

// The process's set; empty before the first pass starts and deleted after the last.
extern AllocatedUnits* g_allocatedUnits;

// A unit's own entry and exit; nothing while there is no set.
void EnterAllocatedUnit(scripts::CScriptObject* unit);
void LeaveAllocatedUnit(const scripts::CScriptObject* unit);

// Made once by the process before its first pass, deleted after its last.
void StartAllocatedUnits();
void StopAllocatedUnits();

} // namespace game
