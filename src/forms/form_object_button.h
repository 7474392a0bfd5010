/*
 * Setters store the looks and modes, the mouse overrides change the press and toggle flags, and
 * CurrentState derives the look from them on demand, so no drawn state is stored that could go
 * stale. Repeat needs SetRepeat(true) first, because StartRepeat adds no timer without the relay.
 */
#pragma once
// A widget drawn with one of four state textures, with an optional caption label, that reports
// clicks; it can toggle, be disabled, and repeat its click while held.
#include "forms/form_object_controlable.h"
#include "forms/time_event_relayer.h"
#include "platform/gfx/device.h"

#include <memory>

namespace graphic {

class CFormObjectLabel;

class CFormObjectButton : public CFormObjectControlable {
public:
    // The values index m_textures and m_colors, so they must stay 0 to 3 in this order.
    enum State { STATE_NORMAL = 0, STATE_OVER = 1, STATE_PRESSED = 2, STATE_DISABLED = 3 };

    CFormObjectButton(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectButton() override;

    int GetType() const override { return FORM_OBJECT_BUTTON; }
    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;
    bool OnMouseDown(event::CEvent* event) override;
    bool OnMouseUp(event::CEvent* event) override;

    int SetStateTextures(const std::string& normal, const std::string& over, const std::string& pressed,
                         const std::string& disabled);
    void SetStateColors(std::uint32_t normal, std::uint32_t over, std::uint32_t pressed,
                        std::uint32_t disabled);
    void SetCaption(const std::string& text, const std::string& font, float size, bool centred);
    void SetToggleMode(bool on);
    void SetDisabled(bool disabled);
    void SetRepeat(bool on);
    void StartRepeat();
    void StopRepeat();
    bool OnRepeatStart();
    bool OnRepeatTick();

    State CurrentState() const;
    // The index is not checked and must be 0 to 3. The name is empty for a state that falls back
    // to the normal texture.
    const std::string& GetStateTextureName(int state) const { return m_textures[state].name; }
    bool IsToggleMode() const { return m_toggleMode; }
    bool IsToggled() const { return m_toggled; }
    // Changes the latch silently; no click is queued.
    void SetToggled(bool toggled) { m_toggled = toggled; }
    bool IsDisabled() const { return m_disabled; }
    bool IsRepeating() const { return m_repeat; }
    // Stays 0 until the first accepted release.
    int GetClickedButton() const { return m_clickedButton; }
    const std::string& GetClickSoundName() const { return m_clickSound; }
    void SetClickSoundName(const std::string& name) { m_clickSound = name; }
    CFormObjectLabel* GetCaption() const { return m_caption; }

private:
    struct StateTexture {
        plat::gfx::Texture* texture = nullptr;
        std::string name;
        bool own = false; // requested under its own name (else the normal texture is shared)
    };
    void RemoveRepeatTimers();

    std::uint32_t m_colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int m_clickedButton = 0;
    std::string m_clickSound;
    StateTexture m_textures[4];
    // Size of one representative texture, used to scale whichever state is drawn.
    plat::math::Vector2 m_textureSize;
    // Removed through DeleteChild, not deleted here; null when there is no caption.
    CFormObjectLabel* m_caption = nullptr;
    bool m_toggleMode = false;
    bool m_toggled = false;
    bool m_disabled = false;
    bool m_repeat = false;
    // Exists only while repeat is on.
    std::unique_ptr<CTimeEventRelayer<CFormObjectButton>> m_relay;
    // For both timer ids, -1 means that no timer is pending.
    std::int32_t m_startTimer = -1;
    std::int32_t m_repeatTimer = -1;
    // Ticks counted since the last StartRepeat, compared with the slow count to decide when to
    // speed up.
    std::int32_t m_repeatCount = 0;
};

} // namespace graphic
