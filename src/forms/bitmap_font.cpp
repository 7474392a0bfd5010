/*
 * Loads a bitmap font from a text description, measures text with it and draws it glyph by glyph
 * through a sprite. Load reads the texture name, the design size and the glyph rectangles;
 * SetResolution then derives the widths from them and has to run again whenever the size or a
 * resolution changes. Measuring and positions use virtual units, which are converted to screen
 * units just before drawing. The size is shared state: DrawText and DrawScreenText change it for
 * later calls too.
 */
#include "forms/bitmap_font.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/parser.h"
#include "renderer/texture_manager.h"

#include <cstdio>

namespace gfx = plat::gfx;

CBitmapFont::~CBitmapFont() {
    Release();
}

// The texture is given back by name, and only if it was obtained. Clearing the name and pointer
// makes a second call harmless.
void CBitmapFont::Release() {
    if (!m_textureName.empty() && m_texture && g_textureManager)
        g_textureManager->ReleaseTexture(m_textureName, false);
    m_texture = nullptr;
    m_glyphs.clear();
    m_textureName.clear();
}

// Answers 0 on failure as well; a file error shows up just as a console message. Glyphs from an
// earlier load are not cleared here, so call Release before loading another font.
int CBitmapFont::Load(const std::string& name, float size, const float* virtualResolution,
                      const float* screenResolution) {
    m_size = size;
    m_virtual = virtualResolution;
    m_screen = screenResolution;
    try {
        if (!g_fileSystem)
            throw CFileSysException("CBitmapFont::Load - no file system for " + name);
        std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(name);
        CParser parser;
        parser.SetFileName(name);
        parser.SetSource(stream.get());
        char texture[52] = {};
        int designSize = 0;
        // The limit of 51 leaves room for the closing zero in the 52-byte array. A line with the
        // name alone is accepted, with a design size of 0, and then no glyph is drawn.
        if (std::sscanf(parser.ReadLine().c_str(), "%51s %d", texture, &designSize) >= 1) {
            m_textureName = texture;
            m_designSize = static_cast<float>(designSize);
        }
        if (!m_textureName.empty() && g_textureManager) {
            g_textureManager->RequestTexture(m_textureName, true, 1, false, false);
            m_texture = g_textureManager->GetTexture(m_textureName);
        }
        std::uint32_t lastHeight = 0;
        bool anyGlyph = false;
        // The first empty line ends the glyph list, even if more text follows.
        for (std::string line = parser.ReadLine(); !line.empty(); line = parser.ReadLine()) {
            char c = 0;
            FontGlyph g;
            // A line such as A(10,0,22,16) gives a glyph 12 wide and 16 high. %c does not skip
            // blanks, so a line starting with a space defines the space character. Lines of
            // another shape are passed over.
            if (std::sscanf(line.c_str(), "%c(%u,%u,%u,%u)", &c, &g.left, &g.top, &g.right, &g.bottom) != 5)
                continue;
            g.designWidth = static_cast<float>(g.right) - static_cast<float>(g.left);
            // The first entry for a character wins, as emplace does not overwrite. The cast to
            // signed char must match the one in FindGlyph, or bytes above 127 would not be found.
            m_glyphs.emplace(static_cast<signed char>(c), g);
            lastHeight = g.bottom - g.top;
            anyGlyph = true;
        }
        // The gap between the design size and the height of the last glyph read, in design units:
        // 32 - 28 = 4. DrawText moves its lines down by it after scaling.
        m_topOffset = anyGlyph ? m_designSize - static_cast<float>(lastHeight) : 0;
    } catch (const CFileSysException& e) {
        if (g_console)
            g_console->Print(e.GetMessage(), false, true);
        return 0;
    }
    SetResolution(virtualResolution, screenResolution);
    return 0;
}

// Null keeps the resolution already set, which lets SetSize use this to recompute alone. A glyph
// 12 wide in a font of design size 32 becomes 16 / 32 * 12 = 6 virtual units at size 16.
void CBitmapFont::SetResolution(const float* virtualResolution, const float* screenResolution) {
    if (virtualResolution)
        m_virtual = virtualResolution;
    if (screenResolution)
        m_screen = screenResolution;
    m_lineHeight = ToScreenY(m_size);
    for (auto& [c, g] : m_glyphs) {
        g.width = m_designSize != 0 ? m_size / m_designSize * g.designWidth : 0;
        g.screenWidth = ToScreenX(g.width);
    }
}

// An unchanged size returns early and spares the pass over all glyphs, which matters because each
// DrawText call comes through here.
void CBitmapFont::SetSize(float size) {
    if (size == m_size)
        return;
    m_size = size;
    SetResolution(nullptr, nullptr);
}

const FontGlyph* CBitmapFont::FindGlyph(char c) const {
    auto it = m_glyphs.find(static_cast<signed char>(c));
    return it == m_glyphs.end() ? nullptr : &it->second;
}

// Masking to one byte makes 228 and -28 find the same glyph; unknown characters have width 0.
float CBitmapFont::GetCharWidth(int c) const {
    const FontGlyph* g = FindGlyph(static_cast<char>(c & 0xff));
    return g ? g->width : 0;
}

// Lines are not told apart: the widths of all of them add up. Use GetLineWidth for text with line
// breaks.
float CBitmapFont::GetTextWidth(const std::string& text) const {
    float sum = 0;
    for (char c : text)
        if (const FontGlyph* g = FindGlyph(c))
            sum += g->width;
    return sum;
}

