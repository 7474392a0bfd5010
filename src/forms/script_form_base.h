#pragma once
// The script objects that stand for form widgets. A wrapper never owns its widget (only the
// script form owns its form): it keeps a handle that reads null once the widget is deleted, so
// every method of a wrapper whose widget is gone fails with "Form was destroyed.".
#include "forms/form_object_base.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>
#include <vector>

namespace game {

class CScriptFormBase : public scripts::CScriptObject {
public:
    enum {
        M_SETPOSITION = 2400001,
        M_SETSIZE,
        M_GETPOSITION,
        M_GETSIZE,
        M_MOVE,
        M_SCALE,
        M_SETVISIBLE,
        M_GETVISIBLE,
        M_GETREALPOSITION,
        M_VIRTUALXTOREAL,
        M_VIRTUALYTOREAL,
        M_REALYTOVIRTUAL,
        M_REALXTOVIRTUAL,
        M_GETID,
        M_FINDSUBOBJECT,
        M_DELETESUBOBJECT,
        M_CLEARSUBOBJECTS,
        M_GETPARENT,
        M_SETPARENT,
        M_CREATEIMAGE,
        M_CREATEIMAGERECT,
        M_CREATEGRAPHICBUTTON,
        M_CREATETEXTBUTTON,
        M_CREATEANIMATION,
        M_CREATELABEL,
        M_CREATEINDICATOR,
        M_CREATEEDIT,
        M_CREATESCROLLAREA,
        M_CREATELISTBOX,
        M_CREATEGRADUALIMAGE,
        M_CREATESCROLLER,
        M_SETID,
        M_SETUSERSTRING,
        M_GETUSERSTRING,
        M_CREATEEDIT2,
        M_CREATELABEL2,
    };

    explicit CScriptFormBase(graphic::CFormObjectBase* widget);
    ~CScriptFormBase() override = default;
    const char* GetClassName() const override { return "game::CScriptFormBase"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // The widget, or null once it is gone.
    graphic::CFormObjectBase* GetWidget() const { return m_handle ? *m_handle : nullptr; }

protected:
    // The widget; throws "Form was destroyed." when it is gone.
    graphic::CFormObjectBase* Widget() const;
    // Forgets the widget (its form was destroyed through this wrapper).
    void DropWidget() { m_handle.reset(); }

private:
    std::shared_ptr<graphic::CFormObjectBase*> m_handle;
};

// A new script object of the class that fits the widget's kind; null for none.
scripts::CScriptObject* WrapFormObject(graphic::CFormObjectBase* widget);
// An object value of it, or the null value.
scripts::CValue* WrappedValue(graphic::CFormObjectBase* widget);
// The elements of a script list as texts; none for a value that is no list.
std::vector<std::string> ListTexts(const scripts::CValue* value);
[[noreturn]] void ThrowFormDestroyed();

} // namespace game
