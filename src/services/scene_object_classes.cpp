/*
 * Keeps the pointer to the installed scene object classes, hands it out as a reference after a
 * null check, and converts float colour channels to bytes.
 */
#include "services/scene_object_classes.h"

#include "core/core.h"

namespace game {

CSceneObjectClasses* g_sceneObjectClasses = nullptr;

CSceneObjectClasses& SceneObjectClasses() {
    if (!g_sceneObjectClasses)
        throw COurException("The game objects are not started: no scene objects.");
    return *g_sceneObjectClasses;
}

std::uint32_t ColorChannelByte(float c) {
    if (c >= 1.0f)
        return 255;
    if (!(c > 0.0f))
        return 0;
    return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
}

} // namespace game
