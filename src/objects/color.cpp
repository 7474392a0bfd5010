/*
 * Registers four pooled floats as script properties and keeps pointers to them, so native code
 * reads whatever the scripts last stored.
 */
#include "objects/color.h"

namespace game {

CColor::CColor(float r, float g, float b, float a)
    : m_r(scripts::g_valuePool->newFloat(r)), m_g(scripts::g_valuePool->newFloat(g)),
      m_b(scripts::g_valuePool->newFloat(b)), m_a(scripts::g_valuePool->newFloat(a)) {
    addProperty("r", m_r, true, false);
    addProperty("g", m_g, true, false);
    addProperty("b", m_b, true, false);
    addProperty("a", m_a, true, false);
}

// Values come back unclamped, and out must have room for four floats.
void CColor::getColor(float out[4]) const {
    out[0] = m_r->toFloat();
    out[1] = m_g->toFloat();
    out[2] = m_b->toFloat();
    out[3] = m_a->toFloat();
}

} // namespace game
