/*
 * Gives scripts the operations shared by form widgets: geometry, visibility, names, the parent and
 * child tree, and the making of child widgets. A call arrives in invoke as an id that
 * registerMethods tied to a name; the widget is fetched through its handle, the arguments are
 * converted and the result goes back as a pool value, or nullptr where there is nothing to return.
 * Widgets handed to scripts are wrapped first, by WrapFormObject for existing ones and mostly by
 * the creating case itself for new ones. Derived script classes handle their own ids and pass the
 * rest down to here.
 */
#include "forms/script_form_base.h"

#include "forms/form_object_animation.h"
#include "forms/form_object_button.h"
#include "forms/form_object_gradual_image.h"
#include "forms/form_object_image.h"
#include "forms/form_object_indicator.h"
#include "forms/form_object_label.h"
#include "forms/script_form_animation.h"
#include "forms/script_form_edit_and_scroll.h"
#include "forms/script_form_listener.h"
#include "forms/script_form_widgets.h"

#include <vector>

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

// Kept in one place so that a script gets the same message wherever a dead widget is noticed.
void ThrowFormDestroyed() {
    throw scripts::CScriptException("Form was destroyed.");
}

// Keeps the widget's shared handle, not the raw pointer, which is how a later deletion becomes
// visible here. A null widget leaves the handle empty, and the wrapper then behaves like one whose
// widget was destroyed.
CScriptFormBase::CScriptFormBase(graphic::CFormObjectBase* widget)
    : m_handle(widget ? widget->GetHandle() : nullptr) {}

// Reads the handle anew on each call. Code that may delete the widget should call this again
// afterwards and not hold on to the earlier pointer.
graphic::CFormObjectBase* CScriptFormBase::Widget() const {
    graphic::CFormObjectBase* w = GetWidget();
    if (!w)
        ThrowFormDestroyed();
    return w;
}

// Picks the wrapper class from GetType() and downcasts without a runtime check, so a widget's type
// value must agree with its real class. Every call that builds a wrapper here builds a new one:
// two lookups of one widget give two script objects, and state kept in a wrapper, such as its
// primary listener, is not shared between them.
scripts::CScriptObject* WrapFormObject(graphic::CFormObjectBase* widget) {
    if (!widget)
        return nullptr;
    switch (widget->GetType()) {
    case graphic::FORM_OBJECT_BUTTON:
        return new CScriptFormButton(static_cast<graphic::CFormObjectButton*>(widget));
    case graphic::FORM_OBJECT_IMAGE:
        return new CScriptFormImage(static_cast<graphic::CFormObjectImage*>(widget));
    case graphic::FORM_OBJECT_LABEL:
        return new CScriptFormLabel(static_cast<graphic::CFormObjectLabel*>(widget));
    case graphic::FORM_OBJECT_INDICATOR:
        return new CScriptFormIndicator(static_cast<graphic::CFormObjectIndicator*>(widget));
    case graphic::FORM_OBJECT_SCROLLER:
        return new CScriptFormScroller(static_cast<graphic::CFormObjectScroller*>(widget));
    case graphic::FORM_OBJECT_ANIMATION:
        return new CScriptFormAnimation(static_cast<graphic::CFormObjectAnimation*>(widget));
    case graphic::FORM_OBJECT_EDITBOX:
    case graphic::FORM_OBJECT_LISTBOX:
    case graphic::FORM_OBJECT_SCROLLAREA:
    case graphic::FORM_OBJECT_SCROLLBAR:
        return WrapEditOrScrollObject(widget);
    // A form reached this way, for example through getparent, gets a plain wrapper and not a
    // CScriptForm. That matters because the destructor of CScriptForm deletes its form, so a
    // temporary wrapper of that class would take the form down with it.
    default:
        // Frameable widgets, forms and gradual images.
        return new CScriptFormBase(widget);
    }
}

// The value pointer itself must not be null; only a value that is not a list is tolerated and
// gives an empty result.
std::vector<std::string> ListTexts(const CValue* value) {
    std::vector<std::string> out;
    if (scripts::CListWrapper* list = value->toList())
        for (const CValue* v : *list->values)
            out.push_back(v->toString());
    return out;
}

// Turns a missing widget into the script null value, so findsubobject and getparent need no check
// of their own.
CValue* WrappedValue(graphic::CFormObjectBase* widget) {
    scripts::CScriptObject* object = WrapFormObject(widget);
    return object ? static_cast<CValue*>(g_valuePool->newObject(object)) : g_valuePool->newNull();
}

