/*
 * Stores two corner points as vector properties and reads them back by name on each request, so
 * changes made to them later are seen.
 */
#include "objects/floor_rect.h"

namespace game {

CFloorRect::CFloorRect(float x1, float y1, float z1, float x2, float y2, float z2) {
    addProperty("v1", scripts::g_valuePool->newObject(new scripts::C3DVector(x1, y1, z1)), false, false);
    addProperty("v2", scripts::g_valuePool->newObject(new scripts::C3DVector(x2, y2, z2)), false, false);
}

std::array<float, 6> CFloorRect::GetCorners() const {
    scripts::ValueHolder v1(getProperty("v1"));
    scripts::ValueHolder v2(getProperty("v2"));
    // A property holding a number or an object of another class gives null here and ends in the
    // exception below; the corners are not sorted.
    const auto* a =
        v1->getType() == scripts::VT_OBJECT ? dynamic_cast<scripts::C3DVector*>(v1->toObject()) : nullptr;
    const auto* b =
        v2->getType() == scripts::VT_OBJECT ? dynamic_cast<scripts::C3DVector*>(v2->toObject()) : nullptr;
    if (!a || !b)
        throw scripts::CScriptException("Invalid type of input object.");
    const auto p = a->get();
    const auto q = b->get();
    return {p[0], p[1], p[2], q[0], q[1], q[2]};
}

} // namespace game
