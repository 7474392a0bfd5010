#include "scripts/vector_3d.h"

namespace scripts {

C3DVector::C3DVector(float x, float y, float z)
    : m_x(new CFloatValue(x)), m_y(new CFloatValue(y)), m_z(new CFloatValue(z)) {
    addProperty("x", m_x, true, false);
    addProperty("y", m_y, true, false);
    addProperty("z", m_z, true, false);
    // The properties notify, but there is nobody to tell.
    keepsNoPropertyHandler();
}

} // namespace scripts
