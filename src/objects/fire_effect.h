#pragma once
// Fire: a fixed number of sprites kept alive over a square around the emitter; every frame each
// one jitters inside the square, takes a new random size and opacity and may step through the
// sprite sheet.
#include "objects/effect.h"

namespace game {

class CFireEffect : public CEffect {
public:
    // Calls the init function (when named) with the new effect; its errors pass out.
    explicit CFireEffect(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CFireEffect"; }
    ~CFireEffect() override = default;

    void OnFrame() override;

private:
    scripts::CValue* m_density;
    scripts::CValue* m_speed;
    scripts::CValue* m_minSizeX;
    scripts::CValue* m_maxSizeX;
    scripts::CValue* m_minSizeY;
    scripts::CValue* m_maxSizeY;
    scripts::CValue* m_minOpacity;
    scripts::CValue* m_maxOpacity;
    scripts::CValue* m_variation;
    scripts::CValue* m_displacement;
    scripts::CValue* m_texture;
    scripts::CValue* m_xFrameCount;
    scripts::CValue* m_yFrameCount;
};

} // namespace game
