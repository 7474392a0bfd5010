/*
 * Declares script-side wrappers, each constructed around a pointer to one graphic widget. Script
 * calls arrive at invoke() as a numeric id with an argument list; the enum in a class names the
 * ids it adds, and registerMethods() is where a class makes its methods known. Classes that
 * override onPropertySet() also react to property writes. The scroller builds on the image class,
 * and the gradual image alone derives directly from CScriptFormBase.
 */
#pragma once
// The script classes of single widget kinds: button, label, image, scroller, indicator and
// gradual image.
#include "forms/script_form_controlable.h"

namespace graphic {
// Forward declarations are enough because only pointers to these types appear below; code that
// uses a widget's members needs its full definition.
class CFormObjectButton;
class CFormObjectGradualImage;
class CFormObjectImage;
class CFormObjectIndicator;
class CFormObjectLabel;
class CFormObjectScroller;
} // namespace graphic

namespace game {

class CScriptFormButton : public CScriptFormControlable {
public:
    enum {
        M_SETSWITCHING = 2500001,
        M_GETDOWN,
        M_SETDOWN,
        M_CHANGECAPTION,
        M_CHANGETEXTURES,
        M_CHANGECOLORS,
        // The numbering jumps here: M_CHANGECOLORS is 2500006, so 2500007 and 2500008 have no name
        // in this enum, and the entries after this one run from 2500010 to 2500013.
        M_GETCLICKEDBUTTON = 2500009,
        M_GETMOUSEHOVER,
        M_CHANGETEXTURES2,
        M_CHANGECOLORS2,
        M_SETDISABLED,
    };

    explicit CScriptFormButton(graphic::CFormObjectButton* button);
    ~CScriptFormButton() override = default;
    const char* GetClassName() const override { return "game::CScriptFormButton"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    CScriptFormListener* getPrimaryListener() const override;

private:
    graphic::CFormObjectButton* Button() const;
    // All four entries start null, so one must be assigned or checked before it is read through.
    scripts::CValue* m_textures[4] = {};
};

class CScriptFormLabel : public CScriptFormControlable {
public:
    enum { M_SETCOLOR = 3200001, M_GETTEXTWIDTH, M_SETFONTSIZE, M_GETFONTSIZE };

    explicit CScriptFormLabel(graphic::CFormObjectLabel* label);
    ~CScriptFormLabel() override = default;
    const char* GetClassName() const override { return "game::CScriptFormLabel"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    void ApplyProperties();

private:
    graphic::CFormObjectLabel* Label() const;
    // These stay null until assigned, so code that can run earlier must not read through them.
    scripts::CValue *m_text = nullptr, *m_font = nullptr, *m_size = nullptr, *m_align = nullptr,
                    *m_width = nullptr, *m_breakWidth = nullptr;
};

class CScriptFormImage : public CScriptFormControlable {
public:
    enum { M_CHANGEIMAGE = 3000001, M_CHANGEIMAGERECT, M_GETIMAGESIZE };

    explicit CScriptFormImage(graphic::CFormObjectImage* image);
    ~CScriptFormImage() override = default;
    const char* GetClassName() const override { return "game::CScriptFormImage"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

// Overrides nothing but the class name, so script calls to a scroller go through
// CScriptFormImage's invoke() and its method ids.
class CScriptFormScroller : public CScriptFormImage {
public:
    explicit CScriptFormScroller(graphic::CFormObjectScroller* scroller);
    ~CScriptFormScroller() override = default;
    const char* GetClassName() const override { return "game::CScriptFormScroller"; }
};

class CScriptFormIndicator : public CScriptFormControlable {
public:
    enum { M_SETACTIVETEXTURE = 3100001, M_SETINACTIVETEXTURE };

    explicit CScriptFormIndicator(graphic::CFormObjectIndicator* indicator);
    ~CScriptFormIndicator() override = default;
    const char* GetClassName() const override { return "game::CScriptFormIndicator"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

private:
    graphic::CFormObjectIndicator* Indicator() const;
};

class CScriptFormGradualImage : public CScriptFormBase {
public:
    enum { M_SETPART = 2900001, M_UPDATE };

    explicit CScriptFormGradualImage(graphic::CFormObjectGradualImage* gradual);
    ~CScriptFormGradualImage() override = default;
    const char* GetClassName() const override { return "game::CScriptFormGradualImage"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

} // namespace game
