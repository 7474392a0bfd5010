// The strategic globe's commands: a ship's step as a prediction or as a move, a projectile's
// step, and the meeting point of a pursuer and its target ship.
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector_3d.h"
#include "services/game_command_table.h"
#include "services/globe_motion.h"
#include "services/ship_avoidance.h"
#include "services/vector_properties.h"

namespace game {

using plat::math::Vector3;
using scripts::CValue;
using scripts::ValueList;

namespace {

// The same text serves every command that reads a target point.
constexpr const char* kTargetPointError = "TargetPoint in getPredictedShipPositionOnGlobe";

// The ship travels with its computed step, so that the moving command can write the result back to
// the same object.
struct ShipStepArguments {
    scripts::CScriptObject* ship;
    ShipStep step;
};

// Shared by the prediction and the move, so both compute the same step from the same five
// arguments. The ship itself is not changed here.
ShipStepArguments RunShipStepCommand(const ValueList* args) {
    scripts::CScriptObject* ship = (*args)[0]->toObject();
    const scripts::CScriptObject* target = (*args)[1]->toObject();
    // Whole seconds, since the argument goes through toInt; the projectile command reads its time
    // as a float instead.
    const float dt = static_cast<float>((*args)[2]->toInt());
    const float turnRate = (*args)[3]->toFloat();
    const float radius = (*args)[4]->toFloat();
    // Read before the ship is checked, so an error raised for the target point comes ahead of the
    // one for the ship.
    const Vector3 point = ReadVectorArgument(target, kTargetPointError);
    if (!ship)
        throw scripts::CScriptException(
            "Invalid type of input object: Ship in getPredictedShipPositionOnGlobe");
    // The turn rate is in radians per second and becomes the limit for this step: 0.01 over 60
    // seconds allows a turn of 0.6.
    return {ship, ShipStepOnGlobe(*ship, point, dt, turnRate * dt, radius)};
}

// Answers a new object with the position and heading after the step. Whether the ship would have
// arrived is not passed on.
CValue* GetPredictedShipPositionOnGlobe(ValueList* args) {
    const ShipStep step = RunShipStepCommand(args).step;
    auto* result = new scripts::CScriptObject();
    CValue* value = scripts::g_valuePool->newObject(result);
    result->addProperty("x", scripts::g_valuePool->newFloat(step.position.x), false, false);
    result->addProperty("y", scripts::g_valuePool->newFloat(step.position.y), false, false);
    result->addProperty("z", scripts::g_valuePool->newFloat(step.position.z), false, false);
    result->addProperty("flightVector", NewVectorValue(step.flightVector), false, false);
    return value;
}

// Writes the step into the ship and answers whether it has arrived, which means within about
// 0.0157 radians of the target. If the step would bring the ship no closer, the position written
// is the old one, but the flight vector is still replaced.
CValue* UpdateShipPositionOnGlobe(ValueList* args) {
    const auto [ship, step] = RunShipStepCommand(args);
    ship->setProperty("x", scripts::g_valuePool->newFloat(step.position.x));
    ship->setProperty("y", scripts::g_valuePool->newFloat(step.position.y));
    ship->setProperty("z", scripts::g_valuePool->newFloat(step.position.z));
    ship->setProperty("flightVector", NewVectorValue(step.flightVector));
    return scripts::g_valuePool->newBool(step.arrived);
}

// Answers true when there is no target, otherwise the remaining angle as a float. With
// "angleToTarget" 0.5, "angleSpeed" 0.1 and a dt of 2, that is 0.3; another step with a dt of 4
// would go below zero, is held at 0 and puts the projectile on its target.
CValue* UpdateProjectilePositionOnGlobe(ValueList* args) {
    scripts::CScriptObject* projectile = (*args)[0]->toObject();
    const float dt = (*args)[1]->toFloat();
    if (!projectile)
        throw scripts::CScriptException(
            "Invalid type of input object: Projectile in updateProjectilePositionOnGlobe");
    float remaining = 0;
    if (!ProjectileStepOnGlobe(*projectile, dt, remaining))
        return scripts::g_valuePool->newBool(true);
    return scripts::g_valuePool->newFloat(remaining);
}

CValue* GetPredictedTargetShipPositionOnGlobe(ValueList* args) {
    const scripts::CScriptObject* pursuer = (*args)[0]->toObject();
    const scripts::CScriptObject* targetShip = (*args)[1]->toObject();
    const scripts::CScriptObject* destination = (*args)[2]->toObject();
    MeetingSearch search;
    search.startTime = (*args)[3]->toFloat();
    search.endTime = (*args)[4]->toFloat();
    search.timeStep = (*args)[5]->toFloat();
    // The step is multiplied before its first use. From 0 to 100 with a step of 10 and a growth of
    // 2, the times tried are 0, 20 and 60; the next, 140, lies past the end and stops the search.
    search.stepGrowth = (*args)[6]->toFloat();
    search.radius = (*args)[7]->toFloat();
    search.turnRate = (*args)[8]->toFloat();
    // Zero also skips the last stage of PredictMeetingPoint, so the answer is the found ship
    // position itself and not a point on the straight line from the pursuer towards it.
    search.tolerance = (*args)[9]->toFloat();
    const Vector3 point = ReadVectorArgument(destination, kTargetPointError);
    if (!pursuer || !targetShip)
        throw scripts::CScriptException(
            "Invalid type of input object: Ship in getPredictedTargetShipPositionOnGlobe");
    return NewVectorValue(PredictMeetingPoint(*pursuer, *targetShip, point, search));
}

// The counts follow the indices the handlers read: RunShipStepCommand uses 0 to 4, hence 5 for
// both commands built on it.
const GameCommand kCommands[] = {
    {"updateShipPositionOnGlobe", CMD_UPDATE_SHIP_POSITION_ON_GLOBE, 5, &UpdateShipPositionOnGlobe},
    {"getPredictedShipPositionOnGlobe", CMD_GET_PREDICTED_SHIP_POSITION_ON_GLOBE, 5,
     &GetPredictedShipPositionOnGlobe},
    {"getPredictedTargetShipPositionOnGlobe", CMD_GET_PREDICTED_TARGET_SHIP_POSITION_ON_GLOBE, 10,
     &GetPredictedTargetShipPositionOnGlobe},
    {"updateProjectilePositionOnGlobe", CMD_UPDATE_PROJECTILE_POSITION_ON_GLOBE, 2,
     &UpdateProjectilePositionOnGlobe},
    {"UpdateShipPositionAvoid", CMD_UPDATE_SHIP_POSITION_AVOID, 10, &UpdateShipPositionAvoid},
};

} // namespace

// The rows have static storage, so the span stays valid after the return.
std::span<const GameCommand> GlobeCommands() {
    return kCommands;
}

} // namespace game