namespace {

// Scripts receive 2D positions and sizes as a 3D vector whose third component is 0.
CValue* Vector(float x, float y) {
    return g_valuePool->newObject(new scripts::C3DVector(x, y, 0));
}

// The number counterpart of ListTexts, with the same empty result for a value that is not a list.
std::vector<float> Floats(const CValue* value) {
    std::vector<float> out;
    if (scripts::CListWrapper* list = value->toList())
        for (const CValue* v : *list->values)
            out.push_back(v->toFloat());
    return out;
}

// The button-making methods' listener: none for an empty click method.
CScriptFormSoundPlayingListener* ButtonListener(const std::string& listenerName, const std::string& method) {
    if (method.empty())
        return nullptr;
    // Made before the button because CreateButton takes the listener as an argument. It is filed
    // under the listener name given by the script, which need not be the button's own name.
    auto* listener = new CScriptFormSoundPlayingListener();
    listener->SetOnClickMethod(method);
    RegisterFormListener(listenerName, listener);
    return listener;
}

CValue* WrapButton(graphic::CFormObjectButton* button, CScriptFormSoundPlayingListener* listener) {
    if (!button)
        return g_valuePool->newNull();
    auto* wrapper = new CScriptFormButton(button);
    // Hands the wrapper the listener the button already uses, so a later setonclickmethod on this
    // wrapper changes that listener instead of making a second one. With null, the first
    // callback-setting call makes a plain listener.
    wrapper->SetPrimaryListener(listener);
    // The sound name is read from the finished button, so this step has to follow its creation.
    if (listener)
        listener->SetClickSound(button->GetClickSoundName());
    return g_valuePool->newObject(wrapper);
}

} // namespace

