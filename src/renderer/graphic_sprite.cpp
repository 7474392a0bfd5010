// The 2-D pass through the device's sprite.
#include "platform/gfx/sprite.h"
#include "renderer/graphic.h"

namespace graphic {

namespace gfx = plat::gfx;

bool CGraphic::CreateSprite() {
    gfx::SafeRelease(m_sprite);
    return gfx::Succeeded(gfx::Sprite::Create(m_device, &m_sprite));
}

void CGraphic::ReleaseSprite() {
    gfx::SafeRelease(m_sprite);
}

void CGraphic::SpriteLost() {
    if (m_sprite)
        m_sprite->OnLostDevice();
}

void CGraphic::SpriteReset() {
    if (m_sprite)
        m_sprite->OnResetDevice();
}

void CGraphic::BeginSprite() {
    if (m_sprite)
        m_sprite->Begin(gfx::SPRITE_ALPHABLEND);
}

void CGraphic::DrawSpriteTexture(gfx::Texture* texture, const plat::math::Matrix& transform,
                                 std::uint32_t color) {
    if (!m_sprite || !texture)
        return;
    m_sprite->SetTransform(&transform);
    m_sprite->Draw(texture, nullptr, nullptr, nullptr, color);
}

void CGraphic::EndSprite() {
    if (m_sprite)
        m_sprite->End();
}

} // namespace graphic
