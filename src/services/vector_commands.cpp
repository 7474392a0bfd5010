// Geometry for scripts: rotations, angles, planes and their intersections with lines, and the
// conversions between the world and the screen. Points and directions are any objects with x, y
// and z; results are new vector objects.
#include "platform/math/plane.h"
#include "renderer/graphic.h"
#include "scripts/value_pool.h"
#include "services/game_command_table.h"
#include "services/screen_commands.h"
#include "services/vector_properties.h"
#include "world/world.h"

#include <array>

namespace game {

using plat::math::Plane;
using plat::math::Vector3;
using scripts::CValue;
using scripts::ValueList;

namespace {

// Length of the intersection getPlaneLineIntersection answers.
constexpr float kIntersectionLength = 1000.0f;

// The vectors of the arguments `first` to `first + N - 1`: every object is converted before any
// is read, and the first that is not a vector fails with the command's name.
template <std::size_t N>
std::array<Vector3, N> Vectors(const ValueList* args, std::size_t first, const char* command) {
    std::array<const scripts::CScriptObject*, N> objects;
    for (std::size_t i = 0; i < N; ++i)
        objects[i] = (*args)[first + i]->toObject();
    std::array<Vector3, N> vectors;
    for (std::size_t i = 0; i < N; ++i)
        vectors[i] = ReadVectorArgument(objects[i], command);
    return vectors;
}

// The point where the line through `point` along `direction` meets the plane; a line parallel
// to it meets it nowhere, which answers the zero vector.
Vector3 Intersection(const Plane& plane, const Vector3& point, const Vector3& direction) {
    Vector3 hit;
    if (!plat::math::PlaneIntersectLine(&hit, plane, point, point + direction))
        return {};
    return hit;
}

CValue* NewList(scripts::ValueList* values) {
    return scripts::g_valuePool->newList(new scripts::CListWrapper(values));
}

CValue* NewRay(const Vector3& origin, const Vector3& direction) {
    auto* values = new ValueList();
    CValue* list = NewList(values);
    values->push_back(NewVectorValue(origin));
    values->push_back(NewVectorValue(direction));
    return list;
}

CValue* RotateVector(ValueList* args) {
    const auto [v, axis] = Vectors<2>(args, 1, "rotateVector");
    const float angle = (*args)[0]->toFloat();
    Vector3 rotated;
    return NewVectorValue(RotateVectorAroundAxis(rotated, v, axis, angle));
}

CValue* GetPlaneNormalVector(ValueList* args) {
    const auto [a, b] = Vectors<2>(args, 0, "getPlaneNormalVector");
    return NewVectorValue(plat::math::PlaneFromPoints(a, b, Vector3{}).Normal());
}

CValue* GetVectorAngle(ValueList* args) {
    const auto [a, b] = Vectors<2>(args, 0, "GetVectorAngle");
    return scripts::g_valuePool->newFloat(GetAngleBetweenVectors(a, b));
}

CValue* GetPlaneLineIntersection(ValueList* args) {
    const auto [normal, point, direction] = Vectors<3>(args, 0, "getPlaneLineIntersection");
    Vector3 hit = Intersection(plat::math::PlaneFromPointNormal(Vector3{}, normal), point, direction);
    SetVectorLength(hit, kIntersectionLength);
    return NewVectorValue(hit);
}

CValue* LineIntersectsPlane(ValueList* args) {
    const auto [planePoint, normal, point, direction] = Vectors<4>(args, 0, "LineIntersectsPlane");
    return NewVectorValue(
        Intersection(plat::math::PlaneFromPointNormal(planePoint, normal), point, direction));
}

CValue* GetPlaneDistance(ValueList* args) {
    const auto [normal, planePoint, point] = Vectors<3>(args, 0, "getPlaneDistance");
    // Not divided by the normal's length.
    return scripts::g_valuePool->newFloat(
        plat::math::PlaneDotCoord(plat::math::PlaneFromPointNormal(planePoint, normal), point));
}

CValue* Project3DPoint(ValueList* args) {
    const auto [point] = Vectors<1>(args, 0, "project3DPoint");
    const plat::math::Vector2 screen = Renderer().Project3DPoint(point);
    return NewVectorValue({screen.x, screen.y, 0.0f});
}

CValue* Project3DPointVirtual(ValueList* args) {
    const auto [point] = Vectors<1>(args, 0, "project3DPointVirtual");
    const plat::math::Vector2 design = Renderer().Project3DPointVirtual(point);
    return NewVectorValue({design.x, design.y, 0.0f});
}

CValue* GetMouseLine(ValueList*) {
    Vector3 origin, direction;
    Renderer().GetMouseLine(origin, direction);
    return NewRay(origin, direction);
}

CValue* UnProjectPoint(ValueList* args) {
    const float x = (*args)[0]->toFloat();
    const float y = (*args)[1]->toFloat();
    Vector3 origin, direction;
    Renderer().UnProjectPoint({x, y}, origin, direction);
    return NewRay(origin, direction);
}

CValue* GetCursorScreenPos(ValueList*) {
    int x = 0, y = 0;
    Renderer().GetCursorScreenPos(x, y);
    auto* values = new ValueList();
    CValue* list = NewList(values);
    values->push_back(scripts::g_valuePool->newInt(x));
    values->push_back(scripts::g_valuePool->newInt(y));
    return list;
}

const GameCommand kCommands[] = {
    {"rotateVector", CMD_ROTATE_VECTOR, 3, &RotateVector},
    {"getPlaneNormalVector", CMD_GET_PLANE_NORMAL_VECTOR, 2, &GetPlaneNormalVector},
    {"getVectorAngle", CMD_GET_VECTOR_ANGLE, 2, &GetVectorAngle},
    {"getPlaneLineIntersection", CMD_GET_PLANE_LINE_INTERSECTION, 3, &GetPlaneLineIntersection},
    {"LineIntersectsPlane", CMD_LINE_INTERSECTS_PLANE, 4, &LineIntersectsPlane},
    {"getPlaneDistance", CMD_GET_PLANE_DISTANCE, 3, &GetPlaneDistance},
    {"project3DPoint", CMD_PROJECT_3D_POINT, 1, &Project3DPoint},
    {"project3DPointVirtual", CMD_PROJECT_3D_POINT_VIRTUAL, 1, &Project3DPointVirtual},
    {"getMouseLine", CMD_GET_MOUSE_LINE, 0, &GetMouseLine},
    {"UnProjectPoint", CMD_UN_PROJECT_POINT, 2, &UnProjectPoint},
    {"GetCursorScreenPos", CMD_GET_CURSOR_SCREEN_POS, 0, &GetCursorScreenPos},
};

} // namespace

std::span<const GameCommand> VectorCommands() {
    return kCommands;
}

} // namespace game
