#pragma once
// The script classes of controllable widgets (listeners, "dragable", "tooltip", event
// rectangles), of frameable widgets (frame and back textures) and of top-level forms, which
// their wrapper owns.
#include "forms/script_form_base.h"

namespace graphic {
class CForm;
class CFormObjectControlable;
class CFormObjectFrameable;
} // namespace graphic

namespace game {

class CScriptFormListener;

class CScriptFormControlable : public CScriptFormBase {
public:
    enum {
        M_ADDEVENTRECT = 2600001,
        M_CLEAREVENTRECTS,
        M_SETONDRAGMETHOD,
        M_SETONCLICKMETHOD,
        M_SETONDBLCLICKMETHOD,
        M_SETONMOUSEOVERMETHOD,
        M_SETONMOUSEOUTMETHOD,
        M_SETONDEACTIVATEMETHOD,
        M_SETONKEYMETHOD,
        M_SETONHOLDMETHOD,
        M_SETONCHANGEMETHOD,
        M_SETLETMOUSEGO,
    };

    explicit CScriptFormControlable(graphic::CFormObjectControlable* widget);
    ~CScriptFormControlable() override = default;
    const char* GetClassName() const override { return "game::CScriptFormControlable"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    virtual CScriptFormListener* getPrimaryListener() const { return m_primaryListener; }
    void SetPrimaryListener(CScriptFormListener* listener) { m_primaryListener = listener; }

protected:
    graphic::CFormObjectControlable* Control() const;
    // Set once the subclass's constructor has added its properties.
    bool m_ready = false;

private:
    // The listener of this wrapper, made and filed on the first callback-setting call.
    CScriptFormListener* Listener();

    CScriptFormListener* m_primaryListener = nullptr;
};

class CScriptFormFrameable : public CScriptFormControlable {
public:
    enum { M_SETFRAMETEXTURES = 2800001, M_SETBACKTEXTURE, M_GETBACKTEXTURE };

    explicit CScriptFormFrameable(graphic::CFormObjectFrameable* widget);
    ~CScriptFormFrameable() override = default;
    const char* GetClassName() const override { return "game::CScriptFormFrameable"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

class CScriptForm : public CScriptFormFrameable {
public:
    enum { M_SHOWMODAL = 4000001, M_USEDND, M_RENDERTOTEXTURE, M_SENDTOFRONT, M_CATCHEVENTS };

    explicit CScriptForm(graphic::CForm* form);
    // Destroys the form when it still exists.
    ~CScriptForm() override;
    const char* GetClassName() const override { return "game::CScriptForm"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Deletes the form through the renderer and the listeners filed under its name.
    void Destroy();
    graphic::CForm* GetForm() const;
};

} // namespace game
