/*
 * Exposes a billboard to scripts as a set of properties and copies them to the renderer's object
 * on demand. A property write only raises flags in onPropertySet(); update() later reads the
 * values and either rebuilds the graphic billboard or adjusts the existing one. Until an update
 * has built it, intersect() returns null and texture mapping calls do nothing. A change of the
 * field state runs update() at once.
 */
#include "objects/billboard.h"

#include "datafiles/datafiles.h"

#include <cstdint>
#include <vector>

namespace game {

namespace {

// Returns the same value object it registers, so the constructor can keep the pointer and update()
// can read the property without a lookup by name.
scripts::CValue* AddFloat(scripts::CScriptObject& object, const char* name, float value) {
    scripts::CValue* v = scripts::g_valuePool->newFloat(value);
    object.addProperty(name, v, true, false);
    return v;
}
scripts::CValue* AddInt(scripts::CScriptObject& object, const char* name, std::int32_t value) {
    scripts::CValue* v = scripts::g_valuePool->newInt(value);
    object.addProperty(name, v, true, false);
    return v;
}
scripts::CValue* AddBool(scripts::CScriptObject& object, const char* name, bool value) {
    scripts::CValue* v = scripts::g_valuePool->newBool(value);
    object.addProperty(name, v, true, false);
    return v;
}

// The renderer's grid sizes are 16-bit; a count outside that range makes no billboard.
std::uint16_t GridCount(const scripts::CValue* value) {
    // Checked before narrowing, because a plain cast would wrap: 65537 would turn into 1 and pass
    // as a valid grid. Here -1 and 65536 both give 0, while 65535 is kept.
    const std::int32_t count = value->toInt();
    return count < 0 || count > 0xffff ? 0 : static_cast<std::uint16_t>(count);
}

} // namespace

// onPropertySet() already runs while these properties are being added, so it must not read a
// property member that may still be unset.
CBillboard::CBillboard(const std::string& initFunction) : CAbstractObject(0, 0) {
    m_x = AddFloat(*this, "x", 0.0f);
    m_y = AddFloat(*this, "y", 0.0f);
    m_z = AddFloat(*this, "z", 0.0f);
    m_sizeX = AddFloat(*this, "sizeX", 0.0f);
    m_sizeY = AddFloat(*this, "sizeY", 0.0f);
    m_rotation = AddFloat(*this, "rotation", 0.0f);
    m_texture = scripts::g_valuePool->newString("");
    addProperty("texture", m_texture, true, false);
    m_horizontalParts = AddInt(*this, "horizontalParts", 1);
    m_verticalParts = AddInt(*this, "verticalParts", 1);
    m_r = AddFloat(*this, "r", 1.0f);
    m_g = AddFloat(*this, "g", 1.0f);
    m_b = AddFloat(*this, "b", 1.0f);
    m_a = AddFloat(*this, "a", 1.0f);
    m_visible = AddBool(*this, "visible", true);
    m_type = AddInt(*this, "type", 0);
    m_overFog = AddBool(*this, "overFog", false);
    m_centeredGeometry = AddBool(*this, "centeredGeometry", false);
    m_storeInGroup = AddInt(*this, "storeInGroup", graphic::ValidateGroupId(3));
    // Adding a property notifies it; nothing has changed yet.
    m_dirty = m_textureChanged = m_rebuild = false;
    // Runs after the flags are cleared, so properties written by the init function mark the object
    // dirty and the next update() builds it with them.
    if (!initFunction.empty())
        CallInitFunction(this, initFunction);
}

// The renderer may already be gone when a script object dies, so the billboard is deleted only
// while g_graphic exists.
CBillboard::~CBillboard() {
    if (m_billboard && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_billboard);
}

void CBillboard::onPropertySet(const std::string& name, scripts::CValue* value) {
    m_dirty = true;
    // Compared with the texture last applied, so writing the same name again does not cause a
    // reload.
    if (CStringHashCompare::Equal(name, "texture") &&
        !CStringHashCompare::Equal(value->toString(), m_appliedTexture))
        m_textureChanged = true;
    // These values are passed only to CreateBillBoard(), so a change needs a new billboard.
    // storeInGroup is also read only there but is not listed: a new group is taken up at the next
    // rebuild.
    for (const char* rebuilding :
         {"sizeX", "sizeY", "verticalParts", "horizontalParts", "overFog", "centeredGeometry"})
        if (CStringHashCompare::Equal(name, rebuilding))
            m_rebuild = true;
}

void CBillboard::onFieldEnabled(bool enabled) {
    m_fieldEnabled = enabled;
    // Set by hand because no property changed; without it update() would return early and the new
    // field state would not reach m_shown.
    m_dirty = true;
    update();
}

void CBillboard::update() {
    if (!m_dirty)
        return;
    // The first build needs no m_rebuild: a missing billboard is reason enough.
    if (!m_billboard || m_rebuild) {
        if (m_billboard)
            graphic::g_graphic->DeleteGrObject(m_billboard);
        const std::string texture = m_texture->toString();
        m_billboard = graphic::g_graphic->CreateBillBoard(
            graphic::ValidateGroupId(m_storeInGroup->toInt()), m_sizeX->toFloat(), m_sizeY->toFloat(),
            texture, GridCount(m_horizontalParts), GridCount(m_verticalParts), m_centeredGeometry->toBool(),
            0);
        // On failure m_billboard is null, no longer the deleted object, and m_dirty stays set, so
        // the next update() tries again.
        if (!m_billboard)
            throw scripts::CScriptException("CBillboard::update::Can't create billboard.");
        // The new billboard carries the texture it was made with.
        m_appliedTexture = texture;
        m_textureChanged = false;
        m_rebuild = false;
    }
    // Reached with the flag set only when the existing billboard was kept, since a rebuild clears
    // it above.
    if (m_textureChanged) {
        m_appliedTexture = m_texture->toString();
        m_billboard->SetTexture(m_appliedTexture, 1);
        m_textureChanged = false;
    }
    m_billboard->SetPosition(m_x->toFloat(), m_y->toFloat(), m_z->toFloat());
    m_billboard->SetRotation(m_rotation->toFloat(), 0.0f, 0.0f);
    // Both conditions must hold: with visible true on a disabled field the billboard is hidden,
    // yet the script's property keeps its value.
    m_billboard->m_shown = m_visible->toBool() && m_fieldEnabled;
    const plat::gfx::ColorValue colour{m_r->toFloat(), m_g->toFloat(), m_b->toFloat(), m_a->toFloat()};
    m_billboard->m_material.diffuse = colour;
    m_billboard->m_material.ambient = colour;
    // Called after both colours are written, so that it works from the new values.
    m_billboard->UpdateMaterial();
    m_billboard->SetFacingMode(m_type->toInt());
    // Cleared last, so an exception on the way leaves the changes pending.
    m_dirty = false;
}

// Tests the billboard as the last update() left it; property writes made since then are not taken
// into account. The caller must have checked that there are two arguments.
scripts::CValue* CBillboard::intersect(scripts::ValueList* args) {
    auto* origin = dynamic_cast<scripts::C3DVector*>((*args)[0]->toObject());
    auto* direction = dynamic_cast<scripts::C3DVector*>((*args)[1]->toObject());
    if (!origin || !direction)
        throw scripts::CScriptException(
            "CXFile::Invalid parameters in Intersect method, expecting two vectors.");
    if (!m_billboard)
        return scripts::g_valuePool->newNull();
    const auto o = origin->get();
    const auto d = direction->get();
    std::vector<plat::math::Vector3> points;
    std::vector<plat::math::Vector2> coordinates;
    int count = 0;
    // A miss gives the script null, not an empty list.
    if (!m_billboard->Intersect({o[0], o[1], o[2]}, {d[0], d[1], d[2]}, &points, &coordinates, &count) ||
        points.empty())
        return scripts::g_valuePool->newNull();
    auto* values = new scripts::ValueList();
    scripts::CValue* list = scripts::g_valuePool->newList(new scripts::CListWrapper(values));
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto* hit = new scripts::C3DVector(points[i].x, points[i].y, points[i].z);
        values->push_back(scripts::g_valuePool->newObject(hit));
        // Guards against fewer coordinates than points: with three points and two coordinates, the
        // third hit gets a default Vector2.
        const plat::math::Vector2 uv = i < coordinates.size() ? coordinates[i] : plat::math::Vector2{};
        hit->addProperty("u", scripts::g_valuePool->newFloat(uv.x), false, false);
        hit->addProperty("v", scripts::g_valuePool->newFloat(uv.y), false, false);
    }
    return list;
}

scripts::CValue* CBillboard::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_UPDATE:
        checkParamCount(0, args, id);
        update();
        return scripts::g_valuePool->newNull();
    case M_CHANGETEXTUREMAPPING:
        checkParamCount(4, args, id);
        // The rectangle goes straight to the current billboard and is not stored here, so update()
        // does not apply it again after a rebuild.
        if (m_billboard)
            m_billboard->SetTextureRect((*args)[0]->toFloat(), (*args)[1]->toFloat(), (*args)[2]->toFloat(),
                                        (*args)[3]->toFloat(), 1);
        return scripts::g_valuePool->newNull();
    case M_INTERSECT:
        checkParamCount(2, args, id);
        return intersect(args);
    default:
        return CAbstractObject::invoke(id, args);
    }
}

void CBillboard::registerMethods() {
    // Each id registered here needs its case in invoke(), where unmatched ids go to the base
    // class.
    registerMethod("update", M_UPDATE);
    registerMethod("changetexturemapping", M_CHANGETEXTUREMAPPING);
    registerMethod("intersect", M_INTERSECT);
    CAbstractObject::registerMethods();
}

} // namespace game
