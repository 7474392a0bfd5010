#pragma once
// The script classes of the text-entry and scrolling widgets: edit box, scroll area, list box
// and scrollbar, with the create methods that make those widgets as children.
#include "forms/script_form_controlable.h"

namespace graphic {
class CFormObjectEditBox;
class CFormObjectListBox;
class CFormObjectScrollArea;
class CFormObjectScrollbar;
} // namespace graphic

namespace game {

class CScriptFormEdit : public CScriptFormFrameable {
public:
    enum {
        M_SETTEXT = 2700001,
        M_GETTEXT,
        M_SETCOLOR,
        M_SETMAXTEXTLENGTH,
        M_GETMAXTEXTLENGTH,
        M_ACCEPTCHARTYPE,
        M_SETCURSOR,
        M_SETFOCUS,
    };

    explicit CScriptFormEdit(graphic::CFormObjectEditBox* box);
    ~CScriptFormEdit() override = default;
    const char* GetClassName() const override { return "game::CScriptFormEdit"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    // Makes the box's text again in the font the "font" property names.
    void ApplyFont();

private:
    graphic::CFormObjectEditBox* Box() const;
    scripts::CValue* m_font = nullptr;
};

class CScriptFormScrollArea : public CScriptFormFrameable {
public:
    enum {
        M_GETSCROLLABLEWIDTH = 3400001,
        M_GETSCROLLABLEHEIGHT,
        M_SETSCROLLABLEWIDTH,
        M_SETSCROLLABLEHEIGHT,
        M_GETHORIZONTALSCROLLBAR,
        M_GETVERTICALSCROLLBAR,
        M_SETUPPERLEFTCORNER,
        M_GETUPPERLEFTCORNERX,
        M_GETUPPERLEFTCORNERY,
    };

    explicit CScriptFormScrollArea(graphic::CFormObjectScrollArea* area);
    ~CScriptFormScrollArea() override = default;
    const char* GetClassName() const override { return "game::CScriptFormScrollArea"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

protected:
    graphic::CFormObjectScrollArea* Area() const;

private:
    scripts::CValue *m_width = nullptr, *m_height = nullptr;
};

class CScriptFormListBox : public CScriptFormScrollArea {
public:
    enum {
        M_GETCOUNT = 3300001,
        M_ADD,
        M_AT,
        M_REMOVE,
        M_INSERT,
        M_GETSELECTED,
        M_SETSELECTED,
        M_CHANGE,
    };

    explicit CScriptFormListBox(graphic::CFormObjectListBox* list);
    ~CScriptFormListBox() override = default;
    const char* GetClassName() const override { return "game::CScriptFormListBox"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

private:
    graphic::CFormObjectListBox* List() const;
};

class CScriptFormScrollbar : public CScriptFormControlable {
public:
    enum { M_CHANGEPANELWIDGET = 3500001 };

    explicit CScriptFormScrollbar(graphic::CFormObjectScrollbar* scrollbar);
    ~CScriptFormScrollbar() override = default;
    const char* GetClassName() const override { return "game::CScriptFormScrollbar"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

// The wrapper of an edit box, list box, scroll area or scrollbar; null for other kinds.
scripts::CScriptObject* WrapEditOrScrollObject(graphic::CFormObjectBase* widget);
// createedit, createedit2, createscrollarea and createlistbox of a form base wrapper: the new
// child's wrapper, or the null value when the widget's factory made none.
scripts::CValue* CreateEditOrScrollChild(CScriptFormBase& wrapper, graphic::CFormObjectBase* widget, int id,
                                         scripts::ValueList* args);

} // namespace game
