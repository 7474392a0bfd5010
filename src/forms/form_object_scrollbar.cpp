/*
 * Turns arrow presses, track presses and thumb drags into a value between 0 and the maximum.
 * Cursor moves record what lies under the cursor, a press acts on those records, and Render
 * repeats the action while the press is held. These input paths end in ClampAndReport, which
 * limits the value, tells the listener and places the thumb again, while SetRange and SetValue
 * change the value without a report. Hit tests use absolute pixel rectangles that UpdateLayout and
 * UpdateThumb must keep current; the thumb image is placed in the form's own units beside them.
 */
#include "forms/form_object_scrollbar.h"

#include "core/core.h"
#include "forms/form_callback_object.h"
#include "forms/form_object_frameable.h"
#include "forms/form_object_image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace graphic {

using plat::math::Vector2;

namespace {

constexpr int kNoTexture = 18;
// Both delays are in the units of CTimeUtils::GetTime. A press at 1000 first repeats at 1300 or
// later, and then at least 200 after each repeat.
constexpr float kRepeatStartDelay = 300;
constexpr float kRepeatDelay = 200;

// All four edges count as inside, so neighbours such as the first arrow and a thumb resting at the
// start share their common edge.
bool Inside(const float* rect, Vector2 p) {
    return p.x >= rect[0] && p.x <= rect[2] && p.y >= rect[1] && p.y <= rect[3];
}

void SetRect(float* rect, float left, float top, float right, float bottom) {
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

} // namespace

CFormObjectScrollbar::CFormObjectScrollbar(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {}

CFormObjectScrollbar::~CFormObjectScrollbar() {
    CFormObjectScrollbar::ReleaseTextures();
}

// Textures are given back by name, and the pointers tell which ones are held. Setting them to null
// lets the destructor run this again without a second release.
void CFormObjectScrollbar::ReleaseTextures() {
    if (m_arrow)
        ReleaseFormTexture(m_arrowName);
    if (m_pressedArrow)
        ReleaseFormTexture(m_pressedArrowName);
    if (m_track)
        ReleaseFormTexture(m_trackName);
    m_arrow = m_pressedArrow = m_track = nullptr;
}

// Null before Init has made the thumb; callers test for it, also because the thumb can be deleted
// as a child.
CFormObjectImage* CFormObjectScrollbar::GetThumbImage() const {
    return m_thumb ? static_cast<CFormObjectImage*>(*m_thumb) : nullptr;
}

int CFormObjectScrollbar::Init(CFormCallbackObject* listener, const std::string& arrow,
                               const std::string& pressedArrow, const std::string& thumb,
                               const std::string& track, float thumbLength, int orientation) {
    m_arrowName = arrow;
    m_pressedArrowName = pressedArrow;
    m_trackName = track;
    m_thumbLength = thumbLength;
    m_orientation = orientation;
    m_listener = listener;
    if (!arrow.empty()) {
        m_arrow = RequestFormTexture(arrow);
        if (!m_arrow)
            return kNoTexture;
        m_arrowSize = TextureLevelSize(m_arrow);
        // A missing pressed texture is no failure: Render falls back to the ordinary arrow.
        m_pressedArrow = RequestFormTexture(pressedArrow);
    }
    if (!track.empty()) {
        m_track = RequestFormTexture(track);
        if (!m_track)
            return kNoTexture;
        m_trackSize = TextureLevelSize(m_track);
    }
    // Position and size are placeholders; the layout below replaces them through UpdateThumb.
    if (CFormObjectImage* image = CreateImage("panel", thumb, nullptr, 0, 0, 10, 10))
        m_thumb = image->GetHandle();
    RegisterMouseHandlers();
    UpdateLayout();
    return 0;
}

void CFormObjectScrollbar::UpdateLayout() {
    CFormObjectBase::UpdateLayout();
    const float t = Thickness(), P = Length();
    const Vector2 a = GetAbsolutePixelPosition();
    const float arrowSide = m_orientation == VERTICAL ? m_arrowSize.x : m_arrowSize.y;
    // Without an arrow texture the side is 0, and the test avoids a division by it.
    const float arrowScale = arrowSide != 0 ? t / arrowSide : 0;
    m_arrowScale = {arrowScale, arrowScale};
    SetRect(m_firstArrowRect, a.x, a.y, a.x + t, a.y + t);
    if (m_orientation == VERTICAL)
        SetRect(m_secondArrowRect, a.x, a.y + P - t, a.x + t, a.y + P);
    else
        SetRect(m_secondArrowRect, a.x + P - t, a.y, a.x + P, a.y + t);
    // A track shorter than one tile (or than its two arrows) still counts as one tile.
    const float track = P - 2 * t;
    const float tiles = m_trackSize.y != 0 && track > 0 ? std::floor(track / m_trackSize.y) : 0;
    m_trackTiles = tiles >= 1 ? static_cast<unsigned>(tiles) : 1;
    // Whole tiles are stretched to fill the track exactly. A bar 240 long and 20 thick has a track
    // of 200; tiles of 64 fit 3 times, and each becomes 64 + 8 / 3, about 66.7. A single tile on a
    // track of 40 shrinks to 40.
    m_trackTileLength = m_trackSize.y + (track - m_trackSize.y * static_cast<float>(m_trackTiles)) /
                                            static_cast<float>(m_trackTiles);
    m_trackScale = {m_trackSize.x != 0 ? t / m_trackSize.x : 0,
                    m_trackSize.y != 0 ? m_trackTileLength / m_trackSize.y : 0};
    UpdateThumb();
}

void CFormObjectScrollbar::UpdateThumb() {
    // Without a range the thumb rests at the start.
    const float r = m_maximum > 0 ? m_value / m_maximum : 0;
    const float t = Thickness(), P = Length();
    const Vector2 a = GetAbsolutePixelPosition();
    const float m =
        m_orientation == VERTICAL ? VirtualToPixelY(m_thumbLength) : VirtualToPixelX(m_thumbLength);
    // The pixels the thumb can travel. With a length of 240, a thickness of 20 and a thumb of 50
    // this is 150, so a value of 150 out of 300 puts the thumb 20 + 75 = 95 from the start.
    const float o = P - 2 * t - m;
    const float w = m_size.x, h = m_size.y;
    CFormObjectImage* thumb = GetThumbImage();
    if (m_orientation == VERTICAL) {
        SetRect(m_thumbRect, a.x, a.y + t + o * r, a.x + t, a.y + t + o * r + m);
        if (thumb) {
            thumb->SetPosition(0, w + r * (h - 2 * w - m_thumbLength));
            thumb->SetSize(w, m_thumbLength);
        }
    } else {
        SetRect(m_thumbRect, a.x + t + o * r, a.y, a.x + t + o * r + m, a.y + t);
        if (thumb) {
            thumb->SetPosition(h + r * (w - 2 * h - m_thumbLength), 0);
            thumb->SetSize(m_thumbLength, h);
        }
    }
    // How far the thumb moves for one step, used to turn a drag into a value: a travel of 150, a
    // step of 20 and a maximum of 300 give 10 pixels.
    m_pixelsPerStep = m_maximum > 0 ? o * m_step / m_maximum : 0;
    // The thumb may have moved under a resting cursor, with no cursor event to refresh the flag.
    m_overThumb = IsCursorOnThumb();
}

bool CFormObjectScrollbar::IsCursorOnThumb() const {
    return Inside(m_thumbRect, CursorInClient());
}

// Lowers a value that is now too large, but does not tell the listener; an owner that follows the
// value has to read it again.
void CFormObjectScrollbar::SetRange(float maximum, float step) {
    m_maximum = maximum;
    m_step = step;
    if (m_value > m_maximum)
        m_value = m_maximum;
    UpdateThumb();
}

void CFormObjectScrollbar::SetValue(float value) {
    // The inner max keeps the upper bound from falling below 0, as std::clamp needs ordered
    // bounds.
    m_value = std::clamp(value, 0.0f, std::max(m_maximum, 0.0f));
    UpdateThumb();
}

// Makes another child the thumb, found by name without regard to case, and deletes the former one.
// Without a match the present thumb stays. GetThumbImage casts the child to CFormObjectImage, so
// the named child has to be one.
void CFormObjectScrollbar::SetThumbImage(const std::string& name) {
    CFormObjectImage* current = GetThumbImage();
    const std::string key = ToLower(name);
    for (CFormObjectBase* child : GetChildren()) {
        if (child == current || ToLower(child->GetName()) != key)
            continue;
        if (current)
            DeleteChild(current);
        m_thumb = child->GetHandle();
        UpdateThumb();
        // Leaves at once, because DeleteChild has changed the children being walked.
        return;
    }
}

Vector2 CFormObjectScrollbar::CursorOf(const event::CEvent* e) const {
    Vector2 c;
    // The payload is read as two 32-bit integers, x and then y, hence the minimum of 8 bytes.
    if (e->data && e->dataSize >= 8) {
        const auto* p = static_cast<const std::int32_t*>(e->data);
        c = {static_cast<float>(p[0]), static_cast<float>(p[1])};
    }
    return m_windowed ? c - ClientOrigin() : c;
}

// Clamps first so that the listener reads a value within the range. It reports even when nothing
// changed, so a listener has to compare with what it had.
void CFormObjectScrollbar::ClampAndReport() {
    m_value = std::clamp(m_value, 0.0f, std::max(m_maximum, 0.0f));
    if (m_listener)
        m_listener->OnScroll(this);
    UpdateThumb();
}

bool CFormObjectScrollbar::OnCursorMove(event::CEvent* event) {
    if (!m_visible)
        return true;
    const Vector2 c = CursorOf(event);
    m_lastCursor[0] = static_cast<std::int32_t>(c.x);
    m_lastCursor[1] = static_cast<std::int32_t>(c.y);
    m_overFirstArrow = Inside(m_firstArrowRect, c);
    // Sliding off an arrow cancels its press, and coming back does not renew it.
    if (!m_overFirstArrow)
        m_firstArrowPressed = false;
    m_overSecondArrow = Inside(m_secondArrowRect, c);
    if (!m_overSecondArrow)
        m_secondArrowPressed = false;
    m_overThumb = IsCursorOnThumb();
    const Vector2 a = GetAbsolutePixelPosition();
    const float bar[4] = {a.x, a.y, a.x + m_pixelSize.x, a.y + m_pixelSize.y};
    m_hover = Inside(bar, c);
    // Leaving the bar stops the repeats, but not a drag: m_thumbDragging lasts until the button is
    // released.
    if (!m_hover)
        m_pressed = false;
    // Without a range or a step's worth of pixels the thumb has nowhere to go.
    if (!m_thumbDragging || m_maximum <= 0 || m_pixelsPerStep <= 0)
        return true;
    const int along = m_orientation == VERTICAL ? 1 : 0;
    const float u = m_pixelsPerStep;
    const float cursor = along ? c.y : c.x;
    bool moved = false;
    float d = static_cast<float>(m_dragAnchor[along]);
    // Nothing happens until the cursor is more than one step's pixels from the anchor; the anchor
    // stays meanwhile, so small moves add up. With 10 pixels for a step of 20, moving from 100 to
    // 115 adds 15 / 10 * 20 = 30 to the value and sets the anchor to 115.
    if (d - cursor > u) {
        m_dragAnchor[along] = m_lastCursor[along];
        m_value -= (d - cursor) / u * m_step;
        moved = true;
    }
    // Read again, as the branch above may have moved the anchor.
    d = static_cast<float>(m_dragAnchor[along]);
    if (d - cursor < -u) {
        m_dragAnchor[along] = m_lastCursor[along];
        m_value += (cursor - d) / u * m_step;
        moved = true;
    }
    if (moved)
        ClampAndReport();
    return true;
}

bool CFormObjectScrollbar::OnMouseDown(event::CEvent*) {
    if (!m_visible)
        return true;
    // These flags must be set before the two steps below, since PageStep does nothing when an
    // arrow or the thumb took the press. The first step is immediate; the timers only govern the
    // repeats.
    m_firstArrowPressed = m_overFirstArrow;
    m_secondArrowPressed = m_overSecondArrow;
    m_thumbDragging = m_overThumb;
    if (m_overThumb) {
        m_dragAnchor[0] = m_lastCursor[0];
        m_dragAnchor[1] = m_lastCursor[1];
    }
    if (m_hover)
        m_pressed = true;
    PageStep();
    ArrowStep();
    const float now = static_cast<float>(CTimeUtils::GetTime());
    m_nextPageRepeat = m_nextArrowRepeat = now + kRepeatStartDelay;
    // False when the press landed on the bar, true otherwise.
    return !(m_overFirstArrow || m_overSecondArrow || m_overThumb || m_hover);
}

bool CFormObjectScrollbar::OnMouseUp(event::CEvent*) {
    if (!m_visible)
        return true;
    m_pressed = false;
    if (m_firstArrowPressed || m_secondArrowPressed || m_thumbDragging) {
        m_firstArrowPressed = m_secondArrowPressed = m_thumbDragging = false;
        ClampAndReport();
    }
    return true;
}

// A press on the bare track moves the value by the bar's own length, towards the cursor. With a
// bar of 200 and a maximum of 300, two presses beyond the thumb give 200 and then 300, clamped
// from 400.
void CFormObjectScrollbar::PageStep() {
    const Vector2 c = CursorInClient();
    if (m_hover && !m_thumbDragging && !m_firstArrowPressed && !m_secondArrowPressed && !m_overThumb) {
        if (m_orientation == VERTICAL)
            m_value += m_thumbRect[1] < c.y ? m_size.y : -m_size.y;
        else
            m_value += m_thumbRect[0] > c.x ? -m_size.x : m_size.x;
    }
    ClampAndReport();
}

void CFormObjectScrollbar::ArrowStep() {
    if (m_firstArrowPressed)
        m_value -= m_step;
    else if (m_secondArrowPressed)
        m_value += m_step;
    ClampAndReport();
}

void CFormObjectScrollbar::AutoRepeat() {
    const float now = static_cast<float>(CTimeUtils::GetTime());
    if (now >= m_nextPageRepeat) {
        PageStep();
        // Once paging has brought the thumb under the cursor the press turns into a drag, which
        // also ends the paging.
        if (IsCursorOnThumb()) {
            m_dragAnchor[0] = m_lastCursor[0];
            m_dragAnchor[1] = m_lastCursor[1];
            m_thumbDragging = true;
        }
        // Counted from now and not from the time that was due, so a slow frame causes no burst of
        // repeats.
        m_nextPageRepeat = now + kRepeatDelay;
    }
    if (now >= m_nextArrowRepeat) {
        ArrowStep();
        m_nextArrowRepeat = now + kRepeatDelay;
    }
}

void CFormObjectScrollbar::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    // Repeats depend on drawing and come first, so this frame already shows the new value.
    if (m_pressed)
        AutoRepeat();
    constexpr float pi = std::numbers::pi_v<float>;
    const float t = Thickness();
    if (m_arrow) {
        plat::gfx::Texture* first = m_firstArrowPressed && m_pressedArrow ? m_pressedArrow : m_arrow;
        plat::gfx::Texture* second = m_secondArrowPressed && m_pressedArrow ? m_pressedArrow : m_arrow;
        const Vector2 a1{m_firstArrowRect[0], m_firstArrowRect[1]};
        const Vector2 a2{m_secondArrowRect[0], m_secondArrowRect[1]};
        // One arrow texture serves all four directions. Each turn swings it out of its square, and
        // the added offsets of t bring it back.
        if (m_orientation == VERTICAL) {
            DrawTransformed(sprite, first, nullptr, m_arrowScale, 0, a1, m_color);
            DrawTransformed(sprite, second, nullptr, m_arrowScale, pi, a2 + Vector2{t, t}, m_color);
        } else {
            DrawTransformed(sprite, first, nullptr, m_arrowScale, -pi / 2, a1 + Vector2{0, t}, m_color);
            DrawTransformed(sprite, second, nullptr, m_arrowScale, pi / 2, a2 + Vector2{t, 0}, m_color);
        }
    }
    if (m_track) {
        const Vector2 a = GetAbsolutePixelPosition();
        for (unsigned k = 0; k < m_trackTiles; ++k) {
            // Tiles start behind the first arrow: with a thickness of 20 and tiles of about 66.7
            // they lie at 20, 86.7 and 153.3.
            const float along = t + static_cast<float>(k) * m_trackTileLength;
            if (m_orientation == VERTICAL)
                DrawTransformed(sprite, m_track, nullptr, m_trackScale, 0, {a.x, a.y + along}, m_color);
            else
                DrawTransformed(sprite, m_track, nullptr, m_trackScale, -pi / 2, {a.x + along, a.y + t},
                                m_color);
        }
    }
    // Comes after the track so that the thumb, a child, is drawn over it.
    CFormObjectBase::Render(sprite);
}

} // namespace graphic
