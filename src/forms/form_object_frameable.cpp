/*
 * Draws a resizable box from two small textures, a corner and an edge, turned to fit each side,
 * with a background that is either tiled or stretched. Textures are requested and released by
 * name, so the stored names and pointers must change together. UpdateLayout turns the corner size
 * and the widget's pixel size into a grid of tiles and an inner area, and the render methods rely
 * on those numbers. Derived widgets draw the frame first and then their children, clipped to the
 * inner area.
 */
#include "forms/form_object_frameable.h"

#include "platform/gfx/sprite.h"
#include "platform/math/matrix.h"
#include "renderer/graphic.h"

#include <cmath>
#include <numbers>

namespace graphic {

namespace gfx = plat::gfx;
using plat::math::Vector2;

namespace {
// The result for a corner or background that could not be had; callers test for anything other
// than 0.
constexpr int kNoTexture = 18;
} // namespace

// Measures the top mip level in pixels. A null texture or a failed query gives the default vector
// instead of an error.
Vector2 TextureLevelSize(gfx::Texture* texture) {
    gfx::SurfaceDesc desc;
    if (!texture || gfx::Failed(texture->GetLevelDesc(0, &desc)))
        return {};
    return {static_cast<float>(desc.width), static_cast<float>(desc.height)};
}

// The texture is fetched under the name it was requested by, and ReleaseFormTexture must later be
// given that same name. Null means there is no manager or no such texture.
gfx::Texture* RequestFormTexture(const std::string& name) {
    if (!g_textureManager)
        return nullptr;
    g_textureManager->RequestTexture(name, false, 0, true, false);
    return g_textureManager->GetTexture(name);
}

void ReleaseFormTexture(const std::string& name) {
    if (g_textureManager && !name.empty())
        g_textureManager->ReleaseTexture(name, false);
}

// The texture is scaled and turned about its own top left corner, and that corner then lands on
// at. A turned tile therefore needs at moved to another corner of its cell. A null texture draws
// nothing, which callers rely on. The transform stays set on the sprite afterwards.
void DrawTransformed(gfx::Sprite* sprite, gfx::Texture* texture, const gfx::Rect* source, Vector2 scale,
                     float angle, Vector2 at, std::uint32_t color) {
    if (!sprite || !texture)
        return;
    const plat::math::Matrix m = plat::math::MatrixTransformation2D(&scale, angle, &at);
    sprite->SetTransform(&m);
    sprite->Draw(texture, source, nullptr, nullptr, color);
}

CFormObjectFrameable::CFormObjectFrameable(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {}

CFormObjectFrameable::~CFormObjectFrameable() {
    CFormObjectFrameable::ReleaseTextures();
}

// An empty corner name means a box without a frame and counts as success.
int CFormObjectFrameable::LoadFrame() {
    if (m_cornerName.empty()) {
        m_hasFrame = false;
        return 0;
    }
    m_corner = RequestFormTexture(m_cornerName);
    if (!m_corner)
        return kNoTexture;
    m_cornerSize = TextureLevelSize(m_corner);
    // A missing edge is not reported: the pointer stays null, DrawTransformed skips those tiles
    // and the corners are still drawn.
    m_edge = RequestFormTexture(m_edgeName);
    return 0;
}

int CFormObjectFrameable::LoadBack() {
    if (m_backName.empty()) {
        m_hasBack = false;
        return 0;
    }
    m_back = RequestFormTexture(m_backName);
    if (!m_back)
        return kNoTexture;
    m_backSize = TextureLevelSize(m_back);
    return 0;
}

// A background of the same pixel size as the corner fits the grid cells, so it is tiled there
// instead of stretched.
void CFormObjectFrameable::StretchTest() {
    if (m_backSize.x == m_cornerSize.x && m_backSize.y == m_cornerSize.y)
        m_stretchBack = false;
}

// Stops at the first failure and keeps what was loaded until ReleaseTextures runs. It releases
// nothing beforehand, so it suits a new widget; SetFrameTextures and SetBackTexture are the ones
// that swap textures.
int CFormObjectFrameable::SetTextures(const std::string& corner, const std::string& edge,
                                      const std::string& back) {
    m_cornerName = corner;
    m_edgeName = edge;
    m_backName = back;
    if (int r = LoadFrame(); r != 0)
        return r;
    if (int r = LoadBack(); r != 0)
        return r;
    StretchTest();
    return 0;
}

// The old textures are released before the names are overwritten, because the names are what the
// release goes by. The layout is redone since the tile size comes from the corner texture.
int CFormObjectFrameable::SetFrameTextures(const std::string& corner, const std::string& edge) {
    if (m_corner)
        ReleaseFormTexture(m_cornerName);
    if (m_edge)
        ReleaseFormTexture(m_edgeName);
    m_corner = m_edge = nullptr;
    m_cornerName = corner;
    m_edgeName = edge;
    const int r = LoadFrame();
    StretchTest();
    UpdateLayout();
    return r;
}

// Needs no new layout, as the background's size plays no part in the grid.
int CFormObjectFrameable::SetBackTexture(const std::string& back) {
    if (m_back)
        ReleaseFormTexture(m_backName);
    m_back = nullptr;
    m_backName = back;
    const int r = LoadBack();
    StretchTest();
    return r;
}

// Clearing the pointers makes a second call release nothing.
void CFormObjectFrameable::ReleaseTextures() {
    if (m_corner)
        ReleaseFormTexture(m_cornerName);
    if (m_edge)
        ReleaseFormTexture(m_edgeName);
    if (m_back)
        ReleaseFormTexture(m_backName);
    m_corner = m_edge = m_back = nullptr;
}

// The base call comes first so that the pixel size is current. The tiles are then widened to fill
// it exactly: 100 pixels with a corner of 16 give 6 columns, a tile of 16 + 4 / 6 = 16.67 and an
// inner width of 66.67. A box narrower than the corner gets no columns and keeps the plain corner
// width as its tile.
void CFormObjectFrameable::UpdateLayout() {
    CFormObjectBase::UpdateLayout();
    m_columns = m_cornerSize.x != 0 ? static_cast<unsigned>(std::floor(m_pixelSize.x / m_cornerSize.x)) : 0;
    m_rows = m_cornerSize.y != 0 ? static_cast<unsigned>(std::floor(m_pixelSize.y / m_cornerSize.y)) : 0;
    m_tileSize.x =
        m_cornerSize.x + (m_columns ? (m_pixelSize.x - m_cornerSize.x * m_columns) / m_columns : 0);
    m_tileSize.y = m_cornerSize.y + (m_rows ? (m_pixelSize.y - m_cornerSize.y * m_rows) / m_rows : 0);
    m_tileSizeVirtual = {PixelToVirtualX(m_tileSize.x), PixelToVirtualY(m_tileSize.y)};
    m_innerSize = {m_pixelSize.x - 2 * m_tileSize.x, m_pixelSize.y - 2 * m_tileSize.y};
    m_innerSizeVirtual = {PixelToVirtualX(m_innerSize.x), PixelToVirtualY(m_innerSize.y)};
    RecheckHover();
}

// Both textures are drawn as they stand for the top left corner and the top side, and are turned
// for the other places. In a single row or column the first test wins, so the tile counts as top
// or left.
void CFormObjectFrameable::RenderFrame(gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    constexpr float pi = std::numbers::pi_v<float>;
    const Vector2 corner = GetAbsolutePixelPosition();
    const Vector2 tile = m_tileSize;
    if (m_hasFrame && m_corner && m_cornerSize.x != 0 && m_cornerSize.y != 0) {
        const Vector2 scale{tile.x / m_cornerSize.x, tile.y / m_cornerSize.y};
        for (unsigned r = 0; r < m_rows; ++r) {
            for (unsigned c = 0; c < m_columns; ++c) {
                const Vector2 p{corner.x + static_cast<float>(c) * tile.x,
                                corner.y + static_cast<float>(r) * tile.y};
                const bool first = c == 0, last = c == m_columns - 1;
                gfx::Texture* texture = m_edge;
                float angle = 0;
                Vector2 at = p;
                if (r == 0) {
                    if (first) {
                        texture = m_corner;
                    } else if (last) {
                        // A quarter turn clockwise swings the tile to the left of its anchor, so
                        // the anchor is the cell's right end: for a 16 pixel cell at (100, 50) it
                        // is (116, 50), and the tile covers 100 to 116.
                        texture = m_corner, angle = pi / 2, at = p + Vector2{tile.x, 0};
                    }
                } else if (r == m_rows - 1) {
                    if (first)
                        texture = m_corner, angle = -pi / 2, at = p + Vector2{0, tile.y};
                    else if (last)
                        texture = m_corner, angle = pi, at = p + tile;
                    else
                        angle = pi, at = p + tile;
                } else if (first) {
                    angle = -pi / 2, at = p + Vector2{0, tile.y};
                } else if (last) {
                    angle = pi / 2, at = p + Vector2{tile.x, 0};
                } else {
                    // The inner cells are drawn here only for a tiled background. A stretched one
                    // is a single draw after the loop.
                    if (!m_hasBack || m_stretchBack)
                        continue;
                    texture = m_back;
                }
                DrawTransformed(sprite, texture, nullptr, scale, angle, at, m_color);
            }
        }
    }
    // Works without a frame as well: with a corner size of 0 the tile size is 0 too, and the
    // background covers the whole box.
    if (m_hasBack && m_stretchBack && m_back && m_backSize.x != 0 && m_backSize.y != 0)
        DrawTransformed(sprite, m_back, nullptr, {m_innerSize.x / m_backSize.x, m_innerSize.y / m_backSize.y},
                        0, corner + tile, m_color);
}

// Sprites may be batched and reach the device only at a flush. The first flush keeps earlier
// sprites out of the clip, and the second draws the children before the clip is popped.
void CFormObjectFrameable::RenderChildrenInside(gfx::Sprite* sprite) {
    const Vector2 corner = GetAbsolutePixelPosition();
    // The edges are rounded, not the width, so the clip ends at the nearest pixel: 10.4 to 20.6
    // becomes 10 to 21, where a rounded width of 10 would stop at 20.
    const long left = std::lround(corner.x + m_tileSize.x), top = std::lround(corner.y + m_tileSize.y);
    const long right = std::lround(corner.x + m_tileSize.x + m_innerSize.x);
    const long bottom = std::lround(corner.y + m_tileSize.y + m_innerSize.y);
    if (sprite)
        sprite->Flush();
    if (g_graphic)
        g_graphic->PushScissorRect(static_cast<int>(left), static_cast<int>(top),
                                   static_cast<int>(right - left), static_cast<int>(bottom - top));
    // The qualified call avoids virtual dispatch, which would lead back into a derived Render that
    // calls this method, without end.
    CFormObjectBase::Render(sprite);
    if (sprite)
        sprite->Flush();
    if (g_graphic)
        g_graphic->PopScissorRect();
}

// Draws no children. A derived widget that has some calls RenderChildrenInside itself, as the edit
// box does.
void CFormObjectFrameable::Render(gfx::Sprite* sprite) {
    RenderFrame(sprite);
}

} // namespace graphic
