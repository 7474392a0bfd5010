#pragma once
// A top-level form: the framed root of a widget tree that the renderer keeps in its form list.
// It adds modal capture of the input, the switch that hands mouse moves and releases to the drag
// manager, and rendering of the whole form into a texture.
#include "forms/form_object_frameable.h"

#include <string>

namespace graphic {

// Result of a failed render into a texture.
constexpr int kRenderToTextureFailed = 112;

class CForm : public CFormObjectFrameable {
public:
    CForm(const std::string& name, CFormObjectBase* parent, bool modal);
    ~CForm() override = default;

    bool OnKeyDown(event::CEvent* event) override;
    bool OnKeyUp(event::CEvent* event) override;
    bool OnKeyRepeat(event::CEvent* event) override;
    bool OnMouseUp(event::CEvent* event) override;
    bool OnMouseDown(event::CEvent* event) override;
    bool OnCursorMove(event::CEvent* event) override;
    bool OnMouseScroll(event::CEvent* event) override;

    void Render(plat::gfx::Sprite* sprite) override;

    void ShowModal(bool show);
    bool IsModal() const { return m_modal; }
    void SetUseDragAndDrop(bool on) { m_useDragAndDrop = on; }
    bool GetUseDragAndDrop() const { return m_useDragAndDrop; }
    // 0 and the name of the new texture, or 112.
    int RenderToTexture(float width, float height, std::uint32_t clearColor, std::string* textureName);

private:
    bool m_useDragAndDrop = false;
    bool m_modal;
};

} // namespace graphic
