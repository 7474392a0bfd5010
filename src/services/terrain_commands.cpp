// The commands over the global terrain and the field grid: terrain heights, decals on the
// ground, and whole levels of fields shown or hidden.
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "services/game_command_table.h"
#include "world/world.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

CValue* GetTerrainY(ValueList* args) {
    const float x = (*args)[0]->toFloat();
    const int level = (*args)[1]->toInt();
    const float z = (*args)[2]->toFloat();
    return scripts::g_valuePool->newFloat(GlobalTerrain().GetTerrainY(x, level, z));
}

// Looks the terrain up in the global namespace on each call, so the decal goes to whatever object
// the script variable holds at that moment. The terrain is settled before the drawing arguments
// are read, so its errors come first.
CValue* DrawDecal(ValueList* args) {
    scripts::CNamespace* ns = scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
    if (!ns)
        throw scripts::CScriptException("Undeclared variable terrain");
    scripts::ValueHolder value(ns->getValue("terrain"));
    if (!value.get() || value->getType() == scripts::VT_NULL)
        throw scripts::CScriptException("Can't find terrain in global namespace.");
    // The type is tested before the cast, so a number or a string ends in the same error as an
    // object of another class.
    auto* terrain = value->getType() == scripts::VT_OBJECT ? dynamic_cast<CTerrain*>(value->toObject()) : nullptr;
    if (!terrain)
        throw scripts::CScriptException("Invalid object type, expected CTerrain.");
    const int level = (*args)[0]->toInt();
    const float x = (*args)[1]->toFloat(), z = (*args)[2]->toFloat();
    const float rotation = (*args)[3]->toFloat();
    const float sizeX = (*args)[4]->toFloat(), sizeZ = (*args)[5]->toFloat();
    const int life = (*args)[6]->toInt();
    const std::string texture = (*args)[7]->toString();
    // Without a decal manager the command does nothing, though its arguments have been converted.
    if (graphic::g_decalManager)
        graphic::g_decalManager->AddDecal(terrain, level, x, z, rotation, sizeX, sizeZ, life, texture);
    return nullptr;
}

// Levels outside the grid are skipped; without a grid the command fails.
CValue* UpdateFieldsYVisibleInternal(ValueList* args) {
    const int newLevel = (*args)[0]->toInt();
    const int oldLevel = (*args)[1]->toInt();
    abstractModel::CModel* grid = abstractModel::g_model;
    if (!grid)
        throw scripts::CScriptException("UpdateFieldsYVisibleInternal: there is no field grid.");
    // Holds the range test for both loops below, which may therefore pass levels such as -1 or one
    // past the top.
    auto setLevel = [grid](int level, bool enabled) {
        if (level < 0 || level >= grid->levels)
            return;
        for (int x = 0; x < grid->X; ++x)
            for (int z = 0; z < grid->Z; ++z)
                grid->Field(x, level, z)->SetEnabled(enabled);
    };
    // The lower of the two levels is left untouched: going from 2 to 5 enables 3, 4 and 5, and
    // going from 5 to 2 disables 5, 4 and 3. Equal levels change nothing.
    if (newLevel > oldLevel)
        for (int level = oldLevel + 1; level <= newLevel; ++level)
            setLevel(level, true);
    else if (newLevel < oldLevel)
        for (int level = oldLevel; level >= newLevel + 1; --level)
            setLevel(level, false);
    return nullptr;
}

// The number in each row is the count of arguments its handler indexes, so change both together.
const GameCommand kCommands[] = {
    {"getTerrainY", CMD_GET_TERRAIN_Y, 3, &GetTerrainY},
    {"drawDecal", CMD_DRAW_DECAL, 8, &DrawDecal},
    {"UpdateFieldsYVisibleInternal", CMD_UPDATE_FIELDS_Y_VISIBLE_INTERNAL, 2, &UpdateFieldsYVisibleInternal},
};

} // namespace

std::span<const GameCommand> TerrainCommands() {
    return kCommands;
}

} // namespace game
