/*
 * Gives scripts the event callbacks, dragging, tooltips, frame textures and top-level forms of the
 * widget system. Three classes build on each other, and each invoke handles its own id range and
 * passes other ids to its parent class. Callback setters share one listener per wrapper, made on
 * first use, which is attached to the widget's event and told the script method to call.
 * CScriptForm also owns its form: destroying the wrapper deletes the form and then unregisters the
 * listeners under its name.
 */
#include "forms/script_form_controlable.h"

#include "forms/form.h"
#include "forms/script_form_listener.h"
#include "renderer/graphic.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

// Adds the properties with their starting values while m_ready is still false, so onPropertySet
// ignores anything set up to that point. Otherwise the empty starting tooltip could be written to
// the widget.
CScriptFormControlable::CScriptFormControlable(graphic::CFormObjectControlable* widget)
    : CScriptFormBase(widget) {
    addProperty("dragable", g_valuePool->newBool(widget && widget->IsDragable()), true, false);
    addProperty("tooltip", g_valuePool->newString(std::string()), true, false);
    m_ready = true;
}

// The downcast is unchecked; it holds because the constructor accepts only controllable widgets.
graphic::CFormObjectControlable* CScriptFormControlable::Control() const {
    return static_cast<graphic::CFormObjectControlable*>(Widget());
}

// Files the new listener under the name the widget has at this first call. A listener given
// earlier through SetPrimaryListener is used as it is and not filed again.
CScriptFormListener* CScriptFormControlable::Listener() {
    if (!m_primaryListener) {
        m_primaryListener = new CScriptFormListener();
        RegisterFormListener(Widget()->GetName(), m_primaryListener);
    }
    return m_primaryListener;
}

CValue* CScriptFormControlable::invoke(int id, ValueList* args) {
    // Two ids inside the range are excluded and go to the parent class, so the code below never
    // sees them.
    if (id < M_ADDEVENTRECT || id > M_SETLETMOUSEGO || id == M_SETONDEACTIVATEMETHOD ||
        id == M_SETONKEYMETHOD)
        return CScriptFormBase::invoke(id, args);
    // For this id the parameter count is checked before the widget, for the others after it. The
    // order decides which error a script gets when both checks would fail.
    if (id == M_SETONMOUSEOUTMETHOD) {
        checkParamCount(1, args, id);
        Widget();
    } else {
        Widget();
        checkParamCount(id == M_ADDEVENTRECT ? 4 : id == M_CLEAREVENTRECTS ? 0 : 1, args, id);
    }
    graphic::CFormObjectControlable* c = Control();
    switch (id) {
    case M_ADDEVENTRECT:
        c->AddEventRect((*args)[0]->toFloat(), (*args)[1]->toFloat(), (*args)[2]->toFloat(),
                        (*args)[3]->toFloat());
        return nullptr;
    case M_CLEAREVENTRECTS:
        c->ClearEventRects();
        return nullptr;
    case M_SETLETMOUSEGO:
        c->SetLetMouseGo((*args)[0]->toBool());
        return nullptr;
    // The ids left over all take one argument, a method name, and are handled below. The split
    // keeps the three calls above from creating a listener they do not need.
    default:
        break;
    }
    const std::string name = (*args)[0]->toString();
    CScriptFormListener* l = Listener();
    switch (id) {
    case M_SETONDRAGMETHOD:
        // Each setter does two things: it attaches the shared listener to the event and stores the
        // method name in it. The listener keeps a separate name for each event, so setting one
        // callback leaves the others alone.
        c->SetOnDrag(l);
        l->SetOnDragMethod(name);
        break;
    case M_SETONCLICKMETHOD:
        c->SetOnClick(l);
        l->SetOnClickMethod(name);
        break;
    case M_SETONDBLCLICKMETHOD:
        c->SetOnDblClick(l);
        l->SetOnDblClickMethod(name);
        break;
    case M_SETONMOUSEOVERMETHOD:
        c->SetOnMouseOver(l);
        l->SetOnMouseOverMethod(name);
        break;
    case M_SETONMOUSEOUTMETHOD:
        c->SetOnMouseOut(l);
        l->SetOnMouseOutMethod(name);
        break;
    case M_SETONHOLDMETHOD:
        c->SetOnHold(l);
        l->SetOnHoldMethod(name);
        break;
    case M_SETONCHANGEMETHOD:
        c->SetOnChange(l);
        l->SetOnChangeMethod(name);
        break;
    default:
        break;
    }
    return nullptr;
}

void CScriptFormControlable::onPropertySet(const std::string& name, CValue* value) {
    // Uses GetWidget() and not Widget(), so setting a property after the widget is gone does
    // nothing instead of throwing.
    graphic::CFormObjectControlable* c =
        m_ready ? static_cast<graphic::CFormObjectControlable*>(GetWidget()) : nullptr;
    if (!c)
        return;
    if (name == "dragable")
        c->SetDragable(value->toBool());
    else if (name == "tooltip")
        c->SetTooltip(value->toString());
}

