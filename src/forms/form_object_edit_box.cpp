/*
 * Keeps a string, an insertion point and a sideways scroll offset in step, and shows them through
 * a label and a caret image. A key accepted by OnKeyDown comes back as OnKey, which edits m_text,
 * hands it to the label and calls UpdateView to scroll the label and move the caret.
 * m_caretPosition is the index of the character before the caret, so -1 means the start of the
 * text. The label and caret are reached through handles and may be null at any time. The text
 * needs a finished layout, and the caret needs the text metrics from ChangeText.
 */
#include "forms/form_object_edit_box.h"

#include "core/core.h"
#include "forms/form_object_image.h"
#include "forms/form_object_label.h"

#include <cctype>

namespace graphic {

namespace {

// Keyboard scan codes in DirectInput numbering, compared with m_lastKey and the argument of
// PassesKey. Extended keys have 128 added, so the keypad Enter is 28 + 128 = 156.
enum : std::uint32_t {
    KEY_BACKSPACE = 14,
    KEY_ENTER = 28,
    KEY_PAD_ENTER = 156,
    KEY_HOME = 199,
    KEY_LEFT = 203,
    KEY_RIGHT = 205,
    KEY_END = 207,
    KEY_DELETE = 211,
};

// Gives null both for a handle that was never set and for one whose object is gone. The cast is
// unchecked, so T must be the type the handle was taken from.
template <class T> T* Live(const std::shared_ptr<CFormObjectBase*>& handle) {
    return handle ? static_cast<T*>(*handle) : nullptr;
}

} // namespace

CFormObjectEditBox::CFormObjectEditBox(const std::string& name, CFormObjectBase* parent)
    : CFormObjectFrameable(name, parent) {}

// The timer and the queued callbacks refer to this box, so they go before anything else. The
// children are looked up through their handles, which skips one that has already been deleted.
CFormObjectEditBox::~CFormObjectEditBox() {
    StopBlinking();
    RemoveQueuedCallbacks();
    if (CFormObjectImage* caret = GetCaret())
        DeleteChild(caret);
    if (CFormObjectLabel* label = GetTextLabel())
        DeleteChild(label);
}

CFormObjectLabel* CFormObjectEditBox::GetTextLabel() const {
    return Live<CFormObjectLabel>(m_label);
}

CFormObjectImage* CFormObjectEditBox::GetCaret() const {
    return Live<CFormObjectImage>(m_caret);
}

// The font size is only stored here, and ChangeText applies it. The callbacks are set even when
// the textures fail, since the result is left to the caller to act on.
int CFormObjectEditBox::Init(const std::string& corner, const std::string& edge, const std::string& back,
                             float fontSize) {
    m_fontSize = fontSize;
    const int result = SetTextures(corner, edge, back);
    SetOnClick(this);
    SetOnDeactivate(this);
    SetOnKey(this);
    return result;
}

// Replaces the label instead of editing it, because the font may change too. The change listener
// is not told: that callback is queued by OnKey alone. The caret is taken out of the child list
// meanwhile and keeps its own visibility.
void CFormObjectEditBox::ChangeText(const std::string& text, const std::string& font) {
    CFormObjectImage* caret = GetCaret();
    if (caret)
        RemoveChild(caret);
    // The caret goes behind the last character: "abc" gives 2 and an empty text gives -1.
    m_caretPosition = static_cast<int>(text.size()) - 1;
    m_text = text;
    if (CFormObjectLabel* old = GetTextLabel())
        DeleteChild(old);
    const plat::math::Vector2 tile = GetTileSizeVirtual(), inner = GetInnerSizeVirtual();
    if (m_fontSize == 0) {
        m_textY = tile.y;
        m_textSize = inner.y;
    } else {
        if (m_fontSize > inner.y && g_console)
            g_console->Print("graphic::CFormObjectEditBox::ChangeText - warning: font size is larger than "
                             "rendered edit box area, it should be smaller",
                             false, true);
        m_textSize = m_fontSize;
        // Centres the text in the inner area: with an inner height of 20, a font size of 12 and a
        // tile height of 4, the text starts at (20 - 12) / 2 + 4 = 8. A font that is too large is
        // still used and sticks out equally above and below.
        m_textY = (inner.y - m_fontSize) / 2 + tile.y;
    }
    CFormObjectLabel* label = CreateLabel(m_name + "Text", m_text, font, m_textSize, tile.x, m_textY);
    m_label = label ? label->GetHandle() : nullptr;
    // Back at the end of the list, the caret is drawn over the text.
    if (caret)
        Children().push_back(caret);
    UpdateView();
}

// A width of 0 leaves any existing caret as it is. A new caret starts hidden until Activate shows
// it, and the frequency takes effect when Activate next starts a timer.
void CFormObjectEditBox::SetCursor(const std::string& texture, float width, float frequency) {
    if (width == 0)
        return;
    if (CFormObjectImage* old = GetCaret())
        DeleteChild(old);
    const plat::math::Vector2 tile = GetTileSizeVirtual();
    CFormObjectImage* caret =
        CreateImage(m_name + "Cursor", texture, nullptr, tile.x, m_textY, width, m_textSize);
    m_caret = caret ? caret->GetHandle() : nullptr;
    m_blinkFrequency = frequency;
    if (caret)
        caret->SetVisible(false);
    else if (g_console)
        g_console->Print("CFormObjectEditBox::SetCursor - cursor image was not created", false, true);
    UpdateView();
}

// A length of 0 means no limit. Shortening goes through ChangeText, so the caret moves to the new
// end: ten characters cut to 4 leave it at 3.
void CFormObjectEditBox::SetMaxLength(int length) {
    if (length > 0 && m_text.size() > static_cast<std::size_t>(length)) {
        const CFormObjectLabel* label = GetTextLabel();
        // The conditional yields a temporary string, so the font name outlives the old label,
        // which ChangeText deletes before it makes the new one.
        ChangeText(m_text.substr(0, static_cast<std::size_t>(length)), label ? label->GetFontName() : "");
    }
    m_maxLength = length;
}

void CFormObjectEditBox::SetTextColor(std::uint32_t color) {
    if (CFormObjectLabel* label = GetTextLabel())
        label->SetColor(color);
}

// -1 marks that no timer runs, which lets this be called repeatedly.
void CFormObjectEditBox::StopBlinking() {
    if (m_blinkTimer != -1 && g_timeUtils)
        g_timeUtils->RemoveTimer(m_blinkTimer);
    m_blinkTimer = -1;
}

// Focus is recorded even for a hidden box, but the caret is shown and the timer started only for a
// visible one. A running timer is kept, so clicking again does not add a second one.
void CFormObjectEditBox::Activate(bool focus) {
    m_pressed = false;
    if (!focus) {
        m_focused = false;
        OnDeactivate(this);
        return;
    }
    m_focused = true;
    if (!m_visible || m_blinkTimer != -1)
        return;
    CFormObjectImage* caret = GetCaret();
    if (!caret)
        return;
    caret->SetVisible(true);
    // Each tick flips the caret, so the interval is half a blink: at 1.2 blinks a second it is
    // 1000 / 1.2 * 0.5, cut to 416 ms. A frequency of 0 gives a steady caret and avoids the
    // division.
    if (m_blinkFrequency != 0 && g_timeUtils)
        m_blinkTimer =
            g_timeUtils->AddPeriodicTimer(static_cast<std::uint32_t>(1000 / m_blinkFrequency * 0.5f), this);
}

bool CFormObjectEditBox::OnPeriodicTimer(event::CEvent*) {
    if (CFormObjectImage* caret = GetCaret())
        caret->SetVisible(!caret->IsVisible());
    return true;
}

void CFormObjectEditBox::OnClick(CFormObjectBase*) {
    Activate(true);
    if (!m_visible)
        return;
    if (const CFormObjectLabel* label = GetTextLabel())
        m_caretPosition = label->CharIndexAt(m_cursorLocal.x);
    UpdateView();
}

void CFormObjectEditBox::ScrollHome() {
    CFormObjectLabel* label = GetTextLabel();
    const float tileWidth = GetTileSizeVirtual().x;
    if (label && label->GetStoredPosition().x < tileWidth)
        label->MoveBy(tileWidth - label->GetStoredPosition().x, 0);
}

// Also called directly by Activate, OnKey and SetVisible. A box that is always focused keeps its
// caret, timer and scroll offset.
void CFormObjectEditBox::OnDeactivate(CFormObjectBase*) {
    if (m_alwaysFocused)
        return;
    StopBlinking();
    if (CFormObjectImage* caret = GetCaret())
        caret->SetVisible(false);
    ScrollHome();
}

bool CFormObjectEditBox::OnKeyDown(event::CEvent* event) {
    if (m_visible && (m_alwaysFocused || m_focused))
        return HandleKeyDown(event);
    return true;
}

// The first test has to come first, as its three codes also lie in the range up to 59. The keypad
// Enter, 156, is in neither range and passes by the last return.
bool CFormObjectEditBox::PassesKey(std::uint32_t code) const {
    if (code == 1 || code == 15 || code == 41)
        return true;
    // The typing, editing and cursor keys stay here; Enter goes on.
    if (code <= 59 || (code >= 68 && code <= 87) || code == KEY_HOME || code == KEY_LEFT ||
        code == KEY_RIGHT || code == KEY_END || code == KEY_DELETE)
        return code == KEY_ENTER;
    return true;
}

// With "abc" and position 1 the caret stands between b and c: Backspace removes b and leaves 0,
// Delete removes c and leaves 1, and typing x gives "abxc" and 2. length is the size before the
// edit. Enter ends the focus and returns early, without a change callback.
void CFormObjectEditBox::OnKey(CFormObjectBase*) {
    const int length = static_cast<int>(m_text.size());
    bool changed = false;
    switch (m_lastKey) {
    case KEY_BACKSPACE:
        if (m_caretPosition >= 0) {
            m_text.erase(static_cast<std::size_t>(m_caretPosition), 1);
            --m_caretPosition;
            changed = true;
        }
        break;
    case KEY_ENTER:
    case KEY_PAD_ENTER:
        m_focused = m_pressed = false;
        OnDeactivate(this);
        return;
    case KEY_HOME:
        m_caretPosition = -1;
        ScrollHome();
        break;
    case KEY_LEFT:
        if (m_caretPosition >= 0)
            --m_caretPosition;
        break;
    case KEY_RIGHT:
        if (m_caretPosition < length - 1)
            ++m_caretPosition;
        break;
    case KEY_END: {
        m_caretPosition = length - 1;
        const float edge = GetTileSizeVirtual().x + GetInnerSizeVirtual().x;
        // Puts the end of a long text at the right inner edge: with the edge at 104 and the caret
        // at 150, the label moves by -46. UpdateView then makes room for the caret itself.
        if (CFormObjectLabel* label = GetTextLabel(); label && GetCaretX() > edge)
            label->MoveBy(edge - GetCaretX(), 0);
        break;
    }
    case KEY_DELETE:
        if (m_caretPosition < length - 1) {
            m_text.erase(static_cast<std::size_t>(m_caretPosition + 1), 1);
            changed = true;
        }
        break;
    default: {
        // Keys that give a control character (Escape, Tab) insert nothing.
        const char c = DIKToASCII(m_lastKey);
        // The casts keep characters above 127 positive. As negative values they would fail the
        // first comparison, and isdigit is undefined for them.
        if (static_cast<unsigned char>(c) >= 32 && c != 127 && (m_maxLength == 0 || length < m_maxLength) &&
            (m_mode != kDigitsOnly || std::isdigit(static_cast<unsigned char>(c)))) {
            m_text.insert(static_cast<std::size_t>(m_caretPosition + 1), 1, c);
            ++m_caretPosition;
            changed = true;
        }
        break;
    }
    }
    // The label must have the new text before UpdateView, which measures the label and not m_text.
    if (CFormObjectLabel* label = GetTextLabel())
        label->SetText(m_text, 0);
    UpdateView();
    if (changed)
        Queue(FORM_CALLBACK_CHANGE, m_onChange);
}

// Adds the width of the characters before the caret to the label's left end; position -1 measures
// none of them.
float CFormObjectEditBox::GetCaretX() const {
    const CFormObjectLabel* label = GetTextLabel();
    return label ? label->GetStoredPosition().x + label->GetPrefixWidth(m_caretPosition + 1) : 0;
}

// Scrolls in steps of a quarter of the inner width. Take W = 4 and I = 100, so the right edge is
// 104. A text 110 wide at L = 4 with a caret 2 wide at its end has the caret at 114: a step of 25
// would leave a gap, so the label moves by -10, then by -2 for the caret.
void CFormObjectEditBox::UpdateView() {
    CFormObjectLabel* label = GetTextLabel();
    CFormObjectImage* caret = GetCaret();
    if (label) {
        const float L = label->GetStoredPosition().x;
        const float W = GetTileSizeVirtual().x, I = GetInnerSizeVirtual().x;
        const float x = GetCaretX();
        const float w = caret ? caret->GetSize().x : 0;
        const float textWidth = label->GetTextWidth();
        if (x + w + label->GetCharWidth(m_caretPosition + 1) > W + I) {
            if (L + textWidth - I / 4 >= W + I)
                label->MoveBy(-I / 4, 0);
            else
                label->MoveBy((W + I) - (L + textWidth), 0);
            label->MoveBy(-w, 0);
        } else if (x - label->GetCharWidth(m_caretPosition) < W) {
            if (L + I / 4 > W)
                label->MoveBy(W - L, 0);
            else
                label->MoveBy(I / 4, 0);
        }
    }
    if (caret)
        caret->SetPosition(GetCaretX(), m_textY);
}

void CFormObjectEditBox::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    RenderFrame(sprite);
    RenderChildrenInside(sprite);
}

// The caret is out of the child list during the base call, so showing the box does not reach a
// caret that should stay hidden without focus. Putting it back last keeps it above the text.
void CFormObjectEditBox::SetVisible(bool visible) {
    CFormObjectImage* caret = GetCaret();
    if (caret)
        RemoveChild(caret);
    CFormObjectControlable::SetVisible(visible);
    if (caret)
        Children().push_back(caret);
    if (!visible) {
        m_focused = m_pressed = false;
        OnDeactivate(this);
    }
}

} // namespace graphic
