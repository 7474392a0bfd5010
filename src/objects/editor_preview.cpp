/*
 * Builds a framed form with a picture in it from script-visible properties and keeps the two in
 * step. Setting a property only raises flags; the renderer is touched when update runs, which the
 * constructor does once and scripts do by calling update. m_dirty guards the whole update, and
 * m_imageChanged the rebuilding of the picture.
 */
#include "objects/editor_preview.h"

#include "datafiles/datafiles.h"

namespace game {

namespace {
constexpr std::uint32_t kSelectedColor = 0xffffffffu;
constexpr std::uint32_t kDimmedColor = 0xff7f7f7fu;
} // namespace

CEditorPreview::CEditorPreview(const std::string& initFunction) {
    scripts::CValuePool& pool = *scripts::g_valuePool;
    auto add = [this](const char* name, scripts::CValue* value) {
        addProperty(name, value, true, false);
        return value;
    };
    m_x = add("x", pool.newFloat(0.0f));
    m_y = add("y", pool.newFloat(0.0f));
    m_sizeX = add("sizeX", pool.newFloat(0.0f));
    m_sizeY = add("sizeY", pool.newFloat(0.0f));
    m_visible = add("visible", pool.newBool(true));
    m_selected = add("selected", pool.newBool(false));
    m_textureName = add("textureName", pool.newString("back.bmp"));
    m_dirty = m_imageChanged = true;
    // Runs before the first update, so the form is made with the values this function sets.
    if (!initFunction.empty())
        CallInitFunction(this, initFunction);
    update();
}

CEditorPreview::~CEditorPreview() {
    // Also a form whose image could not be made goes.
    if (m_form && graphic::g_graphic)
        graphic::g_graphic->DeleteForm(m_form);
}

void CEditorPreview::onPropertySet(const std::string& name, scripts::CValue*) {
    m_dirty = true;
    // Position, size and visibility are passed to the existing form; these two properties are read
    // only when the image is made.
    if (CStringHashCompare::Equal(name, "textureName") || CStringHashCompare::Equal(name, "selected"))
        m_imageChanged = true;
}

void CEditorPreview::MakeImage() {
    const float w = static_cast<float>(m_sizeX->toInt());
    const float h = static_cast<float>(m_sizeY->toInt());
    // A tile of 200 by 100 gets an image at (10, 5) of 180 by 90.
    m_image = m_form->CreateImage("preview", m_textureName->toString(), nullptr, w / 20, h / 20, w * 18 / 20,
                                  h * 18 / 20);
    // Without an image the tile keeps its frame, and another try waits for a new texture name or
    // selection.
    if (m_image)
        m_image->SetColor(m_selected->toBool() ? kSelectedColor : kDimmedColor);
}

void CEditorPreview::update() {
    if (!m_dirty)
        return;
    if (!m_form) {
        m_form =
            graphic::g_graphic->CreateForm("form", "corner.bmp", "top.bmp", "back.bmp", m_x->toFloat(),
                                           m_y->toFloat(), m_sizeX->toFloat(), m_sizeY->toFloat(), false);
        // m_dirty is still set here, so the next update tries again.
        if (!m_form)
            throw scripts::CScriptException("CEditorPreview::update::Can't create form.");
        MakeImage();
        m_imageChanged = false;
    } else {
        if (m_imageChanged) {
            if (m_image)
                m_form->DeleteChild(m_image);
            // Cleared first, so that an exception while making the new image leaves no pointer to
            // the deleted one.
            m_image = nullptr;
            MakeImage();
            m_imageChanged = false;
        }
        m_form->SetPosition(m_x->toFloat(), m_y->toFloat());
        m_form->SetSize(m_sizeX->toFloat(), m_sizeY->toFloat());
    }
    m_form->SetVisible(m_visible->toBool());
    m_dirty = false;
}

scripts::CValue* CEditorPreview::invoke(int id, scripts::ValueList* args) {
    if (id == M_UPDATE) {
        checkParamCount(0, args, id);
        update();
        return scripts::g_valuePool->newNull();
    }
    return CScriptObject::invoke(id, args);
}

void CEditorPreview::registerMethods() {
    registerMethod("update", M_UPDATE);
    CScriptObject::registerMethods();
}

} // namespace game
