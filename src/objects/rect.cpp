/*
 * The constructor takes its floats as left, top, right, bottom and turns each into a script
 * property with a pool value.
 */
#include "objects/rect.h"

namespace game {

CRect::CRect(float left, float top, float right, float bottom) {
    addProperty("left", scripts::g_valuePool->newFloat(left), false, false);
    addProperty("right", scripts::g_valuePool->newFloat(right), false, false);
    addProperty("top", scripts::g_valuePool->newFloat(top), false, false);
    addProperty("bottom", scripts::g_valuePool->newFloat(bottom), false, false);
}

} // namespace game
