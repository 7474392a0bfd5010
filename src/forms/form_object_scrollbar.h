#pragma once
// A bar holding a value from 0 to a maximum, changed by its two arrows, by clicks on the track
// (a page at a time) and by dragging its thumb; a held press repeats the step. Every change goes
// to the listener's OnScroll at once, not through the callback queue.
#include "forms/form_object_controlable.h"
#include "platform/gfx/device.h"

namespace graphic {

class CFormObjectImage;

// Result of a scroll area whose scrollbar cannot be set up.
constexpr int kScrollbarSetupFailed = 21;

class CFormObjectScrollbar : public CFormObjectControlable {
public:
    enum Orientation { VERTICAL = 0, HORIZONTAL = 1 };

    CFormObjectScrollbar(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectScrollbar() override;

    bool OnMouseUp(event::CEvent* event) override;
    bool OnMouseDown(event::CEvent* event) override;
    bool OnCursorMove(event::CEvent* event) override;

    int GetType() const override { return FORM_OBJECT_SCROLLBAR; }
    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;
    void UpdateLayout() override;

    // 0, or 18 when a named arrow or track texture cannot be had.
    int Init(CFormCallbackObject* listener, const std::string& arrow, const std::string& pressedArrow,
             const std::string& thumb, const std::string& track, float thumbLength, int orientation);
    void SetRange(float maximum, float step);
    void SetValue(float value);
    float GetValue() const { return m_value; }
    float GetMaximum() const { return m_maximum; }
    float GetStep() const { return m_step; }
    void SetThumbImage(const std::string& name);
    CFormObjectImage* GetThumbImage() const;
    void SetThumbLength(float length) { m_thumbLength = length; }
    float GetThumbLength() const { return m_thumbLength; }
    int GetOrientation() const { return m_orientation; }
    // Absolute pixels: left, top, right, bottom.
    const float* GetThumbRect() const { return m_thumbRect; }
    unsigned GetTrackTiles() const { return m_trackTiles; }
    bool IsThumbDragging() const { return m_thumbDragging; }
    void SetColor(std::uint32_t color) { m_color = color; }

    void UpdateThumb();
    bool IsCursorOnThumb() const;
    void PageStep();
    void ArrowStep();
    void AutoRepeat();

private:
    // Thickness (across) and length (along) in pixels.
    float Thickness() const { return m_orientation == VERTICAL ? m_pixelSize.x : m_pixelSize.y; }
    float Length() const { return m_orientation == VERTICAL ? m_pixelSize.y : m_pixelSize.x; }
    // The event's cursor, relative to the window's client area when windowed.
    plat::math::Vector2 CursorOf(const event::CEvent* event) const;
    void ClampAndReport();

    std::uint32_t m_color = 0xFFFFFFFFu;
    plat::gfx::Texture* m_arrow = nullptr;
    plat::gfx::Texture* m_pressedArrow = nullptr;
    plat::gfx::Texture* m_track = nullptr;
    std::string m_arrowName, m_pressedArrowName, m_trackName;
    plat::math::Vector2 m_arrowSize;
    plat::math::Vector2 m_trackSize;
    int m_orientation = VERTICAL;
    float m_firstArrowRect[4] = {};
    float m_secondArrowRect[4] = {};
    float m_thumbRect[4] = {};
    float m_thumbLength = 0;
    plat::math::Vector2 m_arrowScale;
    plat::math::Vector2 m_trackScale;
    unsigned m_trackTiles = 1;
    float m_trackTileLength = 0;
    bool m_firstArrowPressed = false, m_secondArrowPressed = false, m_thumbDragging = false;
    bool m_overFirstArrow = false, m_overSecondArrow = false, m_overThumb = false;
    float m_nextPageRepeat = 0, m_nextArrowRepeat = 0;
    float m_maximum = 0;
    float m_step = 0;
    float m_pixelsPerStep = 0;
    std::int32_t m_dragAnchor[2] = {0, 0};
    CFormCallbackObject* m_listener = nullptr;
    // The thumb is a child that scripts can delete: held by its handle.
    std::shared_ptr<CFormObjectBase*> m_thumb;
    float m_value = 0;
};

} // namespace graphic
