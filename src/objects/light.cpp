/*
 * Turns script property assignments into settings of one renderer light. The constructor creates
 * the properties with their defaults, takes a light, runs the init function and applies the result
 * once; from then on onPropertySet passes changes on through configure. m_constructing holds that
 * back until the light and its properties exist. Who deletes the renderer's light depends on
 * whether it is registered, which the "hardware" property decides.
 */
#include "objects/light.h"

#include "core/core.h"
#include "datafiles/datafiles.h"
#include "renderer/graphic.h"

namespace game {

namespace {

// Returns the value so that the constructor can keep the pointer that configure reads later.
scripts::CValue* Add(scripts::CScriptObject& object, const char* name, scripts::CValue* value) {
    object.addProperty(name, value, true, false);
    return value;
}
scripts::CValue* AddFloat(scripts::CScriptObject& object, const char* name, float value) {
    return Add(object, name, scripts::g_valuePool->newFloat(value));
}
scripts::CValue* AddBool(scripts::CScriptObject& object, const char* name, bool value) {
    return Add(object, name, scripts::g_valuePool->newBool(value));
}

// The renderer deletes the lights of its list; one taken out of it ("hardware" false) is ours.
void ReleaseLight(graphic::CLight* light) {
    // A registered light is left alone when the renderer is already gone, because the renderer's
    // list owned it.
    if (!light)
        return;
    if (!light->IsRegistered())
        delete light;
    else if (graphic::g_graphic)
        graphic::g_graphic->RemoveLight(light);
}

} // namespace

CLight::CLight(const std::string& initFunction) {
    m_type = Add(*this, "type", scripts::g_valuePool->newString("directional"));
    m_enabled = AddBool(*this, "enabled", true);
    m_x = AddFloat(*this, "x", 0.0f);
    m_y = AddFloat(*this, "y", 0.0f);
    m_z = AddFloat(*this, "z", 0.0f);
    m_r = AddFloat(*this, "r", 1.0f);
    m_g = AddFloat(*this, "g", 1.0f);
    m_b = AddFloat(*this, "b", 1.0f);
    m_hardware = AddBool(*this, "hardware", false);
    m_vertex = AddBool(*this, "vertex", false);
    m_lightmap = AddBool(*this, "lightmap", false);
    m_staticShadow = AddBool(*this, "staticShadow", false);
    m_realtimeShadow = AddBool(*this, "realtimeShadow", false);
    m_range = AddFloat(*this, "range", 0.0f);
    m_attenuation0 = AddFloat(*this, "attenuation0", 1.0f);
    m_attenuation1 = AddFloat(*this, "attenuation1", 0.0f);
    m_attenuation2 = AddFloat(*this, "attenuation2", 0.0f);
    m_x2 = AddFloat(*this, "x2", 0.0f);
    m_y2 = AddFloat(*this, "y2", 0.0f);
    m_z2 = AddFloat(*this, "z2", 0.0f);
    m_theta = AddFloat(*this, "theta", 0.0f);
    m_phi = AddFloat(*this, "phi", 0.0f);
    m_falloff = AddFloat(*this, "falloff", 1.0f);
    // The renderer gives at most its 100 lights; a light object without one would do nothing.
    m_light = graphic::g_graphic ? graphic::g_graphic->CreateLight() : nullptr;
    if (!m_light)
        throw scripts::CScriptException("CLight::Can't create light.");
    // The destructor does not run for an object whose constructor throws, so a failing init
    // function or an invalid type must release the light here.
    try {
        CallInitFunction(this, initFunction);
        // Must be cleared before the call below, which would otherwise return without configuring
        // anything.
        m_constructing = false;
        onPropertySet("", nullptr);
    } catch (...) {
        ReleaseLight(m_light);
        throw;
    }
}

CLight::~CLight() {
    ReleaseLight(m_light);
}

void CLight::configure() {
    // Settles which way ReleaseLight goes later: with false the light is deleted directly.
    m_light->SetRegistered(m_hardware->toBool());
    m_light->m_vertex = m_vertex->toBool();
    m_light->SetDynamicLightmap(m_lightmap->toBool());
    m_light->m_realtimeShadow = m_realtimeShadow->toBool();
    m_light->m_staticShadow = m_staticShadow->toBool();
    const std::string type = m_type->toString();
    const float r = m_r->toFloat(), g = m_g->toFloat(), b = m_b->toFloat();
    // The type picks the properties that count: ambient uses the colour alone, point adds
    // position, range and attenuation, and spot also takes x2, y2, z2, theta, phi and falloff. An
    // unknown type throws after the flags above have been applied.
    if (CStringHashCompare::Equal(type, "directional"))
        m_light->SetDirectional(m_x->toFloat(), m_y->toFloat(), m_z->toFloat(), r, g, b);
    else if (CStringHashCompare::Equal(type, "point"))
        m_light->SetPoint(m_x->toFloat(), m_y->toFloat(), m_z->toFloat(), m_range->toFloat(),
                          m_attenuation0->toFloat(), m_attenuation1->toFloat(), m_attenuation2->toFloat(), r,
                          g, b);
    else if (CStringHashCompare::Equal(type, "spot"))
        m_light->SetSpot(m_x->toFloat(), m_y->toFloat(), m_z->toFloat(), m_x2->toFloat(), m_y2->toFloat(),
                         m_z2->toFloat(), m_range->toFloat(), m_theta->toFloat(), m_phi->toFloat(),
                         m_falloff->toFloat(), m_attenuation0->toFloat(), m_attenuation1->toFloat(),
                         m_attenuation2->toFloat(), r, g, b);
    else if (CStringHashCompare::Equal(type, "ambient"))
        m_light->SetAmbient(r, g, b);
    else
        throw scripts::CScriptException("CLight::Invalid light type " + type);
}

// A change of "enabled" skips configure. Another assignment, such as to "r", configures first and
// then enables or disables the light again, so it ends in the state that "enabled" asks for; an
// invalid type throws before that step.
void CLight::onPropertySet(const std::string& name, scripts::CValue*) {
    if (m_constructing)
        return;
    if (!CStringHashCompare::Equal(name, "enabled"))
        configure();
    if (m_enabled->toBool())
        m_light->Enable();
    else
        m_light->Disable();
}

} // namespace game
