#pragma once
// A bitmap font: one glyph texture and a ".vfn" description of the glyph rectangles. Measures in
// the form layout's virtual units and draws glyph by glyph with the sprite in screen pixels.
#include "platform/gfx/sprite.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FontGlyph {
    std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
    float designWidth = 0;
    float width = 0;       // at the current size, virtual units
    float screenWidth = 0; // at the current size, pixels
};

class CBitmapFont {
public:
    static constexpr std::uint32_t kWidestLine = 0xFFFFFFFFu;

    CBitmapFont() = default;
    ~CBitmapFont();
    CBitmapFont(const CBitmapFont&) = delete;
    CBitmapFont& operator=(const CBitmapFont&) = delete;

    // Resolutions are (width, height) pairs owned by the caller. A missing file is logged and
    // leaves an empty font.
    int Load(const std::string& name, float size, const float* virtualResolution,
             const float* screenResolution);
    // Null keeps the reference held.
    void SetResolution(const float* virtualResolution, const float* screenResolution);
    // Gives the texture back and forgets the glyphs and the name.
    void Release();
    void SetSize(float size);
    float GetSize() const { return m_size; }

    const FontGlyph* FindGlyph(char c) const;
    float GetCharWidth(int c) const;
    float GetTextWidth(const std::string& text) const;
    float GetLineWidth(const std::string& text, std::uint32_t line) const;
    void GetLineWidths(const std::string& text, std::vector<float>& widths) const;

    void DrawText(plat::gfx::Sprite* sprite, const std::string& text, float x, float y, float boxWidth,
                  float size, std::uint32_t color, const std::vector<float>& lineWidths, int alignment);
    void DrawLines(plat::gfx::Sprite* sprite, const std::string& text, float x, float y, std::uint32_t color,
                   int alignment);
    void DrawScreenText(plat::gfx::Sprite* sprite, const std::string& text, unsigned x, unsigned y,
                        unsigned size, std::uint32_t color, int alignment);

    const std::string& GetTextureName() const { return m_textureName; }
    plat::gfx::Texture* GetTexture() const { return m_texture; }
    float GetDesignSize() const { return m_designSize; }
    float GetLineHeight() const { return m_lineHeight; }
    float GetGlyphTopOffset() const { return m_topOffset; }
    std::size_t GetGlyphCount() const { return m_glyphs.size(); }

private:
    float VirtualWidth() const { return m_virtual ? m_virtual[0] : 0; }
    float VirtualHeight() const { return m_virtual ? m_virtual[1] : 0; }
    float ScreenWidth() const { return m_screen ? m_screen[0] : 0; }
    float ScreenHeight() const { return m_screen ? m_screen[1] : 0; }
    // Screen pixels per virtual unit, 0 while a resolution is missing.
    float ToScreenX(float v) const { return VirtualWidth() != 0 ? v / VirtualWidth() * ScreenWidth() : 0; }
    float ToScreenY(float v) const { return VirtualHeight() != 0 ? v / VirtualHeight() * ScreenHeight() : 0; }
    void DrawGlyph(plat::gfx::Sprite* sprite, const FontGlyph& g, float& px, float py, std::uint32_t color);

    std::string m_textureName;
    plat::gfx::Texture* m_texture = nullptr;
    std::map<signed char, FontGlyph> m_glyphs;
    const float* m_virtual = nullptr;
    const float* m_screen = nullptr;
    float m_designSize = 0;
    float m_size = 0;
    float m_lineHeight = 0;
    float m_topOffset = 0;
};
