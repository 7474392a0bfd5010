/*
 * Finds a position by searching the samples in order of time and mixing the two around the asked
 * moment, and hands it to scripts as a new C3DVector.
 */
#include "world/throw_interpolator.h"

#include <algorithm>

namespace abstractModel {

CThrowInterpolator::CThrowInterpolator() : m_length(new scripts::CFloatValue(0.0f)) {
    addProperty("length", m_length, true, false);
}

plat::math::Vector3 CThrowInterpolator::GetPosition(float t) const {
    if (m_samples.empty())
        return {};
    auto after = std::find_if(m_samples.begin(), m_samples.end(), [t](const Sample& s) { return s.t > t; });
    if (after == m_samples.end())
        return m_samples.back().position;
    if (after == m_samples.begin())
        return after->position;
    const Sample& before = *(after - 1);
    // The search is strict, so before.t <= t < after->t and the divisor is above 0; with samples
    // at 1 and 3, t = 1.5 gives 0.25.
    const float f = (t - before.t) / (after->t - before.t);
    return before.position + (after->position - before.position) * f;
}

scripts::CValue* CThrowInterpolator::invoke(int id, scripts::ValueList* args) {
    if (id != M_GETPOSITION)
        return scripts::CScriptObject::invoke(id, args);
    // Must come before the first argument is read.
    checkParamCount(1, args, id);
    const plat::math::Vector3 p = GetPosition((*args)[0]->toFloat());
    return scripts::g_valuePool->newObject(new scripts::C3DVector(p.x, p.y, p.z));
}

// Only its own method: the interpolator offers scripts nothing else.
void CThrowInterpolator::registerMethods() {
    registerMethod("getposition", M_GETPOSITION);
}

} // namespace abstractModel
