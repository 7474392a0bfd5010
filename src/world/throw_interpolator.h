#pragma once
// The sampled flight of a throw, from which scripts read the thrown thing's position over time
// ("getposition") up to its "length", the time of the last sample.
#include "platform/math/vector.h"
#include "scripts/scripts.h"

#include <vector>

namespace abstractModel {

class CThrowInterpolator : public scripts::CScriptObject {
public:
    enum MethodId { M_GETPOSITION = 12345678 };

    CThrowInterpolator();
    const char* GetClassName() const override { return "abstractModel::CThrowInterpolator"; }
    ~CThrowInterpolator() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Samples go in order of time.
    void AddSample(float t, const plat::math::Vector3& position) { m_samples.push_back({t, position}); }
    // Writes "length" without telling the object.
    void SetLength(float seconds) { m_length->value = seconds; }
    float GetLength() const { return m_length->value; }
    std::size_t SampleCount() const { return m_samples.size(); }

    // The position at the time, mixed linearly between the samples around it; before the first
    // sample the first position, after the last the last one.
    plat::math::Vector3 GetPosition(float t) const;

private:
    struct Sample {
        float t;
        plat::math::Vector3 position;
    };
    std::vector<Sample> m_samples;
    scripts::CFloatValue* m_length;
};

} // namespace abstractModel
