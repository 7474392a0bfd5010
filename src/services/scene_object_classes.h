#pragma once
// The small scene objects and ships as the game commands see them: floor rectangles, float
// rectangles, lines, drop areas, and the size of an X-file ship. The game objects library
// provides them and installs itself here at start-up, so that these commands need nothing of it
// but this interface.
#include "platform/math/vector.h"
#include "scripts/scripts.h"

#include <cstdint>
#include <string>

namespace game {

class CSceneObjectClasses {
public:
    virtual ~CSceneObjectClasses() = default;

    virtual scripts::CScriptObject* NewFloorRect(float x1, float y1, float z1, float x2, float y2,
                                                 float z2) = 0;
    virtual scripts::CScriptObject* NewFloatRect(float left, float top, float right, float bottom) = 0;
    // A line in the ARGB colour, drawn from the next frame on.
    virtual scripts::CScriptObject* NewLine(const plat::math::Vector3& from, const plat::math::Vector3& to,
                                            std::uint32_t color) = 0;
    virtual scripts::CScriptObject* NewDropArea(const std::string& name, float x, float y, int width,
                                                int height, int columns, int rows) = 0;
    // False for an object that is not an X-file object; else its size: half the diagonal of its
    // model's world box (0 while it has no model).
    virtual bool ShipSizeOf(const scripts::CScriptObject* object, float& size) const = 0;
};

// Installed by the game objects from their start-up to their shutdown.
extern CSceneObjectClasses* g_sceneObjectClasses;

// The installed classes; COurException when the game objects are not started.
CSceneObjectClasses& SceneObjectClasses();

// A colour channel of 0 to 1 as a byte: 255 from 1 up, 0 from 0 down (and for NaN), else the
// value times 255 plus a half, truncated.
std::uint32_t ColorChannelByte(float c);

} // namespace game
