/*
 * Runs a particle emitter from OnFrame: sprites past their lifetime are dropped, the rest are
 * moved, scaled and faded, and then Emit adds the new batch. The settings are script properties
 * read anew on each frame, so a change also acts on sprites already in the air. Sprites are queued
 * in order of birth, which lets expiry look only at the front and the emission rate only at the
 * back. Once stopping, the effect emits nothing more and unregisters when its last sprite is gone.
 */
#include "objects/smoke_effect.h"

#include "datafiles/datafiles.h"

#include <cmath>
#include <limits>

namespace game {

// Creates the properties with their defaults and keeps pointers to the values. The duration starts
// at 0, so nothing is emitted until a script sets a positive one. The init function runs last,
// since it may set any of these properties.
CSmokeEffect::CSmokeEffect(const std::string& initFunction) {
    auto add = [this](const char* name, scripts::CValue* value) {
        addProperty(name, value, true, false);
        return value;
    };
    scripts::CValuePool& pool = *scripts::g_valuePool;
    m_vx = add("vx", pool.newFloat(0.0f));
    m_vy = add("vy", pool.newFloat(0.0f));
    m_vz = add("vz", pool.newFloat(0.0f));
    m_duration = add("duration", pool.newFloat(0.0f));
    m_density = add("density", pool.newFloat(1.0f));
    m_minSizeX = add("minSizeX", pool.newFloat(0.0f));
    m_maxSizeX = add("maxSizeX", pool.newFloat(0.0f));
    m_minSizeY = add("minSizeY", pool.newFloat(0.0f));
    m_maxSizeY = add("maxSizeY", pool.newFloat(0.0f));
    m_minOpacity = add("minOpacity", pool.newFloat(0.0f));
    m_maxOpacity = add("maxOpacity", pool.newFloat(0.0f));
    m_variation = add("variation", pool.newFloat(0.0f));
    m_center = add("center", pool.newBool(false));
    m_texture = add("texture", pool.newString(""));
    m_xFrameCount = add("xFrameCount", pool.newInt(1));
    m_yFrameCount = add("yFrameCount", pool.newInt(1));
    if (!initFunction.empty())
        CallInitFunction(this, initFunction);
}

void CSmokeEffect::OnFrame() {
    const std::uint32_t now = m_clock();
    const float duration = m_duration->toFloat();
    // Without a positive lifetime every sprite has lived it out, and nothing is emitted.
    const bool lives = duration > 0.0f;

    // The oldest sprite is at the front, so the loop can end at the first one still alive. With a
    // duration of 1000, a sprite born at 500 goes once the clock reaches 1500.
    while (!m_sprites.empty() &&
           (!lives || !(static_cast<float>(now) < duration + static_cast<float>(m_sprites.front().time)))) {
        DeleteSprite(m_sprites.front());
        m_sprites.pop_front();
    }

    const float minX = m_minSizeX->toFloat(), minY = m_minSizeY->toFloat();
    const float widthRange = m_maxSizeX->toFloat() - minX;
    const float heightRange = m_maxSizeY->toFloat() - minY;
    const float minOpacity = m_minOpacity->toFloat();
    const float opacityRange = m_maxOpacity->toFloat() - minOpacity;
    if (lives) {
        // The share of a lifetime that passed since the last frame, so velocities are distances
        // per lifetime. With a duration of 1000 and 50 since the last frame, step is 0.05 and a vx
        // of 2 moves a sprite by 0.1.
        const float step = static_cast<float>(now - m_startTime) / duration;
        const float variation = m_variation->toFloat();
        const float vx = m_vx->toFloat(), vy = m_vy->toFloat(), vz = m_vz->toFloat();
        const bool center = m_center->toBool();
        for (Sprite& sprite : m_sprites) {
            // Runs from 0 at birth towards 1 at the end and places size and opacity between their
            // minimum and maximum.
            const float age = static_cast<float>(now - sprite.time) / duration;
            // Drawn again for each sprite on every frame, so the sprites jitter sideways instead
            // of keeping one stray course.
            const float ex = RandomUpTo(variation);
            const float ez = RandomUpTo(variation);
            float dy = vy * step;
            // Lowers the sprite by half of what it grows in this step, to offset the growth in
            // height. From height 1 to 3 with step 0.05 it grows by 0.1 and goes down by 0.05.
            if (center)
                dy -= heightRange * step * 0.5f;
            sprite.object->Move(step * (vx + ex), dy, step * (vz + ez));
            sprite.object->SetScale(minX + widthRange * age, minY + heightRange * age, 1.0f);
            const float alpha = minOpacity + opacityRange * age;
            plat::gfx::Material& material = sprite.object->m_material;
            material.diffuse.a = material.ambient.a = material.emissive.a = alpha;
            sprite.object->UpdateMaterial();
        }
        if (!m_stopping && !m_stopped)
            Emit(now, duration);
    }

    // Sprites already emitted live out their time before the effect unregisters.
    if (m_stopping && m_sprites.empty()) {
        Unregister();
        m_stopped = true;
    }
    // Despite its name this holds the time of the last frame, from which the next step is
    // measured.
    m_startTime = now;
}

void CSmokeEffect::Emit(std::uint32_t now, float duration) {
    const float x = m_x->toFloat(), y = m_y->toFloat(), z = m_z->toFloat();
    // With no sprite to measure the time from, exactly one is emitted.
    std::int32_t count = 1;
    if (!m_sprites.empty()) {
        // Counts the sprites due since the newest one was born. Density 100, duration 2000 and 50
        // elapsed give 2.5, hence 2. Below 1 nothing is added, the newest birth time stays, and
        // the elapsed time grows until a sprite is due.
        const float batch = m_density->toFloat() * static_cast<float>(now - m_sprites.back().time) / duration;
        // Truncated towards zero; a rate beyond the int range (or not a number) is clamped.
        constexpr float kMax = static_cast<float>(std::numeric_limits<std::int32_t>::max() / 2);
        // The limit is half the int range because the full maximum would round up as a float and
        // no longer fit. A negative batch gives a count of 0 or -1, and the loop does not run.
        count = std::isnan(batch) ? 0 : static_cast<std::int32_t>(std::fmax(std::fmin(batch, kMax), -1.0f));
    }
    const float minX = m_minSizeX->toFloat(), minY = m_minSizeY->toFloat();
    const float minOpacity = m_minOpacity->toFloat();
    const bool center = m_center->toBool();
    const std::uint32_t columns = SheetCount(m_xFrameCount), rows = SheetCount(m_yFrameCount);
    const std::string texture = m_texture->toString();
    for (std::int32_t j = 0; j < count; ++j) {
        graphic::CGrObjectBillBoard* sprite = MakeSprite(minX, minY, texture);
        if (!sprite)
            break; // the renderer cannot make more this frame
        // Spreads the batch back from the current position. With 4 sprites and x going from 6 to
        // 10 they start at 10, 9, 8 and 7. A single sprite has share 0, so the initial zeros of
        // the last position do not matter.
        const float share = static_cast<float>(j) / static_cast<float>(count);
        float py = y - (y - m_lastY) * share;
        if (center)
            py -= 0.5f * minY;
        sprite->SetPosition(x - (x - m_lastX) * share, py, z - (z - m_lastZ) * share);
        sprite->SetScale(minX, minY, 1.0f);
        plat::gfx::Material& material = sprite->m_material;
        // Diffuse and ambient are black and the colour is emissive, so scene light does not tint
        // the smoke. The opacity goes into all three, as in OnFrame.
        material.diffuse = {0.0f, 0.0f, 0.0f, minOpacity};
        material.ambient = {0.0f, 0.0f, 0.0f, minOpacity};
        material.emissive = {m_r->toFloat(), m_g->toFloat(), m_b->toFloat(), minOpacity};
        sprite->UpdateMaterial();
        ShowSheetFrame(sprite, static_cast<std::uint32_t>(m_emissionCounter), columns, rows);
        m_sprites.push_back({sprite, now, 0});
        ++m_emissionCounter;
        // Wraps after the last picture of the sheet: 4 columns and 2 rows give frames 0 to 7, then
        // 0 again.
        if (static_cast<std::uint32_t>(m_emissionCounter) > columns * rows - 1)
            m_emissionCounter = 0;
    }
    // Kept even when no sprite was due, so a batch is spread over the movement since the previous
    // call only.
    m_lastX = x;
    m_lastY = y;
    m_lastZ = z;
}

} // namespace game
