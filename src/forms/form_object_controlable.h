#pragma once
// The widget that takes input: it registers with the event dispatcher for mouse (and, when it
// needs them, key) events and turns them into the listener callbacks of a widget: click, double
// click, key, deactivate, mouse over and out, hold and the start of a drag, each queued in the
// form-callback queue. It also shows its tooltip after a delay.
#include "core/event.h"
#include "forms/form_object_base.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace graphic {

class CForm;

struct FormEventRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class CFormObjectControlable : public event::CEventHandler, public CFormObjectBase {
public:
    CFormObjectControlable(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectControlable() override;

    bool OnKeyDown(event::CEvent* event) override;
    bool OnKeyUp(event::CEvent* event) override;
    bool OnMouseUp(event::CEvent* event) override;
    bool OnMouseDown(event::CEvent* event) override;
    bool OnCursorMove(event::CEvent* event) override;
    bool OnMouseScroll(event::CEvent* event) override;
    bool OnTimer(event::CEvent* event) override;

    void AddEventRect(float left, float top, float right, float bottom);
    void ClearEventRects() { m_eventRects.clear(); }
    virtual void SetDragable(bool dragable) { m_dragable = dragable; }
    bool IsDragable() const { return m_dragable; }
    void EndDrag(bool cancel);
    bool BeginDrag();
    // Whether a key taken while focused goes on to older handlers: Escape, Tab and grave.
    virtual bool PassesKey(std::uint32_t scanCode) const {
        return scanCode == 1 || scanCode == 15 || scanCode == 41;
    }

    void Render(plat::gfx::Sprite* sprite) override;
    void UpdateLayout() override;
    void SetVisible(bool visible) override;

    void SetOnClick(CFormCallbackObject* listener);
    void SetOnDblClick(CFormCallbackObject* listener);
    void SetOnDeactivate(CFormCallbackObject* listener);
    void SetOnMouseOver(CFormCallbackObject* listener);
    void SetOnMouseOut(CFormCallbackObject* listener);
    void SetOnDrag(CFormCallbackObject* listener);
    void SetOnHold(CFormCallbackObject* listener);
    void SetOnChange(CFormCallbackObject* listener) { m_onChange = listener; }
    void SetOnKey(CFormCallbackObject* listener);
    // Clears every listener slot that names this listener (it is being deleted).
    void ForgetListener(const CFormCallbackObject* listener);

    void SetTooltip(const std::string& text);
    const std::string& GetTooltip() const { return m_tooltip; }
    // Null until first shown, and once the renderer deleted it (at teardown, in any order).
    CForm* GetTooltipForm() const;

    void RegisterHandler(std::uint32_t number, event::HandlerOperation operation);
    void RegisterMouseHandlers();
    void UnregisterMouseHandlers();
    void RegisterKeyHandlers();
    bool HandleKeyDown(event::CEvent* event);
    bool HitTestEventRects(float x, float y) const;
    void RecheckHover();
    void StartTooltipTimer();
    void HideTooltip();
    void PlaceTooltip();
    void UpdateTooltip();
    void RemoveQueuedCallbacks();

    bool IsHovered() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    bool IsFocused() const { return m_focused; }
    bool IsDragging() const { return m_dragging; }
    void SetDragging(bool dragging) { m_dragging = dragging; }
    std::uint32_t GetLastKey() const { return m_lastKey; }
    bool GetLetMouseGo() const { return m_letMouseGo; }
    void SetLetMouseGo(bool letGo) { m_letMouseGo = letGo; }
    plat::math::Vector2 GetCursorLocalPosition() const { return m_cursorLocal; }
    CFormCallbackObject* GetOnClick() const { return m_onClick; }
    CFormCallbackObject* GetOnDrag() const { return m_onDrag; }

    // The top-left corner of the window's client area in the mouse device's coordinates. The
    // device keeps its cursor in an area of the window's size from (0, 0): client-relative, so
    // the corner is the origin wherever the window is.
    static plat::math::Vector2 ClientOrigin() { return {0, 0}; }
    // The scan code a key event carries. The keyboard sends it in a payload of one byte (the
    // code's low byte; extended keys are 128 and up), tests and older senders in four.
    static std::uint32_t ScanCodeOf(const event::CEvent* event);

protected:
    // The cursor position of the mouse device, made relative to the window's client area.
    static plat::math::Vector2 CursorInClient();
    // The cursor of a cursor-move event in this widget's design units, relative to its corner.
    plat::math::Vector2 LocalPosition(std::int32_t x, std::int32_t y) const;
    void Queue(int kind, CFormCallbackObject* listener);

    std::int32_t m_lastCursor[2] = {0, 0};
    std::uint32_t m_lastKey = 157;
    bool m_focused = false;
    bool m_hover = false;
    bool m_pressed = false;
    std::vector<FormEventRect> m_eventRects;
    bool m_dragable = false;
    bool m_dragging = false;
    std::string m_tooltip;
    std::int32_t m_tooltipTimer = -1;
    std::shared_ptr<CFormObjectBase*> m_tooltipHandle;
    bool m_keyHandlersRegistered = false;
    bool m_mouseHandlersRegistered = false;
    plat::math::Vector2 m_cursorLocal{-1, -1};
    bool m_letMouseGo = true;
    // Release time of the last click; none before the first click and after a double click.
    std::optional<std::uint32_t> m_lastClickTime;
    CFormCallbackObject* m_onClick = nullptr;
    CFormCallbackObject* m_onDblClick = nullptr;
    CFormCallbackObject* m_onKey = nullptr;
    CFormCallbackObject* m_onDeactivate = nullptr;
    CFormCallbackObject* m_onMouseOver = nullptr;
    CFormCallbackObject* m_onMouseOut = nullptr;
    CFormCallbackObject* m_onHold = nullptr;
    CFormCallbackObject* m_onChange = nullptr;
    CFormCallbackObject* m_onDrag = nullptr;
};

} // namespace graphic
