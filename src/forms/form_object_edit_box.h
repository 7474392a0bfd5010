#pragma once
// A one-line text entry in a frame: a label child that scrolls sideways inside the clipped inner
// area and a blinking caret image child. A click gives it the key focus; it edits with the
// keyboard and reports every change of its text to its change listener. The box listens to its
// own clicks, keys and loss of focus, so that its editing runs from the callback queue.
#include "forms/form_callback_object.h"
#include "forms/form_object_frameable.h"

#include <memory>

namespace graphic {

class CFormObjectImage;
class CFormObjectLabel;

class CFormObjectEditBox : public CFormObjectFrameable, public CFormCallbackObject {
public:
    // The input mode that takes digits only.
    static constexpr int kDigitsOnly = 1;

    CFormObjectEditBox(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectEditBox() override;

    bool OnKeyDown(event::CEvent* event) override;
    bool OnPeriodicTimer(event::CEvent* event) override;
    bool PassesKey(std::uint32_t scanCode) const override;

    void OnClick(CFormObjectBase* sender) override;
    void OnKey(CFormObjectBase* sender) override;
    void OnDeactivate(CFormObjectBase* sender) override;

    int GetType() const override { return FORM_OBJECT_EDITBOX; }
    void Render(plat::gfx::Sprite* sprite) override;
    void SetVisible(bool visible) override;

    // The result of SetTextures.
    int Init(const std::string& corner, const std::string& edge, const std::string& back, float fontSize);
    void ChangeText(const std::string& text, const std::string& font);
    void SetCursor(const std::string& texture, float width, float frequency);
    void SetMaxLength(int length);
    int GetMaxLength() const { return m_maxLength; }
    void SetTextColor(std::uint32_t color);
    void Activate(bool focus);
    float GetCaretX() const;
    void UpdateView();

    const std::string& GetText() const { return m_text; }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    void SetAlwaysFocused(bool on) { m_alwaysFocused = on; }
    bool IsAlwaysFocused() const { return m_alwaysFocused; }
    int GetCaretPosition() const { return m_caretPosition; }
    float GetTextY() const { return m_textY; }
    float GetTextSize() const { return m_textSize; }
    bool IsBlinking() const { return m_blinkTimer != -1; }
    // Null when gone: both are children, which scripts can delete.
    CFormObjectLabel* GetTextLabel() const;
    CFormObjectImage* GetCaret() const;

private:
    void StopBlinking();
    // Scrolls the label back so that the text starts at the left inner edge.
    void ScrollHome();

    std::string m_text;
    int m_maxLength = 0;
    int m_mode = 0;
    std::shared_ptr<CFormObjectBase*> m_label;
    std::shared_ptr<CFormObjectBase*> m_caret;
    int m_caretPosition = -1;
    std::int32_t m_blinkTimer = -1;
    float m_blinkFrequency = 1.2f;
    float m_fontSize = 0;
    float m_textY = 0;
    float m_textSize = 0;
    bool m_alwaysFocused = false;
};

} // namespace graphic