CValue* CScriptFormBase::invoke(int id, ValueList* args) {
    auto S = [&](std::size_t i) { return (*args)[i]->toString(); };
    auto F = [&](std::size_t i) { return (*args)[i]->toFloat(); };
    auto I = [&](std::size_t i) { return (*args)[i]->toInt(); };
    auto B = [&](std::size_t i) { return (*args)[i]->toBool(); };
    // Run first in the cases that use it: it throws for a destroyed widget, then for a wrong
    // parameter count. The conversion lambdas above index the list unchecked and depend on this
    // having passed.
    auto need = [&](int count) {
        Widget();
        checkParamCount(count, args, id);
    };
    switch (id) {
    case M_SETPOSITION:
        need(2);
        Widget()->SetPosition(F(0), F(1));
        return nullptr;
    case M_SETSIZE:
        need(2);
        Widget()->SetSize(F(0), F(1));
        return nullptr;
    case M_GETPOSITION: {
        need(0);
        const auto* w = Widget();
        // The widget reports pixels while scripts work in virtual units, so each axis is converted
        // separately. getrealposition returns the same pixels unconverted.
        const plat::math::Vector2 p = w->GetPixelPosition();
        return Vector(w->PixelToVirtualX(p.x), w->PixelToVirtualY(p.y));
    }
    case M_GETSIZE: {
        need(0);
        const auto* w = Widget();
        const plat::math::Vector2 p = w->GetPixelSize();
        return Vector(w->PixelToVirtualX(p.x), w->PixelToVirtualY(p.y));
    }
    case M_MOVE:
        need(2);
        Widget()->MoveBy(F(0), F(1));
        return nullptr;
    case M_SCALE:
        need(2);
        Widget()->ScaleSize(F(0), F(1));
        return nullptr;
    case M_SETVISIBLE:
        need(1);
        Widget()->SetVisible(B(0));
        return nullptr;
    case M_GETVISIBLE:
        need(0);
        return g_valuePool->newBool(Widget()->IsVisible());
    case M_GETREALPOSITION: {
        need(0);
        const plat::math::Vector2 p = Widget()->GetPixelPosition();
        return Vector(p.x, p.y);
    }
    case M_VIRTUALXTOREAL:
        need(1);
        return g_valuePool->newFloat(Widget()->VirtualToPixelX(F(0)));
    case M_VIRTUALYTOREAL:
        need(1);
        return g_valuePool->newFloat(Widget()->VirtualToPixelY(F(0)));
    case M_REALYTOVIRTUAL:
        need(1);
        return g_valuePool->newFloat(Widget()->PixelToVirtualY(F(0)));
    case M_REALXTOVIRTUAL:
        need(1);
        return g_valuePool->newFloat(Widget()->PixelToVirtualX(F(0)));
    case M_GETID:
        need(0);
        return g_valuePool->newString(Widget()->GetName());
    case M_FINDSUBOBJECT:
        need(1);
        return WrappedValue(Widget()->FindChild(S(0)));
    case M_DELETESUBOBJECT:
        need(1);
        Widget()->DeleteChildrenByName(S(0));
        return nullptr;
    case M_CLEARSUBOBJECTS:
        need(0);
        Widget()->DeleteAllChildren();
        return nullptr;
    case M_GETPARENT:
        need(0);
        return WrappedValue(Widget()->GetParent());
    case M_SETPARENT: {
        need(1);
        // The cast gives null both for an object of another class and for no object, and both end
        // in the exception. A parent wrapper whose own widget is gone throws from parent->Widget()
        // instead.
        auto* parent = dynamic_cast<CScriptFormBase*>((*args)[0]->toObject());
        if (!parent)
            throw scripts::CScriptException("setParent::A CScriptFormBase object required");
        Widget()->SetParent(parent->Widget());
        return nullptr;
    }
    case M_CREATEIMAGE:
    case M_CREATEIMAGERECT: {
        const bool withRect = id == M_CREATEIMAGERECT;
        need(withRect ? 10 : 6);
        // Index of the first of the four trailing floats. createimage takes 6 arguments and reads
        // them from 2 to 5; createimagerect takes 10, with the rectangle in 2 to 5 and the floats
        // in 6 to 9.
        const std::size_t at = withRect ? 6 : 2;
        const std::string texture = S(1);
        // An empty texture name makes no widget and gives the null value, not an error.
        if (texture.empty())
            return g_valuePool->newNull();
        // Stays all zero for createimage, which has no rectangle arguments.
        std::int32_t rect[4] = {0, 0, 0, 0};
        if (withRect)
            for (std::size_t i = 0; i < 4; ++i)
                rect[i] = I(2 + i);
        graphic::CFormObjectImage* image =
            Widget()->CreateImage(S(0), texture, rect, F(at), F(at + 1), F(at + 2), F(at + 3));
        return image ? static_cast<CValue*>(g_valuePool->newObject(new CScriptFormImage(image)))
                     : g_valuePool->newNull();
    }
    case M_CREATEGRAPHICBUTTON: {
        need(9);
        CScriptFormSoundPlayingListener* listener = ButtonListener(S(7), S(8));
        // Uses the same CreateButton call as createtextbutton, with empty, 0 or false in the
        // places that the text variant fills from its arguments 2 and 4 to 7. Arguments 7 and 8
        // went to the listener above.
        graphic::CFormObjectButton* button = Widget()->CreateButton(S(0), listener, S(1), "", S(2), "", "",
                                                                    "", 0, false, F(3), F(4), F(5), F(6));
        return WrapButton(button, listener);
    }
    case M_CREATETEXTBUTTON: {
        need(14);
        CScriptFormSoundPlayingListener* listener = ButtonListener(S(12), S(13));
        // Arguments 12 and 13 name the listener and its click method, so the widget's own values
        // end at index 11.
        graphic::CFormObjectButton* button = Widget()->CreateButton(
            S(0), listener, S(1), S(2), S(3), "", S(4), S(5), F(6), B(7), F(8), F(9), F(10), F(11));
        return WrapButton(button, listener);
    }
    case M_CREATEANIMATION:
        // Create checks the count itself because it accepts 11 or 12 arguments; Widget() is
        // evaluated first and throws for a destroyed parent.
        return CScriptFormAnimation::Create(Widget(), args);
    case M_CREATELABEL:
    case M_CREATELABEL2: {
        const bool full = id == M_CREATELABEL2;
        need(full ? 9 : 6);
        // The short form has no integer argument and only two trailing floats: its arguments 4 and
        // 5 take the places of 5 and 6 in the long form, and the other values are passed as 0.
        graphic::CFormObjectLabel* label =
            full ? Widget()->CreateLabel(S(0), S(1), S(2), F(3), I(4), F(5), F(6), F(7), F(8))
                 : Widget()->CreateLabel(S(0), S(1), S(2), F(3), 0, F(4), F(5), 0, 0);
        return label ? static_cast<CValue*>(g_valuePool->newObject(new CScriptFormLabel(label)))
                     : g_valuePool->newNull();
    }
    case M_CREATEINDICATOR: {
        need(7);
        graphic::CFormObjectIndicator* indicator =
            Widget()->CreateIndicator(S(0), S(1), F(3), F(4), F(5), F(6));
        if (!indicator)
            return g_valuePool->newNull();
        // Argument 2 is optional in effect: an empty text leaves the back texture unset here. It
        // is skipped in the CreateIndicator call above, which goes from 1 to 3.
        if (const std::string back = S(2); !back.empty())
            indicator->SetBackTexture(back);
        return g_valuePool->newObject(new CScriptFormIndicator(indicator));
    }
    case M_CREATEGRADUALIMAGE: {
        need(8);
        const std::vector<std::string> textures = ListTexts((*args)[1]);
        // The widget gets a single count for both arrays, so the portions must match the textures
        // in length. With three textures, the list 0.5 becomes 0.5, 0, 0; portions beyond the
        // third are cut off.
        std::vector<float> portions = Floats((*args)[2]);
        // A shorter list of portions reads as 0 for the rest instead of reading past its end.
        portions.resize(textures.size(), 0.0f);
        graphic::CFormObjectGradualImage* gradual =
            Widget()->CreateGradualImage(S(0), textures.data(), portions.data(),
                                         static_cast<int>(textures.size()), F(4), F(5), F(6), F(7));
        if (!gradual)
            return g_valuePool->newNull();
        // The mode is argument 3 and is applied after creation, which is why the call above goes
        // from the lists straight to index 4.
        gradual->SetMode(I(3));
        return g_valuePool->newObject(new CScriptFormGradualImage(gradual));
    }
    case M_CREATESCROLLER: {
        need(9);
        graphic::CFormObjectScroller* scroller =
            Widget()->CreateScroller(S(0), S(1), S(2), S(3), B(4), F(5), F(6), F(7), F(8));
        return scroller ? static_cast<CValue*>(g_valuePool->newObject(new CScriptFormScroller(scroller)))
                        : g_valuePool->newNull();
    }
    case M_CREATEEDIT:
    case M_CREATEEDIT2:
    case M_CREATESCROLLAREA:
    case M_CREATELISTBOX:
        // Throws for a destroyed widget before the helper is entered. The argument list is passed
        // on without a count check here.
        Widget();
        return CreateEditOrScrollChild(*this, Widget(), id, args);
    case M_SETID:
        need(1);
        Widget()->SetName(S(0));
        return nullptr;
    case M_SETUSERSTRING:
        need(1);
        Widget()->SetUserString(S(0));
        return nullptr;
    case M_GETUSERSTRING:
        need(0);
        return g_valuePool->newString(Widget()->GetUserString());
    default:
        return CScriptObject::invoke(id, args);
    }
}

