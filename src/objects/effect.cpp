/*
 * Runs the life of a sprite emitter through three flags: m_stopped and m_stopping hold the state,
 * m_registered says whether frames arrive. Start registers for frames, and Stop only asks for the
 * end when sprites remain; the derived class must then delete them in its OnFrame, unregister and
 * set m_stopped. A paused effect is unregistered with both state flags clear. The queue owns its
 * sprites, so they are deleted through the renderer before their records are dropped.
 */
#include "objects/effect.h"

#include "platform/os/clock.h"
#include "platform/os/random.h"

namespace game {

float RandomUpTo(float range) {
    // A negative range works too: 5 + RandomUpTo(-2) lies between 3 and 5, so swapped limits still
    // give a value between them.
    return static_cast<float>(plat::os::Rand() * range / static_cast<double>(plat::os::kRandMax));
}

float RandomAround(float range) {
    return RandomUpTo(range) - 0.5f * range;
}

std::uint32_t SheetCount(const scripts::CValue* value) {
    // Sheet counts serve as divisors, so 0 and -3 both become 1.
    const std::int32_t count = value->toInt();
    return count < 1 ? 1u : static_cast<std::uint32_t>(count);
}

CEffect::CEffect() : m_clock(&plat::os::TickCount) {
    auto add = [this](const char* name, scripts::CValue* value) {
        addProperty(name, value, true, false);
        return value;
    };
    m_x = add("x", scripts::g_valuePool->newFloat(0.0f));
    m_y = add("y", scripts::g_valuePool->newFloat(0.0f));
    m_z = add("z", scripts::g_valuePool->newFloat(0.0f));
    m_r = add("r", scripts::g_valuePool->newFloat(1.0f));
    m_g = add("g", scripts::g_valuePool->newFloat(1.0f));
    m_b = add("b", scripts::g_valuePool->newFloat(1.0f));
    m_overFog = add("overFog", scripts::g_valuePool->newBool(false));
}

CEffect::~CEffect() {
    DeleteSprites();
    // The frame list must not keep a pointer to a destroyed effect.
    Unregister();
}

void CEffect::Register() {
    if (m_registered)
        return;
    AddFrameCallBack(this);
    m_registered = true;
}

void CEffect::Unregister() {
    if (!m_registered)
        return;
    RemoveFrameCallBack(this);
    m_registered = false;
}

void CEffect::Start() {
    // A paused effect has both flags clear and returns here; a stopping one goes on with the
    // sprites it still has.
    if (!m_stopped && !m_stopping)
        return;
    m_stopped = false;
    m_stopping = false;
    m_startTime = m_clock();
    Register();
}

void CEffect::Pause() {
    Unregister();
}

void CEffect::Stop() {
    if (m_stopped)
        return;
    m_stopping = true;
    if (m_sprites.empty()) {
        Unregister();
        m_stopped = true;
        m_stopping = false;
    }
}

void CEffect::Halt() {
    if (m_stopped)
        return;
    DeleteSprites();
    m_stopped = true;
    m_stopping = false;
    Unregister();
}

graphic::CGrObjectBillBoard* CEffect::MakeSprite(float width, float height, const std::string& texture) {
    // Read when the sprite is made, like the colour below, so a later change shows in new sprites
    // only.
    const int group = m_overFog->toBool() ? graphic::GROUP_GAME_CURSORS : graphic::GROUP_PARTICLES;
    graphic::CGrObjectBillBoard* sprite =
        graphic::g_graphic->CreateBillBoard(group, width, height, texture, 1, 1, false, 0);
    if (!sprite)
        return nullptr;
    // With diffuse and ambient at 0, scene lights add no colour. Alpha is left for the derived
    // class to set.
    plat::gfx::Material& material = sprite->m_material;
    material.diffuse.r = material.diffuse.g = material.diffuse.b = 0.0f;
    material.ambient.r = material.ambient.g = material.ambient.b = 0.0f;
    material.emissive.r = m_r->toFloat();
    material.emissive.g = m_g->toFloat();
    material.emissive.b = m_b->toFloat();
    sprite->UpdateMaterial();
    return sprite;
}

void CEffect::ShowSheetFrame(graphic::CGrObjectBillBoard* sprite, std::uint32_t frame, std::uint32_t columns,
                             std::uint32_t rows) {
    // Frames are counted row by row: frame 5 of a sheet with 4 columns and 2 rows is column 1, row
    // 1, the rectangle (0.25, 0.5) to (0.5, 1).
    const float column = static_cast<float>(frame % columns);
    const float row = static_cast<float>(frame / columns);
    const float x = static_cast<float>(columns), y = static_cast<float>(rows);
    sprite->SetTextureRect(column / x, row / y, column / x + 1.0f / x, row / y + 1.0f / y, 1);
}

void CEffect::DeleteSprite(const Sprite& sprite) {
    if (graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(sprite.object);
}

void CEffect::DeleteSprites() {
    for (const Sprite& sprite : m_sprites)
        DeleteSprite(sprite);
    m_sprites.clear();
}

scripts::CValue* CEffect::invoke(int id, scripts::ValueList* args) {
    // The pointers name virtual methods, so the call below reaches an override in a derived class.
    void (CEffect::*operation)() = nullptr;
    switch (id) {
    case M_START:
        operation = &CEffect::Start;
        break;
    case M_STOP:
        operation = &CEffect::Stop;
        break;
    case M_HALT:
        operation = &CEffect::Halt;
        break;
    case M_PAUSE:
        operation = &CEffect::Pause;
        break;
    default: {
        scripts::CValue* result = CScriptObject::invoke(id, args);
        return result ? result : scripts::g_valuePool->newNull();
    }
    }
    checkParamCount(0, args, id);
    (this->*operation)();
    return scripts::g_valuePool->newNull();
}

void CEffect::registerMethods() {
    registerMethod("start", M_START);
    registerMethod("stop", M_STOP);
    registerMethod("halt", M_HALT);
    registerMethod("pause", M_PAUSE);
    CScriptObject::registerMethods();
}

} // namespace game
