/*
 * Keeps camera settings as script properties and copies them to the renderer on demand. A write to
 * a property only raises a dirty flag in onPropertySet; apply(), run at the end of construction
 * and by the script's "update", pushes the whole set and lowers the flag. The two other script
 * calls, "getdirection" and "lookatupdate", talk to the renderer directly and leave the properties
 * and the flag alone.
 */
#include "objects/camera.h"

#include "datafiles/datafiles.h"
#include "renderer/graphic.h"
#include "services/services.h"

namespace game {

namespace {

// Notification is switched on, so a later write reaches onPropertySet; the returned pointer lets
// apply() read the value without a lookup by name.
scripts::CValue* AddFloat(scripts::CScriptObject& object, const char* name, float value) {
    scripts::CValue* v = scripts::g_valuePool->newFloat(value);
    object.addProperty(name, v, true, false);
    return v;
}

} // namespace

CCamera::CCamera(const std::string& initFunction) {
    m_x = AddFloat(*this, "x", 0.0f);
    m_y = AddFloat(*this, "y", 0.0f);
    m_z = AddFloat(*this, "z", 0.0f);
    m_r = AddFloat(*this, "r", 0.0f);
    m_a = AddFloat(*this, "a", 0.0f);
    m_b = AddFloat(*this, "b", 0.0f);
    m_height = AddFloat(*this, "height", 10.0f);
    m_farViewPlane = AddFloat(*this, "farViewPlane", 100.0f);
    m_nearViewPlane = AddFloat(*this, "nearViewPlane", 1.0f);
    m_perspective = scripts::g_valuePool->newBool(false);
    addProperty("perspective", m_perspective, true, false);
    m_sortDirection = scripts::g_valuePool->newObject(new scripts::C3DVector(0, 0, 0));
    addProperty("sortDirection", m_sortDirection, true, false);
    // Adding the properties notified them; the camera starts clean.
    m_dirty = false;
    // Only what happens from here on raises the flag: if the init function sets no property,
    // apply() returns at once and the renderer keeps the camera it had.
    CallInitFunction(this, initFunction);
    apply();
}

void CCamera::onPropertySet(const std::string&, scripts::CValue*) {
    m_dirty = true;
}

void CCamera::apply() {
    // Without a renderer the flag stays up, so the pending settings go out with the first apply()
    // after one exists.
    if (!m_dirty || !graphic::g_graphic)
        return;
    graphic::CGraphic& g = *graphic::g_graphic;
    if (m_perspective->toBool())
        g.SetPerspectiveProjection();
    else
        g.SetIsometricProjection();
    g.SetCameraTarget(m_x->toFloat(), m_y->toFloat(), m_z->toFloat());
    g.SetCameraOrbit(m_r->toFloat(), m_a->toFloat(), m_b->toFloat());
    g.SetViewHeight(m_height->toFloat());
    g.SetFarViewPlane(m_farViewPlane->toFloat());
    g.SetNearViewPlane(m_nearViewPlane->toFloat());
    // A script can store something other than a vector here; the renderer then keeps its previous
    // sort direction.
    if (m_sortDirection->getType() == scripts::VT_OBJECT)
        if (const auto* direction = dynamic_cast<const scripts::C3DVector*>(m_sortDirection->toObject())) {
            const auto d = direction->get();
            g.SetSortDirection({d[0], d[1], d[2]});
        }
    m_dirty = false;
}

scripts::CValue* CCamera::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_UPDATE:
        checkParamCount(0, args, id);
        apply();
        return scripts::g_valuePool->newNull();
    case M_GETDIRECTION: {
        checkParamCount(0, args, id);
        // With no renderer the script still gets a vector, all zeros, rather than a null value.
        plat::math::Vector3 d{};
        if (graphic::g_graphic)
            d = graphic::g_graphic->GetViewDirection();
        return NewVectorValue(d);
    }
    case M_LOOKATUPDATE: {
        checkParamCount(6, args, id);
        const scripts::ValueList& a = *args;
        // The first three arguments form one point and the last three the other; neither is stored
        // in the properties.
        if (graphic::g_graphic)
            graphic::g_graphic->SetCameraLookAt({a[0]->toFloat(), a[1]->toFloat(), a[2]->toFloat()},
                                                {a[3]->toFloat(), a[4]->toFloat(), a[5]->toFloat()});
        return scripts::g_valuePool->newNull();
    }
    default:
        return CScriptObject::invoke(id, args);
    }
}

void CCamera::registerMethods() {
    registerMethod("update", M_UPDATE);
    registerMethod("getdirection", M_GETDIRECTION);
    registerMethod("lookatupdate", M_LOOKATUPDATE);
    CScriptObject::registerMethods();
}

} // namespace game
