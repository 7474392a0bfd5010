/*
 * Draws a texture stretched over a widget, and builds a strip from two end images with a texture
 * repeated between them. SetImage loads by name and records two sizes: the texture's own, used for
 * the drawing scale, and the source image's, used for the strip's proportions. The strip uses the
 * inherited texture as its middle piece and owns the two ends, which have no parent. It therefore
 * hands them resolution, size and position itself in UpdateLayout and draws them by hand in
 * Render.
 */
#include "forms/form_object_image.h"

#include "forms/form_object_frameable.h"
#include "renderer/graphic.h"

#include <cmath>

namespace graphic {

namespace {
constexpr int kNoTexture = 18;
constexpr int kNoTextureDescription = 32;
} // namespace

CFormObjectImage::CFormObjectImage(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {}

CFormObjectImage::~CFormObjectImage() {
    CFormObjectImage::ReleaseTextures();
}

// Releases by name, so m_textureName must still be the name the texture was requested under.
// Clearing m_texture makes a second call do nothing, which happens when a scroller is destroyed:
// its destructor releases, then the base destructor does so again.
void CFormObjectImage::ReleaseTextures() {
    if (m_texture)
        ReleaseFormTexture(m_textureName);
    m_texture = nullptr;
}

void CFormObjectImage::SetDragable(bool dragable) {
    m_dragable = dragable;
    // Unregistering comes first in both cases, so a repeated call with true does not add to an
    // earlier registration.
    UnregisterMouseHandlers();
    if (dragable)
        RegisterMouseHandlers();
}

int CFormObjectImage::SetImage(const std::string& texture, const std::int32_t* rect) {
    // The old texture goes while m_textureName still holds its name.
    if (m_texture)
        ReleaseFormTexture(m_textureName);
    m_texture = nullptr;
    m_textureName = texture;
    m_texture = RequestFormTexture(texture);
    // A null rect keeps the source rectangle set earlier.
    if (rect)
        m_source = {rect[0], rect[1], rect[2], rect[3]};
    if (!m_texture)
        return kNoTexture;
    m_textureSize = TextureLevelSize(m_texture);
    CTextureManager::TextureEntry entry;
    // On this return the texture is loaded and m_textureSize is set, but m_imageSize keeps its
    // former value.
    if (!g_textureManager || g_textureManager->GetTextureInfo(texture, &entry) != 0)
        return kNoTextureDescription;
    m_imageSize = {entry.sourceWidth, entry.sourceHeight};
    return 0;
}

void CFormObjectImage::SetSourceRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                     std::int32_t bottom) {
    m_source = {left, top, right, bottom};
}

void CFormObjectImage::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    // Four zeros mean the whole texture. The scale is pixels per texel: a widget 200 pixels wide
    // with a texture 64 wide gives 3.125.
    if (m_source.IsEmpty()) {
        if (m_textureSize.x != 0 && m_textureSize.y != 0)
            DrawTransformed(sprite, m_texture, nullptr,
                            {m_pixelSize.x / m_textureSize.x, m_pixelSize.y / m_textureSize.y}, 0,
                            GetAbsolutePixelPosition(), m_color);
    } else if (m_source.right != m_source.left && m_source.bottom != m_source.top) {
        // Scaling by the rectangle's size keeps a cut image unstretched: a quarter of that
        // texture, 16 texels, over a quarter of the width, 50 pixels, again gives 3.125. A
        // rectangle without width or height is not drawn, which also avoids dividing by 0.
        const plat::gfx::Rect r{m_source.left, m_source.top, m_source.right, m_source.bottom};
        DrawTransformed(sprite, m_texture, &r,
                        {m_pixelSize.x / static_cast<float>(m_source.right - m_source.left),
                         m_pixelSize.y / static_cast<float>(m_source.bottom - m_source.top)},
                        0, GetAbsolutePixelPosition(), m_color);
    }
    CFormObjectControlable::Render(sprite);
}

CFormObjectScroller::CFormObjectScroller(const std::string& name, CFormObjectBase* parent)
    : CFormObjectImage(name, parent) {}

CFormObjectScroller::~CFormObjectScroller() {
    CFormObjectScroller::ReleaseTextures();
}

