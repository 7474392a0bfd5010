// The 2-D pass through the device's sprite.
#include "platform/gfx/sprite.h"
#include "renderer/graphic_private.h"

namespace graphic {

namespace gfx = plat::gfx;

bool CGraphicImpl::CreateSprite() {
    // Dropping the old sprite first lets this be called again without leaking a reference.
    gfx::SafeRelease(m_sprite);
    return gfx::Succeeded(gfx::Sprite::Create(m_device, &m_sprite));
}

void CGraphicImpl::ReleaseSprite() {
    gfx::SafeRelease(m_sprite);
}

void CGraphicImpl::SpriteLost() {
    // After this call the sprite needs SpriteReset before it can draw again.
    if (m_sprite)
        m_sprite->OnLostDevice();
}

void CGraphicImpl::SpriteReset() {
    if (m_sprite)
        m_sprite->OnResetDevice();
}

void CGraphicImpl::BeginSprite() {
    if (m_sprite)
        m_sprite->Begin(gfx::SPRITE_ALPHABLEND);
}

void CGraphicImpl::DrawSpriteTexture(gfx::Texture* texture, const plat::math::Matrix& transform,
                                     std::uint32_t color) {
    if (!m_sprite || !texture)
        return;
    // The sprite keeps its transform between draws, so each draw sets its own. The null arguments
    // select the whole texture with no centre or position offset.
    m_sprite->SetTransform(&transform);
    m_sprite->Draw(texture, nullptr, nullptr, nullptr, color);
}

void CGraphicImpl::EndSprite() {
    if (m_sprite)
        m_sprite->End();
}

} // namespace graphic
