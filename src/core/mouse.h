#pragma once
// The mouse-to-script bridge: button, wheel and relative-motion events become calls of the
// script commands that scripts registered, and the button states are kept for polling.
#include "core/event.h"
#include "core/mouse_script_caller.h"

#include <cstdint>
#include <string>

class CMouse : public event::CEventHandler {
public:
    CMouse() = default;
    virtual ~CMouse() = default;

    // An empty name switches the call off.
    void SetScrollHandler(const std::string& name) { m_scrollHandler = name; }
    void SetMoveHandler(const std::string& name) { m_moveHandler = name; }
    void SetDownHandler(const std::string& name) { m_downHandler = name; }
    void SetUpHandler(const std::string& name) { m_upHandler = name; }
    // While a wheel command is set, the wheel is the scripts' alone.
    bool HasScrollHandler() const { return !m_scrollHandler.empty(); }

    // Answers the clicked flag and clears it.
    bool WasClicked();
    void ClearClicked() { m_clicked = false; }
    int GetLastButton() const { return m_lastButton; }
    bool GetButtonState(int button) const;

    bool OnMouseDown(event::CEvent* event) override;
    bool OnMouseUp(event::CEvent* event) override;
    bool OnMouseScroll(event::CEvent* event) override;
    bool OnMouseMove(event::CEvent* event) override;

    // Where the script calls go; null drops them.
    void SetScriptCaller(CMouseScriptCaller* caller) { m_caller = caller; }
    // The forms' double-click flag (set by a widget when a press completed a double click).
    void SetFormDoubleClickFlag(bool* flag) { m_formDoubleClick = flag ? flag : &m_noFormDoubleClick; }

private:
    void Call(const std::string& name, const std::vector<MouseScriptArgument>& arguments);

    bool m_clicked = false;
    int m_lastButton = 0;
    std::string m_scrollHandler, m_moveHandler, m_downHandler, m_upHandler;
    std::uint8_t m_buttons[5] = {};
    CMouseScriptCaller* m_caller = nullptr;
    bool m_noFormDoubleClick = false;
    bool* m_formDoubleClick = &m_noFormDoubleClick;
};

// The bridge, built before the entry point runs; it lives for the whole process.
extern CMouse* g_mouse;