void CScriptFormControlable::registerMethods() {
    static const std::pair<const char*, int> kMethods[] = {
        {"addeventrect", M_ADDEVENTRECT},
        {"cleareventrects", M_CLEAREVENTRECTS},
        {"setondragmethod", M_SETONDRAGMETHOD},
        {"setonclickmethod", M_SETONCLICKMETHOD},
        {"setondblclickmethod", M_SETONDBLCLICKMETHOD},
        {"setonmouseovermethod", M_SETONMOUSEOVERMETHOD},
        {"setonmouseoutmethod", M_SETONMOUSEOUTMETHOD},
        {"setondeactivatemethod", M_SETONDEACTIVATEMETHOD},
        {"setonkeymethod", M_SETONKEYMETHOD},
        {"setonholdmethod", M_SETONHOLDMETHOD},
        {"setonchangemethod", M_SETONCHANGEMETHOD},
        {"setletmousego", M_SETLETMOUSEGO},
    };
    for (const auto& [name, id] : kMethods)
        registerMethod(name, id);
    CScriptFormBase::registerMethods();
}

CScriptFormFrameable::CScriptFormFrameable(graphic::CFormObjectFrameable* widget)
    : CScriptFormControlable(widget) {}

CValue* CScriptFormFrameable::invoke(int id, ValueList* args) {
    if (id < M_SETFRAMETEXTURES || id > M_GETBACKTEXTURE)
        return CScriptFormControlable::invoke(id, args);
    // Widget() throws for a destroyed widget before any parameter count is checked.
    auto* f =
        static_cast<graphic::CFormObjectFrameable*>(static_cast<graphic::CFormObjectControlable*>(Widget()));
    switch (id) {
    case M_SETFRAMETEXTURES:
        checkParamCount(2, args, id);
        f->SetFrameTextures((*args)[0]->toString(), (*args)[1]->toString());
        return nullptr;
    case M_SETBACKTEXTURE:
        checkParamCount(1, args, id);
        f->SetBackTexture((*args)[0]->toString());
        return nullptr;
    // Only M_GETBACKTEXTURE is left here after the range test.
    default:
        checkParamCount(0, args, id);
        return g_valuePool->newString(f->GetBackTextureName());
    }
}

void CScriptFormFrameable::registerMethods() {
    registerMethod("setframetextures", M_SETFRAMETEXTURES);
    registerMethod("setbacktexture", M_SETBACKTEXTURE);
    registerMethod("getbacktexture", M_GETBACKTEXTURE);
    CScriptFormControlable::registerMethods();
}

CScriptForm::CScriptForm(graphic::CForm* form) : CScriptFormFrameable(form) {}

CScriptForm::~CScriptForm() {
    Destroy();
}

// Returns null once the form is gone, unlike Widget(), which throws.
graphic::CForm* CScriptForm::GetForm() const {
    return static_cast<graphic::CForm*>(static_cast<graphic::CFormObjectControlable*>(GetWidget()));
}

void CScriptForm::Destroy() {
    graphic::CForm* form = GetWidget() ? GetForm() : nullptr;
    if (!form)
        return;
    // Copied because the form, and its name with it, is gone by the time the listeners are
    // unregistered.
    const std::string name = form->GetName();
    // Dropped before the deletion, so a second Destroy, such as the one from the destructor after
    // an explicit call, finds no widget and returns.
    DropWidget();
    // Without a renderer the deletion is skipped, but the listeners are still unregistered.
    if (graphic::g_graphic)
        graphic::g_graphic->DeleteForm(form);
    UnregisterFormListeners(name);
}

CValue* CScriptForm::invoke(int id, ValueList* args) {
    if (id < M_SHOWMODAL || id > M_CATCHEVENTS)
        return CScriptFormFrameable::invoke(id, args);
    // Called only for its exception, since GetForm() would return null quietly.
    Widget();
    graphic::CForm* form = GetForm();
    switch (id) {
    case M_SHOWMODAL:
        checkParamCount(1, args, id);
        form->ShowModal((*args)[0]->toBool());
        return nullptr;
    case M_USEDND:
        checkParamCount(0, args, id);
        form->SetUseDragAndDrop(true);
        return nullptr;
    case M_RENDERTOTEXTURE: {
        checkParamCount(3, args, id);
        // Filled in by RenderToTexture and returned to the script as the texture's name.
        std::string name;
        form->RenderToTexture((*args)[0]->toFloat(), (*args)[1]->toFloat(),
                              static_cast<std::uint32_t>((*args)[2]->toInt()), &name);
        return g_valuePool->newString(name);
    }
    case M_SENDTOFRONT:
        checkParamCount(0, args, id);
        // Without a renderer the call does nothing and reports no error.
        if (graphic::g_graphic)
            graphic::g_graphic->BringFormToFront(form->GetName());
        return nullptr;
    default:
        checkParamCount(1, args, id);
        // The script flag has the opposite sense to the widget's: catchevents with true calls
        // SetLetMouseGo(false).
        form->SetLetMouseGo(!(*args)[0]->toBool());
        return nullptr;
    }
}

void CScriptForm::registerMethods() {
    registerMethod("showmodal", M_SHOWMODAL);
    registerMethod("usednd", M_USEDND);
    registerMethod("rendertotexture", M_RENDERTOTEXTURE);
    registerMethod("sendtofront", M_SENDTOFRONT);
    registerMethod("catchevents", M_CATCHEVENTS);
    CScriptFormFrameable::registerMethods();
}

} // namespace game
