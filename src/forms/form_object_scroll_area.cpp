/*
 * Keeps a panel's children in step with two scrollbars. UpdateLayout compares the content size
 * with the panel, decides which bar is shown and gives it its range; a bar reports user input
 * through OnScroll, which moves the children by the difference from the offset kept in m_scrollX
 * or m_scrollY. Setting a bar's value from here is silent, so SetScroll, SetContentSize and the
 * wheel handler call OnScroll themselves. A true shown flag also means that the bar exists, and
 * its pointer is then used without a test.
 */
#include "forms/form_object_scroll_area.h"

#include "forms/form_object_scrollbar.h"

#include <algorithm>

namespace graphic {

using plat::math::Vector2;

CFormObjectScrollArea::CFormObjectScrollArea(const std::string& name, CFormObjectBase* parent)
    : CFormObjectFrameable(name, parent) {
    RegisterMouseHandlers();
}

CFormObjectScrollArea::~CFormObjectScrollArea() {
    UnregisterMouseHandlers();
    m_vertical.reset();
    m_horizontal.reset();
}

void CFormObjectScrollArea::ReleaseTextures() {
    // The raw wheel pointer and the shown flags are cleared with the bars, since both would
    // otherwise lead to destroyed objects. GetScroll then gives 0 on both axes.
    m_wheelTarget = nullptr;
    m_verticalShown = m_horizontalShown = false;
    m_vertical.reset();
    m_horizontal.reset();
}

// Returns the bar even when its set-up failed; the outcome travels through *result. The bar gets a
// null parent and belongs to the returned pointer.
std::unique_ptr<CFormObjectScrollbar>
CFormObjectScrollArea::MakeScrollbar(const std::string& name, int orientation, const std::string& arrow,
                                     const std::string& pressedArrow, const std::string& thumb,
                                     const std::string& track, float thumbLength, int* result) {
    auto bar = std::make_unique<CFormObjectScrollbar>(name, nullptr);
    Adopt(bar.get());
    *result = bar->Init(this, arrow, pressedArrow, thumb, track, thumbLength, orientation);
    return bar;
}

int CFormObjectScrollArea::Init(const std::string& corner, const std::string& edge, const std::string& back,
                                const std::string& arrow, const std::string& pressedArrow,
                                const std::string& thumb, const std::string& track, float scrollbarWidth,
                                float thumbLength, float step, float contentWidth, float contentHeight) {
    SetTextures(corner, edge, back);
    m_contentSize = {contentWidth, contentHeight};
    m_scrollbarWidth = scrollbarWidth;
    m_step = step;
    // A length of -1 asks for thumbs sized from the content; 20 is then just the number that
    // GetThumbLength reports.
    m_automaticThumb = thumbLength == -1;
    m_thumbLength = m_automaticThumb ? 20 : thumbLength;
    int result = 0;
    m_vertical = MakeScrollbar(m_name + "vertScrollbar", CFormObjectScrollbar::VERTICAL, arrow, pressedArrow,
                               thumb, track, thumbLength, &result);
    if (result != 0)
        return kScrollbarSetupFailed;
    m_horizontal = MakeScrollbar(m_name + "horScrollbar", CFormObjectScrollbar::HORIZONTAL, arrow,
                                 pressedArrow, thumb, track, thumbLength, &result);
    if (result != 0)
        return kScrollbarSetupFailed;
    UpdateLayout();
    return 0;
}

Vector2 CFormObjectScrollArea::ContentToView(Vector2 p) const {
    return {p.x - m_scrollX, p.y - m_scrollY};
}

Vector2 CFormObjectScrollArea::ViewToContent(Vector2 p) const {
    return {p.x + m_scrollX, p.y + m_scrollY};
}

// The thumb takes the same share of the track as the track takes of the content, but at least 10
// and at most the whole track. A track of 100 gives 25 for a content of 400, 10 instead of 5 for
// 2000, and 100 for a content of 50.
float CFormObjectScrollArea::ThumbLengthFor(float track, float content) {
    // An empty content leaves the whole track to the thumb.
    if (content <= 0)
        return track;
    return std::min(track, std::max(10.0f, track * track / content));
}

void CFormObjectScrollArea::UpdateLayout() {
    CFormObjectFrameable::UpdateLayout();
    const Vector2 corner = GetAbsolutePixelPosition();
    const float w = m_size.x, h = m_size.y, sbw = m_scrollbarWidth;
    // Null bars are skipped, so a layout can run before Init has made them. The range is the part
    // of the content that does not fit: 500 in a panel of 200 gives values from 0 to 300.
    auto place = [&](CFormObjectScrollbar* bar, bool shown, float range, Vector2 at, Vector2 size) {
        if (!bar)
            return;
        if (shown) {
            bar->SetVisible(m_visible);
            bar->SetRange(range, m_step);
        } else {
            bar->SetVisible(false);
            bar->SetValue(0);
        }
        bar->SetWindowed(m_windowed);
        bar->SetResolution(m_designSize, m_screenSize, corner);
        bar->SetPosition(at.x, at.y);
        bar->SetSize(size.x, size.y);
    };
    m_verticalShown = m_vertical && h < m_contentSize.y;
    place(m_vertical.get(), m_verticalShown, m_contentSize.y - h, {w - sbw, 0}, {sbw, h});
    // The vertical flag has to be settled by now: the horizontal bar gives up sbw at its right end
    // when both are shown, or they would overlap in the corner.
    m_horizontalShown = m_horizontal && w < m_contentSize.x;
    place(m_horizontal.get(), m_horizontalShown, m_contentSize.x - w, {0, h - sbw},
          {m_verticalShown ? w - sbw : w, sbw});
    if (m_automaticThumb) {
        // The bar's SetThumbLength just stores the number, so its UpdateLayout must follow to
        // place the thumb. The track is what the two square arrows leave over.
        if (m_verticalShown) {
            m_vertical->SetThumbLength(ThumbLengthFor(h - 2 * sbw, m_contentSize.y));
            m_vertical->UpdateLayout();
        }
        if (m_horizontalShown) {
            m_horizontal->SetThumbLength(ThumbLengthFor(w - 2 * sbw, m_contentSize.x));
            m_horizontal->UpdateLayout();
        }
    }
}

void CFormObjectScrollArea::SetVisible(bool visible) {
    CFormObjectFrameable::SetVisible(visible);
    // The scrollbars are no children: they go and come with the area, or they would take the
    // presses of a hidden area.
    if (m_vertical)
        m_vertical->SetVisible(visible && m_verticalShown);
    if (m_horizontal)
        m_horizontal->SetVisible(visible && m_horizontalShown);
}

// Stored positions are relative to the visible part, so the view is simply 0 to m_size. Touching
// an edge is not enough: a child 20 high is out of view at y = -20 and in view at y = -19.
bool CFormObjectScrollArea::IsChildInView(const CFormObjectBase* child) const {
    const Vector2 p = child->GetStoredPosition(), s = child->GetSize();
    return p.x + s.x > 0 && p.y + s.y > 0 && p.x < m_size.x && p.y < m_size.y;
}

void CFormObjectScrollArea::ScrollChildren(float dx, float dy) {
    // A child's own layout may re-enter the list (hover re-checks): walk a copy.
    const std::list<CFormObjectBase*> children = GetChildren();
    for (CFormObjectBase* child : children) {
        // The move comes first because the overlap test reads the new position. Visibility is set
        // from the overlap alone, whatever it was before.
        child->MoveBy(dx, dy);
        child->SetVisible(IsChildInView(child));
    }
}

void CFormObjectScrollArea::OnScroll(CFormObjectBase* scrollbar) {
    if (!scrollbar)
        return;
    if (scrollbar == m_vertical.get()) {
        m_wheelTarget = m_vertical.get();
        const float value = m_vertical->GetValue();
        // Old offset minus new, as children move against the scroll: going from 30 to 50 gives -20
        // and shifts them up by 20. An unchanged value moves nothing, so repeated reports do no
        // harm.
        const float d = m_scrollY - value;
        if (d != 0)
            ScrollChildren(0, d);
        m_scrollY = value;
    } else if (scrollbar == m_horizontal.get()) {
        m_wheelTarget = m_horizontal.get();
        const float value = m_horizontal->GetValue();
        const float d = m_scrollX - value;
        if (d != 0)
            ScrollChildren(d, 0);
        m_scrollX = value;
    }
}

// An axis whose bar is hidden is ignored. OnScroll reads the value back from the bar, so the
// children follow the clamped number and not the one passed in. With both bars shown, the vertical
// one comes last and becomes the wheel target.
void CFormObjectScrollArea::SetScroll(float x, float y) {
    if (m_horizontalShown) {
        m_horizontal->SetValue(x);
        OnScroll(m_horizontal.get());
    }
    if (m_verticalShown) {
        m_vertical->SetValue(y);
        OnScroll(m_vertical.get());
    }
}

Vector2 CFormObjectScrollArea::GetScroll() const {
    return {m_horizontalShown ? m_horizontal->GetValue() : 0, m_verticalShown ? m_vertical->GetValue() : 0};
}

void CFormObjectScrollArea::SetContentSize(float width, float height) {
    m_contentSize = {width, height};
    UpdateLayout();
    // The layout may have lowered a bar's value without a report. With a panel 200 high scrolled
    // to 250, shrinking the content from 500 to 300 clamps the value to 100, and this call moves
    // the children down by 150.
    OnScroll(m_vertical.get());
    OnScroll(m_horizontal.get());
    // The two calls above made their bars the wheel target; null brings back the default choice in
    // OnMouseScroll.
    m_wheelTarget = nullptr;
}

void CFormObjectScrollArea::SetThumbLength(float length) {
    m_thumbLength = length;
    for (auto [bar, shown] :
         {std::pair{m_vertical.get(), m_verticalShown}, {m_horizontal.get(), m_horizontalShown}})
        if (bar && shown) {
            bar->SetThumbLength(length);
            bar->UpdateLayout();
        }
}

void CFormObjectScrollArea::SetScrollbarWidth(float width) {
    m_scrollbarWidth = width;
    UpdateLayout();
}

void CFormObjectScrollArea::SetStep(float step) {
    m_step = step;
    UpdateLayout();
}

bool CFormObjectScrollArea::OnMouseScroll(event::CEvent* event) {
    if (!m_visible || !m_hover)
        return true;
    // The wheel turns the bar that moved last, or else the vertical one before the horizontal one.
    CFormObjectScrollbar* target = m_wheelTarget;
    if (!target)
        target = m_verticalShown ? m_vertical.get() : m_horizontalShown ? m_horizontal.get() : nullptr;
    if (!target)
        return true;
    const std::int32_t delta =
        event->data && event->dataSize >= 4 ? *static_cast<const std::int32_t*>(event->data) : 0;
    // A positive delta scrolls towards the start: 30 takes a value of 100 to 70. The delta is
    // applied as it comes, without m_step.
    target->SetValue(target->GetValue() - static_cast<float>(delta));
    OnScroll(target);
    return false;
}

void CFormObjectScrollArea::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    // The bars are drawn last so that they lie over the frame and the children.
    RenderFrame(sprite);
    RenderChildrenInside(sprite);
    if (m_verticalShown)
        m_vertical->Render(sprite);
    if (m_horizontalShown)
        m_horizontal->Render(sprite);
}

} // namespace graphic
