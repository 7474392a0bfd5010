#pragma once
// Smoke: sprites emitted at a rate (density per lifetime) that drift along a velocity, grow and
// fade over their lifetime and go at its end; a batch is spread along the way the emitter moved.
#include "objects/effect.h"

namespace game {

class CSmokeEffect : public CEffect {
public:
    // Calls the init function (when named) with the new effect; its errors pass out.
    explicit CSmokeEffect(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CSmokeEffect"; }
    ~CSmokeEffect() override = default;

    void OnFrame() override;

private:
    void Emit(std::uint32_t now, float duration);

    scripts::CValue* m_vx;
    scripts::CValue* m_vy;
    scripts::CValue* m_vz;
    scripts::CValue* m_duration;
    scripts::CValue* m_density;
    scripts::CValue* m_minSizeX;
    scripts::CValue* m_maxSizeX;
    scripts::CValue* m_minSizeY;
    scripts::CValue* m_maxSizeY;
    scripts::CValue* m_minOpacity;
    scripts::CValue* m_maxOpacity;
    scripts::CValue* m_variation;
    scripts::CValue* m_center;
    scripts::CValue* m_texture;
    scripts::CValue* m_xFrameCount;
    scripts::CValue* m_yFrameCount;
    // The sheet frame of the next sprite.
    std::int32_t m_emissionCounter = 0;
    float m_lastX = 0.0f, m_lastY = 0.0f, m_lastZ = 0.0f;
};

} // namespace game
