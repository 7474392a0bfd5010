/*
 * Keeps a set number of sprites flickering around the emitter. A pending stop ends the frame at
 * once; otherwise the properties are read anew, so scripts can change them while the fire burns.
 * The sprite queue is then cut or filled to the density, and at last each sprite, new ones
 * included, gets a step, a size and an opacity. The random draws all come from one shared
 * generator.
 */
#include "objects/fire_effect.h"

#include "datafiles/datafiles.h"
#include "platform/os/random.h"

#include <algorithm>

namespace game {

CFireEffect::CFireEffect(const std::string& initFunction) {
    auto add = [this](const char* name, scripts::CValue* value) {
        addProperty(name, value, true, false);
        return value;
    };
    scripts::CValuePool& pool = *scripts::g_valuePool;
    m_density = add("density", pool.newInt(1));
    m_speed = add("speed", pool.newInt(0));
    m_minSizeX = add("minSizeX", pool.newFloat(0.0f));
    m_maxSizeX = add("maxSizeX", pool.newFloat(0.0f));
    m_minSizeY = add("minSizeY", pool.newFloat(0.0f));
    m_maxSizeY = add("maxSizeY", pool.newFloat(0.0f));
    m_minOpacity = add("minOpacity", pool.newFloat(0.0f));
    m_maxOpacity = add("maxOpacity", pool.newFloat(0.0f));
    m_variation = add("variation", pool.newFloat(0.0f));
    m_displacement = add("displacement", pool.newFloat(0.0f));
    m_texture = add("texture", pool.newString(""));
    m_xFrameCount = add("xFrameCount", pool.newInt(1));
    m_yFrameCount = add("yFrameCount", pool.newInt(1));
    // Called after every property exists, so the function can set them; the effect is still
    // stopped unless the function starts it.
    if (!initFunction.empty())
        CallInitFunction(this, initFunction);
}

void CFireEffect::OnFrame() {
    // Stop left the sprites to this frame, and one frame is enough to delete them all.
    if (m_stopping) {
        DeleteSprites();
        Unregister();
        m_stopped = true;
        return;
    }
    const std::uint32_t now = m_clock();
    const float minX = m_minSizeX->toFloat(), minY = m_minSizeY->toFloat();
    const float widthRange = m_maxSizeX->toFloat() - minX;
    const float heightRange = m_maxSizeY->toFloat() - minY;
    const float minOpacity = m_minOpacity->toFloat();
    const float opacityRange = m_maxOpacity->toFloat() - minOpacity;
    const std::uint32_t columns = SheetCount(m_xFrameCount), rows = SheetCount(m_yFrameCount);
    const std::uint32_t frameCount = columns * rows;
    // Raised to 0 before the cast, as -1 would ask for 4294967295 sprites.
    const auto density = static_cast<std::uint32_t>(std::max(m_density->toInt(), 0));
    const float x = m_x->toFloat(), y = m_y->toFloat(), z = m_z->toFloat();
    const float variation = m_variation->toFloat();

    // New sprites join at the back, so the oldest go first.
    while (m_sprites.size() > density) {
        DeleteSprite(m_sprites.front());
        m_sprites.pop_front();
    }
    const std::string texture = m_texture->toString();
    while (m_sprites.size() < density) {
        // Separate statements fix the order of the two draws; as arguments of one call it would be
        // unspecified.
        const float height = minY + RandomUpTo(heightRange);
        const float width = minX + RandomUpTo(widthRange);
        graphic::CGrObjectBillBoard* sprite = MakeSprite(width, height, texture);
        if (!sprite)
            break; // the renderer cannot make more this frame; the next frame tries again
        const std::uint32_t frame = static_cast<std::uint32_t>(plat::os::Rand()) % frameCount;
        // With a variation of 10 the sprite starts at most 5 from the emitter in x and in z; y is
        // exact.
        const float dx = RandomAround(variation);
        const float dz = RandomAround(variation);
        sprite->SetPosition(x + dx, y, z + dz);
        m_sprites.push_back({sprite, now, frame});
    }

    const float displacement = m_displacement->toFloat();
    const float half = 0.5f * variation;
    const auto speed = static_cast<std::uint32_t>(m_speed->toInt());
    for (Sprite& sprite : m_sprites) {
        float ddx = RandomAround(displacement);
        float ddz = RandomAround(displacement);
        const plat::math::Vector3 p = sprite.object->GetPosition();
        // A step that would leave the square is dropped for that axis, not shortened: at 4.8 from
        // the centre with half = 5, a step of 0.5 becomes 0.
        if (p.x + ddx > x + half || p.x + ddx < x - half)
            ddx = 0.0f;
        if (p.z + ddz > z + half || p.z + ddz < z - half)
            ddz = 0.0f;
        sprite.object->Move(ddx, 0.0f, ddz);

        const float height = minY + RandomUpTo(heightRange);
        const float width = minX + RandomUpTo(widthRange);
        sprite.object->SetScale(width, height, 1.0f);

        const float alpha = minOpacity + RandomUpTo(opacityRange);
        // MakeSprite sets no alpha, so a new sprite gets its first opacity here.
        sprite.object->m_material.diffuse.a = alpha;
        sprite.object->m_material.ambient.a = alpha;
        sprite.object->UpdateMaterial();

        if (now < sprite.time + speed) {
            sprite.time = now;
            sprite.frame = (sprite.frame + 1) % frameCount;
            ShowSheetFrame(sprite.object, sprite.frame, columns, rows);
        }
    }
}

} // namespace game