void CFormObjectScroller::ReleaseTextures() {
    CFormObjectImage::ReleaseTextures();
    delete m_first;
    delete m_last;
    m_first = m_last = nullptr;
}

// Drops the earlier pieces, then loads middle, first and last, returning the first error. After an
// error at least one end is missing or without its texture. The ends get their size and position
// in UpdateLayout, not here.
int CFormObjectScroller::SetImages(const std::string& first, const std::string& middle,
                                   const std::string& last, bool horizontal) {
    ReleaseTextures();
    m_horizontal = horizontal;
    if (int r = SetImage(middle, nullptr); r != 0)
        return r;
    m_first = new CFormObjectImage("first_scroller_image", nullptr);
    m_first->SetResolution(m_designSize, m_screenSize, m_origin);
    if (int r = m_first->SetImage(first, nullptr); r != 0)
        return r;
    m_last = new CFormObjectImage("last_scroller_image", nullptr);
    m_last->SetResolution(m_designSize, m_screenSize, m_origin);
    return m_last->SetImage(last, nullptr);
}

void CFormObjectScroller::UpdateLayout() {
    CFormObjectControlable::UpdateLayout();
    if (!m_first || !m_last)
        return;
    for (CFormObjectImage* end : {m_first, m_last}) {
        end->SetResolution(m_designSize, m_screenSize, m_origin);
        // The strip's thickness fixes one side and the image's proportions the other: an end image
        // of 32 by 64 in a horizontal strip 32 high becomes 16 wide.
        const plat::math::Vector2 is = end->GetImageSize();
        if (m_horizontal)
            end->SetSize(is.y != 0 ? m_size.y * is.x / is.y : 0, m_size.y);
        else
            end->SetSize(m_size.x, is.x != 0 ? m_size.x * is.y / is.x : 0);
    }
    m_first->SetPosition(m_position.x, m_position.y);
    if (m_horizontal)
        m_last->SetPosition(m_position.x + m_size.x - m_last->GetSize().x, m_position.y);
    else
        m_last->SetPosition(m_position.x, m_position.y + m_size.y - m_last->GetSize().y);
}

void CFormObjectScroller::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    const plat::math::Vector2 at = GetAbsolutePixelPosition();
    if (m_first && m_last && m_texture && m_textureSize.x != 0 && m_textureSize.y != 0 &&
        m_imageSize.x != 0 && m_imageSize.y != 0) {
        const plat::math::Vector2 firstSize = m_first->GetPixelSize(), lastSize = m_last->GetPixelSize();
        if (m_horizontal) {
            // t is the length of one middle piece in pixels. With t = 16, a strip 200 long and
            // ends of 16, (200 - 32) / 16 = 10.5 rounds up to 11 pieces. If the ends fill the
            // strip, count is 0 or less and the loop does not run.
            const float t = m_imageSize.x / m_imageSize.y * m_pixelSize.y;
            const int count =
                t > 0 ? static_cast<int>(std::ceil((m_pixelSize.x - firstSize.x - lastSize.x) / t)) : 0;
            for (int k = 0; k < count; ++k)
                DrawTransformed(sprite, m_texture, nullptr,
                                {t / m_textureSize.x, m_pixelSize.y / m_textureSize.y}, 0,
                                {at.x + firstSize.x + static_cast<float>(k) * t, at.y}, m_color);
        } else {
            const float t = m_imageSize.y / m_imageSize.x * m_pixelSize.x;
            const int count =
                t > 0 ? static_cast<int>(std::ceil((m_pixelSize.y - firstSize.y - lastSize.y) / t)) : 0;
            for (int k = 0; k < count; ++k)
                DrawTransformed(sprite, m_texture, nullptr,
                                {m_pixelSize.x / m_textureSize.x, t / m_textureSize.y}, 0,
                                {at.x, at.y + firstSize.y + static_cast<float>(k) * t}, m_color);
        }
    }
    // The ends are drawn after the middle because the rounded-up run can pass the start of the
    // last one: here it reaches 192 while that end starts at 184.
    if (m_first)
        m_first->Render(sprite);
    if (m_last)
        m_last->Render(sprite);
    // Goes to CFormObjectBase directly, since CFormObjectImage::Render would stretch the middle
    // texture over the whole strip.
    CFormObjectBase::Render(sprite);
}

} // namespace graphic
