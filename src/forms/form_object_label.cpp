/*
 * Measures, wraps and draws a text with a bitmap font shared between labels. The font object
 * carries the current size, so measuring and drawing go through SizedFont, which sets this label's
 * size first. Init picks the font and the box, then SetText stores the text, wraps it if asked and
 * caches the line widths that Render passes on for alignment. Wrapping rewrites m_text itself with
 * line breaks, so indexes and GetText refer to the wrapped text.
 */
#include "forms/form_object_label.h"

#include "forms/bitmap_font.h"
#include "renderer/graphic.h"

namespace graphic {

CFormObjectLabel::CFormObjectLabel(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {}

CFormObjectLabel::~CFormObjectLabel() {
    CFormObjectLabel::ReleaseTextures();
}

void CFormObjectLabel::ReleaseTextures() {
    if (m_font && g_fontManager)
        g_fontManager->ReleaseFont(m_fontName, false);
    m_font = nullptr;
}

// Another label may have left the shared font at its own size, so the size is set again at each
// use.
CBitmapFont* CFormObjectLabel::SizedFont() const {
    if (m_font)
        m_font->SetSize(m_fontSize);
    return m_font;
}

int CFormObjectLabel::Init(const std::string& text, const std::string& font, float size, int alignment,
                           float width, float wrapWidth) {
    // Must run before m_fontName changes, as the old font is released by that name.
    ReleaseTextures();
    m_fontName = font;
    m_fontSize = size;
    m_alignment = alignment;
    if (g_fontManager) {
        g_fontManager->RequestFont(font, size, false);
        m_font = g_fontManager->GetFont(font);
    }
    // A label without a font measures and draws nothing: its text is 0 wide.
    if (width == 0) {
        if (wrapWidth != 0)
            width = wrapWidth;
        else
            width = m_font ? SizedFont()->GetTextWidth(text) : 0;
    }
    m_size.x = width;
    // A wrapped label gets its height from WrapText instead, through SetText below.
    if (wrapWidth == 0)
        m_size.y = m_fontSize;
    SetText(text, wrapWidth);
    return 0;
}

void CFormObjectLabel::SetText(const std::string& text, float wrapWidth) {
    m_text = text;
    if (wrapWidth != 0)
        WrapText(wrapWidth);
    if (m_designSize && m_screenSize)
        SetSize(m_size.x, m_size.y);
    // Taken after wrapping, because WrapText changes where the lines of m_text end.
    m_lineWidths.clear();
    if (CBitmapFont* font = SizedFont())
        font->GetLineWidths(m_text, m_lineWidths);
}

// Adds word after word and breaks where the next would pass the width. With width 100, a space of
// 5 and words of 40, 40 and 30, the second test is 45 + 5 + 40 = 90 and fits, the third is 90 + 5
// + 30 = 125 and starts a new line. Words are not split, so one wider than the box sticks out.
// Without a font the widths are 0 and only line breaks in the text count.
void CFormObjectLabel::WrapText(float width) {
    m_wrapWidth = width;
    CBitmapFont* font = SizedFont();
    const float space = font ? font->GetCharWidth(' ') : 0;
    std::string result;
    float lineWidth = 0;
    int lines = 1;
    std::size_t i = 0;
    // A reference to m_text, which is why the result is built apart and assigned after the loop.
    const std::string& text = m_text;
    while (i <= text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n')
            ++end;
        const std::string word = text.substr(i, end - i);
        const float w = font ? font->GetTextWidth(word) : 0;
        if (width < lineWidth + (lineWidth > 0 ? space : 0) + w) {
            result += '\n';
            ++lines;
            lineWidth = w;
        } else {
            result += ' ';
            lineWidth += w + space;
        }
        result += word;
        if (end < text.size() && text[end] == '\n') {
            result += '\n';
            ++lines;
            lineWidth = 0;
        }
        if (end >= text.size())
            break;
        i = end + 1;
    }
    m_size.y = m_fontSize * static_cast<float>(lines);
    // The loop puts a separator before the first word too; this strips it, along with leading
    // blanks of the text.
    const std::size_t start = result.find_first_not_of(" \n");
    m_text = start == std::string::npos ? std::string() : result.substr(start);
}

void CFormObjectLabel::SetFontSize(float size) {
    if (!m_font) {
        m_fontSize = size;
        return;
    }
    m_font->SetSize(size);
    // Reads the size back, so m_fontSize is what the font reports and not necessarily the size
    // asked for.
    m_fontSize = m_font->GetSize();
}

float CFormObjectLabel::GetTextWidth() const {
    CBitmapFont* font = SizedFont();
    if (!font)
        return 0;
    return m_wrapWidth != 0 ? font->GetLineWidth(m_text, CBitmapFont::kWidestLine)
                            : font->GetTextWidth(m_text);
}

float CFormObjectLabel::GetCharWidth(int index) const {
    // The cast turns a negative index into a huge one, so one comparison rejects both ends.
    if (static_cast<std::size_t>(static_cast<unsigned>(index)) >= m_text.size())
        return 0;
    CBitmapFont* font = SizedFont();
    return font ? font->GetCharWidth(static_cast<unsigned char>(m_text[static_cast<std::size_t>(index)])) : 0;
}

float CFormObjectLabel::GetPrefixWidth(int count) const {
    CBitmapFont* font = SizedFont();
    if (!font || count <= 0)
        return 0;
    return font->GetTextWidth(m_text.substr(0, static_cast<std::size_t>(count)));
}

// Gives the character whose right edge is the nearest gap to x, or -1 for the gap before the text.
// With characters 10 wide and the label at 0, x = 14 gives 0 and x = 16 gives 1. Past the end it
// gives the last index, which is -1 for an empty text.
int CFormObjectLabel::CharIndexAt(float x) const {
    const float d = x - m_position.x;
    if (d <= 0)
        return -1;
    float c = 0;
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        const float a = c + GetCharWidth(static_cast<int>(i));
        if (c < d && d <= a)
            return (a - c) / 2 < d - c ? static_cast<int>(i) : static_cast<int>(i) - 1;
        c = a;
    }
    return static_cast<int>(m_text.size()) - 1;
}

void CFormObjectLabel::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    if (CBitmapFont* font = SizedFont();
        font && m_screenSize && m_designSize && m_screenSize[0] != 0 && m_screenSize[1] != 0) {
        // The pixel position is divided by the screen-to-design ratio to match m_size.x and
        // m_fontSize: at 1600 over 800, pixel 200 becomes 100.
        const plat::math::Vector2 p = GetAbsolutePixelPosition();
        font->DrawText(sprite, m_text, p.x / (m_screenSize[0] / m_designSize[0]),
                       p.y / (m_screenSize[1] / m_designSize[1]), m_size.x, m_fontSize, m_color, m_lineWidths,
                       m_alignment);
    }
    CFormObjectBase::Render(sprite);
}

} // namespace graphic
