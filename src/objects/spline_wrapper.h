#pragma once
// The scripts' smooth path through control points, walked at constant speed: the curve is
// sampled once by init, and an arc-length table over the samples maps the parameter (0 to the
// number of control points minus one) linearly onto the distance travelled.
#include "scripts/scripts.h"
#include "world/world.h"

#include <vector>

namespace game {

class CSplineWrapper : public scripts::CScriptObject {
public:
    enum MethodId { M_INIT = 2000001, M_GETPOINT, M_GETVELOCITY };

    CSplineWrapper() = default;
    const char* GetClassName() const override { return "game::CSplineWrapper"; }
    ~CSplineWrapper() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Replaces the curve: a straight line for two control points, else the uniform B-spline of
    // order degree + 1 (a degree below 0 counts as 0). Fewer than two points or two samples
    // throw and keep the old curve.
    virtual void Init(const plat::math::Vector3* points, int pointCount, int sampleCount, int degree);

    plat::math::Vector3 GetPoint(float parameter) const;
    plat::math::Vector3 GetVelocity(float parameter) const;
    float GetTotalLength() const { return m_totalLength; }

private:
    // The value at the parameter from the samples or the velocities; false without a segment.
    bool Lookup(float parameter, const std::vector<plat::math::Vector3>& values,
                plat::math::Vector3& out) const;

    std::vector<plat::math::Vector3> m_samples;
    std::vector<plat::math::Vector3> m_velocities;
    int m_pointCount = 0;
    int m_sampleCount = 0;
    std::vector<float> m_arcLength;
    float m_totalLength = 0.0f;
};

} // namespace game
