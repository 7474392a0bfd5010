#pragma once
// The listeners through which form widgets call script functions by name, the click sound of
// script buttons, and the registry that owns every such listener under a name.
#include "forms/form_callback_object.h"

#include <memory>
#include <string>

namespace game {

class CScriptFormListener : public graphic::CFormCallbackObject {
public:
    CScriptFormListener() = default;
    ~CScriptFormListener() override = default;

    void OnClick(graphic::CFormObjectBase* sender) override { CallCommand(m_click, sender); }
    void OnDblClick(graphic::CFormObjectBase* sender) override { CallCommand(m_dblClick, sender); }
    void OnKey(graphic::CFormObjectBase* sender) override { CallCommand(m_key, sender); }
    void OnScroll(graphic::CFormObjectBase* sender) override { CallCommand(m_scroll, sender); }
    void OnChange(graphic::CFormObjectBase* sender) override { CallCommand(m_change, sender); }
    void OnDrag(int phase, float x, float y, graphic::CFormObjectControlable* control) override;
    void OnDeactivate(graphic::CFormObjectBase* sender) override { CallCommand(m_deactivate, sender); }
    void OnMouseOver(graphic::CFormObjectBase* sender) override { CallCommand(m_mouseOver, sender); }
    void OnMouseOut(graphic::CFormObjectBase* sender) override { CallCommand(m_mouseOut, sender); }
    void OnHold(graphic::CFormObjectBase* sender) override { CallCommand(m_hold, sender); }

    // An empty name switches the callback off.
    void SetOnClickMethod(const std::string& name) { m_click = name; }
    void SetOnDblClickMethod(const std::string& name) { m_dblClick = name; }
    void SetOnChangeMethod(const std::string& name) { m_change = name; }
    void SetOnDragMethod(const std::string& name) { m_drag = name; }
    void SetOnMouseOverMethod(const std::string& name) { m_mouseOver = name; }
    void SetOnMouseOutMethod(const std::string& name) { m_mouseOut = name; }
    void SetOnHoldMethod(const std::string& name) { m_hold = name; }

    // Calls the named script command with the sender's name; a missing command throws.
    static void CallCommand(const std::string& name, graphic::CFormObjectBase* sender);

private:
    std::string m_click, m_dblClick, m_key, m_scroll, m_change, m_drag, m_mouseOver, m_mouseOut, m_deactivate,
        m_hold;
};

// A sound the audio makes for a button's press; playing it is all the forms do with it.
class CClickSound {
public:
    virtual ~CClickSound() = default;
    virtual void Play() = 0;
};

// Installed by the application over the audio; without it (or without a working player, when
// it answers null) buttons click silently.
class CClickSoundMaker {
public:
    virtual std::unique_ptr<CClickSound> MakeClickSound(const std::string& name) = 0;

protected:
    ~CClickSoundMaker() = default;
};
extern CClickSoundMaker* g_clickSoundMaker;

class CScriptFormSoundPlayingListener : public CScriptFormListener {
public:
    CScriptFormSoundPlayingListener() = default;
    ~CScriptFormSoundPlayingListener() override = default;

    void OnClickSound(graphic::CFormObjectBase* sender) override;
    void SetClickSound(const std::string& name);
    bool HasClickSound() const { return m_clickSound != nullptr; }

private:
    std::unique_ptr<CClickSound> m_clickSound;
};

// The registry. A listener filed under a name is owned by it; deleting one while a callback
// flush runs waits for the end of that flush, and a deleted listener is first taken from every
// widget that still names it, its queued callbacks dropped.
void RegisterFormListener(const std::string& name, graphic::CFormCallbackObject* listener);
void UnregisterFormListeners(const std::string& name);
void ClearFormListeners();
// How many listeners the registry holds (deleted ones still waiting included).
std::size_t CountFormListeners();

} // namespace game
