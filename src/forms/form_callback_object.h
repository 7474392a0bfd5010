#pragma once
// The listener interface through which form widgets tell their owners what happened. Every
// operation does nothing here, so a listener overrides only what it needs.

namespace graphic {

class CFormObjectBase;
class CFormObjectControlable;

// The callback kinds; kind k is served by the (k + 1)-th operation after the destructor.
enum FormCallbackType {
    FORM_CALLBACK_CLICK = 0,
    FORM_CALLBACK_DBLCLICK = 1,
    FORM_CALLBACK_KEY = 2,
    FORM_CALLBACK_SCROLL = 3,
    FORM_CALLBACK_CHANGE = 4,
    FORM_CALLBACK_DRAG = 5,
    FORM_CALLBACK_DEACTIVATE = 6,
    FORM_CALLBACK_MOUSEOVER = 7,
    FORM_CALLBACK_MOUSEOUT = 8,
    FORM_CALLBACK_HOLD = 9,
    FORM_CALLBACK_CLICKSOUND = 10,
};

class CFormCallbackObject {
public:
    virtual ~CFormCallbackObject() = default;
    virtual void OnClick(CFormObjectBase*) {}
    virtual void OnDblClick(CFormObjectBase*) {}
    virtual void OnKey(CFormObjectBase*) {}
    virtual void OnScroll(CFormObjectBase*) {}
    virtual void OnChange(CFormObjectBase*) {}
    virtual void OnDrag(int /*phase*/, float /*x*/, float /*y*/, CFormObjectControlable* /*control*/) {}
    virtual void OnDeactivate(CFormObjectBase*) {}
    virtual void OnMouseOver(CFormObjectBase*) {}
    virtual void OnMouseOut(CFormObjectBase*) {}
    virtual void OnHold(CFormObjectBase*) {}
    virtual void OnClickSound(CFormObjectBase*) {}
};

} // namespace graphic
