#pragma once
// The common part of the sprite effects (fire and smoke): the emitter's position and colour, the
// render group, the queue of camera-facing sprites the effect owns, and its four states. A
// running effect is a frame callback and does its work once per frame; it draws nothing itself.
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "services/services.h"

#include <cstdint>
#include <deque>

namespace game {

class CEffect : public scripts::CScriptObject, public CFrameCallBack {
public:
    enum MethodId { M_START = 1500001, M_STOP, M_HALT, M_PAUSE };

    CEffect();
    ~CEffect() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Stopped or stopping: runs again from now. Running or paused: nothing.
    virtual void Start();
    // Stands still: no frames until a stop (or halt) and a start.
    virtual void Pause();
    // Running with sprites: the next frames finish the stop; without sprites: stopped at once.
    virtual void Stop();
    // Every sprite deleted at once, stopped.
    virtual void Halt();

    bool IsStopped() const { return m_stopped; }
    bool IsStopping() const { return m_stopping; }
    std::size_t GetSpriteCount() const { return m_sprites.size(); }
    graphic::CGrObjectBillBoard* GetSprite(std::size_t i) const { return m_sprites[i].object; }

    // The millisecond clock the effect runs by; the system tick count unless a test sets another.
    using Clock = std::uint32_t (*)();
    void SetClock(Clock clock) { m_clock = clock; }

protected:
    struct Sprite {
        graphic::CGrObjectBillBoard* object;
        std::uint32_t time;
        std::uint32_t frame;
    };

    // A sprite of the texture property in the effect's group, its colour only the emissive
    // r, g, b of the effect; null when the renderer could not make it.
    graphic::CGrObjectBillBoard* MakeSprite(float width, float height, const std::string& texture);
    static void ShowSheetFrame(graphic::CGrObjectBillBoard* sprite, std::uint32_t frame,
                               std::uint32_t columns, std::uint32_t rows);
    void DeleteSprite(const Sprite& sprite);
    void DeleteSprites();
    // Registration with the frame calls, at most once.
    void Register();
    void Unregister();

    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_r;
    scripts::CValue* m_g;
    scripts::CValue* m_b;
    scripts::CValue* m_overFog;
    std::deque<Sprite> m_sprites;
    bool m_stopped = true;
    bool m_stopping = false;
    std::uint32_t m_startTime = 0;
    Clock m_clock;

private:
    bool m_registered = false;
};

// A uniform draw of [0, range] from one call of the process-wide 15-bit rand.
float RandomUpTo(float range);
// A uniform draw of [-range / 2, range / 2].
float RandomAround(float range);
// A sheet's column or row count: below 1 counts as 1.
std::uint32_t SheetCount(const scripts::CValue* value);

} // namespace game
