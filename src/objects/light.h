#pragma once
// The scripts' scene light: directional, point, spot or ambient. It owns one light of the
// renderer and has no update step: every assignment to one of its properties reconfigures that
// light at once.
#include "scripts/scripts.h"

#include <string>

namespace graphic {
class CLight;
}

namespace game {

class CLight : public scripts::CScriptObject {
public:
    // Takes a light of the renderer ("CLight::Can't create light." when it has none left), calls
    // the init function (when named) and then applies the whole configuration once.
    explicit CLight(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CLight"; }
    ~CLight() override;

    void onPropertySet(const std::string& name, scripts::CValue* value) override;

    graphic::CLight* GetGraphicLight() const { return m_light; }

private:
    void configure();

    scripts::CValue* m_type;
    scripts::CValue* m_enabled;
    scripts::CValue* m_hardware;
    scripts::CValue* m_vertex;
    scripts::CValue* m_lightmap;
    scripts::CValue* m_staticShadow;
    scripts::CValue* m_realtimeShadow;
    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_r;
    scripts::CValue* m_g;
    scripts::CValue* m_b;
    scripts::CValue* m_range;
    scripts::CValue* m_attenuation0;
    scripts::CValue* m_attenuation1;
    scripts::CValue* m_attenuation2;
    scripts::CValue* m_x2;
    scripts::CValue* m_y2;
    scripts::CValue* m_z2;
    scripts::CValue* m_theta;
    scripts::CValue* m_phi;
    scripts::CValue* m_falloff;
    graphic::CLight* m_light = nullptr;
    bool m_constructing = true;
};

} // namespace game