// Gives the width of one line, counted from 0, or of the widest with kWidestLine. For "ab\nc" and
// index 0 it returns at the line break; an index past the last line gives 0.
float CBitmapFont::GetLineWidth(const std::string& text, std::uint32_t index) const {
    float sum = 0, result = 0;
    std::uint32_t line = 0;
    auto judge = [&] {
        if (sum > result && (index == kWidestLine || index == line))
            result = sum;
    };
    for (char c : text) {
        if (c == '\n') {
            judge();
            ++line;
            sum = 0;
            if (index < line)
                return result;
        } else if (const FontGlyph* g = FindGlyph(c)) {
            sum += g->width;
        }
    }
    judge();
    return result;
}

// Gives one entry more than there are line breaks: empty text yields a single 0, and a break at
// the end adds a 0 for the empty last line.
void CBitmapFont::GetLineWidths(const std::string& text, std::vector<float>& widths) const {
    widths.clear();
    float sum = 0;
    for (char c : text) {
        if (c == '\n') {
            widths.push_back(sum);
            sum = 0;
        } else if (const FontGlyph* g = FindGlyph(c)) {
            sum += g->width;
        }
    }
    // The last line has no break after it, so it is added here.
    widths.push_back(sum);
}

// Scales the glyph from design units to the screen and moves px on for the next one. The guards
// prevent a division by zero; a glyph that is not drawn still advances px. Callers have checked
// the sprite and the texture.
void CBitmapFont::DrawGlyph(gfx::Sprite* sprite, const FontGlyph& g, float& px, float py,
                            std::uint32_t color) {
    if (g.designWidth > 0 && m_designSize != 0) {
        const plat::math::Vector2 scaling{g.screenWidth / g.designWidth, m_lineHeight / m_designSize};
        const plat::math::Vector2 translation{px, py};
        const plat::math::Matrix transform = plat::math::MatrixTransformation2D(&scaling, 0, &translation);
        sprite->SetTransform(&transform);
        const gfx::Rect source{static_cast<long>(g.left), static_cast<long>(g.top),
                               static_cast<long>(g.right), static_cast<long>(g.bottom)};
        sprite->Draw(m_texture, &source, nullptr, nullptr, color);
    }
    px += ToScreenX(g.width);
}

void CBitmapFont::DrawText(gfx::Sprite* sprite, const std::string& text, float x, float y, float boxWidth,
                           float size, std::uint32_t color, const std::vector<float>& lineWidths,
                           int alignment) {
    // The size is set before any measuring, since widths depend on it, and even when nothing gets
    // drawn. Widths passed in must have been measured at this same size.
    SetSize(size);
    if (!sprite || !m_texture)
        return;
    auto lineStart = [&](std::size_t line) {
        // A caller that passes too few widths gets the lines beyond them measured here.
        const float width = line < lineWidths.size() ? lineWidths[line]
                                                     : GetLineWidth(text, static_cast<std::uint32_t>(line));
        // With x = 100, a box of 200 and a line of 50, alignment 1 starts at 250 (flush right) and
        // 2 at 175 (centred).
        switch (alignment) {
        case 1:
            return x + boxWidth - width;
        case 2:
            return x + (boxWidth - width) * 0.5f;
        default:
            return x;
        }
    };
    std::size_t line = 0;
    float px = ToScreenX(lineStart(0));
    float py = ToScreenY(y) + (m_designSize != 0 ? m_lineHeight / m_designSize : 0) * m_topOffset;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            px = ToScreenX(lineStart(line));
            py += m_lineHeight;
        } else if (const FontGlyph* g = FindGlyph(c)) {
            DrawGlyph(sprite, *g, px, py, color);
        }
    }
}

// Here x is the anchor itself, without a box: for alignment 1 it is the right edge, so x = 300 and
// a line of 50 start at 250. Other values start at x. The size in force is used, and the top
// offset is not added.
void CBitmapFont::DrawLines(gfx::Sprite* sprite, const std::string& text, float x, float y,
                            std::uint32_t color, int alignment) {
    if (!sprite || !m_texture)
        return;
    std::vector<float> widths;
    if (alignment != 0)
        GetLineWidths(text, widths);
    auto lineStart = [&](std::size_t line) {
        return ToScreenX(alignment == 1 && line < widths.size() ? x - widths[line] : x);
    };
    std::size_t line = 0;
    float px = lineStart(0), py = ToScreenY(y);
    for (char c : text) {
        if (c == '\n') {
            ++line;
            px = lineStart(line);
            py += m_lineHeight;
        } else if (const FontGlyph* g = FindGlyph(c)) {
            DrawGlyph(sprite, *g, px, py, color);
        }
    }
}

void CBitmapFont::DrawScreenText(gfx::Sprite* sprite, const std::string& text, unsigned x, unsigned y,
                                 unsigned size, std::uint32_t color, int alignment) {
    // Returning here avoids a division by zero, and the font's size stays unchanged.
    if (ScreenWidth() == 0 || ScreenHeight() == 0)
        return;
    const float rx = VirtualWidth() / ScreenWidth(), ry = VirtualHeight() / ScreenHeight();
    const auto vx = static_cast<unsigned>(static_cast<float>(x) * rx);
    // Positions and size are cut to whole virtual units: with 600 virtual over 1200 screen units,
    // 101 becomes 50.
    const auto vy = static_cast<unsigned>(static_cast<float>(y) * ry);
    const auto vsize = static_cast<unsigned>(static_cast<float>(size) * ry);
    SetSize(static_cast<float>(vsize));
    DrawLines(sprite, text, static_cast<float>(vx), static_cast<float>(vy), color, alignment);
}
