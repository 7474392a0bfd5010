// Small scene objects made from plain numbers: the visibility rectangles that scripts hand to the
// fields of the grid, floor and float rectangles, lines, drop areas, and the shadows laid on
// the terrain.
#include "scripts/scripts.h"
#include "services/game_command_table.h"
#include "services/scene_object_classes.h"
#include "services/vector_properties.h"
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

CValue* CreateFloorRect(ValueList* args) {
    const ValueList& a = *args;
    return scripts::g_valuePool->newObject(
        SceneObjectClasses().NewFloorRect(a[0]->toFloat(), a[1]->toFloat(), a[2]->toFloat(), a[3]->toFloat(),
                                          a[4]->toFloat(), a[5]->toFloat()));
}

CValue* CreateFloatRect(ValueList* args) {
    const ValueList& a = *args;
    return scripts::g_valuePool->newObject(SceneObjectClasses().NewFloatRect(
        a[0]->toFloat(), a[1]->toFloat(), a[2]->toFloat(), a[3]->toFloat()));
}

// Red, green, blue, alpha from 0 to 1, packed as ARGB.
std::uint32_t PackChannels(const ValueList& a, std::size_t first) {
    return ColorChannelByte(a[first + 3]->toFloat()) << 24 | ColorChannelByte(a[first]->toFloat()) << 16 |
           ColorChannelByte(a[first + 1]->toFloat()) << 8 | ColorChannelByte(a[first + 2]->toFloat());
}

CValue* DrawLine(ValueList* args) {
    const ValueList& a = *args;
    const plat::math::Vector3 from{a[0]->toFloat(), a[1]->toFloat(), a[2]->toFloat()};
    const plat::math::Vector3 to{a[3]->toFloat(), a[4]->toFloat(), a[5]->toFloat()};
    return scripts::g_valuePool->newObject(SceneObjectClasses().NewLine(from, to, PackChannels(a, 6)));
}

// from, to (vector objects), red, green, blue, alpha, ignore depth.
CValue* DrawLine2(ValueList* args) {
    const ValueList& a = *args;
    const auto object = [](const CValue* v) {
        return v->getType() == scripts::VT_OBJECT ? v->toObject() : nullptr;
    };
    float from[3], to[3];
    if (!ReadVectorProperties(object(a[0]), from) || !ReadVectorProperties(object(a[1]), to))
        throw scripts::CScriptException("Invalid type of input object: DrawLine2");
    const std::uint32_t color = PackChannels(a, 2);
    const bool ignoreDepth = a[6]->toBool();
    CValue* line = scripts::g_valuePool->newObject(
        SceneObjectClasses().NewLine({from[0], from[1], from[2]}, {to[0], to[1], to[2]}, color));
    scripts::ValueHolder held(line);
    line->toObject()->setProperty("IgnoreZBuffer", scripts::g_valuePool->newBool(ignoreDepth));
    return held.release();
}

CValue* CreateDropArea(ValueList* args) {
    const ValueList& a = *args;
    return scripts::g_valuePool->newObject(
        SceneObjectClasses().NewDropArea(a[0]->toString(), a[1]->toFloat(), a[2]->toFloat(), a[3]->toInt(),
                                         a[4]->toInt(), a[5]->toInt(), a[6]->toInt()));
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
    {"createFloorRect", CMD_CREATE_FLOOR_RECT, 6, &CreateFloorRect},
    {"drawLine", CMD_DRAW_LINE, 10, &DrawLine},
    {"createDropArea", CMD_CREATE_DROP_AREA, 7, &CreateDropArea},
    {"createFloatRect", CMD_CREATE_FLOAT_RECT, 4, &CreateFloatRect},
    {"DrawLine2", CMD_DRAW_LINE_2, 7, &DrawLine2},
    {"deleteShadowsAndCollisions", CMD_DELETE_SHADOWS_AND_COLLISIONS, 0, &DeleteShadowsAndCollisions},
    {"drawShadow", CMD_DRAW_SHADOW, 11, &DrawShadow},
    {"deleteShadow", CMD_DELETE_SHADOW, 1, &DeleteShadow},
};

} // namespace

std::span<const GameCommand> SceneObjectCommands() {
    return kCommands;
}

} // namespace game
