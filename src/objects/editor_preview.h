#pragma once
// A small framed tile on the screen showing a preview picture, bright when selected and dimmed
// otherwise: one top-level form with the editor's frame and one image named "preview" inside it,
// a twentieth of the tile in from each side.
#include "renderer/graphic.h"
#include "scripts/scripts.h"

#include <string>

namespace game {

class CEditorPreview : public scripts::CScriptObject {
public:
    enum MethodId { M_UPDATE = 1200001 };

    // Calls the init function (when named), then updates.
    explicit CEditorPreview(const std::string& initFunction);
    ~CEditorPreview() override;
    CEditorPreview(const CEditorPreview&) = delete;
    CEditorPreview& operator=(const CEditorPreview&) = delete;
    const char* GetClassName() const override { return "game::CEditorPreview"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

    // Makes the form, or moves and sizes it and remakes the image when the picture or the
    // selection changed; nothing unless a property changed since the last update.
    virtual void update();

    graphic::CForm* GetForm() const { return m_form; }
    graphic::CFormObjectImage* GetImage() const { return m_image; }

private:
    void MakeImage();

    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_sizeX;
    scripts::CValue* m_sizeY;
    scripts::CValue* m_textureName;
    scripts::CValue* m_visible;
    scripts::CValue* m_selected;
    bool m_dirty = true;
    bool m_imageChanged = true;
    graphic::CForm* m_form = nullptr;
    graphic::CFormObjectImage* m_image = nullptr;
};

} // namespace game
