/*
 * Keeps a renderer wireframe in step with a line's script properties. The constructor draws the
 * line and splits its colour into channels; later assignments reach onPropertySet, which joins the
 * channels again and replaces the wireframe. Without a renderer the properties still exist, but
 * m_line is null and nothing is drawn.
 */
#include "objects/line.h"

#include "renderer/graphic.h"
#include "services/services.h"

namespace game {

namespace {

scripts::CValue* Add(scripts::CScriptObject& object, const char* name, scripts::CValue* value) {
    object.addProperty(name, value, true, false);
    return value;
}

// Gives null for a value that is not an object as well as for an object of another class.
const scripts::C3DVector* VectorIn(const scripts::CValue* value) {
    return value->getType() == scripts::VT_OBJECT ? dynamic_cast<const scripts::C3DVector*>(value->toObject())
                                                  : nullptr;
}

graphic::CGrObjectWireframe* NewWireframe(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                          std::uint32_t color) {
    if (!graphic::g_graphic)
        return nullptr;
    return graphic::g_graphic->CreateWireframe(a[0], a[1], a[2], b[0], b[1], b[2], color);
}

} // namespace

CLine::CLine(const plat::math::Vector3& point1, const plat::math::Vector3& point2, std::uint32_t color) {
    m_line = NewWireframe({point1.x, point1.y, point1.z}, {point2.x, point2.y, point2.z}, color);
    m_point1 = Add(*this, "point1",
                   scripts::g_valuePool->newObject(new scripts::C3DVector(point1.x, point1.y, point1.z)));
    m_point2 = Add(*this, "point2",
                   scripts::g_valuePool->newObject(new scripts::C3DVector(point2.x, point2.y, point2.z)));
    // Each channel is a byte scaled to the range 0 to 1: 0x80ff0000 gives r = 255 / 255 = 1 and a
    // = 128 / 255, about 0.5.
    m_r = Add(*this, "r", scripts::g_valuePool->newFloat(static_cast<float>((color >> 16) & 0xff) / 255.0f));
    m_g = Add(*this, "g", scripts::g_valuePool->newFloat(static_cast<float>((color >> 8) & 0xff) / 255.0f));
    m_b = Add(*this, "b", scripts::g_valuePool->newFloat(static_cast<float>(color & 0xff) / 255.0f));
    m_a = Add(*this, "a", scripts::g_valuePool->newFloat(static_cast<float>(color >> 24) / 255.0f));
    m_ignoreZBuffer =
        Add(*this, "IgnoreZBuffer", scripts::g_valuePool->newBool(m_line && m_line->m_ignoreZBuffer));
    m_constructing = false;
}

CLine::~CLine() {
    if (m_line && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_line);
}

void CLine::onPropertySet(const std::string&, scripts::CValue*) {
    // Until the constructor ends, some of the property pointers read below may not be set.
    if (m_constructing)
        return;
    const scripts::C3DVector* p1 = VectorIn(m_point1);
    const scripts::C3DVector* p2 = VectorIn(m_point2);
    // Checked before the old wireframe is deleted, so a wrong point type throws and leaves the
    // drawn line as it was.
    if (!p1 || !p2)
        throw scripts::CScriptException("Invalid object type found for line point, expected 3DVector.");
    const std::uint32_t color = ColorChannelByte(m_a->toFloat()) << 24 |
                                ColorChannelByte(m_r->toFloat()) << 16 |
                                ColorChannelByte(m_g->toFloat()) << 8 | ColorChannelByte(m_b->toFloat());
    if (m_line && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_line);
    m_line = NewWireframe(p1->get(), p2->get(), color);
    // The new wireframe knows nothing of the deleted one's setting, so the property is applied to
    // it again.
    if (m_line)
        m_line->m_ignoreZBuffer = m_ignoreZBuffer->toBool();
}

} // namespace game