// Each row carries its id explicitly, so the order of the table need not follow the enum. A new
// method needs an enum entry, a case in invoke and a row here.
void CScriptFormBase::registerMethods() {
    static const std::pair<const char*, int> kMethods[] = {
        {"setposition", M_SETPOSITION},
        {"setsize", M_SETSIZE},
        {"getposition", M_GETPOSITION},
        {"getsize", M_GETSIZE},
        {"move", M_MOVE},
        {"scale", M_SCALE},
        {"setvisible", M_SETVISIBLE},
        {"getvisible", M_GETVISIBLE},
        {"getrealposition", M_GETREALPOSITION},
        {"virtualxtoreal", M_VIRTUALXTOREAL},
        {"virtualytoreal", M_VIRTUALYTOREAL},
        {"realytovirtual", M_REALYTOVIRTUAL},
        {"realxtovirtual", M_REALXTOVIRTUAL},
        {"getid", M_GETID},
        {"findsubobject", M_FINDSUBOBJECT},
        {"deletesubobject", M_DELETESUBOBJECT},
        {"clearsubobjects", M_CLEARSUBOBJECTS},
        {"getparent", M_GETPARENT},
        {"setparent", M_SETPARENT},
        {"createimage", M_CREATEIMAGE},
        {"createimagerect", M_CREATEIMAGERECT},
        {"creategraphicbutton", M_CREATEGRAPHICBUTTON},
        {"createtextbutton", M_CREATETEXTBUTTON},
        {"createanimation", M_CREATEANIMATION},
        {"createlabel", M_CREATELABEL},
        {"createindicator", M_CREATEINDICATOR},
        {"creategradualimage", M_CREATEGRADUALIMAGE},
        {"createscroller", M_CREATESCROLLER},
        {"setid", M_SETID},
        {"setuserstring", M_SETUSERSTRING},
        {"getuserstring", M_GETUSERSTRING},
        {"createlabel2", M_CREATELABEL2},
        {"createedit", M_CREATEEDIT},
        {"createedit2", M_CREATEEDIT2},
        {"createscrollarea", M_CREATESCROLLAREA},
        {"createlistbox", M_CREATELISTBOX},
    };
    for (const auto& [name, id] : kMethods)
        registerMethod(name, id);
    // The parent class adds its own names last, as in the derived classes.
    CScriptObject::registerMethods();
}

} // namespace game
