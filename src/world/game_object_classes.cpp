/*
 * Holds the installed game object classes and throws, rather than returning null, when none are
 * installed.
 */
#include "world/game_object_classes.h"

namespace abstractModel {

CGameObjectClasses* g_gameObjectClasses = nullptr;

CGameObjectClasses& GameObjectClasses() {
    if (!g_gameObjectClasses)
        throw COurException("The game objects are not started: no rect objects, vehicles or characters.");
    return *g_gameObjectClasses;
}

} // namespace abstractModel
