// Small scene objects made from plain numbers: the visibility rectangles that scripts hand to the
// fields of the grid, and the shadows laid on the terrain.
#include "scripts/scripts.h"
#include "services/game_command_table.h"
#include "world/world.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

// x1, x2, y1, y2, z, kind, opacity, then tag, blocks sight, blocks others, counts; the rect
// keeps its own order x1, y1, x2, y2.
CValue* CreateRect(ValueList* args) {
    const ValueList& a = *args;
    const float x1 = a[0]->toFloat(), x2 = a[1]->toFloat(), y1 = a[2]->toFloat(), y2 = a[3]->toFloat();
    const float z = a[4]->toFloat();
    const int kind = a[5]->toInt();
    const int opacity = a[6]->toInt();
    const abstractModel::CVisibilityRect rect(x1, y1, x2, y2, z, nullptr, kind, opacity, a[7]->toBool(),
                                              a[8]->toBool(), a[9]->toBool(), a[10]->toBool());
    return scripts::g_valuePool->newObject(abstractModel::GameObjectClasses().NewRectWrapper(rect));
}

// id, level, x, z, angle, size x, size z, scale, texture, a flag without effect, flags.
CValue* DrawShadow(ValueList* args) {
    const ValueList& a = *args;
    const int id = CTerrainShadows::drawShadow(
        a[0]->toInt(), a[1]->toInt(), a[2]->toFloat(), a[3]->toFloat(), a[4]->toFloat(), a[5]->toFloat(),
        a[6]->toFloat(), a[7]->toFloat(), a[8]->toString(), a[9]->toBool(), a[10]->toInt());
    return scripts::g_valuePool->newInt(id);
}

CValue* DeleteShadow(ValueList* args) {
    CTerrainShadows::deleteShadow((*args)[0]->toInt());
    return nullptr;
}

CValue* DeleteShadowsAndCollisions(ValueList*) {
    CTerrainShadows::deleteAllShadows();
    CCollision::deleteAllCollisionMaps();
    return nullptr;
}

const GameCommand kCommands[] = {
    {"createRect", CMD_CREATE_RECT, 11, &CreateRect},
    {"deleteShadowsAndCollisions", CMD_DELETE_SHADOWS_AND_COLLISIONS, 0, &DeleteShadowsAndCollisions},
    {"drawShadow", CMD_DRAW_SHADOW, 11, &DrawShadow},
    {"deleteShadow", CMD_DELETE_SHADOW, 1, &DeleteShadow},
};

} // namespace

std::span<const GameCommand> SceneObjectCommands() {
    return kCommands;
}

} // namespace game
