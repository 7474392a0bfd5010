#pragma once
// Moves one picked-up widget with the mouse and drops it at the next release. Not registered
// with the dispatcher: forms with drag and drop on hand it their cursor moves and releases.
#include "core/event.h"
#include "platform/math/vector.h"

namespace graphic {

class CFormObjectControlable;

class CDragManager : public event::CEventHandler {
public:
    CDragManager();
    virtual ~CDragManager();
    CDragManager(const CDragManager&) = delete;
    CDragManager& operator=(const CDragManager&) = delete;

    // The one instance, made and deleted by the renderer; null without it.
    static CDragManager* Get() { return s_instance; }

    bool BeginDrag(CFormObjectControlable* widget);
    void EndDrag(bool cancel);
    CFormObjectControlable* GetDraggedControl() const { return m_dragged; }
    bool IsJustStarted() const { return m_justStarted; }
    // A widget being deleted: forgotten without a callback.
    void Forget(const CFormObjectControlable* widget);

    bool OnCursorMove(event::CEvent* event) override;
    bool OnMouseUp(event::CEvent* event) override;

private:
    plat::math::Vector2 DropPoint() const;

    plat::math::Vector2 m_grabOffset;
    CFormObjectControlable* m_dragged = nullptr;
    bool m_justStarted = false;
    static CDragManager* s_instance;
};

} // namespace graphic
