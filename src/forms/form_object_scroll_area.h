#pragma once
// A framed panel whose children live on a content surface larger than the panel: they are
// clipped to the inner area and scrolled by two scrollbars (shown only when the content is
// taller or wider than the panel) and by the mouse wheel. Children keep their positions in
// content coordinates; the area stores them relative to the visible part.
#include "forms/form_callback_object.h"
#include "forms/form_object_frameable.h"

#include <memory>

namespace graphic {

class CFormObjectScrollbar;

class CFormObjectScrollArea : public CFormObjectFrameable, public CFormCallbackObject {
public:
    CFormObjectScrollArea(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectScrollArea() override;

    bool OnMouseScroll(event::CEvent* event) override;
    void OnScroll(CFormObjectBase* scrollbar) override;

    int GetType() const override { return FORM_OBJECT_SCROLLAREA; }
    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;
    void SetVisible(bool visible) override;
    plat::math::Vector2 ContentToView(plat::math::Vector2 p) const override;
    plat::math::Vector2 ViewToContent(plat::math::Vector2 p) const override;
    void UpdateLayout() override;

    // 0, or 21 when a scrollbar cannot be set up.
    int Init(const std::string& corner, const std::string& edge, const std::string& back,
             const std::string& arrow, const std::string& pressedArrow, const std::string& thumb,
             const std::string& track, float scrollbarWidth, float thumbLength, float step,
             float contentWidth, float contentHeight);
    void SetScroll(float x, float y);
    plat::math::Vector2 GetScroll() const;
    void SetContentSize(float width, float height);
    plat::math::Vector2 GetContentSize() const { return m_contentSize; }
    void SetThumbLength(float length);
    float GetThumbLength() const { return m_thumbLength; }
    void SetScrollbarWidth(float width);
    float GetScrollbarWidth() const { return m_scrollbarWidth; }
    void SetStep(float step);
    float GetStep() const { return m_step; }
    bool IsChildInView(const CFormObjectBase* child) const;
    static float ThumbLengthFor(float track, float content);

    CFormObjectScrollbar* GetVerticalScrollbar() const { return m_vertical.get(); }
    CFormObjectScrollbar* GetHorizontalScrollbar() const { return m_horizontal.get(); }
    bool IsVerticalShown() const { return m_verticalShown; }
    bool IsHorizontalShown() const { return m_horizontalShown; }
    CFormObjectScrollbar* GetWheelTarget() const { return m_wheelTarget; }

protected:
    // Moves every child by the change of one scroll offset and shows or hides it by its overlap.
    void ScrollChildren(float dx, float dy);

private:
    std::unique_ptr<CFormObjectScrollbar> MakeScrollbar(const std::string& name, int orientation,
                                                        const std::string& arrow,
                                                        const std::string& pressedArrow,
                                                        const std::string& thumb, const std::string& track,
                                                        float thumbLength, int* result);

    plat::math::Vector2 m_contentSize;
    bool m_verticalShown = false, m_horizontalShown = false;
    std::unique_ptr<CFormObjectScrollbar> m_vertical;
    std::unique_ptr<CFormObjectScrollbar> m_horizontal;
    CFormObjectScrollbar* m_wheelTarget = nullptr;
    float m_thumbLength = 20;
    float m_step = 0;
    bool m_automaticThumb = false;
    float m_scrollbarWidth = 0;
    float m_scrollY = 0, m_scrollX = 0;
};

} // namespace graphic
