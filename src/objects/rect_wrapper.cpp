/*
 * A visibility rectangle is held twice, as the native copy m_rect and as six script properties
 * filled from the same source, with onPropertySet leading from a property name to the matching
 * native field.
 */
#include "objects/rect_wrapper.h"

namespace game {

CRectWrapper::CRectWrapper(const abstractModel::CVisibilityRect& rect) : m_rect(rect) {
    // Without notification: later assignments leave the rectangle as it was made.
    addProperty("x1", new scripts::CFloatValue(rect.x1), false, false);
    addProperty("x2", new scripts::CFloatValue(rect.x2), false, false);
    addProperty("y1", new scripts::CFloatValue(rect.y1), false, false);
    addProperty("y2", new scripts::CFloatValue(rect.y2), false, false);
    addProperty("z", new scripts::CFloatValue(rect.z), false, false);
    addProperty("flag", new scripts::CIntValue(rect.flags), false, false);
}

// Names are compared exactly, including case, and an unknown one changes nothing. Only "flag" is
// read as an integer; the others are read as floats.
void CRectWrapper::onPropertySet(const std::string& name, scripts::CValue* value) {
    if (name == "x1")
        m_rect.x1 = value->toFloat();
    else if (name == "x2")
        m_rect.x2 = value->toFloat();
    else if (name == "y1")
        m_rect.y1 = value->toFloat();
    else if (name == "y2")
        m_rect.y2 = value->toFloat();
    else if (name == "z")
        m_rect.z = value->toFloat();
    else if (name == "flag")
        m_rect.flags = value->toInt();
}

} // namespace game
