// Fog of war over the field grid: one density per cell, drawn through one texture per level.
#include "core/string_helpers.h"
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "services/game_command_table.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

// Every fog command goes through here, so calling one without a fog manager gives a script
// exception rather than a null access.
graphic::CFogOfWar& FogOfWar() {
    if (!graphic::g_fogOfWar)
        throw scripts::CScriptException("Fog of war is not initialized.");
    return *graphic::g_fogOfWar;
}

// A cell index; a negative one lies outside every grid.
std::uint32_t Index(const CValue* value) {
    // The cast wraps: -1 becomes 4294967295.
    return static_cast<std::uint32_t>(value->toInt());
}

CValue* EnableFogOfWar(ValueList* args) {
    const std::int32_t x = (*args)[0]->toInt();
    const std::int32_t levels = (*args)[1]->toInt();
    const std::int32_t z = (*args)[2]->toInt();
    // A negative size would become a grid of billions of cells.
    if (x < 0 || levels < 0 || z < 0)
        throw scripts::CScriptException(FormatText("Invalid fog of war size %d, %d, %d", x, levels, z));
    // The sizes are known to be non-negative here, so the casts keep their values; zero passes
    // too. The manager's result goes back to the script as an integer.
    return scripts::g_valuePool->newInt(FogOfWar().EnableFogOfWar(
        static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(levels), static_cast<std::uint32_t>(z)));
}

CValue* DisableFogOfWar(ValueList*) {
    FogOfWar().DisableFogOfWar();
    return nullptr;
}

CValue* SetFogDensity(ValueList* args) {
    const std::uint32_t x = Index((*args)[0]);
    const std::uint32_t level = Index((*args)[1]);
    const std::uint32_t z = Index((*args)[2]);
    const float density = (*args)[3]->toFloat();
    // The density is passed on exactly as the script gave it; only GetFogDensity converts.
    FogOfWar().SetFogDensity(x, level, z, density);
    return nullptr;
}

// A value of 0.75 from the manager reaches the script as 0.25.
CValue* GetFogDensity(ValueList* args) {
    const std::uint32_t x = Index((*args)[0]);
    const std::uint32_t level = Index((*args)[1]);
    const std::uint32_t z = Index((*args)[2]);
    // The manager keeps 1 - density.
    return scripts::g_valuePool->newFloat(1.0f - FogOfWar().GetFogDensity(x, level, z));
}

CValue* SetMinimalFogDensity(ValueList* args) {
    const float density = (*args)[0]->toFloat();
    // No range check happens here, and the value is not inverted.
    FogOfWar().SetMinimalFogDensity(density);
    return nullptr;
}

// Handlers read their arguments by position unchecked, so each count must match: SetFogDensity
// uses indices 0 to 3, hence 4.
const GameCommand kCommands[] = {
    {"enableFogOfWar", CMD_ENABLE_FOG_OF_WAR, 3, &EnableFogOfWar},
    {"disableFogOfWar", CMD_DISABLE_FOG_OF_WAR, 0, &DisableFogOfWar},
    {"setFogDensity", CMD_SET_FOG_DENSITY, 4, &SetFogDensity},
    {"getFogDensity", CMD_GET_FOG_DENSITY, 3, &GetFogDensity},
    {"setMinimalFogDensity", CMD_SET_MINIMAL_FOG_DENSITY, 1, &SetMinimalFogDensity},
};

} // namespace

std::span<const GameCommand> FogCommands() {
    return kCommands;
}

} // namespace game
