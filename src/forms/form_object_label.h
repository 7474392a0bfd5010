#pragma once
// A text drawn with a shared bitmap font, left, right or centre aligned in its box, optionally
// word-wrapped to a width.
#include "forms/form_object_controlable.h"

#include <vector>

class CBitmapFont;

namespace graphic {

class CFormObjectLabel : public CFormObjectControlable {
public:
    CFormObjectLabel(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectLabel() override;

    int GetType() const override { return FORM_OBJECT_LABEL; }
    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;

    int Init(const std::string& text, const std::string& font, float size, int alignment, float width,
             float wrapWidth);
    void SetText(const std::string& text, float wrapWidth);
    void WrapText(float width);
    void SetFontSize(float size);
    float GetFontSize() const { return m_fontSize; }
    float GetTextWidth() const;
    float GetCharWidth(int index) const;
    float GetPrefixWidth(int count) const;
    int CharIndexAt(float x) const;
    const std::string& GetFontName() const { return m_fontName; }
    const std::string& GetText() const { return m_text; }
    void SetColor(std::uint32_t color) { m_color = color; }
    std::uint32_t GetColor() const { return m_color; }
    int GetAlignment() const { return m_alignment; }
    float GetWrapWidth() const { return m_wrapWidth; }

private:
    // The font at this label's size, or null without a font.
    CBitmapFont* SizedFont() const;

    std::string m_text;
    std::uint32_t m_color = 0xFFFFFFFFu;
    float m_fontSize = 10;
    std::string m_fontName;
    CBitmapFont* m_font = nullptr;
    float m_wrapWidth = 0;
    int m_alignment = 0;
    std::vector<float> m_lineWidths;
};

} // namespace graphic
